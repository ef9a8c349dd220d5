// What the x11 back end knows of the windows on a real window manager, on
// an X server that lives longer than the program and its clients: ids the
// server hands out again, and root properties of any value or type.

#include "X11DesktopFixture.h"

#include "platform/Functions.h"
#include "settings/forPrefs.h"

namespace {

// The windows of a and b, for a look at their order only.
std::vector<xcb_window_t> both(const XvfbFixture::Client& a, const XvfbFixture::Client& b) {
    std::vector<xcb_window_t> all = a.w;
    all.insert(all.end(), b.w.begin(), b.w.end());
    return all;
}

// The order after `top` has been activated and its process's windows
// raised: the others as they were, then that process's windows as they
// were, the activated one last.
std::vector<xcb_window_t> raised(const std::vector<xcb_window_t>& order,
                                 const std::vector<xcb_window_t>& process, xcb_window_t top) {
    auto mine = [&](xcb_window_t w) {
        return std::find(process.begin(), process.end(), w) != process.end();
    };
    std::vector<xcb_window_t> r;
    for (auto w : order)
        if (!mine(w))
            r.push_back(w);
    for (auto w : order)
        if (mine(w) && w != top)
            r.push_back(w);
    r.push_back(top);
    return r;
}

} // namespace

// A login session: the program starts before the applications, on an X
// server whose clients come and go. The server gives a new client the ids
// of one that has disconnected, and the window manager may leave a window
// that is gone as the active one.
TEST_F(X11DesktopTest, EveryWindowOfAClientThatComesLaterIsKnownWhateverIdsTheServerHandsOut) {
    struct Round {
        const char* what;
        bool restart; // the program starts again before the clients
    };
    const Round rounds[] = {{"first", false},
                            {"program started again", true},
                            {"program started again, second time", true},
                            {"program kept running", false}};
    std::vector<xcb_window_t> firstIds;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        if (round.restart) {
            endProgram();
            openProgram();
            ASSERT_TRUE(desk);
        }
        forPrefs::gVanuMoving = false;
        auto a = startClient("Alpha", 3), b = startClient("Beta", 3);
        if (firstIds.empty())
            firstIds = both(a, b);
        arrange({a.w[0], b.w[0], a.w[1], b.w[1], a.w[2], b.w[2]});
        forPrefs::gVanuMoving = true;

        activate(a.w[0]);
        EXPECT_TRUE(waitUntil([&] {
            return only(stacking(), both(a, b)) ==
                   std::vector{b.w[0], b.w[1], b.w[2], a.w[1], a.w[2], a.w[0]};
        })) << names(stacking());
        activate(b.w[2]);
        EXPECT_TRUE(waitUntil([&] {
            return only(stacking(), both(a, b)) ==
                   std::vector{a.w[1], a.w[2], a.w[0], b.w[0], b.w[1], b.w[2]};
        })) << names(stacking());
        for (const auto& c : {a, b})
            for (auto w : c.w)
                EXPECT_EQ(desk->serialOfWindow(w), serialOf(c.pid)) << names({w});
        // The rounds would test nothing new if the server gave new ids.
        EXPECT_EQ(both(a, b), firstIds) << "the server gave other ids this round";

        stop(a.pid);
        stop(b.pid);
        ASSERT_TRUE(waitUntil([&] { return windowList("_NET_CLIENT_LIST").empty(); }));
        desk->sync();
    }
}

