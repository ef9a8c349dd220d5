// Measures application switches on the X display: activates, in turn, the
// lowest window of one of two processes (as a click would, through
// _NET_ACTIVE_WINDOW) and times until the real stacking (the root's
// children, kept from its structure events as the program keeps them) shows
// every window of that process above the other's, the activated one highest.
// It also checks that the raise left the focus where the activation put it:
// once the order is reached, and again when the round's settling time has
// passed, the activated window must hold the input focus and be
// _NET_ACTIVE_WINDOW, and during the round no other window of the two
// processes may have received the focus (FocusIn).
//
//   x11_switch_probe [--each] [--gap MS] [--settle] [--order] FILE_A FILE_B ROUNDS
//                    [TIMEOUT_MS]
//
// FILE_A and FILE_B hold the window ids of the two processes ("0x..." per
// line). Prints one line: "median_us p90_us failed rounds focus_moved", the
// last being the number of switches that reached the order but moved the
// focus. With --each it prints instead each round's time in order, -1 for
// one that did not reach the order within TIMEOUT_MS (to see the first
// switches apart from the later ones), and on a second line each round's
// time until the window manager changed _NET_ACTIVE_WINDOW (its own part of
// the switch; -1: not seen). --gap: how long each round's settling time
// lasts (default 20 ms), the pause before the next switch. --settle: the
// first switch waits until the window manager has handled what came before
// (the windows just mapped, which some take a while to place and focus):
// it answers a resize of an unmapped window of the probe's own in the order
// the requests came (at most TIMEOUT_MS), then the pause. --order: the
// switch counts only once the process's windows also keep the order they
// had before it (the activated one on top); the line then ends with the
// number of switches that reached the top but never that order.

#include "platform/x11/X11Stacking.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<xcb_window_t> readIds(const char* path) {
    std::ifstream f(path);
    std::vector<xcb_window_t> ids;
    std::string line;
    while (std::getline(f, line))
        if (!line.empty())
            ids.push_back(xcb_window_t(std::stoul(line, nullptr, 16)));
    return ids;
}

