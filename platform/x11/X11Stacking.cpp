/*
 * Keeps a copy of the root window's children in stacking order, bottom first, and a two-way map
 * between clients and their frames, updated from the root's structure events instead of asking the
 * server on each use. X11Stacking holds the order, the maps and a generation count that changes
 * raise. X11StackingTracker feeds it: seed() reads the tree once, handle() applies each event, and
 * track() finds the frame of each client the program follows by walking up the tree. A reparent of
 * a followed client drops its frame and queues it for the next walk.
 */
#include "platform/x11/X11Stacking.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace platform::x11 {

namespace {
// Stands for a window that is not in the order; indexOf() returns it.
constexpr std::size_t npos = std::size_t(-1);
// Frames nest clients a few windows deep at most.
constexpr int kMaxDepth = 8;
} // namespace

// Index 0 is the lowest window, as the order keeps the bottom-to-top order the server reports.
std::size_t X11Stacking::indexOf(xcb_window_t w) const {
    auto it = std::find(order_.begin(), order_.end(), w);
    return it == order_.end() ? npos : std::size_t(it - order_.begin());
}

void X11Stacking::reset(std::vector<xcb_window_t> children) {
    order_ = std::move(children);
    ++generation_;
}

// A new root child goes on top, where X stacks it; an earlier entry is dropped first, so the
// window appears once.
void X11Stacking::added(xcb_window_t w) {
    auto i = indexOf(w);
    if (i != npos)
        order_.erase(order_.begin() + std::ptrdiff_t(i));
    order_.push_back(w);
    ++generation_;
}

void X11Stacking::removed(xcb_window_t w) {
    auto i = indexOf(w);
    if (i != npos) {
        order_.erase(order_.begin() + std::ptrdiff_t(i));
        ++generation_;
    }
    // A frame that goes takes its client's place with it.
    auto c = clientOfFrame_.find(w);
    if (c != clientOfFrame_.end()) {
        // A client on the root is its own frame; its entry is left for forgetClient(w) below.
        if (c->second != w)
            frameOfClient_.erase(c->second);
        clientOfFrame_.erase(c);
    }
    forgetClient(w);
}

// above is the sibling just below w, as in ConfigureNotify: none puts w at the bottom, and an
// unknown sibling puts it on top.
void X11Stacking::restacked(xcb_window_t w, xcb_window_t above) {
    auto i = indexOf(w);
    if (i != npos)
        order_.erase(order_.begin() + std::ptrdiff_t(i));
    if (above == XCB_NONE) {
        order_.insert(order_.begin(), w);
    } else {
        auto j = indexOf(above);
        if (j == npos)
            order_.push_back(w);
        else
            order_.insert(order_.begin() + std::ptrdiff_t(j) + 1, w);
    }
    // The generation moves on only when w's place changed or w is alone: in [a,b,c], restacked(b,
    // a) erases b at 1 and puts it back at 1, so nothing changes. A window not there before (i is
    // npos) always counts.
    if (order_.size() == 1 || i != indexOf(w))
        ++generation_;
}

void X11Stacking::circulated(xcb_window_t w, bool toTop) {
    auto i = indexOf(w);
    if (i == npos)
        return;
    order_.erase(order_.begin() + std::ptrdiff_t(i));
    if (toTop)
        order_.push_back(w);
    else
        order_.insert(order_.begin(), w);
    ++generation_;
}

// Drops the client's old frame, and whatever client the frame held before, so each frame maps to
// one client and back.
void X11Stacking::setFrame(xcb_window_t client, xcb_window_t frame) {
    forgetClient(client);
    auto old = clientOfFrame_.find(frame);
    if (old != clientOfFrame_.end())
        frameOfClient_.erase(old->second);
    frameOfClient_[client] = frame;
    clientOfFrame_[frame] = client;
    ++generation_;
}

void X11Stacking::forgetClient(xcb_window_t client) {
    auto f = frameOfClient_.find(client);
    if (f == frameOfClient_.end())
        return;
    auto c = clientOfFrame_.find(f->second);
    if (c != clientOfFrame_.end() && c->second == client)
        clientOfFrame_.erase(c);
    frameOfClient_.erase(f);
}

// Without a recorded frame, a client that is itself a root child is its own frame; otherwise the
// result is none.
xcb_window_t X11Stacking::frameOf(xcb_window_t client) const {
    auto f = frameOfClient_.find(client);
    if (f != frameOfClient_.end())
        return f->second;
    // A window manager that does not reparent leaves the client on the root.
    return indexOf(client) != npos ? client : XCB_NONE;
}

// Bottom to top, and only the frames with a known client.
std::vector<xcb_window_t> X11Stacking::clients() const {
    std::vector<xcb_window_t> r;
    for (auto f : order_) {
        auto c = clientOfFrame_.find(f);
        if (c != clientOfFrame_.end())
            r.push_back(c->second);
    }
    return r;
}

