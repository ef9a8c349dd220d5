/*
 * Builds the Preferences window, places every control by window coordinates and then binds its
 * handlers; instance() makes, opens and shows a window, and closing it clears g_instance so the
 * next request builds a fresh one. Opening and EnySetting copy the forPrefs and GlovalHotkey
 * globals into the controls, with WOpening set so that the hotkey handlers do not write back
 * half-filled states. The left list mirrors forPrefs::gRegistApp row for row, and the right list
 * is refilled from a scripting query each time the window is activated. The add and delete buttons
 * and the double-clicks move names between the two lists. The hotkey editor turns its check boxes
 * and pop-up into a space-separated text such as "command shift F3", and SetCheckBoxHotkey parses
 * that text back.
 */
#include "windows/PrefsWindow.h"

#include "core/Globals.h"
#include "core/GlovalHotkey.h"
#include "platform/AppleScriptMBS.h"
#include "platform/Functions.h"
#include "settings/forPrefs.h"
#include "windows/BundlePictures.h"
#include "windows/ControlSizeSmall.h"
#include "windows/MenuBar1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

namespace {

// The open window, or null; closeEvent and the destructor both reset it, so instance() never hands
// out a window that has been closed.
PrefsWindow* g_instance = nullptr;

// Shown when the add button picks a name that is already registered; the double-click path builds
// its own message that quotes the name.
const char* const kAlreadyRegistered = "そのプロセスはすでに登録済みです。";

// A picture button follows its list's selection: enabled with its enabled
// picture while the list has a selected row, else disabled with its
// disabled picture.
template <typename Button>
void setButtonBySelection(Button* button, const Listbox* list, Picture* (*enabledPicture)(),
                          Picture* (*disabledPicture)()) {
    // ListIndex() is -1 when the list has no selected row.
    if (list->ListIndex() == -1) {
        button->setEnabled(false);
        button->SetBackdrop(disabledPicture());
    } else {
        button->setEnabled(true);
        button->SetBackdrop(enabledPicture());
    }
}

// Whether the name begins with "VanuDock" (the Dock variant's own process
// and its like), letter case ignored.
bool isVanuDock(const std::string& name) {
    // left(8) takes the first eight characters, so "vanudock helper" matches, while "VanuDoc"
    // (seven characters) compares unequal and stays in the list.
    return QString::fromStdString(name).left(8).compare(QLatin1String("VanuDock"),
                                                        Qt::CaseInsensitive) == 0;
}

// The text is black in the Active and Inactive palette groups, so it keeps its colour when the
// window loses focus; the Disabled group is left to the style, so a label that EnySetting disables
// still looks disabled.
QLabel* makeLabel(QWidget* parent, const char* text, int points, Qt::Alignment align,
                  bool multiline) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFont(FrameworkFont("Lucida Grande", points));
    l->setAlignment(align);
    l->setWordWrap(multiline);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

} // namespace

const std::string& PrefsWindow::ProcessListScript() {
    // The scripting service's stand-in answers exactly this script, so the
    // text lives with it.
    return AppleScriptMBS::VisibleProcessesScript();
}

// Holds 35 names built once: F1–F15 at indices 0–14, tenkey-0–9 at 15–24 and main-0–9 at 25–34.
// The pop-up's indices follow this order, so index 13 is "F14" and index 15 is "tenkey-0".
const std::vector<std::string>& PrefsWindow::KeyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        // Each name is its prefix with the number appended: GCC 12 sees a
        // possible overlap in "F" + a temporary at -O3 (-Wrestrict).
        const auto add = [&v](const char* prefix, int n) {
            v.emplace_back(prefix);
            v.back() += std::to_string(n);
        };
        for (int i = 1; i <= 15; ++i)
            add("F", i);
        for (int i = 0; i <= 9; ++i)
            add("tenkey-", i);
        for (int i = 0; i <= 9; ++i)
            add("main-", i);
        return v;
    }();
    return names;
}

