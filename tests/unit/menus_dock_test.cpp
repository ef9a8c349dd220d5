// The Dock-tile menu, its commands and the paused badge.

#include "menus_fixture.h"

#include "core/DockMenu.h"
#include "core/Globals.h"
#include "core/MyMenubar.h"
#include "platform/Functions.h"
#include "platform/MenuMBS.h"

// Fixture for the Dock-tile menu. Its helpers ask for the menu and send commands the way the
// simulated Dock does.
class Dock : public MenusTest {
  protected:
    // Refusal of new menus is turned off before the base teardown, so a test that made menu
    // creation fail does not affect later tests.
    void TearDown() override {
        MenuMBS::SetRefuseNewMenus(false);
        MenusTest::TearDown();
    }
    // The menu the Dock shows after asking for it; null for none.
    MenuMBS* request() { return MenuMBS::FromHandle(desk->requestDockMenu()); }
    // Returns whether the program handled the Dock command. The id string becomes a four-character
    // code, so case matters.
    bool command(const char* id) { return desk->chooseDockCommand(OSTypeFromStringMBS(id)); }

    // Checks the six-item layout and that item 6 carries the Van6 code with the title of the given
    // state. These ASSERTs stop only this helper, not the calling test.
    void expectItem6Of(const MenuMBS* menu, bool moving) {
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->CountItems(), 6);
        EXPECT_EQ(menu->ItemText(6), moving ? "一時停止" : "再開");
        EXPECT_EQ(menu->CommandID(6), OSTypeFromStringMBS("Van6"));
    }
    // The badge counts as shown while the desktop holds an overlay image. dockOverlays instead
    // counts how many times one was laid.
    bool badgeShown() const { return desk->dockOverlay.has_value(); }
};

// Under the plain "Vanu" name the status-bar variant runs. The Dock request gets handle 0, no Dock
// menu exists, every command is left unhandled, nothing toggles and no badge is drawn.
TEST_F(Dock, StatusBarVariantGivesTheDockNoMenu) {
    start("Vanu", true);
    EXPECT_EQ(desk->requestDockMenu(), 0);
    EXPECT_FALSE(DockMenu::myDockMenu);
    for (const char* id : {"Van1", "Van2", "Van4", "Van6"})
        EXPECT_FALSE(command(id)) << id;
    EXPECT_TRUE(forPrefs::gVanuMoving);
    EXPECT_EQ(desk->dockOverlays, 0);
}

// In the Dock variant, a command that arrives before the Dock has asked for a menu returns false
// and has no effect: no toggle, no window, no URL and no raise.
TEST_F(Dock, CommandsBeforeTheFirstRequestAreLeftToTheSystem) {
    start("VanuDock", true);
    for (const char* id : {"Van1", "Van2", "Van4", "Van6"})
        EXPECT_FALSE(command(id)) << id;
    EXPECT_TRUE(forPrefs::gVanuMoving);
    EXPECT_FALSE(AboutWindow::existing());
    EXPECT_FALSE(PrefsWindow::existing());
    EXPECT_TRUE(desk->urls.empty());
    EXPECT_TRUE(desk->raised.empty());
}

TEST_F(Dock, EachRequestBuildsTheMenuOfTheState) {
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "active" : "paused");
        // Module state and the desktop's badge records are reset, so each pass counts overlays
        // from zero.
        ResetModuleProperties();
        desk->dockOverlay.reset();
        desk->dockOverlays = 0;
        start("VanuDock", moving);
        // Starting paused lays the badge before the Dock asks for anything.
        EXPECT_EQ(desk->dockOverlays, moving ? 0 : 1);

        const long handle = desk->requestDockMenu();
        MenuMBS* menu = MenuMBS::FromHandle(handle);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu, DockMenu::myDockMenu.get());
        // The menu carries a fixed id and a title made of the application name followed by "menu".
        EXPECT_EQ(menu->MenuID(), 12345);
        EXPECT_EQ(menu->Title(), "VanuDockmenu");
        struct Row {
            const char* text;
            const char* id; // null: none
        };
        // Separators are "-" rows with no command code, so CommandID must be 0 for them. Items are
        // numbered from 1.
        const Row rows[6] = {{"VanuDock について", "Van1"},
                             {"ヘルプ", "Van2"},
                             {"-", nullptr},
                             {"環境設定...", "Van4"},
                             {"-", nullptr},
                             {moving ? "一時停止" : "再開", "Van6"}};
        ASSERT_EQ(menu->CountItems(), 6);
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(menu->ItemText(i), rows[i - 1].text) << i;
            EXPECT_EQ(menu->IsSeparator(i), rows[i - 1].id == nullptr) << i;
            EXPECT_EQ(menu->CommandID(i), rows[i - 1].id ? OSTypeFromStringMBS(rows[i - 1].id) : 0u)
                << i;
        }
        // The paused menu lays the badge again; the active one leaves it.
        EXPECT_EQ(desk->dockOverlays, moving ? 0 : 2);

        // A new request replaces the menu; the old handle finds nothing.
        const long second = desk->requestDockMenu();
        // Each request builds a fresh menu with a new handle and frees the previous one, so the
        // first handle no longer resolves. The Dock variant never makes a status-bar item.
        EXPECT_NE(second, handle);
        EXPECT_FALSE(MenuMBS::FromHandle(handle));
        EXPECT_EQ(MenuMBS::FromHandle(second), DockMenu::myDockMenu.get());
        EXPECT_FALSE(MyMenubar::e);
    }
}