// Any client may write any root property: the root's own id as a window
// (the root is no client window, and reading it as one would take the
// program's events on the root), or a value of another type than the
// window manager's (no news: what was known stays).
TEST_F(X11DesktopTest, ARootPropertyOfAnyValueLeavesTheWindowsKnownAndTheSwitchesRight) {
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    arrange({a.w[0], b.w[0], a.w[1], b.w[1]});
    forPrefs::gVanuMoving = true;
    // Until the raising is known to work on this window manager.
    activate(a.w[0]);
    activate(b.w[1]);
    ASSERT_TRUE(waitUntil([&] { return desk->raiser().known(); }));

    const auto clientList = windowList("_NET_CLIENT_LIST");
    const auto supported = cardinals(root(), "_NET_SUPPORTED");
    auto bytes = [](std::vector<std::uint32_t> v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
    };
    auto withRoot = clientList;
    withRoot.push_back(root());
    struct Case {
        const char* what;
        const char* property;
        xcb_atom_t type;
        std::uint8_t format;
        std::string value;
    };
    const Case cases[] = {
        {"the root as the active window", "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32,
         bytes({root()})},
        {"the root in the client list", "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, bytes(withRoot)},
        {"a client list of numbers", "_NET_CLIENT_LIST", XCB_ATOM_CARDINAL, 32, bytes(clientList)},
        {"a client list of text", "_NET_CLIENT_LIST", XCB_ATOM_STRING, 8, "0x1 0x2"},
        {"a client list of 16-bit items", "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 16, "abcd"},
        {"supported atoms as numbers", "_NET_SUPPORTED", XCB_ATOM_CARDINAL, 32, bytes(supported)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), atom(c.property), c.type, c.format,
                            std::uint32_t(c.value.size() / (c.format / 8)), c.value.data());
        xcb_flush(x());
        desk->sync();
        EXPECT_NE(serialOf(a.pid), 0u);
        EXPECT_NE(serialOf(b.pid), 0u);
        // What was learnt of the window manager stays.
        EXPECT_TRUE(desk->raiser().known());

        // The program follows the stacking that changes meanwhile.
        forPrefs::gVanuMoving = false;
        std::vector<xcb_window_t> order = {a.w[1], b.w[1], a.w[0], b.w[0]};
        if ((&c - cases) % 2)
            order = {a.w[0], b.w[0], a.w[1], b.w[1]};
        arrange(order);
        forPrefs::gVanuMoving = true;
        for (const auto& [client, top] : {std::pair{a, a.w[1]}, std::pair{b, b.w[1]}}) {
            order = raised(order, client.w, top);
            activate(top);
            EXPECT_TRUE(waitUntil([&] { return only(stacking(), both(a, b)) == order; }))
                << "stacking " << names(only(stacking(), both(a, b))) << "\nexpected "
                << names(order);
        }
        // The window manager's own values again.
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, std::uint32_t(clientList.size()),
                            clientList.data());
        xcb_flush(x());
        desk->sync();
    }
}

// Any client can write the program's process ID into its window's
// _NET_WM_PID; the program's own windows are only those it made.
TEST_F(X11OwnWindowsTest, AWindowThatNamesTheProgramsProcessIsNotTheProgramsOwn) {
    auto a = startClient("Alpha", 2);
    const std::uint32_t ownPid = std::uint32_t(::getpid());
    xcb_change_property(x(), XCB_PROP_MODE_REPLACE, a.w[0], atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &ownPid);
    xcb_flush(x());
    const xcb_window_t own = ownWindow();
    ASSERT_TRUE(desk->currentProcess());
    const auto ownSerial = desk->currentProcess()->serial;
    EXPECT_EQ(desk->serialOfWindow(own), ownSerial);
    // The server knows the process that made the window.
    EXPECT_EQ(desk->serialOfWindow(a.w[0]), serialOf(a.pid));
    EXPECT_NE(serialOf(a.pid), ownSerial);

    // Activating it is a switch to its own process, not the program's.
    activate(a.w[0]);
    ASSERT_TRUE(desk->frontProcess());
    EXPECT_EQ(desk->frontProcess()->pid, a.pid);

    // Hiding the program minimises its own windows only.
    activate(own);
    EXPECT_TRUE(HideMeMBS());
    EXPECT_TRUE(waitUntil([&] { return hidden(own); }));
    settle();
    EXPECT_FALSE(hidden(a.w[0]));
    EXPECT_FALSE(hidden(a.w[1]));
}

