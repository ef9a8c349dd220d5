#include "platform/x11/X11Raise.h"

#include "platform/x11/X11Messages.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace platform::x11 {

namespace {
// A window mapped this recently may still be moved by the window manager
// as it takes it.
constexpr int kNewWindowMs = 1000;
constexpr std::size_t kNewWindowsKept = 256;
// How long a route on trial is given before it is looked at again, should
// the window manager's answer not settle it first. Window managers answer
// within milliseconds; this leaves room for a loaded machine.
constexpr int kTrialMs = 400;
// A window manager still moving windows, or yet to answer, when that time
// runs out gets more, up to this much in all (some restack every window at
// each request; one that is busy, as at login, answers late).
constexpr int kTrialMaxMs = 2000;
// A route on time trial has a few times the working route's time, within
// these bounds.
constexpr int kTimingMinMs = 50;
constexpr double kTimingSlack = 3;
constexpr std::uint32_t kFromPager = 2;
// An activation of the program's own counts as its own for this long at
// most, should the window manager never answer.
constexpr int kOwnActivationMs = 2000;
constexpr std::uint32_t kStateRemove = 0, kStateAdd = 1;

int msOf(std::chrono::steady_clock::duration d) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}
} // namespace

// --- timing the routes that work ---------------------------------------------

void X11RouteTuner::start(std::vector<Route> routes) {
    routes_ = std::move(routes);
    for (auto& t : times_)
        t.clear();
    best_ = routes_.empty() ? Route::Sweep : routes_.front();
}

X11RouteTuner::Route X11RouteTuner::next() const {
    Route pick = routes_.front();
    for (auto r : routes_)
        if (times_[std::size_t(r)].size() < times_[std::size_t(pick)].size())
            pick = r;
    return pick;
}

void X11RouteTuner::timed(Route r, double usPerWindow) {
    if (std::find(routes_.begin(), routes_.end(), r) == routes_.end())
        return;
    times_[std::size_t(r)].push_back(usPerWindow);
    settle();
}

void X11RouteTuner::failed(Route r) {
    // The working route stays, however it fared.
    if (routes_.empty() || r == routes_.front())
        return;
    routes_.erase(std::remove(routes_.begin(), routes_.end(), r), routes_.end());
    settle();
}

double X11RouteTuner::typical(Route r) const {
    std::vector<double> t = times_[std::size_t(r)];
    if (t.empty())
        return -1;
    std::nth_element(t.begin(), t.begin() + std::ptrdiff_t(t.size() / 2), t.end());
    return t[t.size() / 2];
}

void X11RouteTuner::settle() {
    for (auto r : routes_)
        if (times_[std::size_t(r)].size() < std::size_t(kSamples))
            return;
    // Every route left has its times: the fastest stays.
    Route best = routes_.front();
    for (auto r : routes_)
        if (typical(r) < typical(best))
            best = r;
    best_ = best;
    routes_.clear();
}

// --- raising -----------------------------------------------------------------

const char* X11Raise::routeName(Route r) {
    switch (r) {
    case Route::Restack:
        return "restack";
    case Route::RestackBelowTop:
        return "restack-below-top";
    case Route::StateAbove:
        return "state-above";
    case Route::Configure:
        return "configure";
    case Route::Sweep:
        return "sweep";
    }
    return "?";
}

X11Raise::X11Raise(xcb_connection_t* c, xcb_window_t root, const X11Stacking& stacking, Atoms atoms)
    : c_(c), root_(root), stacking_(stacking), atoms_(atoms), answers_(c, root),
      pointer_(c, root, answers_) {
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { timedOut(); });
    paceTimer_.setSingleShot(true);
    paceTimer_.callOnTimeout([this] {
        if (pacing())
            sendPaced();
    });
    setSupported(false, false);
}

