// How the back end finds the way a window manager raises, against a window
// manager that the test plays itself, so that it can do what real ones do at
// the worst moment: move the windows back within its turn (awesome puts a
// window back in its place as it leaves the layer above), or bring up a
// window itself while a route is on trial (its own activation of a window
// it has just mapped), answer late or carry out a restack only after its
// answer. Like awesome, it obeys no restack request of a client by default,
// only activations; the routes it offers are the layer above,
// ConfigureWindow and the sweep. A test may have it obey the layer above
// or not, obey _NET_RESTACK_WINDOW (at the end of its turn, after it has
// answered the requests that came with it), or focus a window raised by
// ConfigureWindow as xfwm4 does.

#include "XvfbFixture.h"

#include "platform/x11/X11Desktop.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

using platform::x11::X11Desktop;
using platform::x11::X11Raise;

} // namespace

class X11RaiseTrialsTest : public XvfbFixture {
  protected:
    std::vector<std::string> windowManager() const override { return {}; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        wm_ = xcb_connect(display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(wm_), 0);
        const std::uint32_t mask =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        auto* error = xcb_request_check(
            wm_, xcb_change_window_attributes_checked(wm_, root(), XCB_CW_EVENT_MASK, &mask));
        ASSERT_EQ(error, nullptr) << "another window manager runs";
        support(false);
    }

    void TearDown() override {
        desk_.reset();
        if (wm_)
            xcb_disconnect(wm_);
        wm_ = nullptr;
        XvfbFixture::TearDown();
    }

