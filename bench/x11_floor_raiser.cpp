// The floor of the x11 comparison: the least a program can do to raise
// every window of a newly active process. It watches _NET_ACTIVE_WINDOW and,
// when the active window belongs to another process than before, restacks
// that process's windows, lowest first, the active window last, by one fixed
// request. The order is the real one (the root's children, kept from their
// structure events as the program keeps it: a window manager's
// _NET_CLIENT_LIST_STACKING may run either way), so the server sends it the
// same events as the program. No state is kept besides that order and the
// window -> process cache, and nothing else is done.
//
//   x11_floor_raiser [restack|restack-below-top|state-above|configure|sweep|
//                     restack-paced|anchor]
//
// restack (the default): _NET_RESTACK_WINDOW Above; restack-below-top: the
// same Below the active window; state-above: add and remove
// _NET_WM_STATE_ABOVE; configure: ConfigureWindow Above; sweep:
// _NET_ACTIVE_WINDOW for each window.
//
// For a window manager that works out each restack from its own copy of
// the stacking, brought up to date only as the news of its previous
// restack comes back (compiz applies a burst in reverse):
// restack-paced: restack one request at a time, each after the window
// manager's answer (it grants a resize of a window of ours that is never
// mapped, in the order the requests came) behind the one before, the first
// after the answer behind what went out before it; anchor: one burst of
// _NET_RESTACK_WINDOW Above a named sibling, highest first, each just
// above the highest window of another process (the activated one above the
// highest of its own there), or restack-paced where the window manager's
// copy could mislead it.

#include "platform/x11/X11Messages.h"
#include "platform/x11/X11Stacking.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

