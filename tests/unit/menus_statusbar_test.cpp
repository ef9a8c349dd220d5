// The status-bar item: its icon and menu in each state, the pause/resume
// toggle from the menu and from the hotkey, and the menu's commands.

#include "menus_fixture.h"

#include "core/Globals.h"
#include "core/MyMenubar.h"
#include "windows/BundlePictures.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>

// Fixture for the status-bar variant. It reads the menu the tray icon actually opens rather than
// the program's own menu object.
class StatusBar : public MenusTest {
  protected:
    // The actions of the menu the status-bar item opens.
    QList<QAction*> shownActions() const {
        // An item with no context menu yields an empty list.
        QMenu* menu = MyMenubar::e->trayIcon()->contextMenu();
        return menu ? menu->actions() : QList<QAction*>{};
    }
    // Chooses the item at a menu position (from 1) as the user would.
    void choose(int position) { shownActions().at(position - 1)->trigger(); }
    // Title of the first action, the pause/resume toggle.
    QString firstTitle() const { return shownActions().value(0)->text(); }

    // Checks that the item's image is the state's picture combined with its mask and that the
    // alternate image is the very same object. Length and action mask must keep their fixed values
    // in either state.
    void expectIconOf(bool moving) {
        const Picture* pic = moving ? MenuIconON() : MenuIconOFF();
        const Picture* mask = moving ? MenuIconONmask() : MenuIconOFFmask();
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(pic && mask) << "bundle pictures missing";
        auto image = MyMenubar::e->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image(), MaskedImage(*pic, *mask));
        EXPECT_EQ(MyMenubar::e->alternateImage(), image);
        EXPECT_EQ(MyMenubar::e->Length(), 28);
        EXPECT_EQ(MyMenubar::e->ActionMask(), 6);
    }
};

TEST_F(StatusBar, ItemShowsTheIconAndMenuOfTheStartState) {
    struct Expected {
        const char* title; // null: separator
        int tag;
    };
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "active" : "paused");
        ResetModuleProperties();
        start("Vanu", moving);
        ASSERT_TRUE(MyMenubar::e);
        EXPECT_TRUE(MyMenubar::e->IsInStatusBar());
        EXPECT_TRUE(MyMenubar::e->HighlightMode());
        expectIconOf(moving);

        // Expected rows: the toggle, About, Help, Preferences and Quit carry tags 1 to 5 in that
        // order. Separators have no title and tag 0.
        const Expected rows[8] = {{moving ? "一時停止" : "再開", 1},
                                  {nullptr, 0},
                                  {"Vanu について", 2},
                                  {"Vanu ヘルプ", 3},
                                  {nullptr, 0},
                                  {"環境設定...", 4},
                                  {nullptr, 0},
                                  {"Vanu を終了", 5}};
        const auto actions = shownActions();
        ASSERT_EQ(actions.size(), 8);
        ASSERT_TRUE(MyMenubar::m);
        EXPECT_EQ(MyMenubar::e->Menu(), MyMenubar::m);
        // Each program menu item at index i (counted from 0) must own the QAction shown at the
        // same position, so the tray menu mirrors MyMenubar::m in order.
        for (int i = 0; i < 8; ++i) {
            const NSMenuItemMBS* item = MyMenubar::m->itemAtIndex(i);
            ASSERT_EQ(item->action(), actions[i]);
            EXPECT_EQ(actions[i]->isSeparator(), rows[i].title == nullptr) << i;
            if (rows[i].title) {
                EXPECT_EQ(actions[i]->text().toStdString(), rows[i].title);
                EXPECT_TRUE(actions[i]->isEnabled());
                EXPECT_TRUE(actions[i]->shortcut().isEmpty());
            }
            EXPECT_EQ(item->Tag(), rows[i].tag) << i;
        }
        // The item list starts with a null placeholder and then holds the 8 items of the one menu
        // built at start-up, giving 9.
        ASSERT_EQ(MyMenubar::items.size(), 9u);
        EXPECT_EQ(MyMenubar::items[0], nullptr);
        // Starting up raises nothing.
        EXPECT_FALSE(editorRaised());
        // Closing at the end of each pass lets the next start begin from a closed program.
        app->Event_Close();
    }
}

