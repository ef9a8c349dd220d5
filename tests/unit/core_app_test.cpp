// Start-up, variant, activation and quit.

#include "SimFixture.h"

#include "core/ApplicationEvents.h"
#include "settings/forPrefs.h"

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

TEST_F(AppLifecycle, OpenAndCloseRunTheirStepsInOrder) {
    app->Event_Open();
    app->Event_Close();
    std::vector<std::string> steps;
    for (const auto& t : desk->traces)
        if (t.rfind("Open", 0) == 0 || t.rfind("Close", 0) == 0)
            steps.push_back(t.substr(0, t.find(' ', t.find(' ') + 1)));
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.begin() + 4));
    EXPECT_EQ(steps.front(), "Open 1");
    EXPECT_EQ(steps.back().substr(0, 5), "Close");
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
    // Every release recorded comes in the fixed order.
    std::size_t at = 0;
    for (const auto& r : released) {
        while (at < order.size() && order[at] != r)
            ++at;
        EXPECT_LT(at, order.size()) << r << " out of order";
    }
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
