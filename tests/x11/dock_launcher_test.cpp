// The Dock variant and a Linux dock: the real program (bin/VanuDock) runs on a
// private Xvfb + Openbox with a private D-Bus session bus, and the test plays
// the dock over the launcher API with Qt's D-Bus module, as Plank does: it
// owns com.canonical.Unity, takes the Update signal, reads the exported menu
// and clicks its items through EventGroup.

#include "DockFixture.h"

#include <QUrl>

using DockLauncherTest = DockFixture;

TEST_F(DockLauncherTest, TheDockReadsTheMenuAndEachClickDoesItsCommand) {
    // The program tells the dock where its menu is.
    DockPeer dock;
    startWithDock(dock);
    ASSERT_FALSE(HasFatalFailure());
    QDBusConnection& bus = *dockBus_;
    const QDBusMessage update = dock.updates.first();
    ASSERT_EQ(update.signature(), "sa{sv}");
    EXPECT_EQ(update.arguments().value(0).toString().toStdString(),
              "application://VanuDock.desktop");
    EXPECT_FALSE(quicklist(update).isEmpty());
    EXPECT_EQ(programErrors().find("no dock"), std::string::npos) << programErrors();

    // The menu properties that a dbusmenu client reads first.
    {
        auto m = QDBusMessage::createMethodCall(update.service(), quicklist(update),
                                                "org.freedesktop.DBus.Properties", "GetAll");
        m << QString("com.canonical.dbusmenu");
        auto reply = bus.call(m, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const auto props = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        EXPECT_EQ(props.value("Version").toUInt(), 3u);
        EXPECT_EQ(props.value("Status").toString(), "normal");
    }

    // Four items and two separators, in the menu's order; then what the Mac
    // Dock adds to every item's menu: a separator and the quit item.
    const std::vector<std::string> active = {
        "VanuDock について", "ヘルプ", "-", "環境設定...", "-", "一時停止", "-", "終了"};
    EXPECT_EQ(readLayout(bus, update), active);

    // About, help and Preferences.
    click(bus, update, 1);
    EXPECT_TRUE(waitUntil([&] { return programWindowTitles().count(" "); }))
        << "no About window; windows: " << join(programWindowTitles());
    click(bus, update, 2);
    const std::string opened = std::string(dir_) + "/opened";
    EXPECT_TRUE(waitUntil([&] { return !readFile(opened).empty(); }))
        << "the help page was not asked for";
    // The page shipped beside the pictures, as a file.
    {
        std::string address = readFile(opened);
        address = address.substr(0, address.find('\n'));
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        EXPECT_TRUE(url.isLocalFile()) << address;
        EXPECT_EQ(url.toLocalFile().toStdString(), binaryDir() + "/Resources/help/Vanu/index.html");
        EXPECT_FALSE(readFile(url.toLocalFile().toStdString()).empty()) << address;
    }
    click(bus, update, 4);
    EXPECT_TRUE(waitUntil([&] { return programWindowTitles().count("VanuDock 環境設定"); }))
        << "no Preferences window; windows: " << join(programWindowTitles());

    // A separator does nothing and is reported as no item to click.
    for (int separator : {3, 5, 7}) {
        DBusMenuEvent e{separator, "clicked", QDBusVariant(QVariant(0)), 0};
        auto reply =
            callMenu(bus, update, "EventGroup", {QVariant::fromValue(QList<DBusMenuEvent>{e})});
        EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{separator});
    }

    // Pause and resume, by the menu's item and by the hotkey: the dock hears
    // of the new title at once, without asking.
    struct Step {
        bool hotkey;
        const char* title;
    };
    for (const Step& s : {Step{false, "再開"}, Step{false, "一時停止"}, Step{true, "再開"},
                          Step{true, "一時停止"}, Step{false, "再開"}}) {
        SCOPED_TRACE(std::string(s.hotkey ? "hotkey" : "menu") + " for " + s.title);
        dock.changed.clear();
        if (s.hotkey)
            ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
        else
            click(bus, update, 6);
        ASSERT_TRUE(waitUntil([&] { return !dock.changed.isEmpty(); }))
            << "no ItemsPropertiesUpdated";
        ASSERT_EQ(dock.changed.size(), 1);
        EXPECT_EQ(dock.changed[0].id, 6);
        EXPECT_EQ(dock.changed[0].properties.value("label").toString().toStdString(), s.title);
        EXPECT_EQ(itemLabel(bus, update, 6), s.title);
    }
    EXPECT_EQ(dock.layoutUpdates, 0);
    // Read again, the menu is built anew in the paused state.
    auto paused = active;
    paused[5] = "再開";
    EXPECT_EQ(readLayout(bus, update), paused);

    // A dock that restarts, or one that takes the name over from the dock
    // before it, knows nothing: it gets a new Update.
    struct NewDock {
        const char* name;
        bool restart;
    };
    std::vector<std::unique_ptr<DockPeer>> peers;
    for (const NewDock& d : {NewDock{"dock-restarted", true}, NewDock{"dock-taking-over", false}}) {
        SCOPED_TRACE(d.name);
        if (d.restart)
            bus.unregisterService("com.canonical.Unity");
        peers.push_back(std::make_unique<DockPeer>());
        DockPeer& peer = *peers.back();
        QDBusConnection c = startDock(d.name, peer);
        EXPECT_TRUE(waitUntil([&] { return !peer.updates.isEmpty(); })) << "no Update";
        if (!peer.updates.isEmpty()) {
            EXPECT_EQ(readLayout(c, peer.updates.first()), paused);
        }
    }

    // The quit item quits: the settings written at quit hold the paused
    // state, and the exit status is 0.
    const std::string plist = std::string(dir_) + "/config/vesparin/Vanu/Vanu.plist";
    ::unlink(plist.c_str());
    click(bus, update, 8);
    const auto status = exitStatus(program_, 5000);
    ASSERT_TRUE(status) << "still running after the quit item; it said: " << programErrors();
    program_ = 0;
    EXPECT_EQ(*status, 0) << programErrors();
    EXPECT_FALSE(readFile(plist).empty()) << "no settings written";
    EXPECT_TRUE(storedPaused());
}

