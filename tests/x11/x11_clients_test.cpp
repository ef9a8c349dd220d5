// The x11 back end against what other clients do: properties of any shape,
// floods of changes, several desktop owners, keys held by others; and the
// program's own activation, hiding and ways to end.

#include "X11DesktopFixture.h"

#include "platform/Functions.h"
#include "settings/forPrefs.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string comm(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string s;
    std::getline(f, s);
    return s;
}

// Counts the program's activations the back end reports, and hands them on.
class CountingEvents : public AppEvents {
  public:
    void applicationActivated() override {
        ++activations;
        AppEvents::applicationActivated();
    }
    int activations = 0;
};

} // namespace

TEST_F(X11DesktopTest, AWindowClassOfAnyShapeIsReadWithinItsLength) {
    auto a = startClient("Alpha", 1);
    const std::string fallback = comm(a.pid);
    ASSERT_FALSE(fallback.empty());
    struct Case {
        const char* what;
        xcb_atom_t type;
        std::uint8_t format;
        std::string value;
        std::string name;
    };
    const Case cases[] = {
        {"no NUL at all", XCB_ATOM_STRING, 8, "ABCDEFGH", fallback},
        {"empty", XCB_ATOM_STRING, 8, "", fallback},
        {"instance only", XCB_ATOM_STRING, 8, std::string("inst\0", 5), fallback},
        {"class without its NUL", XCB_ATOM_STRING, 8, std::string("inst\0Klass", 10), "Klass"},
        {"32-bit items", XCB_ATOM_CARDINAL, 32, std::string("a\0b\0c\0d\0", 8), fallback},
        // ICCCM's STRING is Latin-1; the name is the one the user sees.
        {"Latin-1", XCB_ATOM_STRING, 8, std::string("caf\xe9\0Caf\xe9\0", 10), "Caf\u00e9"},
        {"UTF-8", atom("UTF8_STRING"), 8, std::string("x\0Caf\xc3\xa9\0", 9), "Caf\u00e9"},
        {"well formed again", XCB_ATOM_STRING, 8, std::string("x\0Alpha\0", 8), "Alpha"},
    };
    ASSERT_TRUE(waitUntil([&] { return serialOf(a.pid) != 0; }));
    const auto serial = serialOf(a.pid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, a.w[0], XCB_ATOM_WM_CLASS, c.type, c.format,
                            std::uint32_t(c.value.size() / (c.format / 8)), c.value.data());
        xcb_flush(x());
        EXPECT_TRUE(waitUntil([&] {
            auto p = desk->processBySerial(serial);
            return p && p->name == c.name;
        })) << desk->processBySerial(serial).value_or(platform::ProcessInfo{}).name;
    }
}

TEST_F(X11DesktopTest, WithTwoDesktopOwnersTheOneSwitchedToComesForward) {
    // Each draws a desktop and has two windows of its own.
    auto f = startClient("Finder", 3, {"--type", "desktop"});
    auto n = startClient("Nemo", 3, {"--type", "desktop"});
    auto a = startClient("Alpha", 2);
    arrange({n.w[1], f.w[1], a.w[0], n.w[2], f.w[2], a.w[1]});
    forPrefs::gVanuMoving = true;

    activate(n.w[2]);
    const std::vector<xcb_window_t> ordinary = {f.w[1], f.w[2], n.w[1], n.w[2], a.w[0], a.w[1]};
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), ordinary) ==
               std::vector{f.w[1], a.w[0], f.w[2], a.w[1], n.w[1], n.w[2]};
    })) << names(stacking());

    activate(f.w[1]);
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), ordinary) ==
               std::vector{a.w[0], a.w[1], n.w[1], n.w[2], f.w[2], f.w[1]};
    })) << names(stacking());
}

TEST_F(X11DesktopTest, DockWindowsStayWhereTheyAreAndStickyOnesComeAlong) {
    auto a = startClient("Alpha", 3, {"--type", "dock"});
    auto b = startClient("Beta", 2);
    // A window on every desktop.
    rootMessage(a.w[2], "_NET_WM_DESKTOP", {0xFFFFFFFF, 2});
    ASSERT_TRUE(waitUntil(
        [&] { return cardinals(a.w[2], "_NET_WM_DESKTOP") == std::vector{0xFFFFFFFFu}; }));
    arrange({a.w[2], b.w[0], a.w[1], b.w[1]});
    const auto before = stacking();
    const auto dockIndex = std::find(before.begin(), before.end(), a.w[0]) - before.begin();
    forPrefs::gVanuMoving = true;

    activate(a.w[1]);
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), {a.w[1], a.w[2], b.w[0], b.w[1]}) ==
               std::vector{b.w[0], b.w[1], a.w[2], a.w[1]};
    })) << names(stacking());
    const auto after = stacking();
    EXPECT_EQ(std::find(after.begin(), after.end(), a.w[0]) - after.begin(), dockIndex)
        << names(after);
    EXPECT_EQ(focus(), a.w[1]);
}

