#pragma once
// Controls of the application framework on Qt widgets: the list box with
// its events, the fonts by the framework's names, and the placing of a
// control by window coordinates.

#include "platform/Picture.h"

#include <QFont>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>
#include <string>

class QWidget;

// A font by the framework's family name and a size in points, where one
// point is one pixel of the content area. Where the family is missing the
// nearest font here stands in: DejaVu Sans for "Lucida Grande", Noto Sans
// CJK JP for "System"; Japanese text always has Noto Sans CJK JP behind it.
// Size 0: the framework's default.
QFont FrameworkFont(const char* family, int points, bool bold = false);

// Places a control at left, top of the window's content area, whatever its
// container.
void PlaceInWindow(QWidget* control, int left, int top, int width, int height);

// Shows a window and brings it forward. Hiding the program minimised its
// windows, so a minimised window comes back as well.
void ShowWindow(QWidget* window);

// A list box with one column, single selection and the framework's events.
// Change comes after every change of the selected row, also one made from
// code (ListIndex, Selected, RemoveRow, DeleteAllRows).
class Listbox : public QListWidget {
    Q_OBJECT
  public:
    explicit Listbox(QWidget* parent = nullptr);

    std::function<void()> Change, GotFocus, LostFocus, DoubleClick;
    // Before the list draws a cell; True means the handler drew it all.
    std::function<bool(Graphics& g, int row, int column)> CellBackgroundPaint;

    int ListIndex() const;
    void SetListIndex(int row);
    void SetSelected(int row, bool selected);
    // The selected row's text; empty without a selection.
    std::string Text() const;
    int ListCount() const { return count(); }
    std::string Cell(int row) const;
    void AddRow(const std::string& text);
    void RemoveRow(int row);
    void DeleteAllRows();

    static constexpr int kRowHeight = 16;

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    class Delegate;
    template <typename F> void changing(F&& f);
    void notifyIfChanged();

    int lastIndex_ = -1;
    int mutating_ = 0;
};