void X11Raise::setSupported(bool restack, bool stateAbove) {
    // Those that move no focus first, the sweep last.
    // A restack relative to a sibling only where neither a plain restack
    // nor ConfigureWindow works (some window managers drop their windows
    // on it).
    routes_.clear();
    if (restack) {
        routes_.push_back(Route::Restack);
        routes_.push_back(Route::Configure);
        routes_.push_back(Route::RestackBelowTop);
    }
    if (stateAbove)
        routes_.push_back(Route::StateAbove);
    if (!restack)
        routes_.push_back(Route::Configure);
    routes_.push_back(Route::Sweep);
    worked_.clear();
    // Whether this window manager answers at all.
    firstAsk_ = ask();
    reversesBursts_ = false;
    paced_ = {};
    index_ = 0;
    known_ = false;
    tuner_.stop();
    endWatch();
}

namespace {
// Where each client's frame lies in the stacking (bottom 0).
class Positions {
  public:
    explicit Positions(const X11Stacking& s) : s_(s) {
        const auto& frames = s.frames();
        for (std::size_t i = 0; i < frames.size(); ++i)
            pos_[frames[i]] = i;
    }
    std::optional<std::size_t> operator()(xcb_window_t client) const {
        auto it = pos_.find(s_.frameOf(client));
        if (it == pos_.end())
            return std::nullopt;
        return it->second;
    }

  private:
    const X11Stacking& s_;
    std::unordered_map<xcb_window_t, std::size_t> pos_;
};
} // namespace

std::size_t X11Raise::progress(const X11Stacking& s, const Plan& plan) {
    // How many of the windows besides the last lie above all the others: the
    // window manager's own raise of the activated one does not change it.
    const Positions where(s);
    std::optional<std::size_t> highest;
    for (auto o : plan.others)
        if (auto p = where(o); p && (!highest || *p > *highest))
            highest = p;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < plan.windows.size(); ++i)
        if (auto p = where(plan.windows[i]); p && (!highest || *p > *highest))
            ++n;
    return n;
}

bool X11Raise::done(const X11Stacking& s, const Plan& plan) {
    const Positions where(s);
    std::optional<std::size_t> lowest, previous;
    for (auto w : plan.windows) {
        auto p = where(w);
        if (!p)
            continue; // gone meanwhile
        if (previous && *p <= *previous)
            return false;
        previous = p;
        if (!lowest)
            lowest = p;
    }
    if (!lowest)
        return true;
    // Windows above the activated one lie in a layer that its activation
    // did not beat either (kept above, full screen): only those in between
    // count. Any other top must come above all.
    return std::none_of(plan.others.begin(), plan.others.end(), [&](xcb_window_t o) {
        auto p = where(o);
        return p && *p > *lowest && (!plan.topActivated || *p < *previous);
    });
}

std::set<xcb_window_t> X11Raise::aboveTop(const X11Stacking& s, const Plan& plan) {
    std::set<xcb_window_t> above;
    if (plan.windows.empty())
        return above;
    const Positions where(s);
    const auto top = where(plan.windows.back());
    if (!top)
        return above;
    for (auto o : plan.others)
        if (auto p = where(o); p && *p > *top)
            above.insert(o);
    return above;
}

bool X11Raise::tells(const X11Stacking& s, const Plan& plan) {
    if (!plan.topActivated)
        return false;
    Plan rest = plan;
    rest.windows.pop_back();
    rest.topActivated = false;
    return !done(s, rest);
}

bool X11Raise::reversed(const X11Stacking& s, const Plan& plan) {
    if (plan.windows.size() < 2)
        return false;
    Plan back = plan;
    std::reverse(back.windows.begin(), back.windows.end());
    back.topActivated = false;
    return done(s, back);
}

bool X11Raise::carriedOut(const X11Stacking& s, const Plan& plan,
                          const std::set<xcb_window_t>& aboveBefore) {
    if (!done(s, plan))
        return false;
    // Windows above the activated one count as kept above (done): but where
    // other windows lay above it as the raise went out, the window manager
    // may have made it active before raising it, and until that raise shows
    // the order looks reached whatever became of the requests. It shows as
    // one of those windows coming below it.
    if (!plan.topActivated || aboveBefore.empty())
        return true;
    const Positions where(s);
    const auto top = where(plan.windows.back());
    if (!top)
        return true;
    bool present = false;
    for (auto o : aboveBefore)
        if (auto p = where(o)) {
            present = true;
            if (*p < *top)
                return true;
        }
    return !present;
}

