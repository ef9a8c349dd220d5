// The lock that keeps one copy per user and display, on a real X server:
// every spelling of the display finds the holder, of starts at once exactly
// one takes it, it ends with its holder, and it answers what others ask.

#include "XvfbFixture.h"

#include "platform/x11/X11InstanceLock.h"

#include <latch>
#include <thread>

using platform::x11::InstanceLock;

// Each test here works against the display that XvfbFixture provides, reached through display(),
// x(), root() and atom().
class InstanceLockTest : public XvfbFixture {};

TEST_F(InstanceLockTest, EverySpellingOfTheDisplayFindsTheHolder) {
    InstanceLock held;
    std::string why;
    // On failure, Acquire writes its reason into why, which is streamed so that a failed assertion
    // shows it.
    ASSERT_EQ(held.Acquire(display(), &why), InstanceLock::Result::Acquired) << why;
    EXPECT_GE(held.Descriptor(), 0);
    // All four spellings must lead to one lock: for a display named :5 they are ":5", ":5.0",
    // "unix:5" and "unix:5.0".
    for (const std::string& other :
         {display(), display() + ".0", "unix" + display(), "unix" + display() + ".0"}) {
        InstanceLock second;
        EXPECT_EQ(second.Acquire(other, &why), InstanceLock::Result::HeldElsewhere) << other;
        // A start that finds the lock held keeps no descriptor, so -1 is expected here.
        EXPECT_EQ(second.Descriptor(), -1) << other;
    }
    InstanceLock nowhere;
    // With no server on :65000, Acquire must answer Unavailable rather than HeldElsewhere, and its
    // reason must name that display.
    EXPECT_EQ(nowhere.Acquire(":65000", &why), InstanceLock::Result::Unavailable);
    EXPECT_NE(why.find(":65000"), std::string::npos) << why;
}

TEST_F(InstanceLockTest, OfStartsAtOnceOneTakesTheLockAndItEndsWithTheHolder) {
    // Eight simultaneous starts in each of five rounds give the race many chances to let two
    // holders through.
    constexpr int kStarts = 8;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<InstanceLock>> locks;
        for (int i = 0; i < kStarts; ++i)
            locks.push_back(std::make_unique<InstanceLock>());
        std::vector<InstanceLock::Result> results(kStarts);
        // The latch holds every thread until all eight have arrived, so the Acquire calls start
        // together instead of one by one.
        std::latch ready(kStarts);
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.emplace_back([&, i] {
                ready.arrive_and_wait();
                results[std::size_t(i)] =
                    locks[std::size_t(i)]->Acquire(i % 2 ? display() : "unix" + display(), nullptr);
            });
        for (auto& t : starts)
            t.join();
        EXPECT_EQ(std::count(results.begin(), results.end(), InstanceLock::Result::Acquired), 1);
        EXPECT_EQ(std::count(results.begin(), results.end(), InstanceLock::Result::HeldElsewhere),
                  kStarts - 1);
        // The holder goes: the next start takes the lock.
        locks.clear();
        InstanceLock next;
        // waitUntil retries Acquire until it succeeds or the wait runs out.
        EXPECT_TRUE(waitUntil(
            [&] { return next.Acquire(display(), nullptr) == InstanceLock::Result::Acquired; }));
    }
}

TEST_F(InstanceLockTest, WhatAnotherClientAsksOfTheSelectionIsRefused) {
    InstanceLock held;
    ASSERT_EQ(held.Acquire(display(), nullptr), InstanceLock::Result::Acquired);
    // A 1x1 input-only window is enough to act as the requestor of a ConvertSelection.
    const xcb_window_t w = xcb_generate_id(x());
    xcb_create_window(x(), XCB_COPY_FROM_PARENT, w, root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom(InstanceLock::SelectionName().c_str());
    xcb_convert_selection(x(), w, selection, XCB_ATOM_STRING, atom("VANU_TEST_TARGET"),
                          XCB_CURRENT_TIME);
    xcb_flush(x());
    bool refused = false;
    EXPECT_TRUE(waitUntil([&] {
        // Each pass lets the holder handle its pending events first, then drains this client's
        // queue looking for the SelectionNotify.
        held.HandleEvents();
        while (xcb_generic_event_t* e = xcb_poll_for_event(x())) {
            // Masking with 0x7f clears the bit that marks an event sent by another client, so both
            // kinds match.
            if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                // In X, a SelectionNotify whose property is None reports a refused conversion.
                refused = n->requestor == w && n->selection == selection && n->property == XCB_NONE;
            }
            std::free(e);
        }
        return refused;
    })) << "no answer to the request";
}