TEST_F(Dock, CommandAndHotkeyToggleItemAndBadgeAndRaiseOnlyOnResume) {
    struct Case {
        bool byHotkey, startMoving;
    };
    // Covers every pairing of trigger (the Van6 command or the hotkey) with start state. Each pass
    // resets state and badge first.
    for (auto c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.byHotkey ? "hotkey" : "Van6") +
                     (c.startMoving ? " from active" : " from paused"));
        ResetModuleProperties();
        desk->dockOverlay.reset();
        start("VanuDock", c.startMoving);
        // The menu is asked for once. The rounds below check that toggling updates this same menu
        // in place.
        MenuMBS* menu = request();
        bool moving = c.startMoving;
        // On resume the raise comes first, with the state already stored,
        // and the menu item and the badge change after it.
        struct AtRaise {
            std::string item6;
            bool badge, moving;
        };
        std::vector<AtRaise> atRaise;
        // Records the menu item, the badge and the stored state at the moment of a raise, to check
        // their order.
        desk->onRaise = [&](platform::SerialNumber) {
            atRaise.push_back({menu->ItemText(6), badgeShown(), forPrefs::gVanuMoving});
        };
        for (int round = 1; round <= 4; ++round) {
            desk->raised.clear();
            atRaise.clear();
            if (c.byHotkey)
                desk->pressHotKey();
            else
                EXPECT_TRUE(command("Van6"));
            // The expected state flips every round, so four rounds bring it back to the start
            // state.
            moving = !moving;
            // Only a resume raises. At that moment the stored state is already moving, while item
            // 6 still shows the paused title and the badge is still up.
            if (moving) {
                ASSERT_EQ(atRaise.size(), 1u) << round;
                EXPECT_EQ(atRaise[0].item6, "再開") << round;
                EXPECT_TRUE(atRaise[0].badge) << round;
                EXPECT_TRUE(atRaise[0].moving) << round;
            }
            EXPECT_EQ(forPrefs::gVanuMoving, moving) << round;
            expectItem6Of(menu, moving);
            EXPECT_EQ(badgeShown(), !moving) << round;
            // editorRaised looks for the front process raised with options 0. Pausing raises
            // nothing, and resuming raises exactly one process.
            EXPECT_EQ(editorRaised(), moving) << round;
            EXPECT_EQ(desk->raised.size(), moving ? 1u : 0u) << round;
        }
        EXPECT_EQ(menu, DockMenu::myDockMenu.get());
        desk->onRaise = nullptr;
    }
}

// The hotkey works in the Dock variant before any menu request. It toggles the badge and raises on
// resume, but builds no menu.
TEST_F(Dock, HotkeyTogglesTheBadgeAlsoBeforeAnyRequest) {
    start("VanuDock", true);
    desk->pressHotKey();
    EXPECT_FALSE(forPrefs::gVanuMoving);
    EXPECT_TRUE(badgeShown());
    EXPECT_FALSE(DockMenu::myDockMenu);
    EXPECT_FALSE(editorRaised());
    desk->pressHotKey();
    EXPECT_TRUE(forPrefs::gVanuMoving);
    EXPECT_FALSE(badgeShown());
    EXPECT_TRUE(editorRaised());
    EXPECT_FALSE(DockMenu::myDockMenu);
}

// When building a menu fails, the request returns 0 and the earlier menu stays in place with its
// handle. It still serves Van6, turning item 6 to the paused title, and Van2, opening one URL.
TEST_F(Dock, FailedMenuKeepsTheEarlierOneWorking) {
    start("VanuDock", true);
    const long handle = desk->requestDockMenu();
    ASSERT_NE(handle, 0);
    MenuMBS::SetRefuseNewMenus(true);
    EXPECT_EQ(desk->requestDockMenu(), 0);
    ASSERT_TRUE(DockMenu::myDockMenu);
    EXPECT_EQ(DockMenu::myDockMenu->Handle(), handle);
    EXPECT_TRUE(command("Van6"));
    expectItem6Of(DockMenu::myDockMenu.get(), false);
    EXPECT_TRUE(command("Van2"));
    EXPECT_EQ(desk->urls.size(), 1u);
}

