// Start-up, variant, activation and quit.

#include "SimFixture.h"

#include "core/ApplicationEvents.h"
#include "core/DockMenu.h"
#include "core/GlovalHotkey.h"
#include "core/MyMenubar.h"
#include "platform/MenuMBS.h"
#include "settings/forPrefs.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>

class AppLifecycle : public SimTest {};

TEST_F(AppLifecycle, VariantFollowsTheApplicationName) {
    struct Case {
        const char* name;
        int position;
    };
    for (auto c : {Case{"Vanu", 0}, Case{"VANU", 0}, Case{"VanuDock", 1}, Case{"vanudock", 1},
                   Case{"VANUDOCK", 1}, Case{"VanuDock2", 0}, Case{"Vanu Dock", 0},
                   Case{"Other", 0}, Case{"", 0}}) {
        ResetModuleProperties();
        desk->setApplicationName(c.name);
        app->Event_Open();
        EXPECT_EQ(forPrefs::gMenuPosition, c.position) << c.name;
    }
}

TEST_F(AppLifecycle, OpenRecordsTheOwnProcessAndStartsTheListener) {
    EXPECT_EQ(app->myPID, 0);
    app->Event_Open();
    EXPECT_EQ(app->myPID, kOwnPid);
    ASSERT_TRUE(ApplicationEvents::aevents);
    EXPECT_TRUE(ApplicationEvents::aevents->IsListening());
}

// The steps of Open and Close that run, in their order, for each variant and
// start state (the settings are set after the read, as a settings file would).
TEST_F(AppLifecycle, OpenAndCloseRunTheirStepsInOrder) {
    struct Case {
        const char* name;
        bool moving, hotkey;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"Vanu",
         true,
         true,
         {"Open 1", "Open 2", "Open 3", "Open 4", "Open 5", "Open 6", "Close 1", "Close 2"}},
        {"Vanu",
         false,
         false,
         {"Open 1", "Open 2", "Open 3", "Open 4", "Open 6", "Close 1", "Close 2"}},
        {"VanuDock",
         true,
         true,
         {"Open 1", "Open 2", "Open 3", "Open 5", "Open 6", "Close 1", "Close 2"}},
        {"VanuDock",
         false,
         false,
         {"Open 1", "Open 2", "Open 3", "Open 6", "Open 7", "Close 1", "Close 2"}},
    };
    for (const auto& c : cases) {
        ReleaseModuleProperties();
        ResetModuleProperties();
        desk->traces.clear();
        desk->setApplicationName(c.name);
        // A settings file holding this state.
        forPrefs::gVanuMoving = c.moving;
        forPrefs::gUseHotekey = c.hotkey;
        forPrefs::gIsRegistNameSet = false;
        forPrefs::gRegistApp = {};
        GlovalHotkey::gHotKey = "command F14";
        forPrefs::PrefsWrite();
        ResetModuleProperties();

        app->Event_Open();
        app->Event_Close();
        std::vector<std::string> steps;
        for (const auto& t : desk->traces)
            if (t.rfind("Open ", 0) == 0 || t.rfind("Close ", 0) == 0)
                steps.push_back(t.substr(0, t.find(' ', t.find(' ') + 1)));
        EXPECT_EQ(steps, c.steps) << c.name << " moving=" << c.moving;
    }
}

TEST_F(AppLifecycle, ActivationHidesUnlessTheOwnWindowFlagIsSet) {
    forPrefs::gMyFrontMost = false;
    app->Event_Activate();
    EXPECT_EQ(desk->hides, 1);
    forPrefs::gMyFrontMost = true;
    app->Event_Activate();
    EXPECT_EQ(desk->hides, 1);
}