void X11Raise::useRoute(Route r) {
    auto it = std::find(routes_.begin(), routes_.end(), r);
    if (it != routes_.end())
        index_ = std::size_t(it - routes_.begin());
}

void X11Raise::timed() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took_).count();
    tuner_.timed(watched_, double(us) / double(plan_.windows.size()));
    if (!tuner_.active())
        useRoute(tuner_.best());
}

void X11Raise::found() {
    known_ = true;
    working_ = route();
    if (working_ != Route::Sweep)
        worked_.insert(working_);
    // Where a restack request works, the other one and ConfigureWindow are
    // timed against it. Routes before the working one have failed here; the
    // state change is seen by panels, and the sweep moves the focus, so
    // those are used only where nothing else works.
    if (working_ != Route::Restack && working_ != Route::RestackBelowTop)
        return;
    std::vector<Route> timed = {working_};
    for (std::size_t i = index_ + 1; i < routes_.size(); ++i)
        if (routes_[i] == Route::RestackBelowTop || routes_[i] == Route::Configure)
            timed.push_back(routes_[i]);
    tuner_.start(std::move(timed));
}

void X11Raise::watch(Watch kind, Route r, Plan plan, int limitMs) {
    watch_ = kind;
    watched_ = r;
    plan_ = std::move(plan);
    focusMoved_ = false;
    otherActive_ = false;
    took_ = {};
    progress_ = progress(stacking_, plan_);
    aboveTop_ = aboveTop(stacking_, plan_);
    fresh_ = kind == Watch::Trial && beingTaken(plan_);
    // A trial is judged on the window manager's answers behind its requests.
    trialAsk_ = kind == Watch::Trial ? answers_.asked() : 0;
    trialAnswers_ = 0;
    timer_.start(limitMs);
}

void X11Raise::endWatch() {
    watch_ = Watch::None;
    trialAsk_ = 0;
    timer_.stop();
}

bool X11Raise::userMovedOn() const {
    // The active window is no longer one of the process's: the user (not
    // the raise) took the focus elsewhere.
    return std::find(plan_.windows.begin(), plan_.windows.end(), active_) == plan_.windows.end();
}

void X11Raise::raise(Plan plan) {
    if (plan.windows.empty())
        return;
    ++raises_;
    // What is left of an earlier raise sent step by step is out of date.
    paced_ = {};
    // A time trial cut short by the next switch still counts if it had
    // reached the order.
    if (watch_ == Watch::Timing && took_ != Clock::duration{} && !focusMoved_ && !otherActive_)
        timed();
    // So does a trial that had carried out the whole raise.
    const bool worked = watch_ == Watch::Trial && !focusMoved_ && !otherActive_ && !fresh_ &&
                        took_ != Clock::duration{};
    endWatch();
    if (worked)
        found();
    // Already so (the window manager's own raise of the activated window
    // may be all it takes): nothing to send. The activated window has to be
    // above the others too: some window managers (awesome) raise it only
    // after they have made it the active one.
    Plan strict = plan;
    strict.topActivated = false;
    if (done(stacking_, strict))
        return;
    const bool telling = tells(stacking_, plan);
    if (known_) {
        if (!telling || !tuner_.active() || beingTaken(plan)) {
            send(route(), plan, false);
            return;
        }
        const Route r = tuner_.next();
        int limit = kTrialMaxMs;
        if (r != working_) {
            // A few times what the working route takes for as many windows.
            const double us = tuner_.typical(working_) * double(plan.windows.size());
            limit = std::clamp(int(kTimingSlack * us / 1000), kTimingMinMs, kTrialMs);
        }
        sent_ = Clock::now();
        send(r, plan, false);
        watch(Watch::Timing, r, std::move(plan), limit);
        return;
    }
    sent_ = Clock::now();
    send(route(), plan, false);
    if (index_ + 1 >= routes_.size()) {
        found();
        return;
    }
    if (telling)
        watch(Watch::Trial, route(), std::move(plan), kTrialMs);
}