PrefsWindow::PrefsWindow() {
    // With this attribute a closed window is deleted; the destructor then clears g_instance if
    // closeEvent has not already done so.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    // Event_Open is not called here; instance() calls it, so a window built by the constructor
    // alone still holds only its design values.
    AddMenuHandlers();
}

PrefsWindow::~PrefsWindow() {
    if (g_instance == this)
        g_instance = nullptr;
}

void PrefsWindow::Layout() {
    // The shared bar has no parent, so deleting this window leaves it alive for the rest of the
    // application.
    MenuBar = MenuBar1::instance();
    // CustomizeWindowHint drops the default decorations, so only the title and the close button
    // remain.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Not resizable: the window keeps 350 x 350.
    setFixedSize(350, 350);
    setWindowTitle(QString::fromUtf8("Vanu 環境設定"));
    // Centres the window in the primary screen's usable area; with no screen the window keeps its
    // default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// PlaceInWindow takes window coordinates even for children of a group box: radioButton1_ at (207,
// 195) inside groupBox1_ at (195, 187) lands 12 right and 8 down inside the box.
void PrefsWindow::CreateControls() {
    groupBox1_ = new QGroupBox(this);
    groupBox1_->setFont(FrameworkFont("System", 12));
    PlaceInWindow(groupBox1_, 195, 187, 135, 37);

    radioButton1_ = new QRadioButton(QString::fromUtf8("しない"), groupBox1_);
    radioButton1_->setFont(FrameworkFont("System", 12));
    PlaceInWindow(radioButton1_, 207, 195, 60, 20);
    // A design value only; EnySetting later sets the pair from forPrefs::gIsRegistNameSet.
    radioButton1_->setChecked(true);

    radioButton2_ = new QRadioButton(QString::fromUtf8("する"), groupBox1_);
    radioButton2_->setFont(FrameworkFont("System", 12));
    PlaceInWindow(radioButton2_, 272, 195, 46, 20);

    groupBox2_ = new QGroupBox(this);
    groupBox2_->setFont(FrameworkFont("Lucida Grande", 0));
    PlaceInWindow(groupBox2_, 20, 269, 310, 61);

    auto makeCheck = [](QWidget* parent, const char* text, int points) {
        auto* c = new QCheckBox(QString::fromUtf8(text), parent);
        c->setFont(FrameworkFont("Lucida Grande", points));
        return c;
    };
    checkBox1_ = makeCheck(groupBox2_, "command", 11);
    PlaceInWindow(checkBox1_, 53, 279, 75, 20);
    checkBox1_->setChecked(true);
    checkBox2_ = makeCheck(groupBox2_, "option", 11);
    PlaceInWindow(checkBox2_, 138, 279, 55, 20);
    checkBox3_ = makeCheck(groupBox2_, "control", 11);
    PlaceInWindow(checkBox3_, 53, 301, 60, 20);
    checkBox4_ = makeCheck(groupBox2_, "shift", 11);
    PlaceInWindow(checkBox4_, 138, 301, 45, 20);

    popupMenu1_ = new QComboBox(groupBox2_);
    popupMenu1_->setFont(FrameworkFont("Lucida Grande", 11));
    for (const auto& k : KeyNames())
        popupMenu1_->addItem(QString::fromStdString(k));
    // Index 15 ("tenkey-0") is a design value; SetCheckBoxHotkey later selects the stored key.
    popupMenu1_->setCurrentIndex(15);
    // Allows all 35 names to show at once when the list opens.
    popupMenu1_->setMaxVisibleItems(int(KeyNames().size()));
    PlaceInWindow(popupMenu1_, 207, 279, 90, 20);

    // The 12-pixel labels centre their line, so that the glyphs of the tall
    // Japanese line fit in them.
    staticText1_ = makeLabel(this, "登録プロセス", 10, Qt::AlignLeft | Qt::AlignVCenter, true);
    PlaceInWindow(staticText1_, 20, 15, 86, 12);

    canvas2_ = new PictureButtonDelete(this);
    // Both picture buttons start disabled with their disabled backdrops; the list handlers enable
    // them once a row is selected.
    canvas2_->SetBackdrop(DeleteDisabled());
    PlaceInWindow(canvas2_, 151, 9, 19, 18);
    canvas2_->setEnabled(false);

    listBox2_ = new Listbox(this);
    listBox2_->setFont(FrameworkFont("Lucida Grande", 11));
    PlaceInWindow(listBox2_, 20, 31, 150, 146);

    checkUseHotkey_ = makeCheck(this, "一時停止/再開のホットキー", 12);
    PlaceInWindow(checkUseHotkey_, 20, 246, 173, 20);
    checkUseHotkey_->setChecked(true);

    staticText3_ =
        makeLabel(this, "登録プロセスだけを OS9 風に", 12, Qt::AlignLeft | Qt::AlignVCenter, false);
    PlaceInWindow(staticText3_, 20, 195, 166, 20);

    listBox1_ = new Listbox(this);
    listBox1_->setFont(FrameworkFont("Lucida Grande", 11));
    PlaceInWindow(listBox1_, 180, 31, 150, 146);

    staticText2_ = makeLabel(this, "起動プロセス一覧", 10, Qt::AlignRight | Qt::AlignVCenter, true);
    PlaceInWindow(staticText2_, 226, 15, 104, 12);

    canvas1_ = new PictureButtonAdd(this);
    canvas1_->SetBackdrop(AddDisabled());
    PlaceInWindow(canvas1_, 180, 9, 19, 18);
    canvas1_->setEnabled(false);

    separator1_ = new QFrame(this);
    separator1_->setFrameShape(QFrame::HLine);
    separator1_->setFrameShadow(QFrame::Sunken);
    PlaceInWindow(separator1_, 20, 231, 310, 4);

    // The picture buttons open with the window.
    canvas2_->Event_Open();
    canvas1_->Event_Open();

    // Tab order: the controls that can take the focus, in the order made.
    const std::vector<QWidget*> chain = tabStops();
    // Chains each stop to the next one (radioButton1_ → radioButton2_ → … → listBox1_);
    // focusNextPrevChild then decides where Tab actually lands.
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // The handlers, bound once every design value is in place.
    connect(radioButton1_, &QRadioButton::toggled, this, [this] { RadioButton2_Action(); });
    connect(radioButton2_, &QRadioButton::toggled, this, [this] { RadioButton2_Action(); });
    connect(checkBox1_, &QCheckBox::toggled, this, [this] { CheckBox1_Action(); });
    connect(checkBox2_, &QCheckBox::toggled, this, [this] { CheckBox2_Action(); });
    connect(checkBox3_, &QCheckBox::toggled, this, [this] { CheckBox3_Action(); });
    connect(checkBox4_, &QCheckBox::toggled, this, [this] { CheckBox4_Action(); });
    connect(popupMenu1_, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
    // Raised by the button when a press ends inside it.
    canvas2_->Action = [this] { Canvas2_Action(); };
    listBox2_->LostFocus = [this] { ListBox2_LostFocus(); };
    listBox2_->GotFocus = [this] { ListBox2_GotFocus(); };
    listBox2_->DoubleClick = [this] { ListBox2_DoubleClick(); };
    listBox2_->Change = [this] { ListBox2_Change(); };
    // The handlers return false, so the list still draws the row text over the background they
    // paint.
    listBox2_->CellBackgroundPaint = [this](Graphics& g, int row, int column) {
        return ListBox2_CellBackgroundPaint(g, row, column);
    };
    connect(checkUseHotkey_, &QCheckBox::toggled, this, [this] { CheckUseHotkey_Action(); });
    listBox1_->LostFocus = [this] { ListBox1_LostFocus(); };
    listBox1_->GotFocus = [this] { ListBox1_GotFocus(); };
    listBox1_->DoubleClick = [this] { ListBox1_DoubleClick(); };
    listBox1_->Change = [this] { ListBox1_Change(); };
    listBox1_->CellBackgroundPaint = [this](Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };
    canvas1_->Action = [this] { Canvas1_Action(); };
}

// Labels, group boxes, the separator and the picture buttons (which take no focus) are left out,
// giving ten stops.
std::vector<QWidget*> PrefsWindow::tabStops() const {
    return {radioButton1_, radioButton2_, checkBox1_, checkBox2_,      checkBox3_,
            checkBox4_,    popupMenu1_,   listBox2_,  checkUseHotkey_, listBox1_};
}

// Every control is a Tab stop, both radio buttons included (Qt alone would
// stop only at the checked one and leave the other to the arrow keys):
// Tab and Shift+Tab go to the next or previous control of the order that
// can take the focus now, round the window.
bool PrefsWindow::focusNextPrevChild(bool next) {
    const std::vector<QWidget*> chain = tabStops();
    const auto n = std::ptrdiff_t(chain.size());
    // When the focus is on none of the stops, `at` equals n (10).
    const auto at = std::find(chain.begin(), chain.end(), focusWidget()) - chain.begin();
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        // With no focused stop, starting from -1 (forward) or n (backward) makes the first step
        // land on index 0 or on n-1.
        const std::ptrdiff_t from = at == n ? (next ? -1 : n) : at;
        // The double modulo wraps negative positions: going back from index 0 gives (-1 % 10 + 10)
        // % 10 = 9, which is listBox1_.
        QWidget* w = chain[std::size_t(((from + (next ? step : -step)) % n + n) % n)];
        // Skips a stop that is disabled, for example the modifier boxes while groupBox2_ is
        // disabled, or the radio buttons while no process is registered.
        if (w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Reached only when none of the ten stops can take the focus.
    return QWidget::focusNextPrevChild(next);
}

// Includes the labels, group boxes, buttons and separator, unlike tabStops.
std::vector<QWidget*> PrefsWindow::Controls() const {
    return {groupBox1_,      radioButton1_, radioButton2_, groupBox2_,   checkBox1_, checkBox2_,
            checkBox3_,      checkBox4_,    popupMenu1_,   staticText1_, canvas2_,   listBox2_,
            checkUseHotkey_, staticText3_,  listBox1_,     staticText2_, canvas1_,   separator1_};
}

void PrefsWindow::AddMenuHandlers() {
    menuHandlers_["Prefs"] = [this] { return _Prefs_Action(); };
}

std::optional<bool> PrefsWindow::MenuItemChosen(const std::string& name) {
    auto it = menuHandlers_.find(name);
    if (it == menuHandlers_.end())
        return std::nullopt;
    // Returns the handler's own answer; _Prefs_Action answers false.
    return it->second();
}

// --- the single instance, opening and closing ---------------------------------

PrefsWindow* PrefsWindow::instance() {
    if (!g_instance) {
        // Event_Open runs before show(), so the first paint already shows the stored settings.
        g_instance = new PrefsWindow();
        g_instance->Event_Open();
        // Visible as soon as it has been made.
        g_instance->show();
    }
    return g_instance;
}

PrefsWindow* PrefsWindow::existing() {
    return g_instance;
}

void PrefsWindow::Show() {
    // Unlike the plain show() in instance(), ShowWindow also restores a minimised window and
    // raises it.
    ShowWindow(this);
}

void PrefsWindow::Event_Open() {
    WOpening = true;
    // Only the four modifier check boxes get the small control size.
    for (QWidget* c : {checkBox1_, checkBox2_, checkBox3_, checkBox4_})
        Globals::SetControlSizeSmall(c);
    // EnySetting sets and clears WOpening itself, so the flag is already false when it returns.
    EnySetting();
    WOpening = false;
    // Replaces the fixed title set in Layout with one built from the application's name.
    setWindowTitle(QString::fromStdString(ApplicationNameMBS()) + QString::fromUtf8(" 環境設定"));
}

void PrefsWindow::EnySetting() {
    // While this is set, the modifier and pop-up handlers skip SetHotkey; without it,
    // SetCheckBoxHotkey first clearing all four boxes would register a hotkey with no modifiers.
    WOpening = true;
    SetExclusionProcessList();
    const bool any = listBox2_->ListCount() > 0;
    groupBox1_->setEnabled(any);
    staticText3_->setEnabled(any);
    setRadioButton2(forPrefs::gIsRegistNameSet);
    // The hotkey check box's handler is not guarded by WOpening: when this changes the box, it
    // enables or disables groupBox2_ and starts or stops the hotkey.
    checkUseHotkey_->setChecked(forPrefs::gUseHotekey);
    SetCheckBoxHotkey();
    WOpening = false;
}

void PrefsWindow::setRadioButton2(bool value) {
    // Setting true, or setting false on a button that is already unchecked, works directly.
    if (value || !radioButton2_->isChecked()) {
        radioButton2_->setChecked(value);
        return;
    }
    // A selected button of an exclusive pair cannot be cleared directly.
    radioButton2_->setAutoExclusive(false);
    radioButton2_->setChecked(false);
    radioButton2_->setAutoExclusive(true);
}

void PrefsWindow::SetCheckBoxHotkey() {
    for (QCheckBox* c : {checkBox1_, checkBox2_, checkBox3_, checkBox4_})
        c->setChecked(false);
    const std::string& text = GlovalHotkey::gHotKey;
    // With no stored hotkey the editor shows command + F14.
    if (text.empty()) {
        checkBox1_->setChecked(true);
        popupMenu1_->setCurrentIndex(13); // "F14"
        return;
    }
    const std::pair<const char*, QCheckBox*> modifiers[] = {{"command", checkBox1_},
                                                            {"option", checkBox2_},
                                                            {"control", checkBox3_},
                                                            {"shift", checkBox4_}};
    const auto& keys = KeyNames();
    std::size_t start = 0;
    // Splits the text at each space. For "command shift F3", the boxes for command and shift are
    // checked and the pop-up moves to index 2.
    while (true) {
        const std::size_t blank = text.find(' ', start);
        const std::string word =
            text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        bool matched = false;
        for (const auto& [name, box] : modifiers)
            if (TextEquals(word, name)) {
                box->setChecked(true);
                matched = true;
            }
        // A word is looked up as a key name only when it is not a modifier; a word that matches
        // neither leaves the pop-up at its current index.
        if (!matched)
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (TextEquals(word, keys[i]))
                    popupMenu1_->setCurrentIndex(int(i));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
}

// Accepting the event lets WA_DeleteOnClose delete the window afterwards.
void PrefsWindow::closeEvent(QCloseEvent* e) {
    Event_Close();
    // The window ends; the next opening makes a fresh one.
    if (g_instance == this)
        g_instance = nullptr;
    e->accept();
}

void PrefsWindow::Event_Close() {
    forPrefs::gMyFrontMost = false;
    HideMeMBS();
}

bool PrefsWindow::_Prefs_Action() {
    // For a new window, instance() has already run EnySetting through Event_Open, so the settings
    // are copied in twice; for an existing window, this call refreshes it.
    forPrefs::gMyFrontMost = true;
    Globals::SetFrontMyself();
    instance()->EnySetting();
    instance()->Show();
    return false;
}

// --- the process lists and the mode ----------------------------------------------

void PrefsWindow::SetExclusionProcessList() {
    // Clearing the list drops its selection, which raises ListBox2_Change in the middle of the
    // refill.
    listBox2_->DeleteAllRows();
    for (const auto& name : forPrefs::gRegistApp)
        listBox2_->AddRow(name);
}

void PrefsWindow::ListBox1_Change() {
    // Refresh repaints the button with the backdrop just set.
    setButtonBySelection(canvas1_, listBox1_, &Add, &AddDisabled);
    canvas1_->Refresh();
}
void PrefsWindow::ListBox1_GotFocus() {
    ListBox1_Change();
}
void PrefsWindow::ListBox1_LostFocus() {
    ListBox1_Change();
}

// Focus changes update only the delete button; ListBox2_Change also updates the mode group.
void PrefsWindow::ListBox2_GotFocus() {
    setButtonBySelection(canvas2_, listBox2_, &Delete, &DeleteDisabled);
    canvas2_->Refresh();
}
void PrefsWindow::ListBox2_LostFocus() {
    ListBox2_GotFocus();
}

void PrefsWindow::ListBox2_Change() {
    setButtonBySelection(canvas2_, listBox2_, &Delete, &DeleteDisabled);
    const bool any = listBox2_->ListCount() > 0;
    // The mode controls are enabled only while at least one process is registered.
    groupBox1_->setEnabled(any);
    staticText3_->setEnabled(any);
    // With no registered entries, the delete button is forced off whatever the list's selection.
    if (forPrefs::gRegistApp.empty()) {
        canvas2_->setEnabled(false);
        canvas2_->SetBackdrop(DeleteDisabled());
    }
    repaint();
}

void PrefsWindow::addSelectedProcess(const std::string& duplicateMessage) {
    if (listBox1_->ListIndex() == -1)
        return;
    const std::string name = listBox1_->Text();
    // -1 means the name is not registered yet; a duplicate shows the message and changes nothing.
    if (IndexOfText(forPrefs::gRegistApp, name) != -1) {
        MsgBox(duplicateMessage);
        return;
    }
    forPrefs::gRegistApp.push_back(name);
    listBox2_->AddRow(name);
    // Moving the selection to the new last row raises Change, which enables the delete button.
    listBox2_->SetListIndex(-1);
    listBox2_->SetSelected(listBox2_->ListCount() - 1, true);
}

void PrefsWindow::Canvas1_Action() {
    addSelectedProcess(kAlreadyRegistered);
}

void PrefsWindow::ListBox1_DoubleClick() {
    // The name is wrapped in curly quotes; it is built before the selection check, so an empty
    // selection builds a message that is never shown.
    addSelectedProcess("\u201C" + listBox1_->Text() + "\u201D はすでに登録済みです。");
}

void PrefsWindow::deleteSelectedEntry(bool fromButton) {
    const int i = listBox2_->ListIndex();
    // The count before removal decides where the double-click selection goes.
    const int n = listBox2_->ListCount();
    // The list box shows the registered list row for row; a row past its
    // end has no entry to remove.
    if (i == -1 || std::size_t(i) >= forPrefs::gRegistApp.size())
        return;
    forPrefs::gRegistApp.erase(forPrefs::gRegistApp.begin() + i);
    listBox2_->RemoveRow(i);
    // Example with four rows: the button moves the selection up (deleting row 3 selects row 2,
    // deleting row 0 selects none); the double-click keeps the same index (deleting row 1 selects
    // the row that moved into place 1), and deleting the last row selects the new last row (row
    // 2), or none when the list becomes empty.
    if (fromButton)
        listBox2_->SetListIndex(i >= 1 ? i - 1 : -1);
    else
        listBox2_->SetListIndex(i < n - 1 ? i : i - 1);
}

void PrefsWindow::Canvas2_Action() {
    deleteSelectedEntry(true);
}

void PrefsWindow::ListBox2_DoubleClick() {
    deleteSelectedEntry(false);
}

bool PrefsWindow::ListBox1_CellBackgroundPaint(Graphics& g, int row, int /*column*/) {
    // Even rows (0, 2, …) get a light grey fill across the whole cell; odd rows keep the list's
    // own background.
    if (row % 2 == 0) {
        g.ForeColor = QColor(0xF1, 0xF1, 0xF1);
        g.FillRect(0, 0, g.Width(), g.Height());
    }
    return false;
}

bool PrefsWindow::ListBox2_CellBackgroundPaint(Graphics& g, int row, int column) {
    return ListBox1_CellBackgroundPaint(g, row, column);
}

void PrefsWindow::RadioButton2_Action() {
    forPrefs::gIsRegistNameSet = radioButton2_->isChecked();
}

bool PrefsWindow::Event_MouseDown(int, int) {
    // Clearing both selections raises their Change handlers, which disable both picture buttons.
    listBox1_->SetListIndex(-1);
    listBox2_->SetListIndex(-1);
    if (QWidget* f = focusWidget())
        f->clearFocus();
    return false;
}

void PrefsWindow::mousePressEvent(QMouseEvent* e) {
    // Only a click outside every control is a click on the background (a
    // label or a group box passes its clicks on to the window).
    const QPoint pos = e->position().toPoint();
    // childAt returns null only when no child widget lies under the point.
    if (!childAt(pos))
        Event_MouseDown(pos.x(), pos.y());
    QWidget::mousePressEvent(e);
}

bool PrefsWindow::event(QEvent* e) {
    // The base handling runs first, and its answer is returned unchanged.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return handled;
}

void PrefsWindow::Event_Activate() {
    GetList();
}

void PrefsWindow::GetList() {
    const std::vector<std::string> names = RunAppleScriptResultArray(ProcessListScript());
    // Rebuilding drops the current selection; when the script does not compile, the list shows a
    // single "error" row.
    listBox1_->DeleteAllRows();
    for (const auto& name : names)
        if (!isVanuDock(name))
            listBox1_->AddRow(name);
}

std::vector<std::string> PrefsWindow::RunAppleScriptResultArray(const std::string& source) {
    AppleScriptMBS script;
    script.UnicodeText = true;
    // The converter is made on the first call and kept in tc_ for later calls.
    if (!tc_)
        tc_ = GetTextConverter(Encoding::UTF8, Encoding::UTF16);
    script.Compile(tc_->ConvertToUTF16(source));
    // Only compile errors are checked; the result of Execute is read as it stands.
    if (script.Lasterror() != 0)
        return {"error"};
    script.Execute();
    return script.ResultAsStringArray();
}

// --- the hotkey editor --------------------------------------------------------------

void PrefsWindow::SetHotkey() {
    // Modifiers are written in a fixed order, each followed by a space, and the key comes last:
    // command + shift + F3 gives "command shift F3", and with no modifiers the text is just "F3",
    // the form SetCheckBoxHotkey splits at spaces.
    std::string text;
    if (checkBox1_->isChecked())
        text += "command ";
    if (checkBox2_->isChecked())
        text += "option ";
    if (checkBox3_->isChecked())
        text += "control ";
    if (checkBox4_->isChecked())
        text += "shift ";
    text += popupMenu1_->currentText().toStdString();
    GlovalHotkey::gHotKey = text;
    GlovalHotkey::updatehotkeys();
}

void PrefsWindow::CheckBox1_Action() {
    // Skipped while the controls are being filled from the settings.
    if (!WOpening)
        SetHotkey();
}
void PrefsWindow::CheckBox2_Action() {
    if (!WOpening)
        SetHotkey();
}
void PrefsWindow::CheckBox3_Action() {
    if (!WOpening)
        SetHotkey();
}
void PrefsWindow::CheckBox4_Action() {
    if (!WOpening)
        SetHotkey();
}
void PrefsWindow::PopupMenu1_Change() {
    if (!WOpening)
        SetHotkey();
}

void PrefsWindow::CheckUseHotkey_Action() {
    const bool on = checkUseHotkey_->isChecked();
    // Disabling the group box also disables the modifier boxes and the key pop-up, so they also
    // drop out of the Tab order.
    groupBox2_->setEnabled(on);
    forPrefs::gUseHotekey = on;
    if (on)
        GlovalHotkey::GlovalHotkeyStart();
    else
        GlovalHotkey::GlovalHotkeyStop();
}
