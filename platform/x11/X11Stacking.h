#pragma once
// The real stacking order of the desktop: the root window's children (the
// window manager's frames, override-redirect windows, clients of a window
// manager that does not reparent), bottom to top, with the client window
// that each frame holds.
//
// Window managers write _NET_CLIENT_LIST_STACKING in either direction, late
// or not at all; the server's own order is what the user sees. It is read
// once (QueryTree of the root) and then kept from the SubstructureNotify
// events of the root, so reading it never waits for the server. Which
// client a frame holds is found by walking up from the client (batched
// QueryTree requests) when a client is new or reparented.
//
// The order logic takes plain values, so a test can feed it events and
// read the order without a server.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

namespace platform::x11 {

class X11Stacking {
  public:
    // --- the order, from a QueryTree of the root and from its events -------
    // Replaces the whole order: the root's children, bottom to top.
    void reset(std::vector<xcb_window_t> children);
    // CreateNotify on the root, or a window reparented to the root: a new
    // child goes on top of its siblings.
    void added(xcb_window_t w);
    // DestroyNotify, or a child reparented away from the root. Also drops
    // the window as a client.
    void removed(xcb_window_t w);
    // ConfigureNotify on the root: w now lies just above `above` (none: at
    // the bottom). An unknown `above` puts w on top, which a later event
    // corrects.
    void restacked(xcb_window_t w, xcb_window_t above);
    // CirculateNotify on the root.
    void circulated(xcb_window_t w, bool toTop);

    // --- clients -------------------------------------------------------------
    // The client `client` lies in the root child `frame` (which may be the
    // client itself).
    void setFrame(xcb_window_t client, xcb_window_t frame);
    void forgetClient(xcb_window_t client);
    // The root child that holds the client; none when not known.
    xcb_window_t frameOf(xcb_window_t client) const;

    // The root's children, bottom to top.
    const std::vector<xcb_window_t>& frames() const { return order_; }
    // The known clients, bottom to top by their frames.
    std::vector<xcb_window_t> clients() const;
    // Of these clients, those that have a frame, bottom to top.
    std::vector<xcb_window_t> inOrder(const std::set<xcb_window_t>& ws) const;
    // The same, bottom to top as their frames lay in `earlier` (a copy of
    // frames() taken before): those whose frame was not there yet come
    // above the others, in the present order.
    std::vector<xcb_window_t> inOrder(const std::set<xcb_window_t>& ws,
                                      const std::vector<xcb_window_t>& earlier) const;
    // Grows at every change of the order.
    std::uint64_t generation() const { return generation_; }

  private:
    std::size_t indexOf(xcb_window_t w) const;

    std::vector<xcb_window_t> order_;
    std::unordered_map<xcb_window_t, xcb_window_t> frameOfClient_;
    std::unordered_map<xcb_window_t, xcb_window_t> clientOfFrame_;
    std::uint64_t generation_ = 0;
};

// Keeps an X11Stacking up to date on a connection: seeds it, takes the
// structure events and finds the frames of clients.
class X11StackingTracker {
  public:
    X11StackingTracker(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {}

    // Asks for the root's structure events (the caller includes the mask
    // returned here in the root's event mask) ...
    static std::uint32_t rootEventMask() { return XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY; }
    // ... then reads the root's children once.
    void seed();
    // Takes a structure event (of the root or of a client); false when it
    // is none.
    bool handle(const xcb_generic_event_t* ev);
    // Finds the frames of these clients (and of those the events marked).
    void track(const std::vector<xcb_window_t>& clients);
    void forget(xcb_window_t client);
    // Finds the frames that the events have left open, in one batch.
    void resolvePending();

    const X11Stacking& stacking() const { return s_; }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    X11Stacking s_;
    std::set<xcb_window_t> tracked_, pending_;
};

} // namespace platform::x11
