/*
 * Tests the preferences window by setting the globals in forPrefs and GlovalHotkey, opening the
 * window the way the menus do, driving its controls with simulated clicks, keys, focus changes and
 * activation, and then checking both the controls and the globals. The fixture's desk records
 * hides, raises, messages, the process list and hotkey registrations, so tests can read what the
 * window asked the system to do. DesignOnlyWindow is built directly instead of through instance(),
 * so only the design values exist and no opening handler has run. Within one test, each case calls
 * useDefaults before open, because open fills the controls from the globals. Cases call
 * closeWindows between them, so the next open builds a new window.
 */
#include "WindowsFixture.h"

#include "core/GlovalHotkey.h"
#include "platform/SetControlData.h"
#include "settings/forPrefs.h"
#include "windows/MenuBar1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A window with its design values only: made without the single-instance
// accessor, so its Open has not run.
class DesignOnlyWindow : public PrefsWindow {
  public:
    using PrefsWindow::RunAppleScriptResultArray;
};

// Maps the control's origin into its top-level window, so controls nested in a group box are
// compared in window coordinates: RadioButton1 sits inside GroupBox1 yet is checked at (207, 195),
// not at a position relative to the box.
QRect inWindow(QWidget* c) {
    return QRect(c->mapTo(c->window(), QPoint(0, 0)), c->size());
}

// Helpers shared by the tests below; all of them act on the single PrefsWindow instance or on one
// passed in.
class PrefsTest : public WindowsTest {
  protected:
    // The settings a first start leaves.
    void useDefaults() {
        // The values are written one by one, because tests change some of them before calling open
        // and expect the rest at these values.
        forPrefs::gVanuMoving = true;
        forPrefs::gIsRegistNameSet = false;
        forPrefs::gUseHotekey = true;
        // An empty registered list is what leaves the mode group and its label disabled on a first
        // opening.
        forPrefs::gRegistApp.clear();
        // This text is what makes a first opening show command checked and F14 in the pop-up.
        GlovalHotkey::gHotKey = "command F14";
    }

    // The opening sequence of the menus.
    PrefsWindow* open() {
        // The front-most flag is set before filling, just as the Prefs menu handler sets it (see
        // ThePrefsMenuHandlerOpensLikeTheMenusAndAnswersFalse).
        forPrefs::gMyFrontMost = true;
        // EnySetting fills the controls from the globals before Show makes them visible. When a
        // window already exists, instance() returns it, so a second open refills the same window.
        PrefsWindow::instance()->EnySetting();
        PrefsWindow::instance()->Show();
        return PrefsWindow::instance();
    }

    // Sends the activation event directly and synchronously, so the activation handler refreshes
    // the running-process list without waiting on the window system; makeActive is used instead
    // where real keyboard focus matters.
    static void activate(PrefsWindow* w) {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(w, &e);
    }

    // Reads the text of each row through Cell, in row order, so lists compare as plain string
    // vectors.
    static Names rows(const Listbox* l) {
        Names v;
        for (int i = 0; i < l->ListCount(); ++i)
            v.push_back(l->Cell(i));
        return v;
    }

    // Delivers press, release, double-click, release at the row's centre, as a real double-click
    // arrives, so the first press selects the row before the double-click event reaches the list.
    static void doubleClickRow(Listbox* l, int row) {
        const QPoint at = l->visualItemRect(l->item(row)).center();
        press(l->viewport(), at);
        release(l->viewport(), at);
        mouse(l->viewport(), QEvent::MouseButtonDblClick, at);
        release(l->viewport(), at);
    }

    // (9, 9) lies inside the 19 by 18 button rectangles given in the layout table.
    static void clickButton(Canvas* b) { click(b, {9, 9}); }

    // Makes the window the active one, as a click on it would, so that its
    // controls really take and lose the keyboard focus.
    static void makeActive(PrefsWindow* w) {
        // Waits up to 2000 ms; without a truly active window, setFocus and Tab would not move the
        // focus, and the focus tests would fail for reasons unrelated to the window.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 2000)) << "the window did not become active";
    }

    // Presses a key on the control that has the focus; returns the control
    // that has it afterwards.
    static QWidget* pressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Returns null when no control has the focus, so a lost focus shows up in a test as "none"
        // instead of crashing.
        QWidget* f = QApplication::focusWidget();
        if (!f)
            return nullptr;
        // keyClick sends press and release to the focused widget, and the focus widget is read
        // again afterwards so Tab tests can follow where the focus went.
        QTest::keyClick(f, key, mods);
        return QApplication::focusWidget();
    }
};

} // namespace