TEST_F(StatusBar, MenuItemAndHotkeyToggleAndRaiseOnlyOnResume) {
    struct Case {
        const char* how;
        bool startMoving;
    };
    for (auto c :
         {Case{"menu", true}, Case{"menu", false}, Case{"hotkey", true}, Case{"hotkey", false}}) {
        SCOPED_TRACE(std::string(c.how) + (c.startMoving ? " from active" : " from paused"));
        ResetModuleProperties();
        start("Vanu", c.startMoving);
        bool moving = c.startMoving;
        // What the program shows when the front process is raised: the new
        // state's menu and icon, the state already stored.
        struct AtRaise {
            std::string title;
            bool iconOn, moving;
        };
        std::vector<AtRaise> atRaise;
        // When a raise happens, records the first title, whether the icon is the ON picture, and
        // the stored state.
        desk->onRaise = [&](platform::SerialNumber) {
            atRaise.push_back(
                {firstTitle().toStdString(),
                 MyMenubar::e->image()->image() == MaskedImage(*MenuIconON(), *MenuIconONmask()),
                 forPrefs::gVanuMoving});
        };
        for (int round = 1; round <= 6; ++round) {
            desk->raised.clear();
            atRaise.clear();
            if (std::string(c.how) == "menu")
                choose(1);
            else
                desk->pressHotKey();
            moving = !moving;
            // Unlike the Dock menu, the status-bar menu and icon already show the moving state
            // when the raise happens.
            if (moving) {
                ASSERT_EQ(atRaise.size(), 1u) << round;
                EXPECT_EQ(atRaise[0].title, "一時停止") << round;
                EXPECT_TRUE(atRaise[0].iconOn) << round;
                EXPECT_TRUE(atRaise[0].moving) << round;
            }
            EXPECT_EQ(forPrefs::gVanuMoving, moving) << round;
            EXPECT_EQ(firstTitle().toStdString(), moving ? "一時停止" : "再開") << round;
            expectIconOf(moving);
            EXPECT_EQ(editorRaised(), moving) << round;
            EXPECT_EQ(desk->raised.size(), moving ? 1u : 0u) << round;
        }
        // Seven menus built, each adding its eight items; the item list
        // keeps them all and the menu built last is the one shown.
        ASSERT_EQ(MyMenubar::items.size(), 1u + 8 * 7);
        // One menu at start plus one per round gives seven. The last menu's items start at index 1
        // + 8 × 6 = 49, and that item holds both the shown menu's first action and the tray's
        // first action.
        EXPECT_EQ(MyMenubar::m->itemAtIndex(0), MyMenubar::items[49].get());
        EXPECT_EQ(shownActions().at(0), MyMenubar::items[49]->action());
        desk->onRaise = nullptr;
        app->Event_Close();
    }
}

// A tray over D-Bus keeps using the Qt menu it was given and tells its host
// only of changes to that menu's items: every new menu, from the hotkey or
// from the menu itself, must show up in the one menu the tray was given,
// which lives as long as the item and opens with the current items.
TEST_F(StatusBar, TheTrayKeepsTheMenuItWasGivenAndEveryNewMenuShowsInIt) {
    start("Vanu", true);
    // The QPointer turns null if the given menu is deleted, which is how loss of that menu is
    // detected.
    const QPointer<QMenu> given = MyMenubar::e->trayIcon()->contextMenu();
    ASSERT_TRUE(given);
    for (const char* how : {"hotkey", "menu", "hotkey", "hotkey", "menu", "menu"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "hotkey")
            desk->pressHotKey();
        else
            choose(1);
        // Deferred deletions are run, so a menu scheduled with deleteLater is really gone before
        // the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(given) << "the menu the tray was given is gone";
        EXPECT_EQ(MyMenubar::e->trayIcon()->contextMenu(), given.data());
        // After every rebuild, the given menu holds exactly the 8 actions of the newest program
        // menu, in order, with the toggle titled by the current state.
        ASSERT_EQ(given->actions().size(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(given->actions()[i], MyMenubar::m->itemAtIndex(i)->action()) << i;
        EXPECT_EQ(given->actions()[0]->text().toStdString(),
                  forPrefs::gVanuMoving ? "一時停止" : "再開");
    }
}

TEST_F(StatusBar, TheMenuSetLastIsAskedToUpdateItsItemsWhenTheTrayOpens) {
    // A menu that only counts how many times it is asked to update its items.
    struct CountingMenu : NSMenuMBS {
        int asked = 0;
        void EnableMenuItems() override { ++asked; }
    };
    // A status item made directly, outside the program, with two menus set one after the other.
    NSStatusItemMBS item;
    item.CreateMenuRight(-1);
    auto before = std::make_shared<CountingMenu>(), last = std::make_shared<CountingMenu>();
    item.SetMenu(before);
    item.SetMenu(last);
    QMenu* shown = item.trayIcon()->contextMenu();
    ASSERT_TRUE(shown);
    // Opening and closing the shown menu must ask only the menu set last, and only once.
    shown->popup(QPoint(0, 0));
    shown->hide();
    EXPECT_EQ(before->asked, 0);
    EXPECT_EQ(last->asked, 1);
}

TEST_F(StatusBar, AboutAndPreferencesSetTheFlagAndRaiseTheProgramBeforeShowing) {
    start("Vanu", true);
    // Positions 3 and 6 of the menu are About and Preferences.
    for (int position : {3, 6}) {
        SCOPED_TRACE(position);
        // Registered apps are emptied first, so the refill on the second choice can be seen.
        forPrefs::gRegistApp.clear();
        forPrefs::gMyFrontMost = false;
        desk->raised.clear();
        int shows = 0;
        QWidget* shown = nullptr;
        // Only top-level windows of the expected class count. For them, the flag must already be
        // set and the program already raised.
        watch.onShow = [&](QObject* o) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || !w->isWindow())
                return;
            if (position == 3 && !qobject_cast<AboutWindow*>(w))
                return;
            if (position == 6 && !qobject_cast<PrefsWindow*>(w))
                return;
            ++shows;
            shown = w;
            EXPECT_TRUE(forPrefs::gMyFrontMost);
            EXPECT_TRUE(ownRaised());
        };
        choose(position);
        EXPECT_GE(shows, 1);
        QWidget* window = position == 3 ? static_cast<QWidget*>(AboutWindow::existing())
                                        : static_cast<QWidget*>(PrefsWindow::existing());
        ASSERT_TRUE(window);
        EXPECT_EQ(shown, window);
        EXPECT_TRUE(window->isVisible());
        // Choosing it again shows the very same window; Preferences fills
        // it again from the settings.
        forPrefs::gRegistApp = {"Mail"};
        choose(position);
        EXPECT_EQ(position == 3 ? static_cast<QWidget*>(AboutWindow::existing())
                                : static_cast<QWidget*>(PrefsWindow::existing()),
                  window);
        if (position == 6) {
            ASSERT_EQ(PrefsWindow::existing()->ListBox2()->ListCount(), 1);
            EXPECT_EQ(PrefsWindow::existing()->ListBox2()->Cell(0), "Mail");
        }
        watch.onShow = nullptr;
    }
}

