// The status-bar variant under a StatusNotifier tray, as on an Xfce desktop:
// Xfce's panel with only its system tray plugin, on a private Xvfb + Openbox
// and a private D-Bus session bus, hosts the real program (bin/Vanu) as a
// StatusNotifierItem and shows its menu through com.canonical.dbusmenu. A
// D-Bus monitor shows what passes between the program and the panel; the
// test reads and clicks the exported menu as the panel does.

#include "DockFixture.h"

#include <QDBusObjectPath>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace {

// The exported menu of each state, as the host reads it ("-": a separator).
std::vector<std::string> menuOf(bool moving) {
    return {moving ? "一時停止" : "再開",
            "-",
            "Vanu について",
            "Vanu ヘルプ",
            "-",
            "環境設定...",
            "-",
            "Vanu を終了"};
}

// A panel with nothing but the system tray (StatusNotifier items included),
// along the top of the screen.
const char* const kPanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

} // namespace

class TrayHost : public DockFixture {
  protected:
    void SetUp() override {
        DockFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The panel's settings, read by xfconfd, which the bus starts with
        // the bus's own environment.
        const std::string channels = std::string(dir_) + "/config/xfce4/xfconf/xfce-perchannel-xml";
        ASSERT_EQ(run({"mkdir", "-p", channels}), 0);
        std::ofstream(channels + "/xfce4-panel.xml") << kPanelConfig;
        startBus();
        ASSERT_FALSE(HasFatalFailure());
        bus_ = connect("tray-test");
        ASSERT_TRUE(bus_.isConnected());
        startMonitor();
        ASSERT_FALSE(HasFatalFailure());

        // Qt chooses the StatusNotifier tray only when the watcher is on the
        // bus as the program starts.
        spawn({"env", "NO_AT_BRIDGE=1", "xfce4-panel", "--disable-wm-check"});
        ASSERT_TRUE(waitUntil(
            [&] {
                return property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered")
                    .toBool();
            },
            10000))
            << "xfce4-panel hosts no StatusNotifier tray (is it installed? scripts/setup)";
        startProgram(binaryDir() + "/bin/Vanu");
        ASSERT_FALSE(HasFatalFailure());

        // The item the panel hosts ("bus name/object path"), and its menu.
        QString item;
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto items =
                    property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
                        .toStringList();
                item = items.value(0);
                return !item.isEmpty() || ended();
            },
            10000))
            << "the program put no item into the tray; it said: " << programErrors();
        ASSERT_FALSE(ended()) << "the program ended at start: " << programErrors();
        const int slash = int(item.indexOf('/'));
        const QString service = slash < 0 ? item : item.left(slash);
        const QString itemPath = slash < 0 ? "/StatusNotifierItem" : item.mid(slash);
        programName_ = bus_.interface()->serviceOwner(service).value();
        ASSERT_FALSE(programName_.isEmpty()) << item.toStdString();
        menuPath_ = property(programName_, itemPath, "org.kde.StatusNotifierItem", "Menu")
                        .value<QDBusObjectPath>()
                        .path();
        ASSERT_FALSE(menuPath_.isEmpty()) << "the item names no menu";
        // The panel reads the first menu by itself.
        ASSERT_EQ(layout().items, menuOf(true));
        ASSERT_TRUE(waitUntil([&] { return hostRead(0) == menuOf(true)[0]; }))
            << "the panel did not read the menu";
    }

    void TearDown() override {
        if (monitorFd_ >= 0)
            ::close(monitorFd_);
        DockFixture::TearDown();
    }

    // A property of an object on the bus (invalid when there is none).
    QVariant property(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
        auto m =
            QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
        m << interface << name;
        const auto reply = bus_.call(m, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }

    // The exported menu as the test reads it: its items and their ids.
    struct Layout {
        std::vector<std::string> items;
        std::vector<int> ids;
    };
    Layout layout() {
        auto m = QDBusMessage::createMethodCall(programName_, menuPath_, "com.canonical.dbusmenu",
                                                "GetLayout");
        m.setArguments({0, -1, QStringList()});
        const auto reply = bus_.call(m, QDBus::Block, 2000);
        Layout l;
        if (reply.signature() != "u(ia{sv}av)")
            return l;
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
        for (const auto& child : root.children) {
            l.items.push_back(child.properties.value("type").toString() == "separator"
                                  ? "-"
                                  : child.properties.value("label").toString().toStdString());
            l.ids.push_back(child.id);
        }
        return l;
    }
    // Clicks a menu item the way the panel does.
    void click(int id) {
        DBusMenuEvent e{id, "clicked", QDBusVariant(QVariant(0)), 0};
        auto m = QDBusMessage::createMethodCall(programName_, menuPath_, "com.canonical.dbusmenu",
                                                "EventGroup");
        m.setArguments({QVariant::fromValue(QList<DBusMenuEvent>{e})});
        const auto reply = bus_.call(m, QDBus::Block, 2000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Whether the program has ended (it is then no longer ended in TearDown).
    bool ended() {
        if (!program_)
            return true;
        if (auto status = exitStatus(program_, 0)) {
            status_ = *status;
            program_ = 0;
            return true;
        }
        return false;
    }

    void pressHotkey() {
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
    }

    // Opens the menu through the panel, with a right click on the item's
    // button (the panel's only one, at its start), and closes it again.
    void openMenuInThePanel() {
        std::string out;
        ASSERT_EQ(run({"timeout", "5", "xdotool", "search", "--onlyvisible", "--class",
                       "xfce4-panel", "getwindowgeometry", "--shell"},
                      &out),
                  0);
        auto value = [&](const std::string& key) {
            const auto at = out.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
        };
        const int left = value("X"), top = value("Y"), h = value("HEIGHT");
        ASSERT_TRUE(left >= 0 && top >= 0 && h > 0) << out;
        auto asked = [&] {
            std::size_t n = 0;
            for (const auto& m : messages())
                n += m.is("method call", "") && m.field("member").rfind("AboutToShow", 0) == 0 &&
                     m.field("sender") != bus_.baseService().toStdString();
            return n;
        };
        const std::size_t askedBefore = asked();
        ASSERT_EQ(run({"timeout", "5", "xdotool", "mousemove", std::to_string(left + h / 2),
                       std::to_string(top + h / 2), "click", "3"}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return asked() > askedBefore; }))
            << "the panel did not open the menu";
        // The open menu holds the keyboard; the hotkey reaches the program
        // only once the panel has let go of it.
        ASSERT_TRUE(waitUntil([&] { return !keyboardFree(); }))
            << "the panel's menu did not take the keyboard";
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "Escape"}), 0);
        ASSERT_TRUE(waitUntil([&] { return keyboardFree(); })) << "the panel's menu did not close";
    }
    // Whether no client holds the keyboard (the test could take it).
    bool keyboardFree() {
        auto* r =
            xcb_grab_keyboard_reply(x(),
                                    xcb_grab_keyboard(x(), 0, root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        xcb_ungrab_keyboard(x(), XCB_CURRENT_TIME);
        xcb_flush(x());
        return free;
    }

    // After a change of state: the program still runs, its exported menu is
    // the eight items of the new state, the panel was told of the change (a
    // LayoutUpdated with a revision above those before) and read the menu
    // again after that, and what it read begins with the new first item.
    // (Qt answers GetLayout with the revision 1 whatever the menu's.)
    void expectThePanelShows(bool moving, std::size_t since) {
        const auto want = menuOf(moving);
        std::vector<std::string> now;
        const bool shown = waitUntil([&] { return ended() || (now = layout().items) == want; });
        ASSERT_FALSE(ended()) << "the program ended with status " << status_
                              << " (-1: killed by a signal): " << programErrors();
        ASSERT_TRUE(shown) << "the exported menu reads " << now.size() << " items, first ["
                           << (now.empty() ? "" : now[0]) << "]";
        std::optional<std::size_t> toldAt;
        EXPECT_TRUE(waitUntil(
            [&] {
                toldAt.reset();
                unsigned before = 0;
                for (const auto& m : messages())
                    if (m.is("signal", "LayoutUpdated") &&
                        m.field("sender") == programName_.toStdString()) {
                        if (m.index < since)
                            before = std::max(before, m.number());
                        else if (m.number() > before && !toldAt)
                            toldAt = m.index;
                    }
                return toldAt.has_value();
            },
            2000))
            << "the panel was not told of a new layout";
        std::string read = "(nothing)";
        EXPECT_TRUE(waitUntil(
            [&] {
                if (toldAt)
                    if (auto r = hostRead(*toldAt))
                        read = *r;
                return read == want[0];
            },
            2000))
            << "what the panel read after it was told begins with " << read;
    }

    // --- what passes on the bus, as dbus-monitor prints it ---

    void startMonitor() {
        monitorFd_ = -1;
        spawn({"dbus-monitor", "--session",
               "type='signal',interface='com.canonical.dbusmenu',member='LayoutUpdated'",
               "type='method_call',interface='com.canonical.dbusmenu'", "type='method_return'"},
              &monitorFd_);
        ASSERT_GE(monitorFd_, 0) << "dbus-monitor did not start (is it installed?)";
        ::fcntl(monitorFd_, F_SETFL, ::fcntl(monitorFd_, F_GETFL) | O_NONBLOCK);
        // It is listening once it has given up the name the bus gave it.
        ASSERT_TRUE(waitUntil([&] {
            messages();
            return monitorText_.find("member=NameLost") != std::string::npos;
        })) << "dbus-monitor did not start listening";
    }

    // One message: its first line, its body, its place in the bus's order.
    struct Message {
        std::string head, body;
        std::size_t index = 0;
        // A field ("sender", "member" ...) of the first line.
        std::string field(const std::string& key) const {
            const auto at = head.find(" " + key + "=");
            if (at == std::string::npos)
                return {};
            const auto from = at + key.size() + 2;
            return head.substr(from, head.find_first_of(" ;", from) - from);
        }
        bool is(const std::string& kind, const std::string& member) const {
            return head.rfind(kind, 0) == 0 && (member.empty() || field("member") == member);
        }
        // The first unsigned number of the body (0 if none).
        unsigned number() const {
            const auto at = body.find("uint32 ");
            return at == std::string::npos ? 0 : unsigned(std::stoul(body.substr(at + 7)));
        }
        // The first item label of a menu layout in the body.
        std::string firstLabel() const {
            auto at = body.find("string \"label\"");
            at = at == std::string::npos ? at : body.find("string \"", at + 15);
            if (at == std::string::npos)
                return {};
            at += 8;
            return body.substr(at, body.find('"', at) - at);
        }
    };
    std::vector<Message> messages() {
        char buf[8192];
        ssize_t n;
        while ((n = ::read(monitorFd_, buf, sizeof buf)) > 0)
            monitorText_.append(buf, std::size_t(n));
        std::vector<Message> list;
        std::istringstream lines(monitorText_);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != ' ')
                list.push_back({line, {}, list.size()});
            else if (!list.empty())
                list.back().body += line + "\n";
        }
        return list;
    }
    // What the panel (anyone but the test) last read of the menu with a
    // GetLayout sent after message `after`: the first item's label.
    std::optional<std::string> hostRead(std::size_t after) {
        std::set<std::pair<std::string, std::string>> calls; // (sender, serial)
        std::optional<std::string> label;
        const std::string program = programName_.toStdString(),
                          test = bus_.baseService().toStdString();
        for (const auto& m : messages()) {
            if (m.index > after && m.is("method call", "GetLayout") &&
                m.field("destination") == program && m.field("sender") != test)
                calls.emplace(m.field("sender"), m.field("serial"));
            else if (m.is("method return", "") && m.field("sender") == program &&
                     calls.count({m.field("destination"), m.field("reply_serial")}))
                label = m.firstLabel();
        }
        return label;
    }
    std::size_t messageCount() { return messages().size(); }

    QDBusConnection bus_{QString()};
    QString programName_, menuPath_;
    int monitorFd_ = -1;
    std::string monitorText_;
    int status_ = 0;
};