// Checks the values a window has straight from construction: fixed geometry, title, empty lists,
// disabled buttons with their disabled pictures, design checks and the 35-item key pop-up.
TEST_F(PrefsTest, ANewWindowHasItsDesignValuesAndRanNoHandler) {
    // Values that any handler run during creation would overwrite.
    forPrefs::gIsRegistNameSet = true;
    forPrefs::gUseHotekey = false;
    GlovalHotkey::gHotKey = "untouched";
    // Constructing the window must leave the three globals set above untouched; a handler run
    // during construction would overwrite them.
    DesignOnlyWindow w;

    EXPECT_EQ(forPrefs::gIsRegistNameSet, true);
    EXPECT_EQ(forPrefs::gUseHotekey, false);
    EXPECT_EQ(GlovalHotkey::gHotKey, "untouched");
    // WOpening is false and no text converter exists until the first script runs (see
    // AScriptThatDoesNotCompileGivesTheSingleRowError).
    EXPECT_FALSE(w.WOpening);
    EXPECT_EQ(w.tc(), nullptr);
    EXPECT_EQ(w.MenuBar, MenuBar1::instance());

    // Equal minimum and maximum sizes fix the window at 350 by 350.
    EXPECT_EQ(w.size(), QSize(350, 350));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The design title holds a fixed name; TheTitleCarriesTheApplicationsName shows that opening
    // replaces it with the application's name.
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Vanu 環境設定"));
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);

    // Nothing is selected in the running list, so both buttons start disabled and show their
    // disabled pictures.
    EXPECT_EQ(w.ListBox1()->ListCount(), 0);
    EXPECT_EQ(w.ListBox2()->ListCount(), 0);
    EXPECT_EQ(w.ListBox1()->ListIndex(), -1);
    EXPECT_FALSE(w.Canvas1()->isEnabled());
    EXPECT_FALSE(w.Canvas2()->isEnabled());
    EXPECT_EQ(w.Canvas1()->Backdrop(), AddDisabled());
    EXPECT_EQ(w.Canvas2()->Backdrop(), DeleteDisabled());
    EXPECT_TRUE(w.RadioButton1()->isChecked());
    EXPECT_FALSE(w.RadioButton2()->isChecked());
    EXPECT_TRUE(w.CheckBox1()->isChecked());
    EXPECT_TRUE(w.CheckUseHotkey()->isChecked());
    for (QCheckBox* c : {w.CheckBox2(), w.CheckBox3(), w.CheckBox4()})
        EXPECT_FALSE(c->isChecked());
    // The design selection is tenkey-0, not item 0, which is F1. This is the item a window keeps
    // when the hotkey text has no key word.
    EXPECT_EQ(w.PopupMenu1()->currentText(), "tenkey-0");
    // The pop-up holds KeyNames in the same order; indexes 0, 14 and 34 are spot checks at both
    // ends and in the middle.
    ASSERT_EQ(w.PopupMenu1()->count(), 35);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(w.PopupMenu1()->itemText(i).toStdString(),
                  PrefsWindow::KeyNames()[std::size_t(i)]);
    EXPECT_EQ(w.PopupMenu1()->itemText(0), "F1");
    EXPECT_EQ(w.PopupMenu1()->itemText(14), "F15");
    EXPECT_EQ(w.PopupMenu1()->itemText(34), "main-9");
}

// Checks every control's window-relative rectangle, its parent, its text and its font pixel size
// against one table, in the order Controls() returns them.
TEST_F(PrefsTest, ControlsStandWhereTheLayoutPutsThem) {
    DesignOnlyWindow w;
    struct Row {
        QWidget* control;
        QRect rect;
        QWidget* container;
        const char* text;
        int pixels;
    };
    // Rows follow the order of Controls(), not their position on screen. A null text skips the
    // text check, and zero pixels skip the font check; group boxes carry an empty title.
    const Row table[] = {
        {w.GroupBox1(), {195, 187, 135, 37}, &w, "", 12},
        {w.RadioButton1(), {207, 195, 60, 20}, w.GroupBox1(), "しない", 12},
        {w.RadioButton2(), {272, 195, 46, 20}, w.GroupBox1(), "する", 12},
        {w.GroupBox2(), {20, 269, 310, 61}, &w, "", 13},
        {w.CheckBox1(), {53, 279, 75, 20}, w.GroupBox2(), "command", 11},
        {w.CheckBox2(), {138, 279, 55, 20}, w.GroupBox2(), "option", 11},
        {w.CheckBox3(), {53, 301, 60, 20}, w.GroupBox2(), "control", 11},
        {w.CheckBox4(), {138, 301, 45, 20}, w.GroupBox2(), "shift", 11},
        {w.PopupMenu1(), {207, 279, 90, 20}, w.GroupBox2(), nullptr, 11},
        {w.StaticText1(), {20, 15, 86, 12}, &w, "登録プロセス", 10},
        {w.Canvas2(), {151, 9, 19, 18}, &w, nullptr, 0},
        {w.ListBox2(), {20, 31, 150, 146}, &w, nullptr, 11},
        {w.CheckUseHotkey(), {20, 246, 173, 20}, &w, "一時停止/再開のホットキー", 12},
        {w.StaticText3(), {20, 195, 166, 20}, &w, "登録プロセスだけを OS9 風に", 12},
        {w.ListBox1(), {180, 31, 150, 146}, &w, nullptr, 11},
        {w.StaticText2(), {226, 15, 104, 12}, &w, "起動プロセス一覧", 10},
        {w.Canvas1(), {180, 9, 19, 18}, &w, nullptr, 0},
        {w.Separator1(), {20, 231, 310, 4}, &w, nullptr, 0},
    };
    // The count comes first, so a control added to or dropped from the window fails here before
    // any row is indexed.
    ASSERT_EQ(w.Controls().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& r = table[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(w.Controls()[i], r.control);
        // Rectangles of nested controls come out in window coordinates through inWindow, so they
        // match the table whatever their parent.
        EXPECT_EQ(inWindow(r.control), r.rect);
        EXPECT_EQ(r.control->parentWidget(), r.container);
        if (r.text) {
            QString text;
            // The text is read from the property each kind of control shows: a button's text, a
            // label's text or a group box's title.
            if (auto* b = qobject_cast<QAbstractButton*>(r.control))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(r.control))
                text = l->text();
            else if (auto* g = qobject_cast<QGroupBox*>(r.control))
                text = g->title();
            EXPECT_EQ(text, QString::fromUtf8(r.text));
        }
        // The font check compares pixelSize, which only matches when the font was set in pixels;
        // the canvas buttons and the separator carry 0 and are skipped.
        if (r.pixels) {
            EXPECT_EQ(r.control->font().pixelSize(), r.pixels);
        }
    }
    EXPECT_TRUE(w.StaticText1()->wordWrap());
    EXPECT_TRUE(w.StaticText2()->alignment() & Qt::AlignRight);
    EXPECT_FALSE(w.StaticText3()->wordWrap());
}

