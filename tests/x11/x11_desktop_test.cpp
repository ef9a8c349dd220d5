// The x11 back end on a real window manager (private Xvfb + Openbox): the
// program runs in-process on Qt's event loop with its own X connection, the
// sample clients are separate processes.

#include "X11DesktopFixture.h"

#include "core/GlovalHotkey.h"
#include "platform/Functions.h"
#include "settings/forPrefs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

TEST_F(X11DesktopTest, ActivatingAWindowBringsEveryWindowOfItsProcessForwardInOrder) {
    auto a = startClient("Alpha", 3), b = startClient("Beta", 3), c = startClient("Gamma", 3);
    arrange({a.w[0], b.w[0], c.w[0], a.w[1], b.w[1], c.w[1], a.w[2], b.w[2], c.w[2]});
    forPrefs::gVanuMoving = true;

    activate(a.w[1]);
    expectStacking({b.w[0], c.w[0], b.w[1], c.w[1], b.w[2], c.w[2], a.w[0], a.w[2], a.w[1]});
    EXPECT_EQ(active(), a.w[1]);
    EXPECT_EQ(focus(), a.w[1]);
    ASSERT_TRUE(desk->frontProcess());
    EXPECT_EQ(desk->frontProcess()->pid, a.pid);

    // Another window of the same process: no switch, only the window
    // manager's own raise of that window.
    activate(a.w[0]);
    settle();
    EXPECT_EQ(stacking(), (std::vector{b.w[0], c.w[0], b.w[1], c.w[1], b.w[2], c.w[2], a.w[2],
                                       a.w[1], a.w[0]}));

    activate(c.w[0]);
    expectStacking({b.w[0], b.w[1], b.w[2], a.w[2], a.w[1], a.w[0], c.w[1], c.w[2], c.w[0]});
    EXPECT_EQ(focus(), c.w[0]);
}

TEST_F(X11DesktopTest, MinimisedWindowsAndWindowsOnOtherDesktopsStayWhereTheyAre) {
    rootMessage(root(), "_NET_NUMBER_OF_DESKTOPS", {2});
    ASSERT_TRUE(
        waitUntil([&] { return windowList("_NET_NUMBER_OF_DESKTOPS") == std::vector{2u}; }));
    auto a = startClient("Alpha", 4), b = startClient("Beta", 2);
    // (Openbox raises a window that it moves to another desktop.)
    rootMessage(a.w[0], "WM_CHANGE_STATE", {3}); // iconic
    rootMessage(a.w[1], "_NET_WM_DESKTOP", {1, 2});
    ASSERT_TRUE(waitUntil(
        [&] { return hidden(a.w[0]) && cardinals(a.w[1], "_NET_WM_DESKTOP") == std::vector{1u}; }));
    arrange({a.w[0], a.w[1], b.w[0], a.w[2], b.w[1], a.w[3]});
    forPrefs::gVanuMoving = true;

    activate(a.w[2]);
    expectStacking({a.w[0], a.w[1], b.w[0], b.w[1], a.w[3], a.w[2]});
    settle();
    EXPECT_TRUE(hidden(a.w[0]));
    EXPECT_EQ(cardinals(a.w[1], "_NET_WM_DESKTOP"), std::vector{1u});
    EXPECT_EQ(windowList("_NET_CURRENT_DESKTOP"), std::vector{0u});
    EXPECT_EQ(focus(), a.w[2]);
}

TEST_F(X11OwnWindowsTest, ASwitchToTheProgramsOwnWindowsRaisesNothing) {
    auto a = startClient("Alpha", 2);
    xcb_window_t o0 = ownWindow(), o1 = ownWindow();
    arrange({o0, a.w[0], o1, a.w[1]});
    forPrefs::gVanuMoving = true;

    activate(o0);
    ASSERT_TRUE(waitUntil([&] {
        auto f = desk->frontProcess();
        return f && f->pid == ::getpid() && f->creator == "Vanu";
    }));
    settle();
    // Only the window manager raised the window it activated.
    EXPECT_EQ(stacking(), (std::vector{a.w[0], o1, a.w[1], o0}));
}