    // --- the window manager ---------------------------------------------------
    // What it lists in _NET_SUPPORTED: _NET_RESTACK_WINDOW or not.
    void support(bool restack) {
        std::vector<xcb_atom_t> supported = {atom("_NET_ACTIVE_WINDOW"), atom("_NET_CLIENT_LIST"),
                                             atom("_NET_WM_STATE"), atom("_NET_WM_STATE_ABOVE")};
        if (restack)
            supported.push_back(atom("_NET_RESTACK_WINDOW"));
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_SUPPORTED"),
                            XCB_ATOM_ATOM, 32, std::uint32_t(supported.size()), supported.data());
        xcb_flush(wm_);
    }
    // A window of a process (a process of its own, whose id the window
    // carries), mapped on top or at the bottom.
    xcb_window_t manage(pid_t pid, bool onTop = true) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data;
        const xcb_window_t w = xcb_generate_id(wm_);
        const auto n = std::int16_t(40 * stack_.size());
        xcb_create_window(wm_, XCB_COPY_FROM_PARENT, w, root(), n, n, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        const std::uint32_t p = std::uint32_t(pid);
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &p);
        const char cls[] = "sample\0Sample";
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof cls, cls);
        xcb_map_window(wm_, w);
        stack_.insert(onTop ? stack_.end() : stack_.begin(), w);
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, std::uint32_t(stack_.size()), stack_.data());
        restack();
        return w;
    }
    // Makes w the active window, raising it or not.
    void activate(xcb_window_t w, bool raise) {
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_set_input_focus(wm_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        if (raise) {
            std::erase(stack_, w);
            stack_.push_back(w);
        }
        restack();
    }
    // Its windows on the server in its order: the layer above over the
    // others, each in the order of its raises.
    void restack() {
        std::vector<xcb_window_t> order;
        for (bool layer : {false, true})
            for (auto w : stack_)
                if (above_.count(w) == std::size_t(layer))
                    order.push_back(w);
        for (auto w : order) {
            const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(wm_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
        // Done on the server before the back end looks.
        syncWm();
    }
    // Handles one request that has come in; false when none has. Counts
    // the windows it has put in the layer above.
    bool serveOne() {
        xcb_generic_event_t* ev = xcb_poll_for_event(wm_);
        if (!ev)
            return false;
        switch (ev->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            if (m->type == atom("_NET_ACTIVE_WINDOW") && isManaged(m->window)) {
                ++activationsAsked_;
                activate(m->window, true);
            } else if (m->type == atom("_NET_RESTACK_WINDOW") && isManaged(m->window)) {
                if (fromCopy_ && m->data.data32[2] == XCB_STACK_MODE_ABOVE)
                    restackFromCopy(m->window, m->data.data32[1]);
                // Above no sibling only, at the end of the turn.
                else if (obeyRestack_ && m->data.data32[1] == XCB_NONE &&
                         m->data.data32[2] == XCB_STACK_MODE_ABOVE)
                    late_.push_back(m->window);
            } else if (m->type == atom("_NET_WM_STATE") && isManaged(m->window) && obeyAbove_ &&
                       (m->data.data32[1] == atom("_NET_WM_STATE_ABOVE") ||
                        m->data.data32[2] == atom("_NET_WM_STATE_ABOVE"))) {
                if (m->data.data32[0] == 1) {
                    above_.insert(m->window);
                    ++enteredAbove_;
                    if (aboveRaises_) {
                        std::erase(stack_, m->window);
                        stack_.push_back(m->window);
                    }
                } else if (m->data.data32[0] == 0) {
                    above_.erase(m->window);
                }
                restack();
            }
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            // Granted to a window it does not manage (the back end's own,
            // which it answers on); no restack of a client of its.
            auto* r = reinterpret_cast<xcb_configure_request_event_t*>(ev);
            if (isManaged(r->window) && focusOnConfigure_ &&
                (r->value_mask & XCB_CONFIG_WINDOW_STACK_MODE) &&
                r->stack_mode == XCB_STACK_MODE_ABOVE) {
                // Raised and focused; the program sees each focus as it
                // comes, as it does with a real window manager.
                ++focusedOnConfigure_;
                activate(r->window, true);
                desk_->sync();
            } else if (!isManaged(r->window)) {
                std::vector<std::uint32_t> values;
                const std::uint16_t mask =
                    r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
                if (mask & XCB_CONFIG_WINDOW_X)
                    values.push_back(std::uint32_t(r->x));
                if (mask & XCB_CONFIG_WINDOW_Y)
                    values.push_back(std::uint32_t(r->y));
                if (mask & XCB_CONFIG_WINDOW_WIDTH)
                    values.push_back(r->width);
                if (mask & XCB_CONFIG_WINDOW_HEIGHT)
                    values.push_back(r->height);
                xcb_configure_window(wm_, r->window, mask, values.data());
                xcb_flush(wm_);
            }
            break;
        }
        default:
            break;
        }
        std::free(ev);
        return true;
    }
    void serve() {
        syncWm();
        copy_ = stack_;
        while (serveOne()) {
        }
        if (late_.empty())
            return;
        // The restacks it carries out at the end of its turn: the program has
        // seen its answers to the requests that came behind them by then.
        desk_->sync();
        for (auto w : std::exchange(late_, {})) {
            std::erase(stack_, w);
            stack_.push_back(w);
        }
        restack();
    }
    // Puts w just above the sibling, or with none just above the highest
    // other window, as its copy of the stacking from the start of its turn
    // has them; nothing where the copy has w there already.
    void restackFromCopy(xcb_window_t w, xcb_window_t sibling) {
        if (sibling == XCB_NONE)
            for (auto it = copy_.rbegin(); it != copy_.rend() && sibling == XCB_NONE; ++it)
                if (*it != w)
                    sibling = *it;
        const auto at = std::find(copy_.begin(), copy_.end(), sibling);
        if (at == copy_.end() || (at + 1 != copy_.end() && *(at + 1) == w) || !isManaged(sibling))
            return;
        std::erase(stack_, w);
        stack_.insert(std::find(stack_.begin(), stack_.end(), sibling) + 1, w);
        restack();
    }
    // Waits until the requests sent so far have reached it.
    void syncWm() { std::free(xcb_get_input_focus_reply(wm_, xcb_get_input_focus(wm_), nullptr)); }
    bool isManaged(xcb_window_t w) const {
        return std::find(stack_.begin(), stack_.end(), w) != stack_.end();
    }
    // Its windows bottom to top as the server has them.
    std::vector<xcb_window_t> order() {
        std::vector<xcb_window_t> out;
        if (auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root()), nullptr)) {
            auto* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
                if (isManaged(kids[i]))
                    out.push_back(kids[i]);
            std::free(r);
        }
        return out;
    }

    // --- the back end ---------------------------------------------------------
    void openDesktop() {
        std::string error;
        desk_ = X11Desktop::open("Vanu", display().c_str(), &error);
        ASSERT_TRUE(desk_) << error;
        desk_->sync();
    }
    platform::SerialNumber serialOf(pid_t pid) {
        for (const auto& p : desk_->processes())
            if (p.pid == pid)
                return p.serial;
        return 0;
    }
    // The back end starts, and brings the process forward with its first
    // route on trial.
    void firstSwitch(pid_t pid) {
        openDesktop();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(desk_->setFrontProcess(serialOf(pid), 0));
        ASSERT_TRUE(desk_->raiser().trying());
    }
    // Waits (the window manager at work) until the windows are in this
    // order and no route is on trial.
    void expectOrder(const std::vector<xcb_window_t>& want, const char* when) {
        EXPECT_TRUE(waitUntil(
            [&] {
                serve();
                return order() == want && !desk_->raiser().trying();
            },
            3000))
            << when << ": order " << names(order()) << "\n  expected " << names(want)
            << "\n  route " << X11Raise::routeName(desk_->raiser().route());
    }
    // Two processes: Gamma's windows g1 at the bottom and g0 active on top,
    // Alpha's a0 between them.
    struct Scene {
        pid_t alpha, gamma;
        xcb_window_t g1, a0, g0;
    };
    Scene scene() {
        const pid_t alpha = spawn({"sleep", "120"}), gamma = spawn({"sleep", "120"});
        const xcb_window_t g1 = manage(gamma), a0 = manage(alpha), g0 = manage(gamma);
        activate(g0, true);
        return {alpha, gamma, g1, a0, g0};
    }
    // After a first switch that left a0 g1 g0: back to Alpha, then to
    // Gamma's lower window, which brings g0 up under it.
    void laterSwitches(pid_t alpha, pid_t gamma, xcb_window_t g1, xcb_window_t a0,
                       xcb_window_t g0) {
        activate(a0, true);
        expectRaised(alpha, {g1, g0, a0}, "back to Alpha");
        activate(g1, true);
        expectRaised(gamma, {a0, g0, g1}, "Gamma again");
    }
    // Brings the process forward: the windows end in this order.
    void expectRaised(pid_t pid, const std::vector<xcb_window_t>& want, const char* when) {
        desk_->sync();
        ASSERT_TRUE(desk_->setFrontProcess(serialOf(pid), 0)) << when;
        expectOrder(want, when);
    }

    xcb_connection_t* wm_ = nullptr;
    // Its windows bottom to top in the order of their raises, and those in
    // the layer above.
    std::vector<xcb_window_t> stack_;
    std::set<xcb_window_t> above_;
    int enteredAbove_ = 0;
    // What it obeys, and how: whether a window that enters the layer above
    // stays raised as it leaves it.
    bool obeyAbove_ = true, aboveRaises_ = false, obeyRestack_ = false, focusOnConfigure_ = false;
    // Whether it works out each restack from its own copy of the stacking,
    // brought up to date only at the start of its turn (as compiz, from the
    // news of its previous restack).
    bool fromCopy_ = false;
    std::vector<xcb_window_t> copy_;
    // The restacks it has yet to carry out this turn.
    std::vector<xcb_window_t> late_;
    // The activations the program asked for, and the windows it focused as
    // they were raised by ConfigureWindow.
    int activationsAsked_ = 0, focusedOnConfigure_ = 0;
    std::unique_ptr<X11Desktop> desk_;
};