void X11Raise::activeChanged(xcb_window_t active) {
    active_ = active;
    // A route that hands the focus to another window of the process is no
    // good here (the sweep does so on purpose and ends on the right one).
    // A window of another process is the user's next switch.
    if (watch_ != Watch::None && active != plan_.windows.back() && watched_ != Route::Sweep &&
        std::find(plan_.windows.begin(), plan_.windows.end(), active) != plan_.windows.end()) {
        focusMoved_ = true;
        if (watch_ == Watch::Timing && watched_ != working_)
            worked_.erase(watched_);
    }
    if (watch_ != Watch::None && active != XCB_NONE &&
        std::find(plan_.windows.begin(), plan_.windows.end(), active) == plan_.windows.end())
        otherActive_ = true;
}

void X11Raise::stackingChanged() {
    // A raise where the window manager reverses bursts goes on whether it
    // is watched or not.
    if (pacing() && answers_.answered() >= paced_.ask)
        sendPaced();
    if (watch_ == Watch::None || focusMoved_ || otherActive_)
        return;
    // An order that did not stay was not carried out: a window manager may
    // put the windows back within its turn (awesome puts a window back in
    // its place as it leaves the layer above), and a loaded machine sees
    // its events in more than one batch.
    if (took_ != Clock::duration{} && !carriedOut(stacking_, plan_, aboveTop_))
        took_ = {};
    // Only the timing of the working route ends here: whether another route
    // moves the focus shows only after a while.
    if (took_ != Clock::duration{})
        return;
    if (carriedOut(stacking_, plan_, aboveTop_)) {
        took_ = std::max(Clock::now() - sent_, Clock::duration(1));
        if (watch_ == Watch::Timing)
            worked_.insert(watched_);
    }
    // The working route needs no watching once it is timed.
    if (took_ != Clock::duration{} && watch_ == Watch::Timing && watched_ == working_) {
        timed();
        endWatch();
        return;
    }
    // The window manager has handled the requests of the route on trial
    // (twice over: some restack at the end of their turn) and nothing
    // moved: ignored, and the next route goes out now.
    if (pacing())
        return;
    if (watch_ != Watch::Trial || trialAsk_ == 0 || answers_.answered() < trialAsk_ ||
        took_ != Clock::duration{} || done(stacking_, plan_))
        return;
    if (++trialAnswers_ < 2) {
        trialAsk_ = ask();
        xcb_flush(c_);
        return;
    }
    trialAsk_ = 0;
    if (userMovedOn())
        return;
    // Carried out in reverse: the window manager applies a burst of
    // requests last first (compiz). The same route, each request naming its
    // sibling (or one at a time), from now on.
    if (!reversesBursts_ && reversed(stacking_, plan_)) {
        reversesBursts_ = true;
        sent_ = Clock::now();
        send(watched_, plan_, active_ != plan_.windows.back());
        watch(Watch::Trial, watched_, plan_, kTrialMs);
        return;
    }
    if (progress(stacking_, plan_) == progress_)
        nextRoute();
}

