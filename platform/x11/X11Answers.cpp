#include "platform/x11/X11Answers.h"

namespace platform::x11 {

namespace {
// The widths of the window, one an answer, in turn.
constexpr std::uint32_t kAnswerWidths = 64;
std::uint16_t widthOf(std::uint64_t ask) {
    return std::uint16_t(2 + ask % kAnswerWidths);
}
} // namespace

X11Answers::X11Answers(xcb_connection_t* c, xcb_window_t root) : c_(c) {
    // Never mapped, off the screen, 1 pixel: no window manager manages it,
    // every one grants its owner's ConfigureWindow.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen ? screen->root_visual : XCB_NONE,
                      XCB_CW_EVENT_MASK, &mask);
}

std::uint64_t X11Answers::ask() {
    ++asked_;
    const std::uint32_t width = widthOf(asked_);
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH, &width);
    return asked_;
}

bool X11Answers::take(const xcb_generic_event_t* ev) {
    if ((ev->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
    if (e->event != window_ || e->window != window_)
        return false;
    // Answers come in order; one that a window manager merged with a later
    // one answers both.
    for (std::uint64_t n = asked_; n > answered_ && asked_ - n < kAnswerWidths; --n)
        if (widthOf(n) == e->width) {
            answered_ = n;
            break;
        }
    return true;
}

} // namespace platform::x11