TEST_F(X11DesktopTest, AHotKeyHeldByAnotherClientIsTakenOnceItIsFree) {
    HotKeyLog log;
    log.Listen();
    // Another client holds command F6.
    const xcb_keycode_t f6 = 72; // <FK06> under evdev
    ASSERT_EQ(
        xcb_request_check(x(), xcb_grab_key_checked(x(), 1, root(), XCB_MOD_MASK_4, f6,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        nullptr);
    testing::internal::CaptureStderr();
    const int reg = desk->registerHotKey(97, 0x100, 1, 6);
    testing::internal::GetCapturedStderr();
    ASSERT_GT(reg, 0);

    // It lets the key go; the next switch of application finds it free.
    xcb_ungrab_key(x(), f6, root(), XCB_MOD_MASK_4);
    xcb_flush(x());
    auto a = startClient("Alpha", 1), b = startClient("Beta", 1);
    activate(a.w[0]);
    activate(b.w[0]);
    ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+F6"}), 0);
    EXPECT_TRUE(waitUntil([&] { return log.presses.size() == 1; }))
        << log.presses.size() << " presses";
    desk->unregisterHotKey(reg);
}

TEST_F(X11OwnWindowsTest, TheProgramHidesAgainEachTimeItIsActivatedWhileNoWindowOfItsOwnIsOpen) {
    CountingEvents events;
    desk->setEvents(&events);
    auto a = startClient("Alpha", 1);
    // While a window of the program is open, activating it leaves it shown.
    forPrefs::gMyFrontMost = true;
    xcb_window_t prefs = ownWindow(), about = ownWindow();
    activate(a.w[0]);
    activate(prefs);
    ASSERT_TRUE(waitUntil([&] { return events.activations == 2; })) << events.activations;
    EXPECT_FALSE(hidden(prefs));
    EXPECT_FALSE(hidden(about));

    // Its last window closed: the program hides.
    forPrefs::gMyFrontMost = false;
    EXPECT_TRUE(HideMeMBS());
    ASSERT_TRUE(waitUntil([&] { return hidden(prefs) && hidden(about); }));

    // Each time the user brings a window of it back, it hides again.
    int hiddenAgain = 0;
    for (int round = 0; round < 10; ++round) {
        const int before = events.activations;
        rootMessage(prefs, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        bool activated = waitUntil([&] { return events.activations == before + 1; });
        // Hidden again, and another window took over.
        bool hid = activated && waitUntil([&] { return hidden(prefs) && active() != prefs; });
        hiddenAgain += hid;
        if (!hid)
            ADD_FAILURE() << "round " << round << ": activated " << activated << ", active 0x"
                          << std::hex << active() << ", hidden " << hidden(prefs);
    }
    EXPECT_EQ(hiddenAgain, 10);
    desk->setEvents(nullptr);
}

// The program as a user runs it, in a process of its own.
class X11ProgramTest : public X11DesktopTest {
  protected:
    void SetUp() override {
        X11DesktopTest::SetUp();
        std::strcpy(config_, "/tmp/vanu-x11-program-XXXXXX");
        ASSERT_TRUE(::mkdtemp(config_));
    }
    void TearDown() override {
        run({"rm", "-rf", config_});
        X11DesktopTest::TearDown();
    }

    std::string settingsFile() const { return std::string(config_) + "/vesparin/Vanu/Vanu.plist"; }
    bool settingsWritten() const { return std::ifstream(settingsFile()).good(); }

    // Starts the program and waits until it acts on switches between a and
    // b (it raises a's windows when a becomes active).
    pid_t startProgramProcess(const Client& a, const Client& b) {
        pid_t pid = spawn({"env", std::string("XDG_CONFIG_HOME=") + config_, "QT_QPA_PLATFORM=xcb",
                           binaryDir() + "/bin/Vanu"});
        arrange({a.w[0], b.w[0], a.w[1], b.w[1]});
        const std::vector<xcb_window_t> all = {a.w[0], a.w[1], b.w[0], b.w[1]};
        bool acting = false;
        for (int attempt = 0; attempt < 20 && !acting; ++attempt) {
            activate(b.w[1]);
            activate(a.w[0]);
            acting = waitUntil(
                [&] {
                    return only(stacking(), all) == std::vector{b.w[0], b.w[1], a.w[1], a.w[0]};
                },
                500);
        }
        EXPECT_TRUE(acting) << "the program did not act on a switch: " << names(stacking());
        return pid;
    }

    char config_[64] = {};
};

TEST_F(X11ProgramTest, EveryWayTheProgramEndsWritesTheSettings) {
    struct Case {
        const char* how;
        int signal; // 0: the X server goes away
        int status;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, 0}, {"SIGHUP", SIGHUP, 0}, {"server gone", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        run({"rm", "-rf", std::string(config_) + "/vesparin"});
        auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
        pid_t vanu = startProgramProcess(a, b);
        ASSERT_FALSE(settingsWritten());
        if (c.signal) {
            ::kill(vanu, c.signal);
        } else {
            killServer();
        }
        auto status = exitStatus(vanu, 5000);
        ASSERT_TRUE(status) << "still running 5 s after the " << c.how;
        EXPECT_EQ(*status, c.status);
        EXPECT_TRUE(settingsWritten()) << settingsFile();
        stop(a.pid);
        stop(b.pid);
    }
}

TEST_F(X11ProgramTest, AFloodOfPropertyChangesDoesNotKeepTheProgramFromEnding) {
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    pid_t vanu = startProgramProcess(a, b);
    // A client rewrites its windows' process and class without a pause.
    spawnClient("Flood", 5, {"--flood"});
    // Let the flood build up in the program's queue.
    pump(1000);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(vanu, SIGTERM);
    // A generous bound: it ends while the flood goes on, however busy the
    // machine (the time it takes is the benchmarks' business).
    auto status = exitStatus(vanu, 5000);
    EXPECT_TRUE(status) << "the program did not end within 5 s of SIGTERM";
    std::printf("ended %lld ms after SIGTERM\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - sent)
                                           .count()));
    if (!status) {
        ::kill(vanu, SIGKILL);
        return;
    }
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(settingsWritten());
}

// A process's resident memory in MiB (VmRSS, or VmHWM for its peak), -1
// when it cannot be read.
long memoryMiB(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1)) / 1024;
    return -1;
}

