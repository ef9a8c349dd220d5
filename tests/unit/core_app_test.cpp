// Start-up, variant, activation and quit.

#include "SimFixture.h"

#include "core/ApplicationEvents.h"
#include "core/GlovalHotkey.h"
#include "settings/forPrefs.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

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
    app->Event_Open();
    desk->traces.clear();
    ReleaseModuleProperties();
    std::vector<std::string> released;
    for (const auto& t : desk->traces)
        if (t.rfind("release ", 0) == 0)
            released.push_back(t.substr(8));
    const std::vector<std::string> order = {"GlovalHotkey.e",       "GlovalHotkey.h",
                                            "GlovalHotkey.gHotKey", "ApplicationEvents.aevents",
                                            "DockMenu.myDockMenu",  "MyMenubar.e",
                                            "MyMenubar.items",      "MyMenubar.m",
                                            "forPrefs.PrefDict",    "forPrefs.gRegistrationNames",
                                            "forPrefs.gRegistApp"};
    EXPECT_EQ(released, order);
    EXPECT_FALSE(ApplicationEvents::aevents);
    EXPECT_TRUE(forPrefs::gRegistApp.empty());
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