void X11Raise::timedOut() {
    if (watch_ == Watch::None)
        return;
    timer_.stop();
    if (catchUp_) {
        const auto before = raises_;
        catchUp_();
        // A new switch came in meanwhile and has taken over.
        if (raises_ != before || watch_ == Watch::None)
            return;
    }
    const xcb_window_t top = plan_.windows.back();
    // The window manager activated a window outside the raise meanwhile:
    // the raise tells nothing. Where the process is still active, it goes
    // out again (a route on trial stays on trial), or the working route
    // finishes it.
    if (otherActive_) {
        const Watch kind = watch_;
        const Plan plan = plan_;
        endWatch();
        if (userMovedOn())
            return;
        if (kind == Watch::Trial)
            raise(plan);
        else
            send(working_, plan, active_ != top);
        return;
    }
    // The user has moved on: this raise is not repeated, and tells nothing
    // unless it had been carried out.
    if (userMovedOn()) {
        const bool worked = !focusMoved_ && took_ != Clock::duration{};
        const Watch kind = watch_;
        if (worked && kind == Watch::Timing)
            timed();
        endWatch();
        if (worked && kind == Watch::Trial && !fresh_)
            found();
        return;
    }
    const bool reactivate = focusMoved_ || active_ != top;
    if (watch_ == Watch::Timing) {
        if (watched_ == working_) {
            // Too slow to time this once (a busy machine): no time taken.
            endWatch();
            return;
        }
        if (took_ != Clock::duration{} && !reactivate) {
            timed();
            endWatch();
            return;
        }
        // Too slow, ignored or the focus moved: out, and the working route
        // finishes this raise.
        tuner_.failed(watched_);
        if (!tuner_.active())
            useRoute(tuner_.best());
        endWatch();
        send(working_, plan_, reactivate);
        return;
    }
    if (!focusMoved_ && (took_ != Clock::duration{} || done(stacking_, plan_))) {
        endWatch();
        if (!fresh_)
            found();
        return;
    }
    const bool moreTime = msOf(Clock::now() - sent_) < kTrialMaxMs;
    // Still moving the windows up: more time.
    if (const auto now = progress(stacking_, plan_); !focusMoved_ && now > progress_ && moreTime) {
        progress_ = now;
        timer_.start(kTrialMs);
        return;
    }
    // The window manager has yet to answer behind the route's requests: it
    // is busy (a login on a loaded machine, or stopped), and the time that
    // ran out tells nothing of the route. It gets more time to answer;
    // past that the route is tried again on the next switch, and the
    // requests already sent may still be carried out. Only a window
    // manager that has never answered is judged by the time alone.
    if (!focusMoved_ && trialAsk_ != 0 && answers_.answered() < trialAsk_ && answersAtAll()) {
        if (moreTime)
            timer_.start(kTrialMs);
        else
            endWatch();
        return;
    }
    ++trialsTimedOut_;
    nextRoute();
}

void X11Raise::nextRoute() {
    // The next route, for this very raise, handing the focus back when it
    // went elsewhere.
    const bool reactivate = focusMoved_ || active_ != plan_.windows.back();
    ++index_;
    sent_ = Clock::now();
    send(route(), plan_, reactivate);
    if (index_ + 1 >= routes_.size()) {
        endWatch();
        found();
        return;
    }
    // The window manager may have brought up the other windows meanwhile
    // (its own raise of a new window it activates as it maps): what this
    // route does then tells nothing, and it is tried on the next switch.
    if (!tells(stacking_, plan_)) {
        endWatch();
        return;
    }
    watch(Watch::Trial, route(), plan_, kTrialMs);
}

void X11Raise::clientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                             std::uint32_t d2, std::uint32_t d3) {
    sendToWindowManager(c_, root_, w, type, d0, d1, d2, d3);
}

void X11Raise::activate(xcb_window_t w) {
    clientMessage(w, atoms_.activeWindow, kFromPager, time_, XCB_NONE);
    // The answer asked for at the end of this send comes behind it.
    const auto now = Clock::now();
    std::erase_if(activations_, [&](const Activation& a) {
        return a.ask <= answeredAtActiveChange_ || msOf(now - a.sent) > kOwnActivationMs;
    });
    activations_.push_back({w, answers_.asked() + 1, now});
}

bool X11Raise::handle(const xcb_generic_event_t* ev) {
    if (answers_.take(ev)) {
        pointer_.answered(pacing() && !paced_.burst);
        return true;
    }
    switch (ev->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
        if (e->event != root_)
            return false;
        // Only the recent ones count, and a bounded number of them, however
        // many windows are mapped.
        const auto now = Clock::now();
        while (!mapped_.empty() && (msOf(now - mapped_.front().at) >= kNewWindowMs ||
                                    mapped_.size() >= kNewWindowsKept))
            mapped_.pop_front();
        mapped_.push_back({e->window, now});
        return false;
    }
    case XCB_PROPERTY_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
        if (e->window != root_ || e->atom != atoms_.activeWindow)
            return false;
        answeredAtActiveChange_ = answers_.answered();
        return true;
    }
    default:
        return false;
    }
}