TEST_F(X11DesktopTest, AWindowThatVanishesWhileItsProcessIsRaisedIsSkipped) {
    auto a = startClient("Alpha", 3), b = startClient("Beta", 2);
    arrange({a.w[0], b.w[0], a.w[1], b.w[1], a.w[2]});
    activate(b.w[1]);
    const auto alpha = serialOf(a.pid);
    ASSERT_NE(alpha, 0u);

    // The back end has not heard of the destruction when it raises.
    xcb_destroy_window(x(), a.w[1]);
    xcb_flush(x());
    EXPECT_TRUE(desk->setFrontProcess(alpha, 0));
    expectStacking({b.w[0], b.w[1], a.w[0], a.w[2]});

    // It goes on working afterwards.
    forPrefs::gVanuMoving = true;
    activate(a.w[0]);
    expectStacking({b.w[0], b.w[1], a.w[2], a.w[0]});
    activate(b.w[0]);
    expectStacking({a.w[2], a.w[0], b.w[1], b.w[0]});
    auto p = desk->processBySerial(alpha);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Alpha");
}

// The pointer is held while the window manager carries out a raise (a
// window manager whose focus follows the pointer would act on the
// crossings its restacking makes), and never left held: not even when the
// window manager never answers.
TEST_F(X11DesktopTest, ThePointerHeldDuringARaiseIsReleasedWhenTheWindowManagerDoesNotAnswer) {
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    arrange({a.w[0], b.w[0], a.w[1], b.w[1]});
    const auto alpha = serialOf(a.pid);
    ASSERT_NE(alpha, 0u);
    ASSERT_TRUE(pointerFree());

    const pid_t wm = windowManagerPid();
    ASSERT_GT(wm, 0);
    ASSERT_EQ(::kill(wm, SIGSTOP), 0);
    EXPECT_TRUE(desk->setFrontProcess(alpha, 0));
    // The server has had the back end's requests.
    desk->sync();
    EXPECT_FALSE(pointerFree()) << "the pointer is not held during the raise";
    EXPECT_TRUE(waitUntil([&] { return pointerFree(); }, 3000)) << "the pointer is still held";
    ASSERT_EQ(::kill(wm, SIGCONT), 0);
    // The raise is carried out once the window manager is back.
    expectStacking({b.w[0], b.w[1], a.w[0], a.w[1]});
    EXPECT_TRUE(pointerFree());
}

