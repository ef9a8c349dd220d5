// The Dock variant and a Linux dock: the real program (bin/VanuDock) runs on a
// private Xvfb + Openbox with a private D-Bus session bus, and the test plays
// the dock over the launcher API with Qt's D-Bus module, as Plank does: it
// owns com.canonical.Unity, takes the Update signal, reads the exported menu
// and clicks its items through EventGroup.

#include "XvfbFixture.h"

#include "platform/launcher/DBusMenuTypes.h"
#include "settings/forPrefs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>

#include <fstream>
#include <set>

using platform::launcher::DBusMenuEvent;
using platform::launcher::DBusMenuItem;
using platform::launcher::DBusMenuItemKeys;
using platform::launcher::DBusMenuLayoutItem;

// What the dock receives: Update signals and the menu's property changes.
class DockPeer : public QObject {
    Q_OBJECT
  public:
    QList<QDBusMessage> updates;
    QList<DBusMenuItem> changed;
    int layoutUpdates = 0;

  public slots:
    void onUpdate(const QDBusMessage& m) { updates.append(m); }
    void onItemsPropertiesUpdated(const QDBusMessage& m) {
        if (m.signature() == "a(ia{sv})a(ias)")
            changed += qdbus_cast<QList<DBusMenuItem>>(m.arguments().value(0));
    }
    void onLayoutUpdated(const QDBusMessage&) { ++layoutUpdates; }
};