bool X11Raise::beingTaken(const Plan& plan) const {
    // The window manager has still to raise the activated window ...
    if (aboveTop(stacking_, plan).empty())
        return false;
    // ... and has just mapped a window of the process.
    const auto now = Clock::now();
    return std::any_of(plan.windows.begin(), plan.windows.end(), [&](xcb_window_t w) {
        const xcb_window_t frame = stacking_.frameOf(w);
        return std::any_of(mapped_.begin(), mapped_.end(), [&](const Mapped& m) {
            return (m.w == frame || m.w == w) && msOf(now - m.at) < kNewWindowMs;
        });
    });
}

bool X11Raise::ownActivation(xcb_window_t w) const {
    const auto now = Clock::now();
    return std::any_of(activations_.begin(), activations_.end(), [&](const Activation& a) {
        // Not answered when the active window changed: the change may be
        // this activation's.
        return a.w == w && a.ask > answeredAtActiveChange_ &&
               msOf(now - a.sent) <= kOwnActivationMs;
    });
}

void X11Raise::request(Route r, xcb_window_t w, xcb_window_t top) {
    switch (r) {
    case Route::Restack:
        clientMessage(w, atoms_.restack, kFromPager, XCB_NONE, XCB_STACK_MODE_ABOVE);
        break;
    case Route::RestackBelowTop:
        if (w != top)
            clientMessage(w, atoms_.restack, kFromPager, top, XCB_STACK_MODE_BELOW);
        break;
    case Route::StateAbove:
        // The raise that comes with entering the layer above stays when the
        // window leaves it again. Every window enters it before any leaves
        // (send): a window manager that sees one leave while others of the
        // process lie above may hand it the focus (xfwm4).
        clientMessage(w, atoms_.wmState, kStateAdd, atoms_.stateAbove, XCB_NONE, kFromPager);
        break;
    case Route::Configure: {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        break;
    }
    case Route::Sweep:
        activate(w);
        break;
    }
}

void X11Raise::send(Route r, const Plan& plan, bool reactivate) {
    const xcb_window_t top = plan.windows.back();
    paced_ = {};
    // Where the window manager applies a burst of restack requests in
    // reverse, the raise waits for the answer behind what went out before
    // it (the request of an earlier raise that this one cut short, which
    // the window manager would otherwise apply after this one's).
    if (reversesBursts_ &&
        (r == Route::Restack || r == Route::RestackBelowTop || r == Route::Configure)) {
        paced_ = {r, plan, reactivate, false, r == Route::Configure, 0, answers_.asked()};
        pointer_.hold();
        if (answers_.answered() >= paced_.ask)
            sendPaced();
        else
            paceTimer_.start(kTrialMaxMs);
        return;
    }
    pointer_.hold();
    // Each request puts one window on top (or just under the top one):
    // from the lowest up keeps their order, and the top one comes last.
    for (auto w : plan.windows)
        request(r, w, top);
    if (r == Route::StateAbove)
        for (auto w : plan.windows)
            clientMessage(w, atoms_.wmState, kStateRemove, atoms_.stateAbove, XCB_NONE, kFromPager);
    if (reactivate && r != Route::Sweep)
        activate(top);
    pointer_.until(ask());
    xcb_flush(c_);
}

