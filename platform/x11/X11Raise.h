#pragma once
// Raising the windows of one process above all others, keeping their order,
// with the window the user activated on top and keeping the focus, on
// whatever window manager runs.
//
// Window managers obey different requests: most restack a window on
// _NET_RESTACK_WINDOW (Above, no sibling); some only relative to a sibling;
// some ignore it and obey a ConfigureWindow of the client instead, which
// others answer by also focusing the window; some obey only the raise that
// comes with _NET_WM_STATE_ABOVE; a few obey no restack request at all and
// raise only the window they activate. So the routes are tried in order,
// those that move no focus first, and the real stacking (X11Stacking) tells
// whether the window manager obeyed: an ignored request changes nothing.
// The first route that gives the whole order with the focus unmoved is kept
// for the rest of the run; the last resort, activating each window from the
// lowest up and the user's window last, always works but passes the focus
// through the other windows.
//
// While a route is on trial, "ignored" is told from "still being carried
// out" by the window manager's answer to a request sent behind the raise
// (X11Answers): once it shows, the requests before it have been handled.
// Some window managers restack at the end of their turn, after the answer:
// only a second answer with nothing moved means ignored, and the next route
// is tried at once. A time limit that runs out before the answer tells
// nothing of the route (the window manager may just be busy, as at login):
// it gets more time, up to a limit, and past that the route is tried again
// on the next switch. Only a window manager that has never answered is
// judged by a bounded single-shot timer alone (a request that is ignored
// produces no event at all); one that is still moving windows when the time
// runs out gets more time, up to a limit. A raise during which the window
// manager makes a window outside it active (a new window it activates as it
// maps) tells nothing: what moved may be its own doing; nor does the next
// route on trial once the window manager has brought the other windows up
// itself, nor an order reached while it was still taking a window of the
// process that it had just mapped (its own raise may bring that one up
// too). An order reached that does not stay (a window manager that puts the
// windows back within its turn) was not carried out.
//
// The routes that restack below a sibling come after ConfigureWindow where
// the window manager lists _NET_RESTACK_WINDOW: on some window managers
// (evilwm) a restack relative to a sibling makes the window manager drop
// the windows it manages, and a route on trial must never harm the
// desktop.
//
// The answer serves a second purpose: the activations the program sends
// itself (the sweep, handing the focus back) are its own until the window
// manager has answered the request behind them, so an active window that
// they produce is never taken for the user's next switch (a sweep that
// answered its own sweep would go on for ever).
//
// Where the window manager obeys _NET_RESTACK_WINDOW, the same order can
// often be had another way (the other restack request, or ConfigureWindow),
// and which one a window manager carries out fastest differs from one to
// the next and with the number of windows. So the next switches time the
// working route and these others (X11RouteTuner), and the fastest is kept.
// A route on time trial that does not finish within a few times the
// working route's time, or that moves the focus, is dropped, and the
// working route finishes that raise. Then a switch sends its requests and
// waits for nothing.
//
// While the window manager carries out a raise, the pointer is held
// (X11PointerHold).

#include "platform/x11/X11Answers.h"
#include "platform/x11/X11PointerHold.h"
#include "platform/x11/X11Stacking.h"

#include <xcb/xcb.h>

#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <vector>

namespace platform::x11 {

enum class RaiseRoute {
    Restack,         // _NET_RESTACK_WINDOW, Above, no sibling
    RestackBelowTop, // _NET_RESTACK_WINDOW, Below the activated window
    StateAbove,      // add _NET_WM_STATE_ABOVE to each, then remove it from each
    Configure,       // ConfigureWindow StackMode Above on the client
    Sweep,           // _NET_ACTIVE_WINDOW for each window, the top one last
};

// Which of a few routes that work is the fastest: each is timed on a few
// switches (the time per window raised, as the switches raise different
// numbers of windows), and the one with the least median time is kept. A
// route that fails on its time trial is out.
class X11RouteTuner {
  public:
    using Route = RaiseRoute;
    static constexpr int kSamples = 3;

    // Times these routes, the first being the one known to work (timed
    // first, and kept when the others fail). Fewer than two: nothing to
    // choose.
    void start(std::vector<Route> routes);
    void stop() { routes_.clear(); }
    // Whether routes are still being timed.
    bool active() const { return routes_.size() > 1; }
    // The route to time on the next switch: the one with the fewest times,
    // the working one first.
    Route next() const;
    // A time trial of r took this long for each window it raised.
    void timed(Route r, double usPerWindow);
    // r did not finish in time, or moved the focus.
    void failed(Route r);
    // The median time per window of r so far (negative: none).
    double typical(Route r) const;
    // Once no longer active: the fastest route (the working one when no
    // other was timed).
    Route best() const { return best_; }

