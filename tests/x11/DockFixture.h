#pragma once
// The Dock variant on a private desktop with a private D-Bus session bus: the
// real program (bin/VanuDock, or an installed one) started as its own process
// with a private Preferences folder and a stand-in web browser, and the test's
// own connections to the bus, one of which can play the dock.

#include "XvfbFixture.h"

#include "platform/launcher/DBusMenuTypes.h"
#include "settings/forPrefs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <sstream>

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

class DockFixture : public XvfbFixture {
  protected:
    // The program shows its windows on the private display.
    const char* qtPlatform() const override { return "xcb"; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        platform::launcher::registerDBusMenuTypes();
        testStart_ = nowTicks();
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
        for (pid_t pid : launched_)
            ::kill(pid, SIGKILL);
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
        const std::string text = readLines(fd, 1);
        const bool got = text.find('\n') != std::string::npos;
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

    // A dock on the bus: owns com.canonical.Unity (taking it from the dock
    // that holds it) and listens to the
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
        // As Dash to Dock does: a later dock may take the name over.
        EXPECT_TRUE(c.interface()
                        ->registerService("com.canonical.Unity",
                                          QDBusConnectionInterface::ReplaceExistingService,
                                          QDBusConnectionInterface::AllowReplacement)
                        .isValid());
        return c;
    }

    // When a process started, in clock ticks since boot (field 22 of its
    // stat; the name in field 2 may hold blanks and parentheses).
    static unsigned long long startTicks(const std::string& proc) {
        const std::string stat = readFile(proc + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        std::string field;
        for (int i = 3; i <= 22 && rest >> field; ++i) {
        }
        return std::strtoull(field.c_str(), nullptr, 10);
    }
    // Now, in the same ticks.
    static unsigned long long nowTicks() {
        double uptime = 0;
        std::istringstream(readFile("/proc/uptime")) >> uptime;
        return static_cast<unsigned long long>(uptime * double(::sysconf(_SC_CLK_TCK)));
    }

    // A private bus with a dock on it (its connection in dockBus_), then
    // bin/VanuDock (with `path` as its PATH when given), until the program's
    // first Update reaches the dock.
    void startWithDock(DockPeer& dock, const std::optional<std::string>& path = {}) {
        startBus();
        ASSERT_FALSE(HasFatalFailure());
        dockBus_ = startDock("dock", dock);
        startProgram({}, path);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return !dock.updates.isEmpty(); }, 10000))
            << "no Update came; the program said: " << programErrors();
    }

    // Starts bin/VanuDock (or the executable given); its standard error goes
    // to the file `err`. With `path`, the program's PATH is that.
    void startProgram(std::string exe = {}, const std::optional<std::string>& path = {}) {
        if (exe.empty())
            exe = binaryDir() + "/bin/VanuDock";
        const std::string err = std::string(dir_) + "/err";
        program_ = path ? spawn({"sh", "-c", "PATH=\"$2\" exec \"$0\" 2>\"$1\"", exe, err, *path})
                        : spawn({"sh", "-c", "exec \"$0\" 2>\"$1\"", exe, err});
        ASSERT_GT(program_, 0);
    }

    // Whether a D-Bus session bus was launched for the private display: the
    // selection that the D-Bus library's X11 autolaunch owns, or a
    // dbus-launch or dbus-daemon for this display started since the test
    // began (display numbers are reused, and a bus launched for an earlier
    // server of the same number may still run). Empty when none; else what
    // was seen.
    std::string sessionBusLaunched() {
        std::string seen;
        std::string machine = readFile("/etc/machine-id");
        if (machine.empty())
            machine = readFile("/var/lib/dbus/machine-id");
        machine = machine.substr(0, machine.find('\n'));
        const passwd* user = ::getpwuid(::getuid());
        const std::string selection = std::string("_DBUS_SESSION_BUS_SELECTION_") +
                                      (user ? user->pw_name : "") + "_" + machine;
        auto* a = xcb_intern_atom_reply(
            x(), xcb_intern_atom(x(), 1, std::uint16_t(selection.size()), selection.c_str()),
            nullptr);
        if (a && a->atom != XCB_ATOM_NONE) {
            auto* o =
                xcb_get_selection_owner_reply(x(), xcb_get_selection_owner(x(), a->atom), nullptr);
            if (o && o->owner != XCB_WINDOW_NONE)
                seen += selection + " is owned; ";
            std::free(o);
        }
        std::free(a);
        // The launcher and the bus it started, both ended in TearDown.
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string proc = entry.path().string(), comm = readFile(proc + "/comm");
            if (comm != "dbus-launch\n" && comm != "dbus-daemon\n")
                continue;
            const std::string env = readFile(proc + "/environ");
            if (env.find(std::string("DISPLAY=") + display() + '\0') == std::string::npos ||
                startTicks(proc) < testStart_)
                continue;
            const std::string pid = entry.path().filename().string();
            seen += comm.substr(0, comm.size() - 1) + " " + pid + " runs for it; ";
            launched_.insert(pid_t(std::stoi(pid)));
        }
        return seen;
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

    // The program's managed windows with their titles.
    std::vector<std::pair<xcb_window_t, std::string>> programWindows() {
        std::vector<std::pair<xcb_window_t, std::string>> found;
        for (auto w : windowList("_NET_CLIENT_LIST")) {
            auto pid = cardinals(w, "_NET_WM_PID");
            if (pid.empty() || pid_t(pid[0]) != program_)
                continue;
            auto* r = xcb_get_property_reply(x(),
                                             xcb_get_property(x(), 0, w, atom("_NET_WM_NAME"),
                                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                             nullptr);
            found.emplace_back(w,
                               r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                               std::size_t(xcb_get_property_value_length(r)))
                                 : std::string());
            std::free(r);
        }
        return found;
    }
    std::set<std::string> programWindowTitles() {
        std::set<std::string> titles;
        for (const auto& [w, title] : programWindows())
            titles.insert(title);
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
    std::optional<QDBusConnection> dockBus_;
    std::set<pid_t> launched_; // session buses launched behind the test's back
    unsigned long long testStart_ = 0;
};