// After useDefaults, a first opening shows the default hotkey, disables the mode group because
// nothing is registered, and applies the control sizes.
TEST_F(PrefsTest, AFirstOpeningShowsTheSettings) {
    useDefaults();
    PrefsWindow* w = open();
    EXPECT_EQ(PrefsWindow::existing(), w);
    EXPECT_FALSE(w->WOpening);
    EXPECT_EQ(w->ListBox2()->ListCount(), 0);
    // The mode group and its label are disabled because the registered list is empty.
    EXPECT_FALSE(w->GroupBox1()->isEnabled());
    EXPECT_FALSE(w->StaticText3()->isEnabled());
    EXPECT_TRUE(w->RadioButton1()->isChecked());
    EXPECT_TRUE(w->CheckUseHotkey()->isChecked());
    EXPECT_TRUE(w->CheckBox1()->isChecked());
    EXPECT_FALSE(w->CheckBox2()->isChecked() || w->CheckBox3()->isChecked() ||
                 w->CheckBox4()->isChecked());
    // The pop-up now shows F14, taken from the hotkey text, instead of the design item tenkey-0.
    EXPECT_EQ(w->PopupMenu1()->currentText(), "F14");
    // The four modifier boxes get the small control size and the hotkey box the normal one; the
    // design test does not check these, so opening is what sets them.
    for (QCheckBox* c : {w->CheckBox1(), w->CheckBox2(), w->CheckBox3(), w->CheckBox4()})
        EXPECT_EQ(ControlSizeOf(c), kControlSizeSmall);
    EXPECT_EQ(ControlSizeOf(w->CheckUseHotkey()), kControlSizeNormal);
    // Filling the controls raises their change signals, but the text stays as it was because the
    // editor does nothing while the window is being filled.
    EXPECT_EQ(GlovalHotkey::gHotKey, "command F14");
}

// The title is built as the application's name, a space and the fixed suffix, so both names are
// checked.
TEST_F(PrefsTest, TheTitleCarriesTheApplicationsName) {
    for (const char* name : {"Vanu", "VanuDock"}) {
        desk->setApplicationName(name);
        PrefsWindow* w = open();
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(name) + QString::fromUtf8(" 環境設定"));
        // Closing before the next name lets that name reach a new opening.
        closeWindows();
    }
}