// Plank matches only an Update that comes after its launcher was pinned: one
// follows each switch of application, in either state of the program.
TEST_F(DockLauncherTest, ASwitchOfApplicationSendsTheUpdateAgain) {
    DockPeer dock;
    startWithDock(dock);
    ASSERT_FALSE(HasFatalFailure());
    const QDBusMessage first = dock.updates.first();
    ASSERT_FALSE(readLayout(*dockBus_, first).empty());
    dock.updates.clear();
    // Raising needs switches; so does the Update.
    ASSERT_TRUE(raisesAllWindows()) << programErrors();
    ASSERT_TRUE(waitUntil([&] { return !dock.updates.isEmpty(); })) << "no Update at a switch";
    EXPECT_EQ(dock.updates.first().arguments().value(0).toString().toStdString(),
              "application://VanuDock.desktop");
    EXPECT_EQ(quicklist(dock.updates.first()), quicklist(first));
}

TEST_F(DockLauncherTest, WithoutADockOrABusTheProgramSaysSoOnceAndRunsAsBefore) {
    struct Case {
        const char* what;
        bool bus;
        const char* reason;
    };
    for (const Case& c : {Case{"no dock on the bus", true, "no dock on the session bus"},
                          Case{"no session bus", false, "no D-Bus session bus"}}) {
        SCOPED_TRACE(c.what);
        if (c.bus) {
            startBus();
            ASSERT_FALSE(HasFatalFailure());
        } else {
            ::setenv("DBUS_SESSION_BUS_ADDRESS",
                     (std::string("unix:path=") + dir_ + "/no-bus").c_str(), 1);
        }
        ::unlink((std::string(dir_) + "/config/vesparin/Vanu/Vanu.plist").c_str());
        startProgram();
        ASSERT_FALSE(HasFatalFailure());
        // Running as before: a switch to Alpha raises both its windows.
        ASSERT_TRUE(raisesAllWindows()) << "no raising; the program said: " << programErrors();
        const std::string err = programErrors();
        const std::string line = "VanuDock: no dock offers its menu";
        const auto at = err.find(line);
        EXPECT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said more than once: " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // And the hotkey pauses it.
        // (The program handles what came before a SIGTERM first.)
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
        stop(program_);
        program_ = 0;
        EXPECT_TRUE(storedPaused()) << "the hotkey did not pause";
    }
}

// With no session bus in the environment there is none: the D-Bus library's
// X11 autolaunch (dbus-x11) must not start one for either variant, and the
// Dock variant says what is missing.
TEST_F(DockLauncherTest, NeitherVariantStartsASessionBusWhereTheEnvironmentNamesNone) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Nor a bus socket where the library looks next.
    const std::optional<std::string> oldRuntime =
        std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                       : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", dir_, 1);
    ASSERT_EQ(run({"sh", "-c", "command -v dbus-launch"}), 0) << "dbus-x11 is not installed";
    for (const char* name : {"Vanu", "VanuDock"}) {
        SCOPED_TRACE(name);
        startProgram(binaryDir() + "/bin/" + name);
        ASSERT_FALSE(HasFatalFailure());
        // Running: the tray variant's menu bar and tray, the Dock variant's
        // menu, have asked for the bus by now.
        ASSERT_TRUE(raisesAllWindows()) << programErrors();
        EXPECT_EQ(sessionBusLaunched(), "");
        const std::string err = programErrors();
        if (std::string(name) == "VanuDock") {
            EXPECT_NE(err.find("VanuDock: no dock offers its menu: no D-Bus session bus "
                               "(DBUS_SESSION_BUS_ADDRESS is not set)\n"),
                      std::string::npos)
                << err;
        }
        stop(program_);
        program_ = 0;
        EXPECT_EQ(sessionBusLaunched(), "");
    }
    if (oldRuntime)
        ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// Where no web browser can be started, the help item says so in one line
// that names the page.
TEST_F(DockLauncherTest, WithoutAWebBrowserTheHelpItemNamesThePage) {
    // A PATH with neither xdg-open nor any browser Qt would try.
    const std::string empty = std::string(dir_) + "/empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    DockPeer dock;
    startWithDock(dock, empty);
    ASSERT_FALSE(HasFatalFailure());
    QDBusConnection& bus = *dockBus_;
    const QDBusMessage update = dock.updates.first();
    ASSERT_EQ(readLayout(bus, update).size(), 8u);
    click(bus, update, 2);
    const std::string line = "VanuDock: no web browser could be started to show " + binaryDir() +
                             "/Resources/help/Vanu/index.html\n";
    EXPECT_TRUE(waitUntil([&] { return programErrors().find(line) != std::string::npos; }))
        << programErrors();
    // That line alone: Qt's own complaint gives way to it.
    EXPECT_EQ(programErrors().find("launcher"), std::string::npos) << programErrors();
    EXPECT_FALSE(::access((std::string(dir_) + "/opened").c_str(), F_OK) == 0);
}
