// The Dock variant and a Linux dock: the real program (bin/VanuDock) runs on a
// private Xvfb + Openbox with a private D-Bus session bus, and the test plays
// the dock over the launcher API with Qt's D-Bus module, as Plank does: it
// owns com.canonical.Unity, takes the Update signal, reads the exported menu
// and clicks its items through EventGroup.

#include "DockFixture.h"

using DockLauncherTest = DockFixture;

TEST_F(DockLauncherTest, TheDockReadsTheMenuAndEachClickDoesItsCommand) {
    startBus();
    ASSERT_FALSE(HasFatalFailure());
    DockPeer dock;
    QDBusConnection bus = startDock("dock", dock);
    startProgram();
    ASSERT_FALSE(HasFatalFailure());

    // The program tells the dock where its menu is.
    ASSERT_TRUE(waitUntil([&] { return !dock.updates.isEmpty(); }, 10000))
        << "no Update came; the program said: " << programErrors();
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

    // Four items and two separators, in the menu's order.
    const std::vector<std::string> active = {"VanuDock について", "ヘルプ", "-",
                                             "環境設定...",       "-",      "一時停止"};
    EXPECT_EQ(readLayout(bus, update), active);

    // About, help and Preferences.
    click(bus, update, 1);
    EXPECT_TRUE(waitUntil([&] { return programWindowTitles().count(" "); }))
        << "no About window; windows: " << join(programWindowTitles());
    click(bus, update, 2);
    const std::string opened = std::string(dir_) + "/opened";
    EXPECT_TRUE(waitUntil([&] { return !readFile(opened).empty(); }))
        << "the help page was not asked for";
    EXPECT_NE(readFile(opened).find("/help/Vanu/index.html"), std::string::npos)
        << readFile(opened);
    click(bus, update, 4);
    EXPECT_TRUE(waitUntil([&] { return programWindowTitles().count("VanuDock 環境設定"); }))
        << "no Preferences window; windows: " << join(programWindowTitles());

    // A separator does nothing and is reported as no item to click.
    {
        DBusMenuEvent e{3, "clicked", QDBusVariant(QVariant(0)), 0};
        auto reply =
            callMenu(bus, update, "EventGroup", {QVariant::fromValue(QList<DBusMenuEvent>{e})});
        EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{3});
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
    paused.back() = "再開";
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

    // The settings written at quit hold the paused state.
    stop(program_);
    program_ = 0;
    EXPECT_TRUE(storedPaused());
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