// Whether w is the window or one of its descendants.
bool within(xcb_connection_t* c, xcb_window_t w, xcb_window_t window) {
    for (int depth = 0; w != XCB_NONE && depth < 64; ++depth) {
        if (w == window)
            return true;
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t)
            return false;
        const xcb_window_t parent = t->parent;
        const bool atRoot = parent == t->root;
        std::free(t);
        if (atRoot)
            return false;
        w = parent;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool each = false, settle = false, order = false;
    int gapMs = 20;
    for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
        const std::string option = argv[1];
        if (option == "--each") {
            each = true;
        } else if (option == "--settle") {
            settle = true;
        } else if (option == "--order") {
            order = true;
        } else if (option == "--gap" && argc > 2) {
            gapMs = std::max(0, std::atoi(argv[2]));
            --argc;
            ++argv;
        } else {
            argc = 0;
            break;
        }
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: x11_switch_probe [--each] [--gap MS] [--settle] [--order] "
                             "FILE_A FILE_B ROUNDS [TIMEOUT_MS]\n");
        return 2;
    }
    const std::vector<xcb_window_t> procs[2] = {readIds(argv[1]), readIds(argv[2])};
    const int rounds = std::atoi(argv[3]);
    const int timeoutMs = argc > 4 ? std::atoi(argv[4]) : 3000;

    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return 1;
    const xcb_window_t root = ewmh.screens[screen]->root;
    const std::uint32_t mask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | platform::x11::X11StackingTracker::rootEventMask();
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    platform::x11::X11StackingTracker tracker(c, root);
    tracker.seed();
    std::set<xcb_window_t> all(procs[0].begin(), procs[0].end());
    all.insert(procs[1].begin(), procs[1].end());
    tracker.track(std::vector<xcb_window_t>(all.begin(), all.end()));
    // Which of the processes' windows gets the focus.
    const std::uint32_t focusMask = XCB_EVENT_MASK_FOCUS_CHANGE;
    for (auto w : all)
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &focusMask);
    xcb_flush(c);

    // The window focused by a FocusIn, or none (a focus that passes through
    // the window, or one that comes from the pointer).
    auto focusedBy = [&](const xcb_generic_event_t* e) -> xcb_window_t {
        if ((e->response_type & 0x7f) != XCB_FOCUS_IN)
            return XCB_NONE;
        auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(e);
        if (f->detail != XCB_NOTIFY_DETAIL_ANCESTOR && f->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
            f->detail != XCB_NOTIFY_DETAIL_NONLINEAR)
            return XCB_NONE;
        return all.count(f->event) ? f->event : XCB_NONE;
    };
    // Whether the activated window holds the input focus and is the active one.
    auto focusKept = [&](xcb_window_t target) {
        auto fc = xcb_get_input_focus(c);
        auto ac = xcb_ewmh_get_active_window(&ewmh, screen);
        xcb_window_t active = XCB_NONE;
        const bool activeOk =
            xcb_ewmh_get_active_window_reply(&ewmh, ac, &active, nullptr) && active == target;
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, fc, nullptr);
        const xcb_window_t focus = f ? f->focus : XCB_NONE;
        std::free(f);
        return activeOk && within(c, focus, target);
    };

    // Both processes' windows, bottom to top.
    auto stacking = [&] { return tracker.stacking().inOrder(all); };
    auto onTop = [&](const std::vector<xcb_window_t>& s, const std::vector<xcb_window_t>& mine,
                     xcb_window_t target) {
        if (s.size() < mine.size() || s.back() != target)
            return false;
        std::set<xcb_window_t> top(s.end() - long(mine.size()), s.end());
        return top == std::set<xcb_window_t>(mine.begin(), mine.end());
    };
    // With --order: the process's windows as they lay before the switch,
    // the activated one moved on top.
    std::vector<xcb_window_t> wanted;
    int topOnly = 0;
    bool reachedTop = false;
    auto done = [&](const std::vector<xcb_window_t>& s, const std::vector<xcb_window_t>& mine,
                    xcb_window_t target) {
        if (!onTop(s, mine, target))
            return false;
        reachedTop = true;
        return !order || std::equal(wanted.begin(), wanted.end(), s.end() - long(wanted.size()));
    };

    std::vector<long> times, inOrder, activeAt;
    int failed = 0, focusMoved = 0;
    const int fd = xcb_get_file_descriptor(c);
    // Takes the events until the deadline, following the stacking: each
    // event goes to onEvent, which may end the wait (true), and so may
    // reached() after each batch that changed the stacking.
    auto pump = [&](std::chrono::steady_clock::time_point until, auto onEvent, auto reached) {
        for (;;) {
            bool changed = false, stop = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                changed |= tracker.handle(e);
                stop |= onEvent(e);
                std::free(e);
            }
            if (changed) {
                tracker.resolvePending();
                stop = stop || reached();
            }
            if (stop)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            // Reading replies may have queued further events, which the
            // descriptor will not announce: look at them first.
            if (changed)
                continue;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(left));
        }
    };
    const auto never = [] { return false; };
    if (settle) {
        const xcb_window_t mark = xcb_generate_id(c);
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, mark, root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, ewmh.screens[screen]->root_visual,
                          XCB_CW_EVENT_MASK, &structure);
        const std::uint32_t width = 7;
        xcb_configure_window(c, mark, XCB_CONFIG_WINDOW_WIDTH, &width);
        xcb_flush(c);
        pump(
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
            [&](const xcb_generic_event_t* e) {
                auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                return (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && n->window == mark &&
                       n->width == width;
            },
            never);
        pump(
            std::chrono::steady_clock::now() + std::chrono::milliseconds(gapMs),
            [](const xcb_generic_event_t*) { return false; }, never);
        xcb_destroy_window(c, mark);
        xcb_flush(c);
    }
    for (int r = 0; r < rounds; ++r) {
        const auto& mine = procs[r % 2];
        auto before = stacking();
        xcb_window_t target = mine.front();
        for (auto w : before)
            if (std::find(mine.begin(), mine.end(), w) != mine.end()) {
                target = w;
                break;
            }
        wanted.clear();
        for (auto w : before)
            if (w != target && std::find(mine.begin(), mine.end(), w) != mine.end())
                wanted.push_back(w);
        wanted.push_back(target);
        reachedTop = false;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = target;
        ev.type = ewmh._NET_ACTIVE_WINDOW;
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        auto t0 = std::chrono::steady_clock::now();
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        bool moved = false;
        long activeUs = -1;
        // Takes the events until the deadline or, when given, until the
        // order is reached; notes any other window that got the focus.
        auto watch = [&](std::chrono::steady_clock::time_point until, bool untilDone) {
            return pump(
                until,
                [&](const xcb_generic_event_t* e) {
                    if (activeUs < 0 && (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                        reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom ==
                            ewmh._NET_ACTIVE_WINDOW)
                        activeUs = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - t0)
                                            .count());
                    const xcb_window_t f = focusedBy(e);
                    moved |= f != XCB_NONE && f != target;
                    return false;
                },
                [&] { return untilDone && done(stacking(), mine, target); });
        };
        const bool ok = watch(t0 + std::chrono::milliseconds(timeoutMs), true);
        auto t1 = std::chrono::steady_clock::now();
        const long us =
            ok ? long(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()) : -1;
        inOrder.push_back(us);
        if (ok)
            times.push_back(us);
        else
            ++failed;
        if (!ok && reachedTop)
            ++topOnly;
        if (ok && !focusKept(target))
            moved = true;
        // Let a raiser that is still at work finish before the next round,
        // watching where the focus goes meanwhile.
        watch(std::chrono::steady_clock::now() + std::chrono::milliseconds(gapMs), false);
        if (ok && !focusKept(target))
            moved = true;
        if (ok && moved)
            ++focusMoved;
        activeAt.push_back(activeUs);
    }
    if (each)
        for (const auto* line : {&inOrder, &activeAt}) {
            for (std::size_t i = 0; i < line->size(); ++i)
                std::printf(i ? " %ld" : "%ld", (*line)[i]);
            std::printf("\n");
        }
    std::sort(times.begin(), times.end());
    long median = times.empty() ? -1 : times[times.size() / 2];
    long p90 = times.empty() ? -1 : times[std::min(times.size() - 1, times.size() * 9 / 10)];
    if (!each && order)
        std::printf("%ld %ld %d %d %d %d\n", median, p90, failed, rounds, focusMoved, topOnly);
    else if (!each)
        std::printf("%ld %ld %d %d %d\n", median, p90, failed, rounds, focusMoved);
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    return 0;
}