// A class written as ICCCM says (STRING, Latin-1) matches the name the user
// registered, as the list shows it.
TEST_F(X11DesktopTest, ALatin1ClassMatchesTheRegisteredName) {
    auto a = startClient("Caf\xe9", 2), b = startClient("Beta", 2);
    arrange({a.w[0], b.w[0], a.w[1], b.w[1]});
    forPrefs::gRegistApp = {"Caf\u00e9"};
    forPrefs::gIsRegistNameSet = true; // only the registered ones
    forPrefs::gVanuMoving = true;

    activate(a.w[0]);
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), both(a, b)) == std::vector{b.w[0], b.w[1], a.w[1], a.w[0]};
    })) << names(stacking());
    // Beta is not registered: only the window manager raises its window.
    activate(b.w[0]);
    settle();
    EXPECT_EQ(only(stacking(), both(a, b)), (std::vector{b.w[1], a.w[1], a.w[0], b.w[0]}));
}

// Under a window manager that announces no active window (twm) the program
// can never act: it says so, once for each such window manager.
class NoActiveWindowTest : public XvfbFixture {
  protected:
    std::vector<std::string> windowManager() const override { return {"twm"}; }
    bool windowManagerListsClients() const override { return false; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        std::strcpy(home_, "/tmp/vanu-wm-notice-XXXXXX");
        ASSERT_TRUE(::mkdtemp(home_));
    }
    void TearDown() override {
        XvfbFixture::TearDown();
        if (home_[0])
            run({"rm", "-rf", home_});
    }

    // How often the program's output so far says the notice, reading on
    // until it has said it `count` times or the limit ran out.
    int notices(int count, int timeoutMs) {
        waitUntil(
            [&] {
                pollfd p{out_, POLLIN, 0};
                char buf[512];
                if (::poll(&p, 1, 0) > 0) {
                    const ssize_t n = ::read(out_, buf, sizeof buf);
                    if (n > 0)
                        text_.append(buf, std::size_t(n));
                }
                return said() >= count;
            },
            timeoutMs);
        return said();
    }
    int said() const {
        int n = 0;
        for (auto p = text_.find(kNotice); p != std::string::npos; p = text_.find(kNotice, p + 1))
            ++n;
        return n;
    }
    // The window manager writes the atoms it supports (without the active
    // window).
    void writeSupported() {
        const xcb_atom_t atoms[] = {atom("_NET_SUPPORTED"), atom("_NET_CLIENT_LIST")};
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), atom("_NET_SUPPORTED"),
                            XCB_ATOM_ATOM, 32, 2, atoms);
        xcb_flush(x());
    }
    // The program as a user starts it; notices() reads what it says.
    pid_t startVanu() {
        return spawn({"env", std::string("XDG_CONFIG_HOME=") + home_,
                      std::string("XDG_RUNTIME_DIR=") + home_, "QT_QPA_PLATFORM=xcb", "sh", "-c",
                      "exec \"$0\" 2>&1", binaryDir() + "/bin/Vanu"},
                     &out_);
    }
    // Starts a window manager and waits until it runs.
    pid_t startOther(const std::vector<std::string>& command) {
        const pid_t pid = spawn(command);
        EXPECT_GT(pid, 0) << command[0];
        EXPECT_TRUE(waitUntil([&] { return windowManagerRuns(); }, 10000)) << command[0];
        return pid;
    }

    static constexpr const char* kNotice = "does not announce the active window";
    char home_[64] = {};
    int out_ = -1;
    std::string text_;
};

TEST_F(NoActiveWindowTest, TheProgramSaysOnceForEachWindowManagerThatAnnouncesNoActiveWindow) {
    const pid_t vanu = startVanu();
    ASSERT_GT(vanu, 0);
    // At start-up under twm.
    EXPECT_EQ(notices(1, 10000), 1) << text_;
    // Rewrites of the same window manager's list say nothing new.
    writeSupported();
    writeSupported();

    // Openbox announces it; when it quits (its list goes) and twm follows,
    // the program says it again.
    stopWindowManager();
    const pid_t openbox = startOther({"openbox", "--sm-disable"});
    ASSERT_TRUE(waitUntil([&] {
        auto s = cardinals(root(), "_NET_SUPPORTED");
        return std::find(s.begin(), s.end(), atom("_NET_ACTIVE_WINDOW")) != s.end();
    })) << "openbox did not announce the active window";
    EXPECT_EQ(notices(2, 500), 1) << text_;
    stop(openbox);
    startOther({"twm"});
    EXPECT_EQ(notices(2, 10000), 2) << text_;
    writeSupported();
    EXPECT_EQ(notices(3, 1000), 2) << text_;
    stop(vanu);
    ::close(out_);
}

