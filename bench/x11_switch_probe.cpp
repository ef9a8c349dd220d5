// Measures application switches on the X display: activates, in turn, the
// lowest window of one of two processes (as a click would, through
// _NET_ACTIVE_WINDOW) and times until the real stacking (the root's
// children, kept from its structure events as the program keeps them) shows
// every window of that process above the other's, the activated one highest.
//
//   x11_switch_probe FILE_A FILE_B ROUNDS [TIMEOUT_MS]
//
// FILE_A and FILE_B hold the window ids of the two processes ("0x..." per
// line). Prints one line: "median_us p90_us failed rounds".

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
#include <thread>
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: x11_switch_probe FILE_A FILE_B ROUNDS [TIMEOUT_MS]\n");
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

    // Both processes' windows, bottom to top.
    auto stacking = [&] { return tracker.stacking().inOrder(all); };
    auto done = [&](const std::vector<xcb_window_t>& s, const std::vector<xcb_window_t>& mine,
                    xcb_window_t target) {
        if (s.size() < mine.size() || s.back() != target)
            return false;
        std::set<xcb_window_t> top(s.end() - long(mine.size()), s.end());
        return top == std::set<xcb_window_t>(mine.begin(), mine.end());
    };

    std::vector<long> times;
    int failed = 0;
    const int fd = xcb_get_file_descriptor(c);
    for (int r = 0; r < rounds; ++r) {
        const auto& mine = procs[r % 2];
        auto before = stacking();
        xcb_window_t target = mine.front();
        for (auto w : before)
            if (std::find(mine.begin(), mine.end(), w) != mine.end()) {
                target = w;
                break;
            }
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
        bool ok = false;
        auto deadline = t0 + std::chrono::milliseconds(timeoutMs);
        while (!ok && std::chrono::steady_clock::now() < deadline) {
            bool changed = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                changed |= tracker.handle(e);
                std::free(e);
            }
            if (changed) {
                tracker.resolvePending();
                if (done(stacking(), mine, target)) {
                    ok = true;
                    break;
                }
                // Reading replies may have queued further events, which the
                // descriptor will not announce: look at them before waiting.
                continue;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(left));
        }
        auto t1 = std::chrono::steady_clock::now();
        if (ok)
            times.push_back(
                long(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
        else
            ++failed;
        // Let a raiser that is still at work finish before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(times.begin(), times.end());
    long median = times.empty() ? -1 : times[times.size() / 2];
    long p90 = times.empty() ? -1 : times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("%ld %ld %d %d\n", median, p90, failed, rounds);
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    return 0;
}
