#pragma once
// The x11 back end in the test process on a private desktop (Xvfb +
// Openbox): the program's state at its start, the back end installed, the
// application-event listener started; the test process is the program's own
// process. Sample clients are separate processes.

#include "ProgramFixture.h"
#include "XvfbFixture.h"

#include "core/App.h"
#include "core/ApplicationEvents.h"
#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/x11/X11Desktop.h"
#include "settings/forPrefs.h"

#include <stdexcept>

namespace {

using platform::x11::X11Desktop;

class HotKeyLog : public CarbonApplicationEventsMBS {
  public:
    void HotKeyPressed(int signature, int id) override { presses.emplace_back(signature, id); }
    std::vector<std::pair<int, int>> presses;
};

} // namespace

class X11DesktopTest : public XvfbFixture, public ProgramFixture<X11Desktop> {
  protected:
    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        openProgram();
    }

    // The program's start on this desktop (the fixture's start, or a test's
    // start again after endProgram()).
    void openProgram() {
        std::string error;
        startProgram([&] { return X11Desktop::open("Vanu", display().c_str(), &error); });
        ASSERT_TRUE(desk) << error;
        app->myPID = std::int32_t(::getpid());
        ApplicationEvents::StartApplicationEvents();
        // Paused while a test arranges its windows; it resumes to act.
        forPrefs::gVanuMoving = false;
    }

    void TearDown() override {
        endProgram();
        XvfbFixture::TearDown();
    }

    // A sample client with n windows of one class, once they are mapped and
    // managed.
    Client startClient(const std::string& cls, int n, std::vector<std::string> extra = {}) {
        Client c = spawnClient(cls, n, extra);
        EXPECT_GT(c.pid, 0);
        // A test cannot go on without its windows (gtest reports the throw).
        if (int(c.w.size()) != n)
            throw std::runtime_error(cls + " did not start");
        EXPECT_TRUE(waitUntil([&] { return managed(c.w); })) << cls << " windows were not managed";
        return c;
    }

    // A top-level window of the test process itself, which is the
    // program's own process here.
    xcb_window_t ownWindow() {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x())).data;
        xcb_window_t w = xcb_generate_id(x());
        xcb_create_window(x(), XCB_COPY_FROM_PARENT, w, s->root, 10, 10, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        std::uint32_t pid = std::uint32_t(::getpid());
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        xcb_change_property(x(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            10, "Vanu\0Vanu\0");
        xcb_map_window(x(), w);
        xcb_flush(x());
        EXPECT_TRUE(waitUntil([&] { return managed({w}); }));
        desk->sync();
        return w;
    }

    // What a click or Alt-Tab does: the window manager focuses and raises it.
    void activate(xcb_window_t w) {
        rootMessage(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        ASSERT_TRUE(waitUntil([&] { return active() == w; })) << "not activated";
        // The back end has seen the activation (and acted on it).
        desk->sync();
    }

    // Until the back end has handled every event so far, and the window
    // manager every request the back end made on them.
    void settle() {
        desk->sync();
        EXPECT_TRUE(wmSync()) << "the window manager did not answer";
    }

    // Stacks the windows bottom to top in this order (the program paused).
    void arrange(const std::vector<xcb_window_t>& order) {
        for (auto w : order)
            rootMessage(w, "_NET_RESTACK_WINDOW", {2, 0, XCB_STACK_MODE_ABOVE});
        ASSERT_TRUE(waitUntil([&] { return only(stacking(), order) == order; }))
            << names(stacking());
        desk->sync();
    }

    // Waits for the stacking to become `expected`, reporting what it is.
    void expectStacking(const std::vector<xcb_window_t>& expected) {
        EXPECT_TRUE(waitUntil([&] { return stacking() == expected; }))
            << "stacking " << names(stacking()) << "\nexpected " << names(expected);
    }

    platform::SerialNumber serialOf(pid_t pid) {
        for (const auto& p : desk->processes())
            if (p.pid == pid)
                return p.serial;
        return 0;
    }
};