TEST_F(StatusBar, HelpOpensTheHelpPageAndSeparatorsDoNothing) {
    start("Vanu", true);
    // Choosing a separator (positions 2, 5 and 7) opens nothing, keeps the state and builds no new
    // menu, so the item list stays at 9.
    for (int separator : {2, 5, 7})
        choose(separator);
    EXPECT_TRUE(desk->urls.empty());
    EXPECT_TRUE(forPrefs::gVanuMoving);
    EXPECT_EQ(MyMenubar::items.size(), 9u);
    // Help at position 4 opens one URL: the help host followed by the help path.
    choose(4);
    ASSERT_EQ(desk->urls.size(), 1u);
    EXPECT_EQ(desk->urls[0], Globals::HelpHost() + Globals::kHelpPath);
}

// Quit at position 8 closes the program. The traces must show the status item removed before the
// settings are written, while MyMenubar::e stays set.
TEST_F(StatusBar, QuitClosesTheItemBeforeTheSettingsAreWritten) {
    start("Vanu", false);
    desk->traces.clear();
    choose(8);
    EXPECT_TRUE(app->HasClosed());
    EXPECT_FALSE(MyMenubar::e->IsInStatusBar());
    EXPECT_TRUE(MyMenubar::e); // the reference stays
    const auto& t = desk->traces;
    auto close1 = std::find(t.begin(), t.end(), "Close 1 MyMenubar.DeleteMenubar");
    auto close2 = std::find(t.begin(), t.end(), "Close 2 forPrefs.PrefsWrite");
    ASSERT_NE(close1, t.end());
    ASSERT_NE(close2, t.end());
    EXPECT_LT(close1, close2);
    // A second quit does not close again.
    choose(8);
    // The settings write appears only once after two quits, so a closed program does not close
    // again.
    EXPECT_EQ(std::count(t.begin(), t.end(), "Close 2 forPrefs.PrefsWrite"), 1);
}

// The Dock variant makes no status item or menu, leaving only the placeholder in the item list,
// and Quit still closes.
TEST_F(StatusBar, DockVariantMakesNoItemAndQuitsAllTheSame) {
    start("VanuDock", true);
    EXPECT_FALSE(MyMenubar::e);
    EXPECT_FALSE(MyMenubar::m);
    EXPECT_EQ(MyMenubar::items.size(), 1u);
    app->Quit();
    EXPECT_TRUE(app->HasClosed());
}

TEST_F(StatusBar, MissingPicturesLeaveTheItemWorking) {
    // The pictures are forgotten and the resources folder cleared, so the item starts without its
    // bundle pictures.
    BundlePictures::ForgetForTesting();
    BundlePictures::SetResourcesFolderForTesting(QString());
    start("Vanu", true);
    ASSERT_TRUE(MyMenubar::e->image());
    // The item's image is empty, yet the tray icon is not null. The toggle still works and
    // retitles the menu.
    EXPECT_TRUE(MyMenubar::e->image()->IsEmpty());
    EXPECT_FALSE(MyMenubar::e->trayIcon()->icon().isNull());
    choose(1);
    EXPECT_FALSE(forPrefs::gVanuMoving);
    EXPECT_EQ(firstTitle().toStdString(), "再開");
    // Restoring the folder and forgetting again lets later tests load the pictures anew.
    BundlePictures::SetResourcesFolderForTesting(std::nullopt);
    BundlePictures::ForgetForTesting();
}
