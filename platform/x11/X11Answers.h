#pragma once
// The window manager's answers behind requests: a ConfigureWindow of a
// window of our own that is never mapped, which every window manager grants
// (as its owner asked) in the order the requests came, so once its answer
// shows, the requests sent before it have been handled. Each answer gives
// the window another width, which tells the answers apart.

#include <xcb/xcb.h>

#include <cstdint>

namespace platform::x11 {

class X11Answers {
  public:
    X11Answers(xcb_connection_t* c, xcb_window_t root);
    X11Answers(const X11Answers&) = delete;
    X11Answers& operator=(const X11Answers&) = delete;

    // The window that the answers come on.
    xcb_window_t window() const { return window_; }
    // Asks for an answer behind the requests sent so far; returns its
    // number (the first is 1). Not flushed.
    std::uint64_t ask();
    // The number of the last answer asked for, and of the last one given.
    std::uint64_t asked() const { return asked_; }
    std::uint64_t answered() const { return answered_; }
    // Takes the answer that this event carries; false when it is none.
    bool take(const xcb_generic_event_t* ev);

  private:
    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
    std::uint64_t asked_ = 0, answered_ = 0;
};

} // namespace platform::x11