int main(int argc, char** argv) {
    const std::string route = argc > 1 ? argv[1] : "restack";
    const std::set<std::string> routes = {
        "restack", "restack-below-top", "state-above", "configure",
        "sweep",   "restack-paced",     "anchor"};
    if (!routes.count(route))
        return 2;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return 1;
    xcb_window_t root = ewmh.screens[screen]->root;
    const std::uint32_t mask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | platform::x11::X11StackingTracker::rootEventMask();
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    platform::x11::X11StackingTracker tracker(c, root);
    tracker.seed();
    // The managed windows, as the client list names them.
    std::set<xcb_window_t> clients;
    auto readClients = [&] {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &list,
                                            nullptr))
            return;
        std::vector<xcb_window_t> now(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        for (auto w : clients)
            if (std::find(now.begin(), now.end(), w) == now.end())
                tracker.forget(w);
        clients = std::set<xcb_window_t>(now.begin(), now.end());
        tracker.track(now);
    };
    readClients();
    xcb_flush(c);

    std::unordered_map<xcb_window_t, std::uint32_t> pids;
    auto pidOf = [&](xcb_window_t w) {
        auto it = pids.find(w);
        if (it != pids.end())
            return it->second;
        std::uint32_t pid = 0;
        xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w), &pid, nullptr);
        pids[w] = pid;
        return pid;
    };
    auto message = [&](xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                       std::uint32_t d2, std::uint32_t d3) {
        platform::x11::sendToWindowManager(c, root, w, type, d0, d1, d2, d3);
    };
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    auto restack = [&](xcb_window_t w, xcb_window_t top) {
        if (route == "restack" || route == "restack-paced" || route == "anchor") {
            message(w, ewmh._NET_RESTACK_WINDOW, 2, XCB_NONE, XCB_STACK_MODE_ABOVE, 0);
        } else if (route == "restack-below-top") {
            if (w != top)
                message(w, ewmh._NET_RESTACK_WINDOW, 2, top, XCB_STACK_MODE_BELOW, 0);
        } else if (route == "state-above") {
            message(w, ewmh._NET_WM_STATE, 1, ewmh._NET_WM_STATE_ABOVE, 0, 2);
            message(w, ewmh._NET_WM_STATE, 0, ewmh._NET_WM_STATE_ABOVE, 0, 2);
        } else if (route == "configure") {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        } else {
            message(w, ewmh._NET_ACTIVE_WINDOW, 2, time, XCB_NONE, 0);
        }
    };

    // The window manager's answers, behind the requests sent before.
    const xcb_window_t answerer = xcb_generate_id(c);
    {
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, answerer, root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, ewmh.screens[screen]->root_visual,
                          XCB_CW_EVENT_MASK, &structure);
    }
    std::uint64_t asked = 0, answered = 0;
    auto widthOf = [](std::uint64_t n) { return std::uint32_t(2 + n % 64); };
    auto ask = [&] {
        const std::uint32_t width = widthOf(++asked);
        xcb_configure_window(c, answerer, XCB_CONFIG_WINDOW_WIDTH, &width);
        return asked;
    };
    // A raise sent one request at a time: what is left, and the answer
    // awaited before the next.
    std::vector<xcb_window_t> paced;
    std::size_t next = 0;
    std::uint64_t waitFor = 0;
    auto sendNext = [&] {
        if (next >= paced.size()) {
            paced.clear();
            return;
        }
        restack(paced[next++], XCB_NONE);
        waitFor = ask();
        xcb_flush(c);
    };
    // The anchored burst for the plan (bottom to top, the active window
    // last); false, with nothing sent, where the window manager's copy of
    // the stacking could mislead it: the window that lay just above the
    // anchor (or once the active window has left that place) is sent after
    // another one.
    auto sendAnchored = [&](const std::vector<xcb_window_t>& plan) {
        const auto& s = tracker.stacking();
        const std::set<xcb_window_t> planned(plan.begin(), plan.end());
        const std::vector<xcb_window_t> all =
            s.inOrder(std::set<xcb_window_t>(clients.begin(), clients.end()));
        xcb_window_t anchor = XCB_NONE;
        for (auto it = all.rbegin(); it != all.rend() && anchor == XCB_NONE; ++it)
            if (!planned.count(*it))
                anchor = *it;
        std::vector<xcb_window_t> over;
        bool past = anchor == XCB_NONE;
        for (auto w : all) {
            if (past && planned.count(w))
                over.push_back(w);
            past |= w == anchor;
        }
        std::size_t keep = 0;
        while (keep < over.size() && keep < plan.size() &&
               over[over.size() - 1 - keep] == plan[plan.size() - 1 - keep])
            ++keep;
        const xcb_window_t top = plan.back();
        std::vector<std::pair<xcb_window_t, xcb_window_t>> requests;
        if (keep == 0) {
            xcb_window_t highest = anchor;
            for (auto w : over)
                if (w != top)
                    highest = w;
            if (highest != XCB_NONE)
                requests.emplace_back(top, highest);
        }
        std::vector<xcb_window_t> rest(plan.rbegin() + long(std::max<std::size_t>(keep, 1)),
                                       plan.rend());
        if (anchor == XCB_NONE && !rest.empty())
            return false;
        const auto& frames = s.frames();
        auto at = [&](xcb_window_t w) {
            return std::size_t(std::find(frames.begin(), frames.end(), s.frameOf(w)) -
                               frames.begin());
        };
        std::vector<xcb_window_t> justAbove;
        if (const std::size_t a = at(anchor); anchor != XCB_NONE && a + 1 < frames.size()) {
            justAbove.push_back(frames[a + 1]);
            if (keep == 0 && frames[a + 1] == s.frameOf(top) && a + 2 < frames.size())
                justAbove.push_back(frames[a + 2]);
        }
        for (std::size_t i = 1; i < rest.size(); ++i)
            if (std::find(justAbove.begin(), justAbove.end(), s.frameOf(rest[i])) !=
                justAbove.end())
                return false;
        for (auto w : rest)
            requests.emplace_back(w, anchor);
        for (auto [w, sibling] : requests)
            message(w, ewmh._NET_RESTACK_WINDOW, 2, sibling, XCB_STACK_MODE_ABOVE, 0);
        return true;
    };

    std::uint32_t lastPid = 0;
    // Runs until killed.
    for (;;) {
        xcb_generic_event_t* ev = xcb_wait_for_event(c);
        if (!ev)
            break;
        bool activeChanged = false, listChanged = false;
        // Everything queued, then one look at the active window.
        for (; ev; ev = xcb_poll_for_event(c)) {
            tracker.handle(ev);
            auto* cn = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
            if ((ev->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && cn->event == answerer &&
                cn->window == answerer)
                for (std::uint64_t n = asked; n > answered && asked - n < 64; --n)
                    if (widthOf(n) == cn->width) {
                        answered = n;
                        break;
                    }
            auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && pn->window == root) {
                if (pn->atom == ewmh._NET_ACTIVE_WINDOW) {
                    activeChanged = true;
                    time = pn->time;
                }
                listChanged |= pn->atom == ewmh._NET_CLIENT_LIST;
            }
            std::free(ev);
        }
        if (listChanged)
            readClients();
        tracker.resolvePending();
        if (!paced.empty() && answered >= waitFor)
            sendNext();
        if (!activeChanged)
            continue;
        xcb_window_t active = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screen),
                                              &active, nullptr) ||
            active == XCB_NONE)
            continue;
        std::uint32_t pid = pidOf(active);
        if (pid == 0 || pid == lastPid)
            continue;
        lastPid = pid;
        std::set<xcb_window_t> mine;
        for (auto w : clients)
            if (pidOf(w) == pid)
                mine.insert(w);
        std::vector<xcb_window_t> plan;
        for (auto w : tracker.stacking().inOrder(mine))
            if (w != active)
                plan.push_back(w);
        plan.push_back(active);
        // What is left of the last raise is out of date; this one waits for
        // the answer behind what went out before it.
        paced.clear();
        next = 0;
        if (route == "anchor" && answered >= waitFor && sendAnchored(plan)) {
            waitFor = ask();
            xcb_flush(c);
        } else if (route == "anchor" || route == "restack-paced") {
            paced = plan;
            if (answered >= waitFor)
                sendNext();
        } else {
            for (auto w : plan)
                restack(w, active);
            xcb_flush(c);
        }
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    return 0;
}