// Each row gives a hotkey text and the modifier boxes and pop-up item it must show. Word matching
// ignores letter case ("COMMAND f14"), a later key word wins ("F1 F2" gives F2), extra spaces are
// ignored, and unknown words such as alphalock, esc or right-shift are skipped. An empty text
// shows as command with F14, while text of spaces only leaves every box clear and the design item
// tenkey-0.
TEST_F(PrefsTest, TheHotkeyTextShowsOnTheCheckBoxesAndThePopup) {
    struct Case {
        const char* text;
        bool command, option, control, shift;
        const char* key;
    };
    // A window opened with no key word keeps the pop-up's design item.
    const Case cases[] = {
        {"", true, false, false, false, "F14"},
        {"command F14", true, false, false, false, "F14"},
        {"shift option main-3", false, true, false, true, "main-3"},
        {"COMMAND f14", true, false, false, false, "F14"},
        {"command F1 F2", true, false, false, false, "F2"},
        {"command  F14", true, false, false, false, "F14"},
        {" control tenkey-9 ", false, false, true, false, "tenkey-9"},
        {"alphalock esc", false, false, false, false, "tenkey-0"},
        {"   ", false, false, false, false, "tenkey-0"},
        {"right-shift F3", false, false, false, false, "F3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        useDefaults();
        // useDefaults runs first, so every other global is at its default and only the hotkey text
        // differs between cases.
        GlovalHotkey::gHotKey = c.text;
        PrefsWindow* w = open();
        EXPECT_EQ(w->CheckBox1()->isChecked(), c.command);
        EXPECT_EQ(w->CheckBox2()->isChecked(), c.option);
        EXPECT_EQ(w->CheckBox3()->isChecked(), c.control);
        EXPECT_EQ(w->CheckBox4()->isChecked(), c.shift);
        EXPECT_EQ(w->PopupMenu1()->currentText().toStdString(), c.key);
        // Showing the text never rewrites it.
        EXPECT_EQ(GlovalHotkey::gHotKey, c.text);
        // Closing matters here: without it, a case with no key word would keep the item the
        // previous case showed, instead of the design item.
        closeWindows();
    }
    // A later filling without a key word leaves the item last shown.
    useDefaults();
    // The first filling selects main-5. The second filling, with only "shift", checks shift,
    // leaves command clear and keeps main-5, because that text names no key.
    GlovalHotkey::gHotKey = "main-5";
    PrefsWindow* w = open();
    // The text is changed after opening, and the second open refills the same window.
    GlovalHotkey::gHotKey = "shift";
    open();
    EXPECT_EQ(w->PopupMenu1()->currentText(), "main-5");
    EXPECT_TRUE(w->CheckBox4()->isChecked());
    EXPECT_FALSE(w->CheckBox1()->isChecked());
}

// The mode group is enabled once something is registered, and the radio pair mirrors
// gIsRegistNameSet; a click on either button rewrites the flag at once.
TEST_F(PrefsTest, TheModeGroupFollowsTheRegisteredListAndTheRadioPairTheFlag) {
    useDefaults();
    forPrefs::gRegistApp = {"Mail"};
    forPrefs::gIsRegistNameSet = true;
    // With one registered entry and the flag set, the second radio button is the checked one.
    PrefsWindow* w = open();
    EXPECT_EQ(rows(w->ListBox2()), Names{"Mail"});
    EXPECT_TRUE(w->GroupBox1()->isEnabled());
    EXPECT_TRUE(w->StaticText3()->isEnabled());
    EXPECT_TRUE(w->RadioButton2()->isChecked());
    EXPECT_FALSE(w->RadioButton1()->isChecked());

    // The user's choice sets the flag, either way.
    w->RadioButton1()->click();
    EXPECT_FALSE(forPrefs::gIsRegistNameSet);
    EXPECT_FALSE(w->RadioButton2()->isChecked());
    w->RadioButton2()->click();
    EXPECT_TRUE(forPrefs::gIsRegistNameSet);
    EXPECT_FALSE(w->RadioButton1()->isChecked());
    w->RadioButton1()->click();
    EXPECT_FALSE(forPrefs::gIsRegistNameSet);
}

// Opening twice must reuse one window: the first count includes hidden windows, the second counts
// visible ones, and both must be 1.
TEST_F(PrefsTest, OpeningAgainRefillsTheSameWindow) {
    useDefaults();
    PrefsWindow* w = open();
    // Counts every PrefsWindow among the top-level widgets, visible or not.
    int opens = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        opens += qobject_cast<PrefsWindow*>(top) != nullptr;
    forPrefs::gRegistApp = {"Mail", "Safari"};
    EXPECT_EQ(open(), w);
    EXPECT_EQ(rows(w->ListBox2()), (Names{"Mail", "Safari"}));
    // Counts only visible PrefsWindows after the second opening.
    int now = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        now += qobject_cast<PrefsWindow*>(top) != nullptr && top->isVisible();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(opens, 1);
}

// Closing clears the front-most flag, has the desk hide once, ends the single instance and leaves
// the about window open. The next open builds a new window that still shows the hotkey changed
// before closing.
TEST_F(PrefsTest, ClosingClearsTheOwnWindowFlagHidesAndEndsTheWindow) {
    useDefaults();
    PrefsWindow* w = open();
    // A second window is open, so the test can show that closing this one does not end the other.
    AboutWindow::instance()->Show();
    forPrefs::gMyFrontMost = true;
    // The desk's hide count before closing; closing must raise it by exactly one.
    const int hides = desk->hides;
    // Index 2 is F3. Outside the filling, a pop-up change rewrites the text at once, which gives
    // "command F3".
    w->PopupMenu1()->setCurrentIndex(2);
    ASSERT_EQ(GlovalHotkey::gHotKey, "command F3");
    // The marker tells a new window apart from the closed one, even if the new one gets the same
    // address.
    w->setObjectName(QStringLiteral("the closed window"));
    w->close();
    EXPECT_FALSE(forPrefs::gMyFrontMost);
    EXPECT_EQ(desk->hides, hides + 1);
    EXPECT_EQ(PrefsWindow::existing(), nullptr);
    EXPECT_NE(AboutWindow::existing(), nullptr);
    // Runs any deletion the close scheduled, so the closed window is gone before the next opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next opening is a fresh window, filled from the settings again.
    PrefsWindow* again = open();
    // F3 comes back from the global text, not from the destroyed window.
    EXPECT_EQ(again->PopupMenu1()->currentText(), "F3");
    EXPECT_NE(again->objectName(), QStringLiteral("the closed window"));
}

// The Prefs menu item sets the front-most flag, raises the application's own process and refills
// the list, just as open does. It answers false; an item the window does not handle answers
// nullopt.
TEST_F(PrefsTest, ThePrefsMenuHandlerOpensLikeTheMenusAndAnswersFalse) {
    useDefaults();
    PrefsWindow* w = open();
    forPrefs::gMyFrontMost = false;
    forPrefs::gRegistApp = {"Mail"};
    desk->raised.clear();
    // gRegistApp changed after the first opening, so the single row in ListBox2 shows the handler
    // refilled the window.
    EXPECT_EQ(w->MenuItemChosen("Prefs"), std::optional<bool>(false));
    EXPECT_TRUE(forPrefs::gMyFrontMost);
    ASSERT_FALSE(desk->raised.empty());
    // The first raise the desk recorded must name the fixture's own process.
    EXPECT_EQ(desk->raised.front().first, own);
    EXPECT_EQ(rows(w->ListBox2()), Names{"Mail"});
    // Quit is not handled here, so the answer is empty rather than false.
    EXPECT_EQ(w->MenuItemChosen("Quit"), std::nullopt);
}

// Each activation asks the desk for the visible processes again. The exact name VanuDock and the
// lower-case "vanudock helper" are left out, "MyVanuDock" is kept, duplicates stay and hidden
// processes are left out.
TEST_F(PrefsTest, EveryActivationListsTheVisibleProcessesButVanuDock) {
    useDefaults();
    for (const char* name : {"VanuDock", "vanudock helper", "MyVanuDock", "Mail", "Ab", "Mail"})
        desk->addProcess(100, name);
    desk->addProcess(101, "Hidden", "????", false);
    PrefsWindow* w = open();
    activate(w);
    // Vanu comes first because it is already in the fixture's process list; the names added above
    // follow in the order they were added.
    const Names expected = {"Vanu", "MyVanuDock", "Mail", "Ab", "Mail"};
    EXPECT_EQ(rows(w->ListBox1()), expected);
    // The converter made by the first listing must be the same one after the next activation
    // (checked below).
    const TextConverter* tc = w->tc();
    ASSERT_NE(tc, nullptr);

    // The next activation asks again and drops the selection.
    w->ListBox1()->SetListIndex(2);
    desk->addProcess(102, "Safari");
    activate(w);
    EXPECT_EQ(rows(w->ListBox1()).back(), "Safari");
    // Refilling drops the selection, and with it the add button goes back to disabled.
    EXPECT_EQ(w->ListBox1()->ListIndex(), -1);
    EXPECT_FALSE(w->Canvas1()->isEnabled());
    EXPECT_EQ(w->tc(), tc);

    // A failed query leaves the list empty.
    desk->setVisibleProcessQueryFails(true);
    activate(w);
    EXPECT_EQ(w->ListBox1()->ListCount(), 0);
}

// A script that fails to compile yields the single row "error". The converter is made by that
// first run all the same, and the window can run the process-list script afterwards.
TEST_F(PrefsTest, AScriptThatDoesNotCompileGivesTheSingleRowError) {
    DesignOnlyWindow w;
    // This script does not compile in the fixture, so the result is the single row "error".
    EXPECT_EQ(w.RunAppleScriptResultArray("tell application \"Finder\" to quit"), Names{"error"});
    // The converter exists even though the run failed.
    EXPECT_NE(w.tc(), nullptr);
    EXPECT_EQ(w.RunAppleScriptResultArray(PrefsWindow::ProcessListScript()), Names{"Vanu"});
}

// Adding by the add button or by a double-click on a running-process row registers the name once
// and selects it in ListBox2. Adding a name already registered, in any letter case, only posts a
// message, and the two paths word that message differently.
TEST_F(PrefsTest, AddingFromEitherPathRegistersOnceAndSelectsTheNewRow) {
    struct Path {
        const char* name;
        bool button;
        std::string duplicateMessage;
    };
    // The button's message is generic; the double-click message quotes the name of the clicked
    // row.
    const Path paths[] = {
        {"add button", true, "そのプロセスはすでに登録済みです。"},
        {"double-click", false, "\u201CMail\u201D はすでに登録済みです。"},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        useDefaults();
        desk->messages.clear();
        desk->addProcess(100, "Mail");
        PrefsWindow* w = open();
        activate(w);
        // Row 0 is the fixture's own process, so Mail is row 1.
        const int mail = 1;
        ASSERT_EQ(w->ListBox1()->Cell(mail), "Mail");
        w->ListBox1()->SetListIndex(mail);
        EXPECT_TRUE(w->Canvas1()->isEnabled());
        EXPECT_EQ(w->Canvas1()->Backdrop(), Add());

        auto add = [&] {
            if (p.button)
                clickButton(w->Canvas1());
            else
                doubleClickRow(w->ListBox1(), mail);
        };
        // The first add registers Mail, selects row 0 of ListBox2, enables the delete button and
        // the mode group, and keeps the selection in the running list.
        add();
        EXPECT_EQ(forPrefs::gRegistApp, Names{"Mail"});
        EXPECT_EQ(rows(w->ListBox2()), Names{"Mail"});
        EXPECT_EQ(w->ListBox2()->ListIndex(), 0);
        EXPECT_TRUE(w->Canvas2()->isEnabled());
        EXPECT_EQ(w->Canvas2()->Backdrop(), Delete());
        EXPECT_TRUE(w->GroupBox1()->isEnabled());
        EXPECT_TRUE(w->StaticText3()->isEnabled());
        EXPECT_EQ(w->ListBox1()->ListIndex(), mail);
        EXPECT_TRUE(w->Canvas1()->isEnabled());
        EXPECT_TRUE(desk->messages.empty());

        // The same name again, in another letter case too: the message only.
        add();
        // The global is rewritten to "MAIL" while ListBox2 still shows "Mail". The third add is
        // therefore refused against the global, and the refusal ignores letter case.
        forPrefs::gRegistApp = {"MAIL"};
        add();
        // The double-click message quotes the running-list row "Mail", not the stored "MAIL".
        EXPECT_EQ(desk->messages, (Names{p.duplicateMessage,
                                         p.button ? p.duplicateMessage
                                                  : "\u201CMail\u201D はすでに登録済みです。"}));
        EXPECT_EQ(forPrefs::gRegistApp, Names{"MAIL"});
        EXPECT_EQ(rows(w->ListBox2()), Names{"Mail"});
        closeWindows();
        // Removes the Mail process added for this path, so the next path again finds Mail at row 1
        // and not twice.
        desk->removeProcess(desk->processes().back().serial);
    }
}

// Deleting from ListBox2 by the delete button or by a double-click removes the selected name from
// the list and the global, but the two paths leave different selections; the delete button and the
// mode group then follow the selection and the list.
TEST_F(PrefsTest, DeletingFromEitherPathLeavesItsSelection) {
    struct Case {
        bool button;
        Names before;
        int selected;
        Names after;
        int selectedAfter;
    };
    // The button moves the selection up one row: deleting row 2 of three gives 1, row 1 gives 0,
    // row 0 gives -1. A double-click keeps the same index, limited to the last row: row 0 gives 0
    // (B), row 1 gives 1 (C), row 2 of three gives 1. Emptying the list gives -1 on both paths.
    const Case cases[] = {
        {true, {"A", "B", "C"}, 0, {"B", "C"}, -1}, {true, {"A", "B", "C"}, 2, {"A", "B"}, 1},
        {true, {"A", "B", "C"}, 1, {"A", "C"}, 0},  {true, {"A"}, 0, {}, -1},
        {false, {"A", "B", "C"}, 0, {"B", "C"}, 0}, {false, {"A", "B", "C"}, 2, {"A", "B"}, 1},
        {false, {"A", "B", "C"}, 1, {"A", "C"}, 1}, {false, {"A"}, 0, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.button ? "button " : "double-click ") << c.selected
                                          << " of " << c.before.size());
        useDefaults();
        forPrefs::gRegistApp = c.before;
        PrefsWindow* w = open();
        w->ListBox2()->SetListIndex(c.selected);
        if (c.button)
            clickButton(w->Canvas2());
        else
            doubleClickRow(w->ListBox2(), c.selected);
        EXPECT_EQ(forPrefs::gRegistApp, c.after);
        EXPECT_EQ(rows(w->ListBox2()), c.after);
        EXPECT_EQ(w->ListBox2()->ListIndex(), c.selectedAfter);
        EXPECT_EQ(w->Canvas2()->isEnabled(), c.selectedAfter != -1);
        EXPECT_EQ(w->Canvas2()->Backdrop(), c.selectedAfter != -1 ? Delete() : DeleteDisabled());
        EXPECT_EQ(w->GroupBox1()->isEnabled(), !c.after.empty());
        EXPECT_EQ(w->StaticText3()->isEnabled(), !c.after.empty());
        EXPECT_TRUE(desk->messages.empty());
        closeWindows();
    }
}