// A window manager too busy to answer at the first switch (stopped for 2 s
// the moment it has made the activated window active, as a login on a
// loaded machine may keep it): the program waits for its answer rather than
// give up the ways that move no focus one after the other on the time
// alone, and no later switch moves the focus.
TEST_F(X11DesktopTest, AWindowManagerBusyAtTheFirstSwitchLeavesNoLaterSwitchMovingTheFocus) {
    auto a = startClient("Alpha", 3), b = startClient("Beta", 3), c = startClient("Gamma", 3);
    arrange({a.w[0], b.w[0], c.w[0], a.w[1], b.w[1], c.w[1], a.w[2], b.w[2], c.w[2]});
    forPrefs::gVanuMoving = true;
    const pid_t wm = windowManagerPid();
    ASSERT_GT(wm, 0);
    // Whatever fails below, the window manager goes on.
    struct Resume {
        pid_t wm;
        ~Resume() { ::kill(wm, SIGCONT); }
    } resume{wm};

    // The program has yet to see the activation (its events wait for Qt's
    // event loop) when the window manager stops.
    rootMessage(b.w[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(waitUntilPlain([&] { return active() == b.w[0]; })) << "not activated";
    ASSERT_EQ(::kill(wm, SIGSTOP), 0);
    pump(2000);
    ASSERT_EQ(::kill(wm, SIGCONT), 0);
    expectStacking({a.w[0], c.w[0], a.w[1], c.w[1], a.w[2], c.w[2], b.w[1], b.w[2], b.w[0]});
    settle();

    // The changes of the active window: the window manager's own (0, then
    // the window) for each switch, and none for the program's.
    ActiveWindowChanges changes(*this);
    struct Switch {
        xcb_window_t target;
        std::vector<xcb_window_t> after;
    };
    const Switch later[] = {
        {c.w[1], {a.w[0], a.w[1], a.w[2], b.w[1], b.w[2], b.w[0], c.w[0], c.w[2], c.w[1]}},
        {a.w[2], {b.w[1], b.w[2], b.w[0], c.w[0], c.w[2], c.w[1], a.w[0], a.w[1], a.w[2]}},
        {b.w[1], {c.w[0], c.w[2], c.w[1], a.w[0], a.w[1], a.w[2], b.w[2], b.w[0], b.w[1]}},
    };
    for (const auto& sw : later) {
        activate(sw.target);
        expectStacking(sw.after);
        settle();
        pump(200);
        const int n = changes.take();
        EXPECT_LE(n, 2) << "the active window changed " << n << " times in the switch to 0x"
                        << std::hex << sw.target << "; route "
                        << platform::x11::X11Raise::routeName(desk->raiser().route());
        EXPECT_EQ(active(), sw.target);
    }
    EXPECT_STRNE(platform::x11::X11Raise::routeName(desk->raiser().route()), "sweep");
}

TEST_F(X11DesktopTest, ProcessRecordsAndTheVisibleProcessNames) {
    auto alpha = startClient("Alpha", 2);
    auto beta = startClient("Beta", 1);
    auto gamma = startClient("Gamma", 1, {"--no-pid"}); // found through X-Resource
    auto finder = startClient("Finder", 2, {"--type", "desktop"});
    // A client on another host: its process ID means nothing here.
    auto remote = startClient("Remote", 1, {"--machine", "elsewhere.invalid"});
    rootMessage(beta.w[0], "WM_CHANGE_STATE", {3});
    ASSERT_TRUE(waitUntil([&] { return hidden(beta.w[0]); }));
    ASSERT_TRUE(waitUntil([&] {
        auto v = desk->visibleProcessNames();
        return v && v->size() == 3;
    }));

    EXPECT_EQ(*desk->visibleProcessNames(), (std::vector<std::string>{"Alpha", "Gamma", "Finder"}));

    struct Expect {
        pid_t pid;
        const char* name;
        const char* creator;
    };
    const Expect expected[] = {{::getpid(), nullptr, "Vanu"},
                               {alpha.pid, "Alpha", "????"},
                               {beta.pid, "Beta", "????"},
                               {gamma.pid, "Gamma", "????"},
                               {finder.pid, "Finder", "MACS"}};
    auto all = desk->processes();
    ASSERT_EQ(all.size(), std::size(expected));
    std::set<platform::SerialNumber> serials;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].pid, expected[i].pid);
        if (expected[i].name) {
            EXPECT_EQ(all[i].name, expected[i].name);
        }
        EXPECT_EQ(all[i].creator, expected[i].creator);
        serials.insert(all[i].serial);
        auto again = desk->processBySerial(all[i].serial);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pid, all[i].pid);
    }
    EXPECT_EQ(serials.size(), all.size());
    EXPECT_EQ(desk->currentProcess()->creator, "Vanu");
    EXPECT_EQ(desk->serialOfWindow(remote.w[0]), 0u);

    // The "activate" event to the desktop's owner brings its ordinary
    // window forward and leaves its desktop window at the bottom.
    activate(alpha.w[0]);
    ASSERT_NE(stacking().back(), finder.w[1]);
    EXPECT_FALSE(desk->sendAppleEvent("misc", "actv", "ABCD"));
    EXPECT_TRUE(desk->sendAppleEvent("MISC", "actv", "macs"));
    EXPECT_TRUE(waitUntil([&] { return stacking().back() == finder.w[1]; })) << names(stacking());
    EXPECT_EQ(stacking().front(), finder.w[0]);
    EXPECT_EQ(active(), alpha.w[0]);

    // A process that ended has no record; its serial is not handed out again.
    const auto gone = serialOf(alpha.pid);
    stop(alpha.pid);
    ASSERT_TRUE(waitUntil([&] { return !desk->processBySerial(gone); }));
    auto again = startClient("Alpha", 1);
    EXPECT_NE(serialOf(again.pid), gone);
}