TEST_F(X11ProgramTest, AFloodOfPropertyChangesLeavesNoMemoryBehind) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the resident memory "
                    "measures the sanitizer";
#endif
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    pid_t vanu = startProgramProcess(a, b);
    const long before = memoryMiB(vanu);
    ASSERT_GT(before, 0);
    // Five windows rewrite their process and class without a pause.
    auto flood = spawnClient("Flood", 5, {"--flood"});
    pump(5000);
    const long during = memoryMiB(vanu);
    stop(flood.pid);
    // Once the flood has ended and the program has taken what it left, the
    // memory it took is given back: far less than what a flood piles up
    // when events wait in the connection's queue, and far more than the
    // program itself needs beyond its start.
    const long bound = 50;
    const bool released = waitUntil([&] { return memoryMiB(vanu) - before < bound; }, 10000);
    const long after = memoryMiB(vanu), peak = memoryMiB(vanu, "VmHWM");
    std::printf("resident memory: %ld MiB before the flood, %ld after 5 s of it, %ld after it "
                "ended (peak %ld)\n",
                before, during, after, peak);
    EXPECT_TRUE(released) << after - before << " MiB more than before the flood, 10 s after it";
    ::kill(vanu, SIGTERM);
    EXPECT_TRUE(exitStatus(vanu, 5000)) << "the program did not end within 5 s of SIGTERM";
}

TEST_F(X11DesktopTest, HotKeysAndSwitchesAreHandledDuringAFlood) {
    HotKeyLog log;
    log.Listen();
    auto a = startClient("Alpha", 1), b = startClient("Beta", 1);
    const int reg = desk->registerHotKey(107, 0x100, 1, 9); // command F14
    ASSERT_GT(reg, 0);
    spawnClient("Flood", 5, {"--flood"});
    pump(1000);
    const auto start = std::chrono::steady_clock::now();
    auto ms = [&] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    };
    ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+XF86Launch5"}), 0);
    EXPECT_TRUE(waitUntil([&] { return log.presses.size() == 1; }))
        << log.presses.size() << " presses after " << ms() << " ms";
    // Switches as a pager would make them, without the window manager,
    // which has its own share of the flood to take.
    for (const auto& c : {b, a}) {
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &c.w[0]);
        xcb_flush(x());
        EXPECT_TRUE(waitUntil([&] {
            auto front = desk->frontProcess();
            return front && front->pid == c.pid;
        })) << "the switch to "
            << c.pid << " was not seen after " << ms() << " ms";
    }
    std::printf("a hot key and two switches handled within %lld ms during a flood\n", ms());
    desk->unregisterHotKey(reg);
}

TEST_F(X11DesktopTest, AScreenThatDoesNotExistIsAOneLineErrorLikeNoDisplay) {
    std::string out;
    std::string cmd = "env -u QT_QPA_PLATFORM DISPLAY=" + display() + ".7 '" + binaryDir() +
                      "/bin/Vanu' 2>&1; echo \"status $?\"";
    run({"timeout", "10", "sh", "-c", cmd}, &out);
    EXPECT_NE(out.find("status 1\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("X11"), std::string::npos) << out;
}