// A double-click on empty space in either list selects nothing, adds nothing and deletes nothing.
TEST_F(PrefsTest, ADoubleClickBelowTheRowsChangesNothing) {
    useDefaults();
    forPrefs::gRegistApp = {"A"};
    PrefsWindow* w = open();
    activate(w);
    for (Listbox* l : {w->ListBox1(), w->ListBox2()}) {
        // Rows are 16 pixels high (see the shading test), so y = 120 lies below the few rows
        // either list holds.
        const QPoint below(20, 120);
        press(l->viewport(), below);
        release(l->viewport(), below);
        mouse(l->viewport(), QEvent::MouseButtonDblClick, below);
        release(l->viewport(), below);
        EXPECT_EQ(l->ListIndex(), -1);
    }
    EXPECT_EQ(forPrefs::gRegistApp, Names{"A"});
    EXPECT_EQ(rows(w->ListBox2()), Names{"A"});
    EXPECT_TRUE(desk->messages.empty());
}

// Both lists' background handlers shade the even rows light grey and return false, so the list
// draws the rest of each cell itself.
TEST_F(PrefsTest, EvenRowsAreShadedAndTheHandlerLeavesTheRestToTheList) {
    useDefaults();
    forPrefs::gRegistApp = {"A", "B", "C", "D"};
    PrefsWindow* w = open();
    QImage g(10, 16, QImage::Format_RGB32);
    for (int row = 0; row < 4; ++row) {
        g.fill(Qt::white);
        QPainter p(&g);
        Graphics cell(&p, g.rect());
        // Each handler paints into a 10 by 16 white image through Graphics, for rows 0 to 3.
        EXPECT_FALSE(w->ListBox2_CellBackgroundPaint(cell, row, 0));
        EXPECT_FALSE(w->ListBox1_CellBackgroundPaint(cell, row, 0));
        p.end();
        // The bottom-right pixel (9, 15) is grey for rows 0 and 2 and stays white for rows 1 and
        // 3.
        EXPECT_EQ(g.pixelColor(9, 15), row % 2 == 0 ? QColor(0xF1, 0xF1, 0xF1) : QColor(Qt::white))
            << row;
    }
    // As the list draws itself: right of the text, row 0 shaded, row 1 not.
    QCoreApplication::processEvents(); // the list lays out its rows
    const QImage shot = w->ListBox2()->viewport()->grab().toImage();
    // x is 20 pixels from the right edge, past the text; y = 8 lies in row 0 and y = 24 in row 1
    // of the 16-pixel rows.
    const int x = shot.width() - 20;
    EXPECT_EQ(shot.pixelColor(x, 8), QColor(0xF1, 0xF1, 0xF1));
    EXPECT_EQ(shot.pixelColor(x, 24), w->ListBox2()->palette().color(QPalette::Base));
}

// A click on the window's background clears both selections, disables both buttons with their
// disabled pictures and takes the focus away, while a click on a label changes nothing.
TEST_F(PrefsTest, ABackgroundClickClearsBothSelectionsAndTheFocus) {
    useDefaults();
    forPrefs::gRegistApp = {"A"};
    PrefsWindow* w = open();
    makeActive(w);
    w->ListBox1()->SetListIndex(0);
    w->ListBox2()->SetListIndex(0);
    w->ListBox2()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->ListBox2());
    ASSERT_TRUE(w->Canvas1()->isEnabled() && w->Canvas2()->isEnabled());
    // A click on a label is a click on a control, not on the background.
    click(w->StaticText1(), {5, 5});
    EXPECT_EQ(w->ListBox1()->ListIndex(), 0);
    EXPECT_EQ(w->ListBox2()->ListIndex(), 0);
    // (5, 340) lies left of and below every control in the layout table (GroupBox2 ends at y 330,
    // and every control starts at x 20 or more), so the click lands on the background.
    click(w, {5, 340});
    EXPECT_EQ(w->ListBox1()->ListIndex(), -1);
    EXPECT_EQ(w->ListBox2()->ListIndex(), -1);
    EXPECT_FALSE(w->Canvas1()->isEnabled());
    EXPECT_FALSE(w->Canvas2()->isEnabled());
    EXPECT_EQ(w->Canvas1()->Backdrop(), AddDisabled());
    EXPECT_EQ(w->Canvas2()->Backdrop(), DeleteDisabled());
    // Both the application's focus widget and the window's remembered focus widget are cleared, so
    // reactivating the window does not restore the focus to a list.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(w->focusWidget(), nullptr);
    // Called directly for a background point, the handler returns false.
    EXPECT_FALSE(w->Event_MouseDown(1, 1));
}

// Each list must look exactly like its plain image after a background click, after gaining the
// focus by Tab, and after a reopening while it has the focus; the plain image has no selection and
// the focus elsewhere. Any focus ring or current-row frame would make the images differ.
TEST_F(PrefsTest, TheListsShowNoFocusRingNorAFrameOnTheCurrentRow) {
    useDefaults();
    forPrefs::gRegistApp = {"Mail", "Safari"};
    PrefsWindow* w = open();
    makeActive(w);
    // Fixed rows stand in for the desk's processes, so the running list has a row 0 to select
    // whatever the activation put there.
    w->ListBox1()->DeleteAllRows();
    for (const char* name : {"Finder", "Mail"})
        w->ListBox1()->AddRow(name);
    struct Row {
        Listbox* list;
        QWidget* before; // the control before the list in the Tab order
    };
    for (const Row& r :
         {Row{w->ListBox1(), w->CheckUseHotkey()}, Row{w->ListBox2(), w->PopupMenu1()}}) {
        SCOPED_TRACE(r.list == w->ListBox1() ? "running-process list" : "registered list");
        r.list->SetListIndex(-1);
        r.before->setFocus();
        // The reference image, grabbed while the list has no focus and nothing selected.
        const QImage plain = r.list->grab().toImage();

        // A row selected with the focus in the list, then a click on the
        // background.
        r.list->setFocus(Qt::MouseFocusReason);
        r.list->SetListIndex(0);
        // The list had the focus and a selected row, so this background click has something to
        // clear.
        click(w, {5, 340});
        ASSERT_EQ(r.list->ListIndex(), -1);
        EXPECT_EQ(r.list->grab().toImage(), plain) << "after a background click";

        // The focus comes back by Tab: the list has a current row, nothing
        // selected.
        r.before->setFocus();
        EXPECT_EQ(pressKey(Qt::Key_Tab), r.list);
        ASSERT_EQ(r.list->ListIndex(), -1);
        EXPECT_EQ(r.list->grab().toImage(), plain) << "with the focus from Tab";

        // The window opened again while the list has the focus.
        open();
        ASSERT_EQ(r.list->ListIndex(), -1);
        EXPECT_EQ(r.list->grab().toImage(), plain) << "after opening the window again";
    }
}