std::vector<xcb_window_t> X11Stacking::inOrder(const std::set<xcb_window_t>& ws) const {
    return inOrder(ws, {});
}

// Windows whose frame lay in earlier keep that order; the rest follow in their present order. With
// earlier [f2,f1] and a third frame f3 now at 5, the result is c2, c1, c3. Windows whose frame is
// not stacked are left out.
std::vector<xcb_window_t> X11Stacking::inOrder(const std::set<xcb_window_t>& ws,
                                               const std::vector<xcb_window_t>& earlier) const {
    std::unordered_map<xcb_window_t, std::size_t> before;
    for (std::size_t i = 0; i < earlier.size(); ++i)
        before.emplace(earlier[i], i);
    // Sorted on (not there before, where it lay before or lies now).
    std::vector<std::tuple<bool, std::size_t, xcb_window_t>> found;
    for (auto w : ws) {
        const xcb_window_t f = frameOf(w);
        const auto now = indexOf(f);
        if (now == npos)
            continue;
        const auto then = before.find(f);
        if (then != before.end())
            found.emplace_back(false, then->second, w);
        else
            found.emplace_back(true, now, w);
    }
    std::sort(found.begin(), found.end());
    std::vector<xcb_window_t> r;
    for (auto& [late, i, w] : found)
        r.push_back(w);
    return r;
}

// --- on a connection ------------------------------------------------------------

void X11StackingTracker::seed() {
    // Query-tree children come bottom to top, the order reset() expects; a failed reply leaves the
    // copy as it was.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> r(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
    if (!r)
        return;
    const xcb_window_t* kids = xcb_query_tree_children(r.get());
    s_.reset(std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(r.get())));
}

bool X11StackingTracker::handle(const xcb_generic_event_t* ev) {
    // The top bit marks an event sent with SendEvent rather than by the server.
    const bool synthetic = (ev->response_type & 0x80) != 0;
    switch (ev->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
        // Only root children are stacked; windows created inside frames are ignored.
        if (e->parent == root_)
            s_.added(e->window);
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
        // removed() handles a frame and a client alike.
        s_.removed(e->window);
        tracked_.erase(e->window);
        pending_.erase(e->window);
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev);
        // On the root's side the window either came to the root or left it.
        if (e->event == root_) {
            if (e->parent == root_)
                s_.added(e->window);
            else
                s_.removed(e->window);
        }
        // A client moved into a frame or out of it: find its frame anew.
        if (tracked_.count(e->window)) {
            s_.forgetClient(e->window);
            pending_.insert(e->window);
        }
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
        // Only the server's own notifies show the real stacking; SendEvent ones are set aside.
        if (!synthetic && e->event == root_ && e->window != root_)
            s_.restacked(e->window, e->above_sibling);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(ev);
        if (e->event == root_)
            s_.circulated(e->window, e->place == XCB_PLACE_ON_TOP);
        return true;
    }
    default:
        // False: not a stacking event, for the caller to pass on.
        return false;
    }
}

// Only clients not followed before are queued; the walk also takes clients queued by reparents.
void X11StackingTracker::track(const std::vector<xcb_window_t>& clients) {
    for (auto w : clients)
        if (tracked_.insert(w).second)
            pending_.insert(w);
    resolvePending();
}

void X11StackingTracker::forget(xcb_window_t client) {
    tracked_.erase(client);
    pending_.erase(client);
    s_.forgetClient(client);
}

void X11StackingTracker::resolvePending() {
    // Only the clients the program cares about; other windows that moved
    // (a frame's own parts, menus) are left alone.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> walk; // client, current
    for (auto w : pending_)
        if (tracked_.count(w))
            walk.emplace_back(w, w);
    pending_.clear();
    if (walk.empty())
        return;
    // A parent that is a child of the root as far as the events tell is the
    // frame: the walk ends there without asking the server.
    const std::unordered_set<xcb_window_t> rootChildren(s_.frames().begin(), s_.frames().end());
    // Every level is one batch: all requests first, then the replies.
    for (int depth = 0; depth < kMaxDepth && !walk.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(walk.size());
        for (auto& [client, cur] : walk)
            cookies.push_back(xcb_query_tree(c_, cur));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> r(
                xcb_query_tree_reply(c_, cookies[i], nullptr), &std::free);
            // A client whose walk ends here without a frame gets none until it is queued again.
            if (!r)
                continue; // gone meanwhile: its DestroyNotify follows
            // A parent that is the root makes the current window the frame; at depth 0 that is the
            // client itself, for a window manager that does not reparent.
            if (r->parent == root_)
                s_.setFrame(walk[i].first, walk[i].second);
            else if (rootChildren.count(r->parent))
                s_.setFrame(walk[i].first, r->parent);
            else if (r->parent != XCB_NONE)
                next.emplace_back(walk[i].first, r->parent);
        }
        walk = std::move(next);
    }
}

} // namespace platform::x11