// The layer above brings the windows up in order, and the window manager
// puts them back as they leave it, both within its turn: a back end that
// reads the events in two batches sees the order reached for a moment. That
// is no way of raising.
TEST_F(X11RaiseTrialsTest, AnOrderThatTheWindowManagerUndoesIsNoWayOfRaising) {
    const auto [alpha, gamma, g1, a0, g0] = scene();
    firstSwitch(gamma);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(X11Raise::routeName(desk_->raiser().route()), std::string("state-above"));
    // Both windows in the layer above, and the back end sees them there ...
    ASSERT_TRUE(waitUntil(
        [&] {
            syncWm();
            while (enteredAbove_ < 2 && serveOne()) {
            }
            return enteredAbove_ == 2;
        },
        3000));
    desk_->sync();
    ASSERT_EQ(order(), (std::vector{a0, g1, g0}));
    // ... before they leave it again.
    expectOrder({a0, g1, g0}, "first switch");
    EXPECT_STRNE(X11Raise::routeName(desk_->raiser().route()), "state-above");
    // And so on the next switches.
    activate(a0, true);
    expectRaised(alpha, {g1, g0, a0}, "back to Alpha");
    activate(g0, true);
    expectRaised(gamma, {a0, g1, g0}, "Gamma again");
}

// While the first route is on trial, the window manager activates (and
// raises) a window of the process itself, as it does with a window it has
// just mapped, and raises the activated one again when it is handed the
// focus back: the order is reached, but not by the route that goes out
// next, which tells nothing then. The route that does work is found on
// the next switch.
TEST_F(X11RaiseTrialsTest, ARouteTellsNothingWhenTheWindowManagerBroughtTheWindowsUpItself) {
    const pid_t alpha = spawn({"sleep", "120"}), gamma = spawn({"sleep", "120"});
    const xcb_window_t g1 = manage(gamma), g0 = manage(gamma), a0 = manage(alpha);
    activate(g0, false);
    firstSwitch(gamma);
    if (HasFatalFailure())
        return;
    activate(g1, true);
    expectOrder({a0, g1, g0}, "first switch");
    // The next switches to Gamma end in order.
    laterSwitches(alpha, gamma, g1, a0, g0);
    activate(a0, true);
    expectRaised(alpha, {g0, g1, a0}, "Alpha again");
    activate(g1, true);
    expectRaised(gamma, {a0, g0, g1}, "Gamma a third time");
}