// When a list gains or loses the focus, its button is enabled only if a row is selected and shows
// the matching picture, even when the button was out of step before.
TEST_F(PrefsTest, ListsTakingOrLosingTheFocusSetTheirButtonsBySelection) {
    useDefaults();
    forPrefs::gRegistApp = {"Mail"};
    PrefsWindow* w = open();
    makeActive(w);
    // One fixed row gives the running list a row 0 to select.
    w->ListBox1()->DeleteAllRows();
    w->ListBox1()->AddRow("Finder");
    struct Row {
        Listbox* list;
        Canvas* button;
        Picture* enabled;
        Picture* disabled;
    };
    const Row lists[] = {{w->ListBox1(), w->Canvas1(), Add(), AddDisabled()},
                         {w->ListBox2(), w->Canvas2(), Delete(), DeleteDisabled()}};
    for (const Row& r : lists)
        for (bool selected : {true, false})
            for (bool takes : {true, false}) {
                SCOPED_TRACE(std::string(r.list == w->ListBox1() ? "running" : "registered") +
                             (selected ? ", a row selected" : ", none selected") +
                             (takes ? ", takes the focus" : ", loses the focus"));
                // The focus is first put where the final state is not, so the change below is a
                // real focus-in or focus-out.
                w->CheckUseHotkey()->setFocus();
                if (!takes)
                    r.list->setFocus();
                // The selection is set before the button is put out of step, so only the focus
                // change can bring the button back in line.
                r.list->SetListIndex(selected ? 0 : -1);
                // The button out of step with the list.
                r.button->setEnabled(!selected);
                r.button->SetBackdrop(selected ? r.disabled : r.enabled);
                if (takes)
                    r.list->setFocus();
                else
                    w->CheckUseHotkey()->setFocus();
                // An assert, because without the focus change the button checks below would test
                // nothing.
                ASSERT_EQ(r.list->hasFocus(), takes);
                EXPECT_EQ(r.button->isEnabled(), selected);
                EXPECT_EQ(r.button->Backdrop(), selected ? r.enabled : r.disabled);
            }
}

// Tab visits the controls in a fixed order and Shift-Tab in the reverse order, skipping the
// controls of a disabled group: no registered entries drop both radio buttons, and a disabled
// hotkey drops the modifier boxes and the pop-up.
TEST_F(PrefsTest, TabAndShiftTabGoThroughEveryControlThatCanTakeTheFocus) {
    struct Case {
        std::vector<std::string> registered; // empty: the mode group is off
        bool registeredOnly;                 // which radio button is checked
        bool hotkey;                         // off: the hotkey group is off
        std::vector<const char*> order;
    };
    const std::vector<const char*> all = {"しない", "する",  "command",    "option", "control",
                                          "shift",  "popup", "registered", "hotkey", "running"};
    // Both radio buttons appear in every order where the mode group is on, so each one takes the
    // focus by Tab, not just the checked one.
    const Case cases[] = {
        {{"Mail"}, false, true, all},
        {{"Mail"}, true, true, all},
        {{},
         false,
         true,
         {"command", "option", "control", "shift", "popup", "registered", "hotkey", "running"}},
        {{"Mail"}, true, false, {"しない", "する", "registered", "hotkey", "running"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.registered.empty() ? "no entries" : "an entry") +
                     (c.registeredOnly ? ", する" : ", しない") +
                     (c.hotkey ? ", hotkey on" : ", hotkey off"));
        useDefaults();
        forPrefs::gRegistApp = c.registered;
        forPrefs::gIsRegistNameSet = c.registeredOnly;
        forPrefs::gUseHotekey = c.hotkey;
        PrefsWindow* w = open();
        makeActive(w);
        const std::map<QWidget*, const char*> names = {
            {w->RadioButton1(), "しない"},   {w->RadioButton2(), "する"},
            {w->CheckBox1(), "command"},     {w->CheckBox2(), "option"},
            {w->CheckBox3(), "control"},     {w->CheckBox4(), "shift"},
            {w->PopupMenu1(), "popup"},      {w->ListBox2(), "registered"},
            {w->CheckUseHotkey(), "hotkey"}, {w->ListBox1(), "running"}};
        // An unlisted focus target reads "another control", and no focus reads "none", so a stray
        // Tab shows up by name in the failure.
        auto name = [&](QWidget* f) -> std::string {
            auto it = names.find(f);
            return it == names.end() ? (f ? "another control" : "none") : it->second;
        };
        // The walk starts at the running list, the last stop, so N Tabs run through the order once
        // and end on it again.
        w->ListBox1()->setFocus();
        std::vector<std::string> forward, backward;
        for (std::size_t i = 0; i < c.order.size(); ++i)
            forward.push_back(name(pressKey(Qt::Key_Tab)));
        for (std::size_t i = 0; i < c.order.size(); ++i)
            backward.push_back(name(pressKey(Qt::Key_Backtab, Qt::ShiftModifier)));
        const std::vector<std::string> expected(c.order.begin(), c.order.end());
        EXPECT_EQ(forward, expected);
        // From the running list, Shift-Tab meets the stops in reverse without the last one, then
        // wraps to the running list; for the full order that is hotkey, registered, popup, and so
        // on down to しない, then running.
        std::vector<std::string> reversed(expected.rbegin() + 1, expected.rend());
        reversed.push_back(expected.back());
        EXPECT_EQ(backward, reversed);
        closeWindows();
    }
}

