/*
 * Uses ownership of a per-user X selection as a single-instance lock. Acquire connects to the
 * display, creates an input-only window that is never mapped and, under a server grab, takes the
 * selection only if nobody owns it. The connection then stays open, because ownership lasts only
 * as long as it does. The caller watches Descriptor and calls HandleEvents, which refuses every
 * selection request. close runs at the start of Acquire, on every failure path and in the
 * destructor, so no earlier connection outlives a new attempt.
 */
#include "platform/x11/X11InstanceLock.h"

#include "platform/x11/X11Reply.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::x11 {

InstanceLock::~InstanceLock() {
    close();
}

// Can be called any number of times; clearing c_ makes Descriptor return -1 and HandleEvents
// return false afterwards.
void InstanceLock::close() {
    if (c_)
        xcb_disconnect(c_);
    c_ = nullptr;
    window_ = 0;
}

// Depends only on the real uid, so uid 1000 always gives "_VANU_S_1000" whatever display is named.
std::string InstanceLock::SelectionName() {
    return "_VANU_S_" + std::to_string(::getuid());
}

InstanceLock::Result InstanceLock::Acquire(const std::string& display, std::string* why) {
    close();
    std::string ignored;
    if (!why)
        why = &ignored;
    int screenNumber = 0;
    c_ = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an error connection rather than null on failure, so it is tested with
    // xcb_connection_has_error and still has to be disconnected by close.
    if (xcb_connection_has_error(c_)) {
        *why = "cannot connect to display " + display;
        close();
        return Result::Unavailable;
    }
    // A program started from here (a browser for the help page) must not
    // keep the connection, and with it the selection, after this process.
    const int fd = xcb_get_file_descriptor(c_);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);

    const std::string name = SelectionName();
    // only_if_exists is 0, so the server creates the atom if no client has interned the name yet.
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.c_str()), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    if (!atom || !screens.rem) {
        *why = "display " + display + " gives no atom or screen";
        close();
        return Result::Unavailable;
    }
    // The owner: a window of its own that is never mapped.
    window_ = xcb_generate_id(c_);
    // A 1x1 input-only window at -1,-1 with no border; it exists only to give the selection an
    // owner id.
    xcb_create_window(c_, 0, window_, screens.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    // Looking and taking are one step for the server: no other client's
    // request comes between them, so of two starts at once only one takes
    // the selection.
    xcb_grab_server(c_);
    Reply<xcb_get_selection_owner_reply_t> before(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr));
    bool taken = false;
    // Ownership is set only when the selection has no owner, so a running copy is never displaced.
    if (before && before->owner == XCB_NONE) {
        xcb_set_selection_owner(c_, window_, atom->atom, XCB_CURRENT_TIME);
        Reply<xcb_get_selection_owner_reply_t> after(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr));
        // SetSelectionOwner has no reply, so the owner is read back to learn whether the request
        // took effect.
        taken = after && after->owner == window_;
    }
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    // A null first reply means the round trip itself failed, not that the selection is held.
    if (!before || xcb_connection_has_error(c_)) {
        *why = "the connection to display " + display + " broke";
        close();
        return Result::Unavailable;
    }
    if (!taken) {
        close();
        return Result::HeldElsewhere;
    }
    // The connection stays open here; closing it would give the selection up.
    return Result::Acquired;
}

int InstanceLock::Descriptor() const {
    return c_ ? xcb_get_file_descriptor(c_) : -1;
}

bool InstanceLock::HandleEvents() {
    if (!c_)
        return false;
    bool answered = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        // Masking with 0x7f clears the high bit that marks events sent through SendEvent, so those
        // are matched too.
        if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
            xcb_selection_notify_event_t refusal{};
            refusal.response_type = XCB_SELECTION_NOTIFY;
            refusal.time = r->time;
            refusal.requestor = r->requestor;
            refusal.selection = r->selection;
            refusal.target = r->target;
            // A SelectionNotify whose property is None tells the requestor its conversion was
            // refused.
            refusal.property = XCB_NONE;
            xcb_send_event(c_, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&refusal));
            answered = true;
        }
        std::free(e);
    }
    if (answered)
        xcb_flush(c_);
    // False tells the caller to stop watching the descriptor.
    return !xcb_connection_has_error(c_);
}

} // namespace platform::x11