// The window manager maps a process's new windows at the bottom, makes the
// last one active, and raises them only as it finishes taking them, after
// the switch's raise went out: the order it reaches is its own doing, and
// tells nothing of the route on trial.
TEST_F(X11RaiseTrialsTest, TheWindowManagersOwnRaiseOfWindowsItHasJustMappedTellsNothing) {
    const pid_t alpha = spawn({"sleep", "120"}), gamma = spawn({"sleep", "120"});
    const xcb_window_t a0 = manage(alpha);
    openDesktop();
    if (HasFatalFailure())
        return;
    const xcb_window_t g0 = manage(gamma, false), g1 = manage(gamma, false);
    activate(g1, false);
    desk_->sync();
    ASSERT_TRUE(desk_->setFrontProcess(serialOf(gamma), 0));
    for (auto w : {g0, g1}) {
        std::erase(stack_, w);
        stack_.push_back(w);
    }
    restack();
    expectOrder({a0, g0, g1}, "first switch");
    EXPECT_FALSE(desk_->raiser().known())
        << "taken as the way it raises: " << X11Raise::routeName(desk_->raiser().route());
    // Once the windows are taken, the next switches find the way.
    pump(1200);
    activate(a0, true);
    expectRaised(alpha, {g0, g1, a0}, "back to Alpha");
    activate(g0, true);
    expectRaised(gamma, {a0, g1, g0}, "Gamma again");
}