// Most programs close their windows and then end: the record of such a
// process goes once it has ended (at a later change of the client list),
// while a process that still runs without a window keeps its serial number.
TEST_F(X11DesktopTest, AProcessThatClosedItsWindowsKeepsItsRecordOnlyWhileItRuns) {
    const std::size_t before = desk->processRecords();
    // Closed as the user closes it; the back end sees it go while the
    // process still runs.
    auto closeWindow = [&](const Client& c) {
        rootMessage(c.w[0], "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
        ASSERT_TRUE(waitUntil([&] { return !managed(c.w); })) << "the window was not closed";
        desk->sync();
    };
    // Short-lived clients of one window each: each closes it, then ends.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto c = startClient("Brief", 1, {"--stay"});
        closeWindow(c);
        stop(c.pid);
    }
    // One runs on without a window.
    auto kept = startClient("Kept", 1, {"--stay"});
    desk->sync();
    const auto serial = serialOf(kept.pid);
    ASSERT_NE(serial, 0u);
    closeWindow(kept);
    auto last = startClient("Last", 1);
    desk->sync();
    EXPECT_EQ(desk->processRecords(), before + 2) << "records of Kept and Last only";

    // A new window of the running process is known under its serial.
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x())).data;
    const xcb_window_t w = xcb_generate_id(x());
    xcb_create_window(x(), XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
    const auto pid = std::uint32_t(kept.pid);
    xcb_change_property(x(), XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    xcb_map_window(x(), w);
    xcb_flush(x());
    ASSERT_TRUE(waitUntil([&] { return managed({w}); }));
    desk->sync();
    EXPECT_EQ(desk->serialOfWindow(w), serial);
}

TEST_F(X11OwnWindowsTest, HidingTheProgramMinimisesEachOfItsWindows) {
    auto a = startClient("Alpha", 1);
    xcb_window_t o0 = ownWindow(), o1 = ownWindow();
    activate(o1);

    EXPECT_TRUE(HideMeMBS());
    EXPECT_TRUE(waitUntil([&] { return hidden(o0) && hidden(o1); }));
    auto list = windowList("_NET_CLIENT_LIST");
    EXPECT_EQ(only(list, {o0, o1}), (std::vector{o0, o1}));
    EXPECT_TRUE(waitUntil([&] { return active() == a.w[0]; }));
    EXPECT_FALSE(hidden(a.w[0]));
}

TEST_F(X11DesktopTest, AHotKeyIsDeliveredWhileRegisteredWithAnyLockKeyState) {
    HotKeyLog log;
    log.Listen();
    const int vanu = int(OSTypeFromStringMBS("Vanu"));
    struct Case {
        std::uint32_t keyCode, modifiers;
        const char* press;
        bool numLock;
    };
    // Mac key codes and Carbon masks as the hotkey word table gives them.
    const Case cases[] = {
        // command F14: Debian's keymap gives the key <FK14> XF86Launch5.
        {107, 0x100, "super+XF86Launch5", false},
        {107, 0x100, "super+XF86Launch5", true},
        {18, 0x1000 | 0x800, "ctrl+alt+1", false},
        {82, 0x2000, "shift+KP_Insert", false},
        {53, 0x4000 | 0x200 | 0x400, "alt+shift+Escape", false},
        {67, 0x8000, "ctrl+KP_Multiply", true},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        ++id;
        if (c.numLock)
            run({"timeout", "5", "xdotool", "key", "Num_Lock"});
        // alphalock: Caps Lock on.
        if (c.modifiers & 0x400)
            run({"timeout", "5", "xdotool", "key", "Caps_Lock"});
        int reg =
            desk->registerHotKey(c.keyCode, c.modifiers, std::uint32_t(vanu), std::uint32_t(id));
        ASSERT_GT(reg, 0);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", c.press}), 0);
        EXPECT_TRUE(waitUntil([&] {
            return std::count(log.presses.begin(), log.presses.end(), std::pair{vanu, id}) == 1;
        }));
        desk->unregisterHotKey(reg);
        desk->sync();
        run({"timeout", "5", "xdotool", "key", c.press});
        // xdotool has ended: its key events are at the server.
        desk->sync();
        EXPECT_EQ(std::count(log.presses.begin(), log.presses.end(), std::pair{vanu, id}), 1);
        if (c.numLock)
            run({"timeout", "5", "xdotool", "key", "Num_Lock"});
        if (c.modifiers & 0x400)
            run({"timeout", "5", "xdotool", "key", "Caps_Lock"});
    }
}

TEST_F(X11DesktopTest, AHotKeyFollowsTheKeyboardMapping) {
    HotKeyLog log;
    log.Listen();
    int reg = desk->registerHotKey(107, 0x100, 1, 7); // command F14
    ASSERT_GT(reg, 0);
    // Now a key of its own gives F14: the grab moves to it.
    ASSERT_EQ(run({"timeout", "5", "xmodmap", "-e", "keycode 193 = F14"}), 0);
    // The mapping change has reached the back end, which grabbed again.
    desk->sync();
    ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "super+F14"}), 0);
    EXPECT_TRUE(waitUntil([&] { return log.presses.size() == 1; }));
    desk->unregisterHotKey(reg);
}

// Once the mapping gives the hot key's keysym another key, the key that gave
// it before is let go, with every state of the lock keys: left grabbed, it
// would never reach other programs again.
TEST_F(X11DesktopTest, TheKeyTheMappingNoLongerGivesIsLetGo) {
    const int reg = desk->registerHotKey(107, 0x100, 1, 7); // command F14
    ASSERT_GT(reg, 0);
    desk->sync();
    // Whether another client can grab the combination (it lets go at once).
    auto freeForOthers = [&](xcb_keycode_t kc, std::uint16_t modifiers) {
        xcb_generic_error_t* e =
            xcb_request_check(x(), xcb_grab_key_checked(x(), 1, root(), modifiers, kc,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (e) {
            std::free(e);
            return false;
        }
        xcb_request_check(x(), xcb_ungrab_key_checked(x(), kc, root(), modifiers));
        return true;
    };
    // <FK14> under evdev gives XF86Launch5 (no key gives F14); then a key of
    // its own gives F14.
    const xcb_keycode_t old = 192, now = 193;
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (auto lock : locks)
        EXPECT_FALSE(freeForOthers(old, XCB_MOD_MASK_4 | lock)) << "lock state " << lock;
    ASSERT_EQ(run({"timeout", "5", "xmodmap", "-e", "keycode 193 = F14"}), 0);
    // The mapping change has reached the back end, and the server has taken
    // what it asked for on it (the second round trip).
    desk->sync();
    desk->sync();
    for (auto lock : locks) {
        EXPECT_TRUE(freeForOthers(old, XCB_MOD_MASK_4 | lock)) << "lock state " << lock;
        EXPECT_FALSE(freeForOthers(now, XCB_MOD_MASK_4 | lock)) << "lock state " << lock;
    }
    desk->unregisterHotKey(reg);
}

// A change of the keyboard mapping elsewhere (XTEST typing switches the
// keyboard to its own device's mapping as it starts) leaves the hot key
// grabbed all the way through: a rival client that keeps trying to take the
// same combination meanwhile never gets it. Between a release and the new
// grab, a press went to the focused window instead.
TEST_F(X11DesktopTest, AHotKeyStaysGrabbedWhileTheMappingChangesElsewhere) {
    int reg = desk->registerHotKey(107, 0x100, 1, 7); // command F14
    ASSERT_GT(reg, 0);
    desk->sync();
    const xcb_keycode_t f14 = 192; // <FK14> under evdev
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread rival([&] {
        xcb_connection_t* c = xcb_connect(display().c_str(), nullptr);
        const xcb_window_t r = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        while (!stop && !xcb_connection_has_error(c)) {
            if (xcb_generic_error_t* e = xcb_request_check(
                    c, xcb_grab_key_checked(c, 1, r, XCB_MOD_MASK_4, f14, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC))) {
                std::free(e);
                continue;
            }
            ++taken;
            xcb_request_check(c, xcb_ungrab_key_checked(c, f14, r, XCB_MOD_MASK_4));
        }
        xcb_disconnect(c);
    });
    for (int i = 0; i < 40; ++i) {
        run({"timeout", "5", "xmodmap", "-e",
             std::string("keycode 194 = ") + (i % 2 ? "F20" : "F21")});
        desk->sync();
    }
    stop = true;
    rival.join();
    EXPECT_EQ(taken, 0) << "the rival took the hot key's combination " << taken << " times";
    desk->unregisterHotKey(reg);
}

TEST_F(X11DesktopTest, AHotKeyThatCannotBeGrabbedIsReportedAndNotFatal) {
    // Another client holds command F6 (Openbox itself holds command F1 to F4).
    xcb_keycode_t f6 = 72; // <FK06> under evdev
    ASSERT_EQ(
        xcb_request_check(x(), xcb_grab_key_checked(x(), 1, root(), XCB_MOD_MASK_4, f6,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        nullptr);
    // No key gives KP_Equal any more.
    ASSERT_EQ(run({"timeout", "5", "xmodmap", "-e", "keycode 125 = NoSymbol"}), 0);
    desk->sync();

    testing::internal::CaptureStderr();
    int taken = desk->registerHotKey(97, 0x100, 1, 1);
    int missing = desk->registerHotKey(81, 0, 1, 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(taken, 0);
    EXPECT_GT(missing, 0);
    EXPECT_NE(err.find("another program holds the hot key command F6\n"), std::string::npos) << err;
    EXPECT_NE(err.find("no key of this keyboard gives KP_Equal"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    desk->unregisterHotKey(taken);
    desk->unregisterHotKey(missing);
    // Still working.
    auto a = startClient("Alpha", 1);
    EXPECT_TRUE(waitUntil([&] { return serialOf(a.pid) != 0; }));
}

TEST_F(X11DesktopTest, EveryKeyOfTheHotkeyWordTableHasAKeyOnTheDefaultKeymap) {
    // The key codes of the hotkey word table's key words.
    std::vector<std::uint32_t> codes;
    for (const auto& w : GlovalHotkey::kWords)
        if (!w.modifier)
            codes.push_back(w.value);
    ASSERT_EQ(codes.size(), 60u);
    testing::internal::CaptureStderr();
    std::vector<int> regs;
    for (auto code : codes)
        regs.push_back(desk->registerHotKey(code, 0x100 | 0x1000, 1, code));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    for (std::size_t i = 0; i < regs.size(); ++i) {
        EXPECT_GT(regs[i], 0) << codes[i];
        desk->unregisterHotKey(regs[i]);
    }
    EXPECT_EQ(desk->registerHotKey(0, 0x100, 1, 1), 0);
    EXPECT_EQ(desk->registerHotKey(52, 0x100, 1, 1), 0);
}

// No window manager: the test writes what one would, and restacks the
// windows (left on the root) itself.
class X11PlayedWindowManagerTest : public X11DesktopTest {
  protected:
    std::vector<std::string> windowManager() const override { return {}; }

    void setRoot(const char* prop, xcb_atom_t type, const std::vector<std::uint32_t>& v) {
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), atom(prop), type, 32,
                            std::uint32_t(v.size()), v.data());
    }
    void restack(xcb_window_t w, xcb_window_t sibling, std::uint32_t mode) {
        if (sibling == XCB_NONE) {
            xcb_configure_window(x(), w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
            return;
        }
        const std::uint32_t v[] = {sibling, mode};
        xcb_configure_window(x(), w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, v);
    }
    // Until the server has handled every request of the test.
    void serverSync() {
        std::free(xcb_get_input_focus_reply(x(), xcb_get_input_focus(x()), nullptr));
    }
    // The root's children among these windows, bottom to top.
    std::vector<xcb_window_t> rootOrder(const std::vector<xcb_window_t>& ws) {
        std::vector<xcb_window_t> out;
        if (auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root()), nullptr)) {
            auto* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
                if (std::find(ws.begin(), ws.end(), kids[i]) != ws.end())
                    out.push_back(kids[i]);
            std::free(r);
        }
        return out;
    }
};

// A window manager that restacks every window one request at a time after
// it activates one (jwm: each below the one before, from the top down, which
// leaves the activated window where it was until the rest have gone below
// it): the program reads the order half-way through, and the switch still
// keeps the order the process's windows had before.
TEST_F(X11PlayedWindowManagerTest, ASwitchKeepsTheOrderFromBeforeTheWindowManagersRestacking) {
    auto a = spawnClient("Alpha", 4), b = spawnClient("Beta", 4);
    ASSERT_EQ(a.w.size(), 4u);
    ASSERT_EQ(b.w.size(), 4u);
    std::vector<xcb_window_t> all = a.w;
    all.insert(all.end(), b.w.begin(), b.w.end());
    ASSERT_TRUE(waitUntil([&] { return rootOrder(all).size() == all.size(); })) << "not mapped";
    setRoot("_NET_SUPPORTED", XCB_ATOM_ATOM,
            {atom("_NET_ACTIVE_WINDOW"), atom("_NET_CLIENT_LIST")});
    setRoot("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, all);
    for (auto w : all)
        restack(w, XCB_NONE, XCB_STACK_MODE_ABOVE);
    setRoot("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {b.w[3]});
    serverSync();
    ASSERT_EQ(rootOrder(all), all);
    pump(200);
    desk->sync();
    ASSERT_TRUE(desk->frontProcess());
    ASSERT_EQ(desk->frontProcess()->pid, b.pid);
    forPrefs::gVanuMoving = true;

    // Alpha's lowest window activated; of the restacking that follows,
    // Beta's windows and Alpha's top one have gone below it when the
    // program reads the order: a3 b0 b1 b2 b3 a0 a1 a2.
    setRoot("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {a.w[0]});
    xcb_window_t above = a.w[0];
    for (auto w : {b.w[3], b.w[2], b.w[1], b.w[0], a.w[3]}) {
        restack(w, above, XCB_STACK_MODE_BELOW);
        above = w;
    }
    serverSync();
    desk->sync();
    // The program's requests are the server's to carry out (no window
    // manager redirects them).
    const std::vector<xcb_window_t> want = {b.w[0], b.w[1], b.w[2], b.w[3],
                                            a.w[1], a.w[2], a.w[3], a.w[0]};
    EXPECT_TRUE(waitUntil([&] { return rootOrder(all) == want; }, 2000))
        << "order " << names(rootOrder(all)) << "\nexpected " << names(want);
}

// The program as a user starts it: a process of its own on the desktop,
// settings at their defaults (active).
TEST_F(X11DesktopTest, TheProgramRaisesTheWindowsOfEachNewlyActiveProcess) {
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    arrange({a.w[0], b.w[0], a.w[1], b.w[1]});
    char dir[] = "/tmp/vanu-x11-config-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    spawn({"env", std::string("XDG_CONFIG_HOME=") + dir, "QT_QPA_PLATFORM=xcb",
           binaryDir() + "/bin/Vanu"});
    // The first switch after it listens is acted on.
    bool raised = false;
    for (int attempt = 0; attempt < 20 && !raised; ++attempt) {
        activate(b.w[1]);
        activate(a.w[0]);
        raised = waitUntil(
            [&] {
                return only(stacking(), {a.w[0], a.w[1], b.w[0], b.w[1]}) ==
                       std::vector{b.w[0], b.w[1], a.w[1], a.w[0]};
            },
            500);
    }
    EXPECT_TRUE(raised) << names(stacking());
    run({"rm", "-rf", dir});
}

TEST(X11Start, WithoutAnX11DisplayTheProgramSaysSoOnOneLineAndExits) {
    const std::string vanu = XvfbFixture::binaryDir() + "/bin/Vanu";
    const std::string cases[] = {
        "env -u DISPLAY -u WAYLAND_DISPLAY",
        "env -u QT_QPA_PLATFORM DISPLAY=:65000",
    };
    for (const auto& env : cases) {
        SCOPED_TRACE(env);
        std::string cmd = env + " '" + vanu + "' 2>&1; echo \"status $?\"";
        FILE* f = ::popen(cmd.c_str(), "r");
        ASSERT_TRUE(f);
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        ::pclose(f);
        EXPECT_NE(out.find("status 1\n"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
        EXPECT_NE(out.find("X11"), std::string::npos) << out;
    }
}