  private:
    void settle();

    std::vector<Route> routes_;
    std::array<std::vector<double>, 5> times_;
    Route best_ = Route::Sweep;
};

class X11Raise {
  public:
    using Route = RaiseRoute;
    static const char* routeName(Route r);

    struct Atoms {
        xcb_atom_t restack = XCB_NONE, activeWindow = XCB_NONE, wmState = XCB_NONE,
                   stateAbove = XCB_NONE;
    };

    // What to raise.
    struct Plan {
        // The windows to raise in the order they are to end in, bottom to
        // top: their order in the real stacking, the activated window last.
        std::vector<xcb_window_t> windows;
        // The windows that must end below them (other processes' ordinary
        // windows on this desktop that the user does not keep above).
        std::set<xcb_window_t> others;
        // The last window is the active one, which the window manager raised
        // as it activated it.
        bool topActivated = false;
    };

    X11Raise(xcb_connection_t* c, xcb_window_t root, const X11Stacking& stacking, Atoms atoms);
    X11Raise(const X11Raise&) = delete;
    X11Raise& operator=(const X11Raise&) = delete;

    // What the window manager says it supports (_NET_SUPPORTED). It is
    // written when a window manager starts: what was learnt is forgotten.
    void setSupported(bool restack, bool stateAbove);
    // The time of the latest event from the server (for activations).
    void noteTime(xcb_timestamp_t t) {
        if (t != XCB_CURRENT_TIME)
            time_ = t;
    }

    void raise(Plan plan);

    // Takes the events that concern the raise: the window manager's answer,
    // and a change of the active window (which ownActivation() judges).
    // False for every other event.
    bool handle(const xcb_generic_event_t* ev);
    // Whether the active window w came from an activation that the program
    // sent itself and that the window manager had not answered when the
    // active window last changed.
    bool ownActivation(xcb_window_t w) const;

    // The active window changed.
    void activeChanged(xcb_window_t active);
    // The stacking may have changed (after each batch of events).
    void stackingChanged();
    // The trial's time ran out (the timer calls this; a test may too).
    void timedOut();
    // Takes the events that have come in meanwhile, so that a time limit
    // judges the stacking as it is (the events may wait behind the timer).
    void setCatchUp(std::function<void()> f) { catchUp_ = std::move(f); }

    // The route in use, and whether it has been seen to work here.
    Route route() const { return routes_.empty() ? Route::Sweep : routes_[index_]; }
    bool known() const { return known_; }
    // Whether a route is on trial.
    bool trying() const { return watch_ == Watch::Trial; }
    // Whether the working routes are still being timed against each other.
    bool tuning() const { return tuner_.active(); }
    // How many routes on trial were given up because the time ran out
    // (rather than on the window manager's answer).
    int trialsTimedOut() const { return trialsTimedOut_; }
    // The routes seen to carry out a raise here with the focus unmoved (on
    // trial or timed, however fast).
    const std::set<Route>& worked() const { return worked_; }
    // The window that the window manager's answer comes on.
    xcb_window_t sentinel() const { return answers_.window(); }

    // Whether the stacking shows the plan carried out.
    static bool done(const X11Stacking& s, const Plan& plan);
    // The other windows that lie above the plan's last window.
    static std::set<xcb_window_t> aboveTop(const X11Stacking& s, const Plan& plan);
    // Whether the stacking shows the plan carried out by the requests sent
    // when aboveBefore (aboveTop) lay above the activated window: not before
    // the window manager's own raise of that window shows.
    static bool carriedOut(const X11Stacking& s, const Plan& plan,
                           const std::set<xcb_window_t>& aboveBefore);
    // Whether carrying out the plan tells whether the window manager obeyed,
    // or how fast: only a raise that must move a window besides the one the
    // user has just activated does (the activated one it raises itself).
    static bool tells(const X11Stacking& s, const Plan& plan);
    // Whether the stacking shows the plan's windows above the others in the
    // reverse order.
    static bool reversed(const X11Stacking& s, const Plan& plan);
    // How far: how many of the plan's windows besides the last lie above
    // all the others.
    static std::size_t progress(const X11Stacking& s, const Plan& plan);

  private:
    using Clock = std::chrono::steady_clock;
    enum class Watch {
        None,
        Trial,  // does the route work here at all?
        Timing, // how fast is it?
    };

