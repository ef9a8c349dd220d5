#pragma once
// The pointer held while the window manager carries out a raise: the
// crossing events that its restacking makes go nowhere, so a window manager
// whose focus follows the pointer does not focus the window that the raise
// brings under it (pekwm acts on the crossings its own restacking makes).
// The hold lasts until the window manager has answered behind the raise's
// last request, never longer than a short time, and ends on the window
// under the pointer, so that its end crosses into no window either (evilwm
// focuses a window on any crossing). While another program holds the
// pointer (a drag), nothing is held.

#include "platform/x11/X11Answers.h"

#include <xcb/xcb.h>

#include <QTimer>

#include <cstdint>

namespace platform::x11 {

class X11PointerHold {
  public:
    X11PointerHold(xcb_connection_t* c, xcb_window_t root, X11Answers& answers);
    X11PointerHold(const X11PointerHold&) = delete;
    X11PointerHold& operator=(const X11PointerHold&) = delete;

    // Holds the pointer while the window manager carries out the requests
    // about to be sent, up to the answer behind the last of them (until())
    // or a short time.
    void hold();
    // The answer behind the last request of the raise (0: none asked yet).
    void until(std::uint64_t ask);
    // The window manager has answered: once it has answered behind the
    // raise and no more requests of it are to come, the window under the
    // pointer is looked for, a level at a time, each level's reply read
    // once the answer asked for behind it has come (no wait in a flood of
    // events); then the pointer is let go from there.
    void answered(bool moreToCome);

  private:
    void lookBelow(xcb_window_t w);
    void findPointerWindow();
    // Lets the pointer go from the window found so far.
    void release();
    void grab(xcb_window_t w);
    // Forgets the search's request under way, if any.
    void dropQuery();

    xcb_connection_t* c_;
    xcb_window_t root_;
    X11Answers& answers_;
    bool holding_ = false;
    std::uint64_t until_ = 0;
    QTimer timer_;
    // The window under the pointer found so far, and the level being asked
    // for (its request and the answer behind it; 0: none asked).
    xcb_window_t under_ = XCB_NONE;
    int depth_ = 0;
    unsigned int query_ = 0;
    std::uint64_t queryAsk_ = 0;
};

} // namespace platform::x11