// The window manager is busy at the first switch (as at a login on a loaded
// machine) and answers nothing for longer than a route on trial is given,
// long enough to give up every route by the time alone: the time that ran
// out tells nothing, the route is judged once the answer comes, and the
// later switches move no focus.
TEST_F(X11RaiseTrialsTest, AWindowManagerTooBusyToAnswerAtTheFirstSwitchIsWaitedFor) {
    aboveRaises_ = true;
    const auto [alpha, gamma, g1, a0, g0] = scene();
    openDesktop();
    if (HasFatalFailure())
        return;
    // It has answered the program before.
    serve();
    desk_->sync();
    ASSERT_TRUE(desk_->setFrontProcess(serialOf(gamma), 0));
    ASSERT_TRUE(desk_->raiser().trying());
    pump(1500);
    expectOrder({a0, g1, g0}, "first switch, answered late");
    EXPECT_STREQ(X11Raise::routeName(desk_->raiser().route()), "state-above");
    activationsAsked_ = 0;
    laterSwitches(alpha, gamma, g1, a0, g0);
    EXPECT_EQ(activationsAsked_, 0) << "the later switches activated windows";
}

// The window manager obeys _NET_RESTACK_WINDOW, but restacks at the end of
// its turn, after it has answered the request sent behind: one answer with
// nothing moved does not make the route ignored.
TEST_F(X11RaiseTrialsTest, ARouteIsIgnoredOnlyWhenNothingHasMovedByTheSecondAnswer) {
    obeyRestack_ = true;
    support(true);
    const auto [alpha, gamma, g1, a0, g0] = scene();
    firstSwitch(gamma);
    if (HasFatalFailure())
        return;
    ASSERT_STREQ(X11Raise::routeName(desk_->raiser().route()), "restack");
    expectOrder({a0, g1, g0}, "first switch");
    EXPECT_STREQ(X11Raise::routeName(desk_->raiser().route()), "restack");
    laterSwitches(alpha, gamma, g1, a0, g0);
}

// The window manager focuses each window that ConfigureWindow raises (as
// xfwm4 does), the activated one last: the order is reached, but the focus
// passed through the process's other windows, so that is no way of raising
// here; the layer above, which moves no focus, is.
TEST_F(X11RaiseTrialsTest, ARouteThatPassesTheFocusThroughTheOtherWindowsIsNotKept) {
    focusOnConfigure_ = aboveRaises_ = true;
    support(true);
    const auto [alpha, gamma, g1, a0, g0] = scene();
    firstSwitch(gamma);
    if (HasFatalFailure())
        return;
    expectOrder({a0, g1, g0}, "first switch");
    EXPECT_GT(focusedOnConfigure_, 0) << "ConfigureWindow was not tried";
    EXPECT_STRNE(X11Raise::routeName(desk_->raiser().route()), "configure");
    focusedOnConfigure_ = 0;
    laterSwitches(alpha, gamma, g1, a0, g0);
    EXPECT_STREQ(X11Raise::routeName(desk_->raiser().route()), "state-above");
    EXPECT_EQ(focusedOnConfigure_, 0) << "the later switches passed the focus on";
}

// A window manager that works out each restack from its own copy of the
// stacking, brought up to date only at the start of its turn (compiz, from
// the news of its previous restack): a burst of restacks comes out in
// reverse. Every switch still ends in order, also where the window that lies
// just above the highest other window has to end below another of the
// process, which its copy would take for a window already in place.
TEST_F(X11RaiseTrialsTest, AWindowManagerThatReversesABurstRaisesInOrderAllTheSame) {
    fromCopy_ = true;
    support(true);
    const pid_t alpha = spawn({"sleep", "120"}), gamma = spawn({"sleep", "120"});
    const xcb_window_t g2 = manage(gamma), a0 = manage(alpha), g1 = manage(gamma),
                       g0 = manage(gamma);
    activate(g0, true);
    firstSwitch(gamma);
    if (HasFatalFailure())
        return;
    expectOrder({a0, g2, g1, g0}, "first switch");
    activate(a0, true);
    expectRaised(alpha, {g2, g1, g0, a0}, "back to Alpha");
    // Gamma's windows above Alpha's but the lowest, which the user activates
    // where it lies.
    for (auto w : {g1, g0}) {
        std::erase(stack_, w);
        stack_.push_back(w);
    }
    restack();
    activate(g2, false);
    expectRaised(gamma, {a0, g1, g0, g2}, "Gamma's lowest window");
    activate(a0, true);
    expectRaised(alpha, {g1, g0, g2, a0}, "Alpha again");
}
