/*
 * Provides font choice with fallbacks, placement in window coordinates, a single-selection list
 * with callbacks, and a helper that brings a window to the front. Listbox sends every selection
 * change, from the user or from its own methods, through notifyIfChanged. That method raises
 * Change only when the selected row differs from the last one reported. The list's mutating
 * methods run their work inside changing(), which holds back the intermediate selection signals
 * and then checks once. The delegate lets CellBackgroundPaint take over the painting of a cell.
 */
#include "windows/Controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

QFont FrameworkFont(const char* family, int points, bool bold) {
    QFont f = QApplication::font();
    QStringList families;
    // The family "System" is replaced by a list of real faces. Any other name stays first, with
    // fallbacks after it.
    if (QString::fromUtf8(family) == QLatin1String("System")) {
        // The system font of a Japanese desktop is a Gothic face.
        families << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("DejaVu Sans");
    } else {
        // Lucida Grande where it exists; else DejaVu Sans, of the same
        // humanist build, and Noto Sans CJK JP for the Japanese.
        families << QString::fromUtf8(family) << QStringLiteral("DejaVu Sans")
                 << QStringLiteral("Noto Sans CJK JP");
    }
    f.setFamilies(families);
    // The framework's default text size.
    f.setPixelSize(points > 0 ? points : 13);
    f.setBold(bold);
    return f;
}

void PlaceInWindow(QWidget* control, int left, int top, int width, int height) {
    // left and top are window coordinates. When the parent is a nested widget, its offset in the
    // window is subtracted. A parent at 10, 20 with left 30 and top 40 gives an origin of 20, 20.
    QPoint origin(left, top);
    if (QWidget* parent = control->parentWidget(); parent && !parent->isWindow())
        origin -= parent->mapTo(parent->window(), QPoint(0, 0));
    control->setGeometry(QRect(origin, QSize(width, height)));
}

class Listbox::Delegate : public QStyledItemDelegate {
  public:
    explicit Delegate(Listbox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        // The list shows no focus ring: the current row gets no frame of its
        // own, so a row looks selected only while it is.
        QStyleOptionViewItem option(given);
        option.state &= ~QStyle::State_HasFocus;
        // A true result means the callback drew the whole cell. False falls back to standard
        // painting over what it drew. Saving and restoring keeps the callback's painter changes
        // from leaking into that painting.
        if (list_->CellBackgroundPaint) {
            painter->save();
            Graphics g(painter, option.rect);
            const bool done = list_->CellBackgroundPaint(g, index.row(), index.column());
            painter->restore();
            if (done)
                return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A row spans the whole width of the list.
        const int width = std::max(QStyledItemDelegate::sizeHint(option, index).width(),
                                   list_->viewport()->width());
        // Every row has the fixed height kRowHeight, which setUniformItemSizes relies on.
        return QSize(width, kRowHeight);
    }

  private:
    Listbox* list_;
};

Listbox::Listbox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new Delegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setAlternatingRowColors(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Rows can be dragged out, not reordered.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setFocusPolicy(Qt::StrongFocus);
    // User selection changes go through the same check as programmatic ones.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { notifyIfChanged(); });
}

// The first selected row, or -1 when none is selected.
int Listbox::ListIndex() const {
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A counter rather than a flag, so nested calls stay suppressed until the outermost one finishes
// and checks once.
template <typename F> void Listbox::changing(F&& f) {
    ++mutating_;
    f();
    --mutating_;
    notifyIfChanged();
}

void Listbox::notifyIfChanged() {
    if (mutating_)
        return;
    // Compared with the last reported row, so selecting the row that is already selected raises
    // nothing.
    const int now = ListIndex();
    if (now == lastIndex_)
        return;
    lastIndex_ = now;
    if (Change)
        Change();
}

void Listbox::SetListIndex(int row) {
    changing([&] {
        // Any out-of-range row, -1 included, clears both the selection and the current index.
        if (row < 0 || row >= count()) {
            clearSelection();
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        } else {
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
    });
}

void Listbox::SetSelected(int row, bool selected) {
    // An out-of-range row is ignored and raises no notification.
    if (row < 0 || row >= count())
        return;
    changing([&] {
        if (selected)
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        else
            item(row)->setSelected(false);
    });
}

std::string Listbox::Text() const {
    const int i = ListIndex();
    return i < 0 ? std::string() : Cell(i);
}

std::string Listbox::Cell(int row) const {
    const QListWidgetItem* it = item(row);
    // item() gives null for an out-of-range row, which yields an empty string.
    return it ? it->text().toStdString() : std::string();
}

void Listbox::AddRow(const std::string& text) {
    changing([&] { addItem(QString::fromStdString(text)); });
}

void Listbox::RemoveRow(int row) {
    if (row < 0 || row >= count())
        return;
    changing([&] {
        // takeItem removes the row and hands over ownership, so the item is deleted here.
        delete takeItem(row);
        // Nothing is selected in place of the removed row.
        if (ListIndex() != -1 && row == lastIndex_)
            clearSelection();
    });
}

void Listbox::DeleteAllRows() {
    // If a row was selected, the check after clear() reports -1.
    changing([&] { clear(); });
}

void Listbox::focusInEvent(QFocusEvent* e) {
    // The base handler runs first, so the callback sees the list's updated focus state.
    QListWidget::focusInEvent(e);
    if (GotFocus)
        GotFocus();
}

void Listbox::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    if (LostFocus)
        LostFocus();
}

void Listbox::mouseDoubleClickEvent(QMouseEvent* e) {
    QListWidget::mouseDoubleClickEvent(e);
    if (DoubleClick)
        DoubleClick();
}

// Only the minimized flag is removed and other state flags are kept. Then the window is shown,
// raised and activated.
void ShowWindow(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
