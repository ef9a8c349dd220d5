#include "platform/x11/X11Raise.h"

#include "platform/x11/X11Messages.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace platform::x11 {

namespace {
// How long a route on trial may take before it counts as ignored. Window
// managers answer within milliseconds; this leaves room for a loaded machine.
constexpr int kTrialMs = 400;
constexpr std::uint32_t kFromPager = 2;
constexpr std::uint32_t kStateRemove = 0, kStateAdd = 1;
} // namespace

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
    : c_(c), root_(root), stacking_(stacking), atoms_(atoms) {
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { timedOut(); });
    setSupported(false, false);
}

void X11Raise::setSupported(bool restack, bool stateAbove) {
    // Those that move no focus first, the sweep last.
    routes_.clear();
    if (restack) {
        routes_.push_back(Route::Restack);
        routes_.push_back(Route::RestackBelowTop);
    }
    if (stateAbove)
        routes_.push_back(Route::StateAbove);
    routes_.push_back(Route::Configure);
    routes_.push_back(Route::Sweep);
    index_ = 0;
    known_ = false;
    trial_ = false;
    timer_.stop();
}

bool X11Raise::done(const X11Stacking& s, const Plan& plan) {
    std::unordered_map<xcb_window_t, std::size_t> pos;
    const auto& frames = s.frames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        pos[frames[i]] = i;
    auto where = [&](xcb_window_t client) -> std::optional<std::size_t> {
        auto it = pos.find(s.frameOf(client));
        if (it == pos.end())
            return std::nullopt;
        return it->second;
    };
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

void X11Raise::raise(Plan plan) {
    if (plan.windows.empty())
        return;
    timer_.stop();
    trial_ = false;
    // Already so (the window manager's own raise of the activated window
    // may be all it takes): nothing to send. The activated window has to be
    // above the others too: some window managers (awesome) raise it only
    // after they have made it the active one.
    Plan strict = plan;
    strict.topActivated = false;
    if (done(stacking_, strict))
        return;
    send(route(), plan, false);
    if (known_ || index_ + 1 >= routes_.size()) {
        known_ = true;
        return;
    }
    // Only a raise that must move a window besides the one the user has just
    // activated tells whether the window manager obeyed: the activated one
    // it raises itself.
    if (!plan.topActivated)
        return;
    Plan rest = plan;
    rest.windows.pop_back();
    rest.topActivated = false;
    if (done(stacking_, rest))
        return;
    trial_ = true;
    focusMoved_ = false;
    plan_ = std::move(plan);
    timer_.start(kTrialMs);
}

void X11Raise::activeChanged(xcb_window_t active) {
    active_ = active;
    // A route that hands the focus to another window is no good here (the
    // sweep does so on purpose and ends on the right one).
    if (trial_ && active != XCB_NONE && !plan_.windows.empty() && active != plan_.windows.back() &&
        route() != Route::Sweep)
        focusMoved_ = true;
}

void X11Raise::timedOut() {
    if (!trial_)
        return;
    // The user has moved on: this raise tells nothing, and is not repeated.
    if (active_ != plan_.windows.back()) {
        trial_ = false;
        return;
    }
    if (!focusMoved_ && done(stacking_, plan_)) {
        known_ = true;
        trial_ = false;
        return;
    }
    // Ignored, half done or the focus moved: the next route, for this very
    // raise, handing the focus back when it went elsewhere.
    const bool reactivate = focusMoved_;
    ++index_;
    focusMoved_ = false;
    send(route(), plan_, reactivate);
    if (index_ + 1 >= routes_.size()) {
        known_ = true;
        trial_ = false;
        return;
    }
    timer_.start(kTrialMs);
}

void X11Raise::clientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                             std::uint32_t d2, std::uint32_t d3) {
    sendToWindowManager(c_, root_, w, type, d0, d1, d2, d3);
}

void X11Raise::activate(xcb_window_t w) {
    clientMessage(w, atoms_.activeWindow, kFromPager, time_, XCB_NONE);
}

void X11Raise::send(Route r, const Plan& plan, bool reactivate) {
    const xcb_window_t top = plan.windows.back();
    // Each request puts one window on top (or just under the top one):
    // from the lowest up keeps their order, and the top one comes last.
    for (auto w : plan.windows) {
        switch (r) {
        case Route::Restack:
            clientMessage(w, atoms_.restack, kFromPager, XCB_NONE, XCB_STACK_MODE_ABOVE);
            break;
        case Route::RestackBelowTop:
            if (w != top)
                clientMessage(w, atoms_.restack, kFromPager, top, XCB_STACK_MODE_BELOW);
            break;
        case Route::StateAbove:
            // The raise that comes with entering the layer above stays when
            // the window leaves it again.
            clientMessage(w, atoms_.wmState, kStateAdd, atoms_.stateAbove, XCB_NONE, kFromPager);
            clientMessage(w, atoms_.wmState, kStateRemove, atoms_.stateAbove, XCB_NONE, kFromPager);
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
    if (reactivate && r != Route::Sweep)
        activate(top);
    xcb_flush(c_);
}

} // namespace platform::x11