TEST_F(Dock, WindowCommandsSetTheFlagAndRaiseInTheirOrder) {
    // About shows its window before bringing the program forward;
    // Preferences brings the program forward first.
    struct Case {
        const char* id;
        bool raisedBeforeShow;
    };
    start("VanuDock", true);
    request();
    // About (Van1) is shown before the raise, and Preferences (Van4) after it. Both set
    // gMyFrontMost before their window shows.
    for (auto c : {Case{"Van1", false}, Case{"Van4", true}}) {
        SCOPED_TRACE(c.id);
        // The flag and the raise records are reset, so each command is judged on its own.
        forPrefs::gMyFrontMost = false;
        desk->raised.clear();
        int shows = 0;
        // Only show events of the command's own window count; other widgets shown meanwhile are
        // skipped.
        watch.onShow = [&](QObject* o) {
            const bool mine = std::string(c.id) == "Van1"
                                  ? qobject_cast<AboutWindow*>(o) != nullptr
                                  : qobject_cast<PrefsWindow*>(o) != nullptr;
            if (!mine)
                return;
            ++shows;
            EXPECT_TRUE(forPrefs::gMyFrontMost);
            EXPECT_EQ(ownRaised(), c.raisedBeforeShow);
        };
        EXPECT_TRUE(command(c.id));
        watch.onShow = nullptr;
        EXPECT_GE(shows, 1);
        EXPECT_TRUE(ownRaised());
    }
    EXPECT_TRUE(AboutWindow::existing());
    EXPECT_TRUE(PrefsWindow::existing());
    // Van3 is not a command of the menu, and a code differing only in case is a different code, so
    // both are left to the system.
    EXPECT_FALSE(command("Van3"));
    EXPECT_FALSE(command("van1")); // command IDs are exact codes
}

// Starting paused draws the badge at once. The image is converted to ARGB32 so that pixel reads
// give alpha directly.
TEST_F(Dock, BadgeIsARedDiscWithAWhiteBarOverTransparency) {
    start("VanuDock", false);
    ASSERT_TRUE(desk->dockOverlay);
    const QImage img = desk->dockOverlay->convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(128, 128));
    // Reads the opacity of one pixel. Corners such as (1, 61) lie about 42 from the disc centre
    // (31, 91), beyond its radius of 31, so a disc leaves them clear where a square would not.
    auto alpha = [&](int x, int y) { return qAlpha(img.pixel(x, y)); };

    // Red inside the disc (diameter 62 at 0, 60), away from the bar.
    for (QPoint p : {QPoint(31, 66), QPoint(5, 91), QPoint(56, 91), QPoint(31, 118)}) {
        // The disc spans x 0 to 62 and y 60 to 122, centred at (31, 91) with radius 31. Each probe
        // lies within 27 of the centre; for example, (5, 91) is 26 to the left.
        const QRgb c = img.pixel(p);
        EXPECT_EQ(qAlpha(c), 255) << p.x() << "," << p.y();
        EXPECT_EQ(QColor(c).rgb(), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    }
    // Transparent outside it: above, to the right, and the corners of its
    // square, which a disc leaves out.
    for (QPoint p : {QPoint(0, 0), QPoint(64, 20), QPoint(127, 127), QPoint(70, 91), QPoint(1, 61),
                     QPoint(60, 61), QPoint(1, 120), QPoint(60, 120)})
        EXPECT_EQ(alpha(p.x(), p.y()), 0) << p.x() << "," << p.y();

    // The white bar: opaque white pixels inside the disc, right of x 10 and
    // above the baseline at 105.
    int white = 0;
    // Counts opaque, near-white pixels in the upper part of the disc, rows 60 to 105 and columns
    // 10 to 61. More than 40 must be found.
    for (int y = 60; y < 106; ++y)
        for (int x = 10; x < 62; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) == 255 && qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240)
                ++white;
        }
    EXPECT_GT(white, 40);
    // Nothing opaque is white below the baseline.
    for (int y = 110; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (qAlpha(img.pixel(x, y)) == 255) {
                // Rows 110 to 127 still hold the red bottom of the disc, down to y 122. Any opaque
                // pixel there needs green below 128, which red passes and white fails.
                EXPECT_LT(qGreen(img.pixel(x, y)), 128) << x << "," << y;
            }
}
