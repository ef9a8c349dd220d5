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

#include <QWindow>

#include <memory>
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

// The program's own windows on the desktop: the windows it made itself,
// which Qt makes on its own connection to the private display.
class X11OwnWindowsTest : public X11DesktopTest {
  protected:
    const char* qtPlatform() const override { return "xcb"; }

    void TearDown() override {
        ownWindows_.clear();
        X11DesktopTest::TearDown();
    }

    // A top-level window of the program, once it is managed.
    xcb_window_t ownWindow() {
        auto w = std::make_unique<QWindow>();
        w->setGeometry(10, 10, 200, 150);
        w->show();
        const auto id = xcb_window_t(w->winId());
        ownWindows_.push_back(std::move(w));
        EXPECT_TRUE(waitUntil([&] { return managed({id}); }));
        desk->sync();
        return id;
    }

  private:
    std::vector<std::unique_ptr<QWindow>> ownWindows_;
};
