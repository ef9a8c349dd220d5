// The status-bar variant on a real desktop: a private Xvfb with Openbox and
// trayer as the system tray. The program runs in-process with Qt on the
// private display, so its tray icon docks into trayer; the hotkey is pressed
// and the tray menu clicked through the X server, as a user would.

#include "ProgramFixture.h"
#include "XvfbFixture.h"

#include "core/App.h"
#include "core/GlovalHotkey.h"
#include "core/MyMenubar.h"
#include "platform/x11/X11Desktop.h"
#include "settings/forPrefs.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cstring>

class MenusE2E : public XvfbFixture, public ProgramFixture<platform::x11::X11Desktop> {
  protected:
    const char* qtPlatform() const override { return "xcb"; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
               "120", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
        ASSERT_TRUE(waitUntil([&] { return selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }))
            << "trayer did not take the tray";

        std::strcpy(config_, "/tmp/vanu-menus-e2e-XXXXXX");
        ASSERT_TRUE(::mkdtemp(config_));
        if (const char* c = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = c;
        ::setenv("XDG_CONFIG_HOME", config_, 1);

        std::string error;
        startProgram(
            [&] { return platform::x11::X11Desktop::open("Vanu", display().c_str(), &error); });
        ASSERT_TRUE(desk) << error;
    }

    void TearDown() override {
        endProgram();
        if (oldConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        if (config_[0])
            run({"rm", "-rf", config_});
        XvfbFixture::TearDown();
    }

    xcb_window_t selectionOwner(const char* name) {
        auto* r =
            xcb_get_selection_owner_reply(x(), xcb_get_selection_owner(x(), atom(name)), nullptr);
        xcb_window_t w = r ? r->owner : 0;
        std::free(r);
        return w;
    }
    // The windows of a new sample client, once they are managed.
    std::vector<xcb_window_t> startClient(const std::string& cls, int n) {
        auto ws = spawnClient(cls, n).w;
        EXPECT_EQ(int(ws.size()), n) << cls;
        EXPECT_TRUE(waitUntil([&] { return managed(ws); }));
        return ws;
    }

    void pressHotkey() {
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
    }
    void clickAt(QPoint p) {
        ASSERT_EQ(run({"timeout", "5", "xdotool", "mousemove", std::to_string(p.x()),
                       std::to_string(p.y()), "click", "1"}),
                  0);
    }

    // Opens the tray menu with a click on the icon, checks its first item
    // and clicks the item at `position` (from 1).
    void chooseFromTrayMenu(int position, const std::string& first) {
        QSystemTrayIcon* tray = MyMenubar::e->trayIcon();
        // As a user's click comes, with the program's event loop running:
        // not in the moment the program holds the pointer for a raise,
        // which the blocking calls here can stretch.
        ASSERT_TRUE(waitUntil([&] { return pointerFree(); }, 2000)) << "the pointer stays held";
        clickAt(tray->geometry().center());
        const QPointer<QMenu> menu = tray->contextMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); })) << "the tray menu did not open";
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), 8);
        EXPECT_EQ(actions[0]->text().toStdString(), first);
        ASSERT_TRUE(waitUntil([&] {
            return menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the tray menu is not on screen";
        clickAt(menu->mapToGlobal(menu->actionGeometry(actions[position - 1]).center()));
        ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }))
            << "the tray menu stayed open";
    }

    char config_[64] = {};
    std::optional<std::string> oldConfig_;
};

TEST_F(MenusE2E, HotkeyPausesAndResumesAndTheTrayMenuQuitsWithThePausedState) {
    // Default settings: active, hotkey on with "command F14".
    app->Event_Open();
    ASSERT_TRUE(forPrefs::gVanuMoving);
    ASSERT_TRUE(MyMenubar::e);
    QSystemTrayIcon* tray = MyMenubar::e->trayIcon();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(waitUntil([&] { return tray->geometry().width() > 0; }))
        << "the tray icon did not dock";

    const auto a = startClient("Alpha", 2);
    const auto b = startClient("Beta", 1);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    const std::vector<xcb_window_t> all = {a[0], a[1], b[0]};

    // Super+F14 pauses: the menu's first item now offers to resume.
    pressHotkey();
    ASSERT_TRUE(waitUntil([] { return !forPrefs::gVanuMoving; })) << "the hotkey did not pause";
    ASSERT_TRUE(tray->contextMenu());
    EXPECT_EQ(tray->contextMenu()->actions().value(0)->text().toStdString(), "再開");

    // Paused, an activation raises only the window the window manager raised.
    for (auto w : all)
        rootMessage(w, "_NET_RESTACK_WINDOW", {2, 0, XCB_STACK_MODE_ABOVE});
    ASSERT_TRUE(waitUntil([&] { return only(stacking(), all) == all; })) << names(stacking());
    rootMessage(a[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(waitUntil([&] { return only(stacking(), all).back() == a[0]; }));
    desk->sync();
    EXPECT_TRUE(wmSync());
    EXPECT_EQ(only(stacking(), all), (std::vector{a[1], b[0], a[0]})) << names(stacking());

    // The next press resumes and brings the front process forward at once.
    pressHotkey();
    ASSERT_TRUE(waitUntil([] { return forPrefs::gVanuMoving; })) << "the hotkey did not resume";
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), all) == std::vector{b[0], a[1], a[0]};
    })) << names(stacking());
    EXPECT_EQ(tray->contextMenu()->actions().value(0)->text().toStdString(), "一時停止");

    // Pause again by the hotkey, resume from the tray menu, pause by the
    // hotkey, then quit from the tray menu: the menu the tray shows follows
    // every change, whichever way it came.
    pressHotkey();
    ASSERT_TRUE(waitUntil([] { return !forPrefs::gVanuMoving; }));
    chooseFromTrayMenu(1, "再開");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([] { return forPrefs::gVanuMoving; })) << "the menu did not resume";
    pressHotkey();
    ASSERT_TRUE(waitUntil([] { return !forPrefs::gVanuMoving; }));
    chooseFromTrayMenu(8, "再開");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return app->HasClosed(); })) << "quit was not chosen";
    EXPECT_FALSE(MyMenubar::e->IsInStatusBar());

    // The settings file holds the paused state.
    forPrefs::gVanuMoving = true;
    forPrefs::PrefsRead();
    EXPECT_FALSE(forPrefs::gVanuMoving);
}