TEST_F(AppLifecycle, ProcessEndReleasesInOrder) {
    // Every module property that the process end releases, with whether it
    // still holds something.
    const std::vector<std::pair<std::string, std::function<bool()>>> properties = {
        {"GlovalHotkey.e", [] { return bool(GlovalHotkey::e); }},
        {"GlovalHotkey.h", [] { return bool(GlovalHotkey::h); }},
        {"GlovalHotkey.gHotKey", [] { return !GlovalHotkey::gHotKey.empty(); }},
        {"ApplicationEvents.aevents", [] { return bool(ApplicationEvents::aevents); }},
        {"DockMenu.myDockMenu", [] { return bool(DockMenu::myDockMenu); }},
        {"MyMenubar.e", [] { return bool(MyMenubar::e); }},
        {"MyMenubar.items", [] { return !MyMenubar::items.empty(); }},
        {"MyMenubar.m", [] { return bool(MyMenubar::m); }},
        {"forPrefs.PrefDict", [] { return bool(forPrefs::PrefDict); }},
        {"forPrefs.gRegistrationNames", [] { return !forPrefs::gRegistrationNames.empty(); }},
        {"forPrefs.gRegistApp", [] { return !forPrefs::gRegistApp.empty(); }},
    };
    auto held = [&] {
        std::set<std::string> names;
        for (const auto& [name, holds] : properties)
            if (holds())
                names.insert(name);
        return names;
    };

    // The status-bar variant with the hotkey on, and a Dock menu, a
    // settings dictionary and registered names besides: everything held.
    desk->setApplicationName("Vanu");
    app->Event_Open();
    DockMenu::myDockMenu = std::make_unique<MenuMBS>();
    forPrefs::PrefDict = std::make_shared<Dictionary>();
    forPrefs::gRegistrationNames = "Mail";
    forPrefs::gRegistApp = {"Mail"};
    ASSERT_EQ(held().size(), properties.size());

    // What each step let go of, seen at every trace and at the end.
    std::vector<std::set<std::string>> seen = {held()};
    desk->onTrace = [&](const std::string&) { seen.push_back(held()); };
    ReleaseModuleProperties();
    desk->onTrace = nullptr;
    seen.push_back(held());
    std::vector<std::string> released;
    for (std::size_t i = 1; i < seen.size(); ++i)
        for (const auto& name : seen[i - 1])
            if (!seen[i].count(name))
                released.push_back(name);
    std::vector<std::string> order;
    for (const auto& [name, holds] : properties)
        order.push_back(name);
    EXPECT_EQ(released, order);
    EXPECT_TRUE(held().empty());
}

TEST_F(AppLifecycle, QuitClosesOnce) {
    app->Event_Open();
    app->Quit();
    app->Quit();
    app->CloseOnce();
    EXPECT_EQ(std::count(desk->traces.begin(), desk->traces.end(), "Close 2 forPrefs.PrefsWrite"),
              1);
}

// The run ends when the application quits: from the running event loop, or
// while Open still runs (a quit signal handled in the event loop of a modal
// message at start-up), which leaves no loop to end.
TEST_F(AppLifecycle, RunEndsWhenTheApplicationQuits) {
    struct QuitsDuringOpen : App {
        void Event_Open() override {
            App::Event_Open();
            Quit();
        }
    };
    for (bool duringOpen : {true, false}) {
        SCOPED_TRACE(duringOpen ? "quit during Open" : "quit from the loop");
        ReleaseModuleProperties();
        ResetModuleProperties();
        desk->traces.clear();
        app.reset();
        if (duringOpen)
            app = std::make_unique<QuitsDuringOpen>();
        else
            app = std::make_unique<App>();
        if (!duringOpen)
            QTimer::singleShot(0, app.get(), [this] { app->Quit(); });
        // A run that does not end is ended here with another status.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        watchdog.start(5000);

        EXPECT_EQ(app->Run(), 0);
        EXPECT_TRUE(app->HasClosed());
        const auto& t = desk->traces;
        EXPECT_EQ(std::count(t.begin(), t.end(), "Open 6 ApplicationEvents.StartApplicationEvents"),
                  1);
        EXPECT_EQ(std::count(t.begin(), t.end(), "Close 2 forPrefs.PrefsWrite"), 1);
    }
}