// The hotkey pauses and resumes again and again without bringing the program
// down, and the panel shows the menu of each new state; the same after the
// panel has opened the menu once.
TEST_F(TrayHost, TheHotkeyTogglesAndThePanelShowsEachNewMenu) {
    for (bool openedFirst : {false, true}) {
        SCOPED_TRACE(openedFirst ? "after the panel opened the menu" : "menu never opened");
        if (openedFirst) {
            openMenuInThePanel();
            ASSERT_FALSE(HasFatalFailure());
        }
        bool moving = layout().items == menuOf(true);
        for (int press = 1; press <= 4; ++press) {
            SCOPED_TRACE("press " + std::to_string(press));
            const std::size_t since = messageCount();
            pressHotkey();
            moving = !moving;
            expectThePanelShows(moving, since);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
}

// A click on the menu's first item in the panel toggles too, and the panel
// hears of each new menu, whichever way it came; a click on an item of a
// menu that has been replaced does nothing.
TEST_F(TrayHost, ThePanelHearsOfEveryNewMenuFromTheMenuAndTheHotkey) {
    bool moving = true;
    for (const char* how : {"menu", "menu", "hotkey", "menu", "hotkey"}) {
        SCOPED_TRACE(how);
        const Layout before = layout();
        ASSERT_EQ(before.items, menuOf(moving));
        const std::size_t since = messageCount();
        if (std::string(how) == "menu")
            click(before.ids.at(0));
        else
            pressHotkey();
        moving = !moving;
        expectThePanelShows(moving, since);
        ASSERT_FALSE(HasFatalFailure());

        click(before.ids.at(0));
        pump(200);
        EXPECT_EQ(layout().items, menuOf(moving)) << "a click on a replaced item toggled";
    }
}