class DockLauncherTest : public XvfbFixture {
  protected:
    // The program shows its windows on the private display.
    const char* qtPlatform() const override { return "xcb"; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        platform::launcher::registerDBusMenuTypes();
        std::strcpy(dir_, "/tmp/vanu-dock-launcher-XXXXXX");
        ASSERT_TRUE(::mkdtemp(dir_));
        const std::string dir = dir_;
        for (const char* d : {"/config", "/bin"})
            ASSERT_EQ(::mkdir((dir + d).c_str(), 0700), 0);
        if (const char* c = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = c;
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        // The web browser: a stand-in that writes down the address it was given.
        {
            std::ofstream b(dir + "/bin/xdg-open");
            b << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir << "/opened'\n";
        }
        ::chmod((dir + "/bin/xdg-open").c_str(), 0755);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir + "/bin:" + oldPath_).c_str(), 1);
        if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            oldBus_ = a;
    }

    void TearDown() override {
        if (program_)
            stop(program_);
        for (const auto& name : connections_)
            QDBusConnection::disconnectFromBus(name);
        if (oldBus_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("PATH", oldPath_.c_str(), 1);
        if (oldConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        if (dir_[0])
            run({"rm", "-rf", dir_});
        XvfbFixture::TearDown();
    }

    // A private session bus (ended in TearDown), made the session's bus for
    // the processes started from now on.
    void startBus() {
        int fd = -1;
        pid_t pid = spawn({"dbus-daemon", "--session", "--nofork", "--print-address"}, &fd);
        ASSERT_GT(pid, 0) << "dbus-daemon did not start (is it installed?)";
        std::string text;
        const bool got = waitUntil([&] {
            pollfd p{fd, POLLIN, 0};
            char buf[256];
            if (::poll(&p, 1, 0) > 0) {
                ssize_t r = ::read(fd, buf, sizeof buf);
                if (r > 0)
                    text.append(buf, std::size_t(r));
            }
            return text.find('\n') != std::string::npos;
        });
        ::close(fd);
        ASSERT_TRUE(got) << "dbus-daemon gave no address: " << text;
        address_ = QString::fromStdString(text.substr(0, text.find('\n')));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    }

    // A connection of the test's own to the private bus.
    QDBusConnection connect(const QString& name) {
        connections_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    // A dock on the bus: owns com.canonical.Unity and listens to the
    // launcher API's signals.
    QDBusConnection startDock(const QString& name, DockPeer& peer) {
        QDBusConnection c = connect(name);
        EXPECT_TRUE(c.isConnected()) << c.lastError().message().toStdString();
        c.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &peer,
                  SLOT(onUpdate(QDBusMessage)));
        c.connect({}, {}, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", &peer,
                  SLOT(onItemsPropertiesUpdated(QDBusMessage)));
        c.connect({}, {}, "com.canonical.dbusmenu", "LayoutUpdated", &peer,
                  SLOT(onLayoutUpdated(QDBusMessage)));
        EXPECT_TRUE(c.registerService("com.canonical.Unity"));
        return c;
    }

    // Starts bin/VanuDock; its standard error goes to the file `err`.
    void startProgram() {
        const std::string exe = binaryDir() + "/bin/VanuDock";
        program_ = spawn({"sh", "-c", "exec \"$0\" 2>\"$1\"", exe, std::string(dir_) + "/err"});
        ASSERT_GT(program_, 0);
    }
    std::string programErrors() { return readFile(std::string(dir_) + "/err"); }

    static std::string readFile(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // The menu's object path that an Update carries.
    static QString quicklist(const QDBusMessage& update) {
        return qdbus_cast<QVariantMap>(update.arguments().value(1)).value("quicklist").toString();
    }
    // A call to the program's menu object; bounded by the D-Bus timeout.
    QDBusMessage callMenu(QDBusConnection& c, const QDBusMessage& update, const QString& member,
                          const QVariantList& args) {
        auto m = QDBusMessage::createMethodCall(update.service(), quicklist(update),
                                                "com.canonical.dbusmenu", member);
        m.setArguments(args);
        return c.call(m, QDBus::Block, 5000);
    }
    // The layout as the dock reads it: (label or "-" for a separator) per item.
    std::vector<std::string> readLayout(QDBusConnection& c, const QDBusMessage& update) {
        auto reply = callMenu(c, update, "GetLayout", {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::vector<std::string> items;
        if (reply.signature() != "u(ia{sv}av)")
            return items;
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
        for (const auto& child : root.children)
            items.push_back(child.properties.value("type").toString() == "separator"
                                ? "-"
                                : child.properties.value("label").toString().toStdString());
        return items;
    }
    void click(QDBusConnection& c, const QDBusMessage& update, int id) {
        DBusMenuEvent e{id, "clicked", QDBusVariant(QVariant(0)), 0};
        auto reply =
            callMenu(c, update, "EventGroup", {QVariant::fromValue(QList<DBusMenuEvent>{e})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(qdbus_cast<QList<int>>(reply.arguments().value(0)).isEmpty());
    }
    std::string itemLabel(QDBusConnection& c, const QDBusMessage& update, int id) {
        auto reply = callMenu(c, update, "GetGroupProperties",
                              {QVariant::fromValue(QList<int>{id}), QStringList()});
        const auto items = qdbus_cast<QList<DBusMenuItem>>(reply.arguments().value(0));
        return items.size() == 1 ? items[0].properties.value("label").toString().toStdString()
                                 : std::string();
    }

    // The titles of the program's managed windows.
    std::set<std::string> programWindowTitles() {
        std::set<std::string> titles;
        for (auto w : windowList("_NET_CLIENT_LIST")) {
            auto pid = cardinals(w, "_NET_WM_PID");
            if (pid.empty() || pid_t(pid[0]) != program_)
                continue;
            auto* r = xcb_get_property_reply(x(),
                                             xcb_get_property(x(), 0, w, atom("_NET_WM_NAME"),
                                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                             nullptr);
            if (r)
                titles.insert(std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                          std::size_t(xcb_get_property_value_length(r))));
            std::free(r);
        }
        return titles;
    }
    std::string join(const std::set<std::string>& s) {
        std::string r;
        for (const auto& t : s)
            r += "[" + t + "] ";
        return r;
    }

    // The paused state as the program wrote it at quit.
    bool storedPaused() {
        forPrefs::gVanuMoving = true;
        forPrefs::PrefsRead();
        return !forPrefs::gVanuMoving;
    }

    // Whether the program raises all windows of a process that becomes the
    // front one: Alpha (two windows) and Beta (one) take turns at the front
    // until it does, or until the attempts run out (the program may still be
    // starting). Openbox alone raises only the window activated.
    bool raisesAllWindows() {
        const auto a = spawnClient("Alpha", 2).w, b = spawnClient("Beta", 1).w;
        if (a.size() != 2 || b.size() != 1 || !waitUntil([&] {
                return managed({a[0], a[1], b[0]});
            }))
            return false;
        const std::vector<xcb_window_t> all = {a[0], a[1], b[0]};
        auto onTop = [&](xcb_window_t w) { return only(stacking(), all).back() == w; };
        for (int attempt = 0; attempt < 10; ++attempt) {
            rootMessage(b[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
            waitUntil([&] { return onTop(b[0]); }, 2000);
            rootMessage(a[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
            if (waitUntil(
                    [&] {
                        return only(stacking(), all) == std::vector{b[0], a[1], a[0]};
                    },
                    1000))
                return true;
        }
        ADD_FAILURE() << "stacking: " << names(only(stacking(), all));
        return false;
    }

    char dir_[64] = {};
    std::optional<std::string> oldConfig_, oldBus_;
    std::string oldPath_;
    QString address_;
    std::vector<QString> connections_;
    pid_t program_ = 0;
};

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

    // Pause: the dock hears of the new title at once, without asking.
    struct Step {
        const char* title;
    };
    for (const Step& s : {Step{"再開"}, Step{"一時停止"}, Step{"再開"}}) {
        dock.changed.clear();
        click(bus, update, 6);
        ASSERT_TRUE(waitUntil([&] { return !dock.changed.isEmpty(); }))
            << "no ItemsPropertiesUpdated after clicking for " << s.title;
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

    // A dock that restarts knows nothing: it gets a new Update.
    bus.unregisterService("com.canonical.Unity");
    DockPeer restarted;
    QDBusConnection bus2 = startDock("dock-restarted", restarted);
    EXPECT_TRUE(waitUntil([&] { return !restarted.updates.isEmpty(); }))
        << "the restarted dock got no Update";
    if (!restarted.updates.isEmpty()) {
        EXPECT_EQ(readLayout(bus2, restarted.updates.first()), paused);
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
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
        pump(300);
        stop(program_);
        program_ = 0;
        EXPECT_TRUE(storedPaused()) << "the hotkey did not pause";
    }
}

#include "dock_launcher_test.moc"
