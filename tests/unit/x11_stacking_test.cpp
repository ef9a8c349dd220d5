// The real stacking order kept from the root's structure events, and the
// check that tells whether a window manager carried out a raise, without a
// server: events in, order out.

#include "platform/x11/X11Raise.h"
#include "platform/x11/X11Stacking.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

using platform::x11::X11Raise;
using platform::x11::X11Stacking;
using Ws = std::vector<xcb_window_t>;

TEST(X11Stacking, FollowsTheRootsStructureEvents) {
    struct Case {
        const char* what;
        std::function<void(X11Stacking&)> events;
        Ws frames;
    };
    const Case cases[] = {
        {"a new child goes on top", [](X11Stacking& s) { s.added(4); }, {1, 2, 3, 4}},
        {"restacked above a sibling", [](X11Stacking& s) { s.restacked(1, 2); }, {2, 1, 3}},
        {"restacked to the top", [](X11Stacking& s) { s.restacked(1, 3); }, {2, 3, 1}},
        {"restacked to the bottom", [](X11Stacking& s) { s.restacked(3, XCB_NONE); }, {3, 1, 2}},
        {"above an unknown sibling: on top until corrected",
         [](X11Stacking& s) { s.restacked(1, 99); },
         {2, 3, 1}},
        {"a configure that does not restack changes nothing",
         [](X11Stacking& s) { s.restacked(2, 1); },
         {1, 2, 3}},
        {"destroyed", [](X11Stacking& s) { s.removed(2); }, {1, 3}},
        {"an unknown window goes", [](X11Stacking& s) { s.removed(42); }, {1, 2, 3}},
        {"circulated up and down",
         [](X11Stacking& s) {
             s.circulated(1, true);
             s.circulated(3, false);
         },
         {3, 2, 1}},
        {"a child created twice (seed and event) is there once",
         [](X11Stacking& s) { s.added(2); },
         {1, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        X11Stacking s;
        s.reset({1, 2, 3});
        c.events(s);
        EXPECT_EQ(s.frames(), c.frames);
    }
}

TEST(X11Stacking, GivesTheClientsInTheOrderOfTheirFrames) {
    X11Stacking s;
    s.reset({10, 20, 30, 7});
    s.setFrame(101, 10);
    s.setFrame(301, 30);
    s.setFrame(201, 20);
    EXPECT_EQ(s.clients(), (Ws{101, 201, 301}));
    // A client left on the root (no reparenting) is its own frame.
    EXPECT_EQ(s.frameOf(7), 7u);
    EXPECT_EQ(s.frameOf(8), xcb_window_t(XCB_NONE));
    EXPECT_EQ(s.inOrder({301, 7, 101, 8}), (Ws{101, 301, 7}));

    s.restacked(10, 30);
    EXPECT_EQ(s.clients(), (Ws{201, 301, 101}));
    // The frame goes, and with it what the client had.
    s.removed(20);
    EXPECT_EQ(s.clients(), (Ws{301, 101}));
    EXPECT_EQ(s.frameOf(201), xcb_window_t(XCB_NONE));
    // A client moved into another frame is no longer in the old one.
    s.setFrame(101, 30);
    EXPECT_EQ(s.clients(), (Ws{101}));
    EXPECT_EQ(s.frameOf(301), xcb_window_t(XCB_NONE));
    s.forgetClient(101);
    EXPECT_TRUE(s.clients().empty());
}

TEST(X11Stacking, GivesTheClientsInAnEarlierOrderOfTheirFrames) {
    // Frames 10..50 holding clients 101..501; the window manager has
    // restacked half of them since the earlier copy was taken (as jwm does,
    // one frame at a time, after activating a window).
    X11Stacking s;
    s.reset({10, 20, 30, 40, 50});
    for (xcb_window_t f : {10, 20, 30, 40, 50})
        s.setFrame(f * 10 + 1, f);
    const Ws earlier = s.frames();
    s.restacked(40, XCB_NONE);
    s.restacked(50, 40);
    ASSERT_EQ(s.frames(), (Ws{40, 50, 10, 20, 30}));
    EXPECT_EQ(s.inOrder({101, 201, 401, 501}), (Ws{401, 501, 101, 201}));
    EXPECT_EQ(s.inOrder({101, 201, 401, 501}, earlier), (Ws{101, 201, 401, 501}));
    // A frame that came since lies above those that were there, in the
    // present order; one that has gone is left out.
    s.added(60);
    s.setFrame(601, 60);
    s.added(70);
    s.setFrame(701, 70);
    s.restacked(70, XCB_NONE);
    s.removed(20);
    EXPECT_EQ(s.inOrder({101, 201, 501, 601, 701}, earlier), (Ws{101, 501, 701, 601}));
    // Without an earlier copy: the present order.
    EXPECT_EQ(s.inOrder({101, 501, 701}, {}), s.inOrder({101, 501, 701}));
}

TEST(X11Stacking, EveryChangeOfTheOrderCounts) {
    X11Stacking s;
    s.reset({1, 2, 3});
    auto g = s.generation();
    s.restacked(2, 1); // where it was
    EXPECT_EQ(s.generation(), g);
    s.restacked(1, 3);
    EXPECT_GT(s.generation(), g);
}

// Frames 11..19 holding clients 1..9, in this order.
X11Stacking framed(const Ws& frames) {
    X11Stacking s;
    s.reset(frames);
    for (xcb_window_t w = 1; w <= 9; ++w)
        s.setFrame(w, w + 10);
    return s;
}

TEST(X11Raise, TellsWhetherTheRaiseIsCarriedOut) {
    // Clients 1..9 in frames 11..19; the plan raises 1, 3 and (last) 2.
    struct Case {
        const char* what;
        Ws frames;
        bool done;
        bool topActivated = true;
    };
    const Case cases[] = {
        {"in order on top", {14, 15, 11, 13, 12}, true},
        {"not yet", {11, 14, 13, 15, 12}, false},
        {"wrong relative order", {14, 15, 13, 11, 12}, false},
        {"the activated one not highest", {14, 15, 11, 12, 13}, false},
        {"another window in between", {14, 11, 15, 13, 12}, false},
        {"a window kept above the activated one does not count", {14, 11, 13, 12, 15}, true},
        {"but above a top that is not active it does", {14, 11, 13, 12, 15}, false, false},
        {"a window of the plan that is gone is skipped", {14, 15, 11, 12}, true},
        {"a frame of no client of ours on top", {14, 15, 11, 13, 12, 99}, true},
    };
    X11Raise::Plan plan;
    plan.windows = {1, 3, 2};
    plan.others = {4, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plan.topActivated = c.topActivated;
        EXPECT_EQ(X11Raise::done(framed(c.frames), plan), c.done);
    }
}

TEST(X11Raise, CountsTheWindowsAlreadyBroughtUp) {
    // Clients 1..9 in frames 11..19; the plan raises 1, 3 and (last) 2 above
    // 4 and 5. The window manager's own raise of 2 is no progress: only a
    // request that is being carried out moves 1 and 3.
    const std::pair<Ws, std::size_t> cases[] = {
        {{11, 13, 14, 15, 12}, 0},                            // only the activated window raised
        {{11, 12, 13, 14, 15}, 0},                            // nothing yet
        {{13, 14, 15, 11, 12}, 1}, {{14, 15, 13, 11, 12}, 2}, // in the wrong order, but up
        {{14, 15, 11, 13}, 2},                                // the activated one gone
    };
    X11Raise::Plan plan;
    plan.windows = {1, 3, 2};
    plan.others = {4, 5};
    plan.topActivated = true;
    for (const auto& [frames, up] : cases) {
        EXPECT_EQ(X11Raise::progress(framed(frames), plan), up) << ::testing::PrintToString(frames);
    }
}

TEST(X11Raise, WaitsForTheWindowManagersOwnRaiseBeforeJudgingTheRequests) {
    // Clients 1..9 in frames 11..19; the plan raises 1, 3 and (last) the
    // activated 2 above 4 and 5. Some window managers make a window active
    // before they raise it: windows above it then look kept above, and the
    // order looks reached before the requests have done anything.
    struct Case {
        const char* what;
        Ws sent; // the stacking as the requests went out
        Ws now;
        bool carriedOut;
    };
    const Case cases[] = {
        {"not yet raised: nothing to judge by", {11, 13, 12, 14, 15}, {11, 13, 12, 14, 15}, false},
        {"raised, the requests ignored", {11, 13, 12, 14, 15}, {11, 13, 14, 15, 12}, false},
        {"raised, the requests obeyed", {11, 13, 12, 14, 15}, {14, 15, 11, 13, 12}, true},
        {"one of ours was also left on top", {14, 11, 13, 12, 15}, {14, 11, 13, 12, 15}, false},
        {"... and the raise followed", {14, 11, 13, 12, 15}, {14, 11, 13, 15, 12}, false},
        {"... and the requests too", {14, 11, 13, 12, 15}, {14, 15, 11, 13, 12}, true},
        {"raised before the requests went out", {14, 11, 15, 13, 12}, {14, 15, 11, 13, 12}, true},
        {"the window above gone", {14, 11, 13, 12, 15}, {14, 11, 13, 12}, true},
    };
    X11Raise::Plan plan;
    plan.windows = {1, 3, 2};
    plan.others = {4, 5};
    plan.topActivated = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto above = X11Raise::aboveTop(framed(c.sent), plan);
        EXPECT_EQ(X11Raise::carriedOut(framed(c.now), plan, above), c.carriedOut);
    }
}

TEST(X11RouteTuner, KeepsTheFastestRouteThatWorks) {
    using R = platform::x11::RaiseRoute;
    using platform::x11::X11RouteTuner;
    // Each switch times the route the tuner asks for; times per window in
    // microseconds, one list a route (repeated as needed), and the routes
    // that fail their time trial.
    struct Case {
        const char* what;
        std::vector<R> routes;
        std::vector<std::pair<R, std::vector<double>>> times;
        std::set<R> failing;
        R best;
        int switches; // until the choice is made
    };
    const Case cases[] = {
        {"a faster other route wins",
         {R::Restack, R::RestackBelowTop, R::Configure},
         {{R::Restack, {700, 650, 720}},
          {R::RestackBelowTop, {300, 290, 5000}},
          {R::Configure, {600, 610, 580}}},
         {},
         R::RestackBelowTop,
         9},
        {"the median, not one lucky time",
         {R::Restack, R::Configure},
         {{R::Restack, {500, 510, 490}}, {R::Configure, {100, 900, 950}}},
         {},
         R::Restack,
         6},
        {"the working one where the others fail",
         {R::RestackBelowTop, R::Configure},
         {{R::RestackBelowTop, {500, 510, 490}}},
         {R::Configure},
         R::RestackBelowTop,
         2},
        {"a failing route is out; the others still decide",
         {R::Restack, R::RestackBelowTop, R::Configure},
         {{R::Restack, {500, 500, 500}}, {R::Configure, {900, 900, 900}}},
         {R::RestackBelowTop},
         R::Restack,
         7},
        {"on a tie the working one stays",
         {R::Restack, R::Configure},
         {{R::Restack, {400, 400, 400}}, {R::Configure, {400, 400, 400}}},
         {},
         R::Restack,
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        X11RouteTuner t;
        t.start(c.routes);
        std::map<R, std::size_t> used;
        int switches = 0;
        while (t.active() && switches < 50) {
            ++switches;
            const R r = t.next();
            if (c.failing.count(r)) {
                EXPECT_NE(r, c.routes.front()) << "the working route is timed first";
                t.failed(r);
                continue;
            }
            for (const auto& [route, times] : c.times)
                if (route == r)
                    t.timed(r, times[used[r]++ % times.size()]);
        }
        EXPECT_FALSE(t.active());
        EXPECT_EQ(t.best(), c.best);
        EXPECT_EQ(switches, c.switches);
    }
    // One route alone: nothing to time.
    X11RouteTuner alone;
    alone.start({R::Restack});
    EXPECT_FALSE(alone.active());
    EXPECT_EQ(alone.best(), R::Restack);
    // The working route is never out.
    X11RouteTuner kept;
    kept.start({R::Restack, R::Configure});
    kept.failed(R::Restack);
    EXPECT_TRUE(kept.active());
    EXPECT_EQ(kept.next(), R::Restack);
}