// At login the program may start before the window manager, or while it is
// still starting: it says nothing of the active window until a window
// manager runs and has settled, and then only where that one does not
// announce it (twm, which sets no _NET_SUPPORTING_WM_CHECK either).
namespace {
struct LaterWindowManager {
    const char* name;
    std::vector<std::string> command;
    bool sessionBus; // it reads its settings over D-Bus (Xfconf)
    bool announcesActive;
};
void PrintTo(const LaterWindowManager& wm, std::ostream* os) {
    *os << wm.name;
}
} // namespace

class WindowManagerAfterTheProgramTest : public NoActiveWindowTest,
                                         public ::testing::WithParamInterface<LaterWindowManager> {
  protected:
    std::vector<std::string> windowManager() const override { return {}; }

    void activate(xcb_window_t w) {
        rootMessage(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        EXPECT_TRUE(waitUntil([&] { return active() == w; })) << "not activated";
    }
};

TEST_P(WindowManagerAfterTheProgramTest,
       TheProgramSaysNoActiveWindowOnlyOfAWindowManagerLackingIt) {
    const auto& wm = GetParam();
    const pid_t vanu = startVanu();
    ASSERT_GT(vanu, 0);
    ASSERT_TRUE(waitUntil([&] { return lockHeld(); }, 10000)) << "the program did not start";
    pump(500);
    std::vector<std::string> command = {"env", std::string("HOME=") + home_,
                                        std::string("XDG_CONFIG_HOME=") + home_,
                                        "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    if (wm.sessionBus) {
        const std::string bus = startSessionBus(home_);
        ASSERT_FALSE(bus.empty()) << "dbus-daemon gave no address";
        command.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    }
    command.insert(command.end(), wm.command.begin(), wm.command.end());
    startOther(command);

    if (!wm.announcesActive) {
        EXPECT_EQ(notices(1, 10000), 1) << text_;
        // A window it takes into a frame says nothing new.
        EXPECT_EQ(spawnClient("Alpha", 1).w.size(), 1u);
        EXPECT_EQ(notices(2, 1000), 1) << text_;
    } else {
        // The program raises the windows of each newly active process under
        // it: it has seen the window manager start.
        ASSERT_TRUE(wmSync(10000)) << wm.name << " did not finish starting";
        auto a = spawnClient("Alpha", 2), b = spawnClient("Beta", 1);
        ASSERT_EQ(a.w.size() + b.w.size(), 3u);
        ASSERT_TRUE(waitUntil([&] { return managed(a.w) && managed(b.w); }));
        const std::vector<xcb_window_t> all = {a.w[0], a.w[1], b.w[0]};
        bool raised = false;
        for (int attempt = 0; attempt < 20 && !raised; ++attempt) {
            activate(b.w[0]);
            activate(a.w[0]);
            raised = waitUntil(
                [&] {
                    return only(stacking(), all) == std::vector{b.w[0], a.w[1], a.w[0]};
                },
                500);
        }
        EXPECT_TRUE(raised) << names(stacking());
        EXPECT_EQ(notices(1, 500), 0) << text_;
    }
    stop(vanu);
    ::close(out_);
}

INSTANTIATE_TEST_SUITE_P(Login, WindowManagerAfterTheProgramTest,
                         ::testing::Values(LaterWindowManager{"xfwm4",
                                                              {"xfwm4", "--compositor=off",
                                                               "--sm-client-disable"},
                                                              true,
                                                              true},
                                           LaterWindowManager{"twm", {"twm"}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });
