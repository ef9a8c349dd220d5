#include "platform/x11/X11PointerHold.h"

#include "platform/x11/X11Reply.h"

#include <xcb/xcbext.h>

#include <cstdlib>

namespace platform::x11 {

namespace {
// The pointer is held at most this long during a raise: window managers
// answer within milliseconds; this leaves room for a loaded machine.
constexpr int kHoldMs = 400;
// How deep the window under the pointer is looked for (a client's window
// in a window manager's frame lies a few levels below the root).
constexpr int kPointerDepth = 8;
} // namespace

X11PointerHold::X11PointerHold(xcb_connection_t* c, xcb_window_t root, X11Answers& answers)
    : c_(c), root_(root), answers_(answers) {
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { release(); });
}

void X11PointerHold::hold() {
    // No crossing event goes to the window manager while the pointer is
    // held. Held already by someone else (a drag): not held.
    grab(root_);
    // A search for the window under the pointer is out of date.
    dropQuery();
    under_ = root_;
    depth_ = 0;
    holding_ = true;
    until_ = 0;
    timer_.start(kHoldMs);
}

void X11PointerHold::until(std::uint64_t ask) {
    if (holding_)
        until_ = ask;
}

void X11PointerHold::answered(bool moreToCome) {
    if (!holding_)
        return;
    if (queryAsk_ != 0) {
        if (answers_.answered() >= queryAsk_)
            findPointerWindow();
    } else if (answers_.answered() >= until_ && !moreToCome) {
        lookBelow(root_);
    }
}

void X11PointerHold::lookBelow(xcb_window_t w) {
    // Released from the root, the pointer would enter the window it is in,
    // for the server, and some window managers focus a window on that
    // crossing whatever its kind (evilwm): it is let go from the deepest
    // window under it, whose release crosses nothing.
    under_ = w;
    if (depth_++ >= kPointerDepth) {
        release();
        return;
    }
    query_ = xcb_query_pointer(c_, w).sequence;
    queryAsk_ = answers_.ask();
    xcb_flush(c_);
}

void X11PointerHold::findPointerWindow() {
    // The reply came before the answer behind it.
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool came = xcb_poll_for_reply(c_, query_, &reply, &error) != 0;
    std::free(error);
    if (came)
        query_ = 0;
    dropQuery();
    Reply<xcb_query_pointer_reply_t> r(static_cast<xcb_query_pointer_reply_t*>(reply));
    if (r && r->same_screen && r->child != XCB_NONE)
        lookBelow(r->child);
    else
        release();
}

void X11PointerHold::grab(xcb_window_t w) {
    // Refused while someone else holds it: nothing to wait for either way.
    const auto cookie = xcb_grab_pointer(c_, 0, w, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_discard_reply(c_, cookie.sequence);
}

void X11PointerHold::dropQuery() {
    if (query_ != 0)
        xcb_discard_reply(c_, query_);
    query_ = 0;
    queryAsk_ = 0;
}

void X11PointerHold::release() {
    timer_.stop();
    if (!holding_)
        return;
    holding_ = false;
    dropQuery();
    // Held on the window found (the root when the time ran out before it
    // was), then let go.
    if (under_ != root_ && under_ != XCB_NONE)
        grab(under_);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    xcb_flush(c_);
}

} // namespace platform::x11
