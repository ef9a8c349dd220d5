// Start-up on a desktop that already has many windows: the x11 back end's
// open() (every window's process, class, type, state and desktop read)
// beside a raw xcb floor that asks the same properties of the same windows,
// all requests first, in one batch. Run on the current $DISPLAY by
// bench/x11_startup.sh; prints the medians and their ratio. The two take
// turns, and each starts once the server has finished with the one before
// (closing a connection that watched 500 windows costs the server some
// milliseconds, which would count against the next start).
//
//   x11_startup_probe [rounds]

#include "platform/x11/X11Desktop.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The floor: the client list, then the six properties of every window.
std::size_t rawBatchedQuery() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* names[] = {"_NET_CLIENT_LIST",    "_NET_WM_PID",   "WM_CLIENT_MACHINE", "WM_CLASS",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_DESKTOP"};
    std::vector<xcb_intern_atom_cookie_t> ac;
    for (auto* n : names)
        ac.push_back(xcb_intern_atom(c, 0, std::uint16_t(std::strlen(n)), n));
    std::vector<xcb_atom_t> atoms;
    for (auto ck : ac) {
        auto* r = xcb_intern_atom_reply(c, ck, nullptr);
        atoms.push_back(r ? r->atom : 0);
        std::free(r);
    }
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atoms[0], XCB_ATOM_WINDOW, 0, 65536), nullptr);
    std::vector<xcb_window_t> ws;
    if (list) {
        auto* v = static_cast<xcb_window_t*>(xcb_get_property_value(list));
        ws.assign(v, v + xcb_get_property_value_length(list) / 4);
    }
    std::free(list);
    std::vector<xcb_get_property_cookie_t> cookies;
    for (auto w : ws)
        for (std::size_t i = 1; i < atoms.size(); ++i)
            cookies.push_back(
                xcb_get_property(c, 0, w, atoms[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 256));
    for (auto ck : cookies)
        std::free(xcb_get_property_reply(c, ck, nullptr));
    xcb_disconnect(c);
    return ws.size();
}

std::size_t vanuOpen() {
    std::string error;
    auto d = platform::x11::X11Desktop::open("Vanu", nullptr, &error);
    if (!d) {
        std::fprintf(stderr, "x11_startup_probe: %s\n", error.c_str());
        std::exit(1);
    }
    return d->processes().size();
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QCoreApplication app(argc, argv);
    std::size_t windows = rawBatchedQuery();
    std::size_t processes = vanuOpen();
    xcb_connection_t* settle = xcb_connect(nullptr, nullptr);
    auto timed = [&](auto&& f) {
        std::free(xcb_get_input_focus_reply(settle, xcb_get_input_focus(settle), nullptr));
        auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> floorMs, vanuMs;
    for (int i = 0; i < rounds; ++i) {
        floorMs.push_back(timed(rawBatchedQuery));
        vanuMs.push_back(timed(vanuOpen));
    }
    xcb_disconnect(settle);
    const double floor = median(floorMs), vanu = median(vanuMs);
    std::printf("start-up with %zu windows of %zu processes: vanu %.2f ms, raw batched query "
                "%.2f ms, ratio %.2f\n",
                windows, processes > 0 ? processes - 1 : 0, vanu, floor, vanu / floor);
    return 0;
}