// Each box click or pop-up change rebuilds the text in the order command, option, control, shift,
// key, whatever the order of the clicks. For example, "command F14" plus shift gives "command
// shift F14". Unknown words are dropped ("alphalock esc command" plus control gives "command
// control tenkey-0"), and each change registers the hotkey again, so one registration holds at the
// end.
TEST_F(PrefsTest, TheHotkeyEditorRebuildsTheTextInItsOwnOrderAndRegistersIt) {
    useDefaults();
    struct Step {
        const char* start;
        std::vector<int> boxes; // 1..4, clicked in this order
        int key;                // -1: leave the pop-up
        const char* result;
        std::uint32_t keyCode, modifiers;
    };
    // Key codes and Carbon modifier bits of the hotkey's word table.
    const Step steps[] = {
        {"command F14", {4}, -1, "command shift F14", 107, 0x100 | 0x200},
        {"command F14", {1}, -1, "F14", 107, 0},
        {"",
         {4, 3, 2},
         -1,
         "command option control shift F14",
         107,
         0x100 | 0x800 | 0x1000 | 0x200},
        {"option F1", {}, 25, "option main-0", 29, 0x800},
        {"alphalock esc command", {3}, -1, "command control tenkey-0", 82, 0x100 | 0x1000},
    };
    // useDefaults ran once before the loop, so the hotkey stays on through every step.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.start);
        // Each step starts with a new window, which matters for the last step: its text names no
        // key, so the pop-up keeps the design item tenkey-0.
        closeWindows();
        GlovalHotkey::gHotKey = s.start;
        PrefsWindow* w = open();
        // The count before any change; opening itself may register, so only the changes after this
        // point are counted.
        const int before = desk->hotKeyRegistrationsMade();
        QCheckBox* boxes[] = {nullptr, w->CheckBox1(), w->CheckBox2(), w->CheckBox3(),
                              w->CheckBox4()};
        for (int b : s.boxes)
            boxes[b]->click();
        if (s.key >= 0)
            w->PopupMenu1()->setCurrentIndex(s.key);
        EXPECT_EQ(GlovalHotkey::gHotKey, s.result);
        // Registered anew at every change; the last registration holds.
        const int changes = int(s.boxes.size()) + (s.key >= 0 ? 1 : 0);
        EXPECT_EQ(desk->hotKeyRegistrationsMade(), before + changes);
        const auto keys = desk->hotKeys();
        // Exactly one hotkey is registered at the end, whatever the number of changes.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keyCode, s.keyCode);
        EXPECT_EQ(keys[0].modifiers, s.modifiers);
        EXPECT_TRUE(desk->messages.empty());
    }
}

// While WOpening is set, box and pop-up changes leave the text alone. The next change made outside
// the filling rebuilds the text from every control, including those changed during it.
TEST_F(PrefsTest, TheEditorDoesNothingWhileTheWindowIsBeingFilled) {
    useDefaults();
    PrefsWindow* w = open();
    // This stands in for the flag that opening sets while it fills the controls.
    w->WOpening = true;
    w->CheckBox2()->setChecked(true);
    w->PopupMenu1()->setCurrentIndex(0);
    EXPECT_EQ(GlovalHotkey::gHotKey, "command F14");
    w->WOpening = false;
    // The rebuild picks up option and F1 (index 0) set earlier, so the text becomes "command
    // option control F1".
    w->CheckBox3()->setChecked(true);
    EXPECT_EQ(GlovalHotkey::gHotKey, "command option control F1");
}

// Clearing the hotkey box turns the hotkey off, disables the modifier group and drops the listener
// e. Checking it again turns the hotkey on with a new listener and one new registration. A window
// opened while the hotkey is off shows its group disabled.
TEST_F(PrefsTest, TheHotkeyCheckBoxSwitchesTheHotkeyAndItsGroup) {
    useDefaults();
    PrefsWindow* w = open();
    // A click sets gUseHotekey, unlike a plain setChecked.
    w->CheckUseHotkey()->click();
    EXPECT_FALSE(forPrefs::gUseHotekey);
    EXPECT_FALSE(w->GroupBox2()->isEnabled());
    // The listener is dropped; the registration stays.
    EXPECT_EQ(GlovalHotkey::e, nullptr);
    const int before = desk->hotKeyRegistrationsMade();
    w->CheckUseHotkey()->click();
    EXPECT_TRUE(forPrefs::gUseHotekey);
    EXPECT_TRUE(w->GroupBox2()->isEnabled());
    // A fresh listener with a fresh registration of the text.
    EXPECT_NE(GlovalHotkey::e, nullptr);
    // Exactly one registration, made from the text as it stands.
    EXPECT_EQ(desk->hotKeyRegistrationsMade(), before + 1);
    ASSERT_EQ(desk->hotKeys().size(), 1u);
    // 107 is the key code the editor test expects for "command F14", the text useDefaults left.
    EXPECT_EQ(desk->hotKeys()[0].keyCode, 107u);

    // A window opened while the hotkey is off shows its group greyed.
    w->CheckUseHotkey()->click();
    closeWindows();
    w = open();
    EXPECT_FALSE(w->CheckUseHotkey()->isChecked());
    EXPECT_FALSE(w->GroupBox2()->isEnabled());
    EXPECT_FALSE(forPrefs::gUseHotekey);
}