    void watch(Watch kind, Route r, Plan plan, int limitMs);
    void endWatch();
    // The route known to work was found: time it against the others.
    void found();
    // The route watched reached the order in took_.
    void timed();
    void useRoute(Route r);
    bool userMovedOn() const;
    // Whether the window manager is still taking a window of the plan that
    // it has just mapped, and has yet to raise the activated one: its own
    // raise may bring up the new windows too (awesome raises each window it
    // has just mapped).
    bool beingTaken(const Plan& plan) const;
    // The raise on trial has been ignored, half done or moved the focus:
    // the next route, for this very raise.
    void nextRoute();
    void send(Route r, const Plan& plan, bool reactivate);
    // The request of route r that brings w up.
    void request(Route r, xcb_window_t w, xcb_window_t top);
    // The next step of a raise where the window manager reverses bursts.
    void sendPaced();
    bool pacing() const { return !paced_.plan.windows.empty(); }
    // The plan's requests as one burst, each naming the window it is to
    // end just above (_NET_RESTACK_WINDOW Above a sibling); false, with
    // nothing sent, where the window manager's copy of the stacking could
    // mislead it.
    bool sendAnchored(const Plan& plan);
    void clientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                       std::uint32_t d2, std::uint32_t d3 = 0);
    void activate(xcb_window_t w);
    // Asks for the window manager's answer behind the requests sent so far.
    std::uint64_t ask() { return answers_.ask(); }
    // Whether the window manager has answered since it started.
    bool answersAtAll() const { return answers_.answered() >= firstAsk_; }

    xcb_connection_t* c_;
    xcb_window_t root_;
    const X11Stacking& stacking_;
    Atoms atoms_;
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;

    std::vector<Route> routes_;
    std::size_t index_ = 0;
    bool known_ = false;

    X11RouteTuner tuner_;
    // The route that is known to work, while others are timed.
    Route working_ = Route::Sweep;

    // The raise being watched.
    Watch watch_ = Watch::None;
    Route watched_ = Route::Sweep;
    Plan plan_;
    Clock::time_point sent_;
    std::size_t progress_ = 0;
    // The other windows above the activated one when the raise went out.
    std::set<xcb_window_t> aboveTop_;
    bool focusMoved_ = false;
    // The window manager made a window outside the raise active while it
    // was watched (a new window it activates as it maps): what the stacking
    // shows may be that window manager's own doing, so it tells nothing.
    bool otherActive_ = false;
    // The window manager was still taking a window of the raise as it went
    // out (beingTaken): an order reached tells nothing of the route.
    bool fresh_ = false;
    // When a timed route reached the order (zero: not yet).
    Clock::duration took_{};
    xcb_window_t active_ = XCB_NONE;
    QTimer timer_;
    std::function<void()> catchUp_;
    // Counts the raises (a new one may start while catching up).
    std::uint64_t raises_ = 0;
    int trialsTimedOut_ = 0;
    std::set<Route> worked_;
    // The window manager applies a burst of restack requests in reverse: a
    // raise goes out once it has answered behind what went out before (so
    // that its copy of the stacking is up to date), as one burst in which
    // each request names its sibling (sendAnchored), or, where that cannot
    // be trusted or has not carried the raise out, one request at a time,
    // each after the answer behind the one before.
    bool reversesBursts_ = false;
    struct Paced {
        Route route = Route::Sweep;
        Plan plan; // no windows: no raise under way
        bool reactivate = false;
        // The burst has gone out, and the answer behind it is awaited.
        bool burst = false;
        // The requests go one at a time; the next one to send.
        bool oneByOne = false;
        std::size_t next = 0;
        // The answer awaited before the next step.
        std::uint64_t ask = 0;
    };
    Paced paced_;
    // Limits the wait for each answer of such a raise.
    QTimer paceTimer_;

    X11Answers answers_;
    // The answer the trial waits for (0: none) and how many answers it has
    // had.
    std::uint64_t trialAsk_ = 0;
    int trialAnswers_ = 0;
    // The first answer asked of the window manager that runs.
    std::uint64_t firstAsk_ = 0;
    // The activations sent by the program, each with the number of the
    // answer behind it and when it went out; and the last answer given
    // when the active window last changed.
    struct Activation {
        xcb_window_t w;
        std::uint64_t ask;
        Clock::time_point sent;
    };
    std::vector<Activation> activations_;
    std::uint64_t answeredAtActiveChange_ = 0;

    X11PointerHold pointer_;
    // The windows mapped lately (root children: frames, or clients of a
    // window manager that does not reparent), with when.
    struct Mapped {
        xcb_window_t w;
        Clock::time_point at;
    };
    std::deque<Mapped> mapped_;
};

} // namespace platform::x11