void X11Raise::sendPaced() {
    const Plan& plan = paced_.plan;
    const xcb_window_t top = plan.windows.back();
    if (paced_.burst) {
        // The answer behind the burst (or the time for it ran out): carried
        // out, or one request at a time from the lowest up.
        paced_.burst = false;
        paced_.oneByOne = true;
        if (done(stacking_, plan)) {
            paced_ = {};
            return;
        }
        pointer_.hold();
    } else if (!paced_.oneByOne) {
        paced_.burst = sendAnchored(plan);
        paced_.oneByOne = !paced_.burst;
        if (paced_.burst && paced_.reactivate)
            activate(top);
    }
    if (paced_.oneByOne && paced_.next < plan.windows.size()) {
        request(paced_.route, plan.windows[paced_.next++], top);
    } else if (paced_.oneByOne) {
        if (paced_.reactivate)
            activate(top);
        paced_ = {};
    }
    paced_.ask = ask();
    pointer_.until(paced_.ask);
    // The route on trial is judged on the answer behind the last request.
    if (trialAsk_ != 0)
        trialAsk_ = paced_.ask;
    xcb_flush(c_);
    // Should the answer never come, the raise still goes on.
    if (pacing())
        paceTimer_.start(kTrialMaxMs);
}

bool X11Raise::sendAnchored(const Plan& plan) {
    // Such a window manager works out where each restack goes from its own
    // copy of the stacking, which it brings up to date only as the news of
    // its previous restack comes back from the server (compiz), so every
    // request of a burst without a sibling is placed against the same
    // out-of-date one. A request that names its sibling is placed against
    // the sibling's real place. The anchor is the highest of the other
    // windows; the plan's windows that already end the plan above it stay;
    // the activated window, when it is not among those, goes above the
    // highest of the plan's windows there (or the anchor); then the others
    // go just above the anchor, highest first, each ending below the one
    // sent before it.
    const Positions where(stacking_);
    xcb_window_t anchor = XCB_NONE;
    std::optional<std::size_t> anchorAt;
    for (auto o : plan.others)
        if (auto p = where(o); p && (!anchorAt || *p > *anchorAt)) {
            anchor = o;
            anchorAt = p;
        }
    std::vector<std::pair<std::size_t, xcb_window_t>> over;
    for (auto w : plan.windows)
        if (auto p = where(w); p && (!anchorAt || *p > *anchorAt))
            over.emplace_back(*p, w);
    std::sort(over.begin(), over.end());
    const auto& ws = plan.windows;
    std::size_t keep = 0;
    while (keep < over.size() && keep < ws.size() &&
           over[over.size() - 1 - keep].second == ws[ws.size() - 1 - keep])
        ++keep;
    const xcb_window_t top = ws.back();
    std::vector<std::pair<xcb_window_t, xcb_window_t>> requests; // window, sibling
    if (keep == 0) {
        xcb_window_t highest = anchor;
        for (const auto& o : over)
            if (o.second != top)
                highest = o.second;
        if (highest != XCB_NONE)
            requests.emplace_back(top, highest);
    }
    std::vector<xcb_window_t> rest(ws.rbegin() + std::ptrdiff_t(std::max<std::size_t>(keep, 1)),
                                   ws.rend());
    if (rest.empty() && requests.empty())
        return true;
    if (!anchorAt && !rest.empty())
        return false;
    // The one thing the window manager's copy decides is whether a window
    // already lies just above its sibling, so that there is nothing to do:
    // for the window that did so as the burst went out (or once the
    // activated window has left that place), its copy is out of date as
    // soon as another window has gone there.
    const auto& frames = stacking_.frames();
    std::vector<xcb_window_t> justAbove;
    if (anchorAt && *anchorAt + 1 < frames.size()) {
        justAbove.push_back(frames[*anchorAt + 1]);
        if (keep == 0 && frames[*anchorAt + 1] == stacking_.frameOf(top) &&
            *anchorAt + 2 < frames.size())
            justAbove.push_back(frames[*anchorAt + 2]);
    }
    for (std::size_t i = 1; i < rest.size(); ++i)
        if (std::find(justAbove.begin(), justAbove.end(), stacking_.frameOf(rest[i])) !=
            justAbove.end())
            return false;
    for (auto w : rest)
        requests.emplace_back(w, anchor);
    for (const auto& [w, sibling] : requests)
        clientMessage(w, atoms_.restack, kFromPager, sibling, XCB_STACK_MODE_ABOVE);
    return true;
}

} // namespace platform::x11
