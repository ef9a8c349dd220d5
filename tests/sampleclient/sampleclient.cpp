// A small X11 client for the tests, the demo and the benchmark: one process
// with several top-level windows of one WM_CLASS.
//
//   vanu_sampleclient [--class NAME] [--windows N] [--no-pid] [--type TYPE]
//                     [--machine HOST] [--flood] [--stay]
//
// TYPE is normal (the default), desktop or dock; with desktop or dock the
// first window has that type and the others are normal ones (a file manager
// that draws the desktop and has windows of its own). Each window gets
// WM_CLASS (NAME, NAME), a title "NAME N", _NET_WM_PID (unless --no-pid)
// and its window type. --machine sets WM_CLIENT_MACHINE, as a client on
// another host would. --flood: once the windows are reported, their
// _NET_WM_PID and WM_CLASS are rewritten without a pause until the client
// ends, as a hostile client may. Once every window is mapped, their ids are printed on
// standard output, one "0x..." per line, in creation order. The client ends
// on SIGTERM/SIGINT or when its last window has been closed (with --stay,
// only on SIGTERM/SIGINT).

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
             const std::string& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, 8, std::uint32_t(text.size()),
                        text.data());
}

int usage() {
    std::fprintf(stderr, "usage: vanu_sampleclient [--class NAME] [--windows N] [--no-pid] "
                         "[--type normal|desktop|dock] [--machine HOST] [--flood] [--stay]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string cls = "Sample";
    int count = 1;
    bool withPid = true;
    std::string type = "normal";
    std::string machine;
    bool flood = false;
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--class" && i + 1 < argc)
            cls = argv[++i];
        else if (a == "--windows" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (a == "--no-pid")
            withPid = false;
        else if (a == "--type" && i + 1 < argc)
            type = argv[++i];
        else if (a == "--machine" && i + 1 < argc)
            machine = argv[++i];
        else if (a == "--flood")
            flood = true;
        else if (a == "--stay")
            stay = true;
        else
            return usage();
    }
    if (count < 1 || count > 1000 || (type != "normal" && type != "desktop" && type != "dock"))
        return usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "vanu_sampleclient: cannot connect to the X display\n");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t wmProtocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t wmDelete = atom(c, "WM_DELETE_WINDOW");
    const xcb_atom_t netPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netType = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalType = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t firstType = type == "desktop" ? atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP")
                                 : type == "dock"  ? atom(c, "_NET_WM_WINDOW_TYPE_DOCK")
                                                   : normalType;

    // A colour and a position per class, so that the demo's screenshot shows
    // which windows belong together.
    std::uint32_t hash = 2166136261u;
    for (unsigned char ch : cls)
        hash = (hash ^ ch) * 16777619u;
    const std::uint32_t colour = 0x404040u | (hash & 0xbfbfbfu);
    const int baseX = int(hash % 640), baseY = int((hash >> 8) % 360);

    // A cascade that starts again at the top before it would leave the
    // screen: some window managers activate no window beyond its edge.
    const int fit = 1 + std::max(0, std::min((screen->width_in_pixels - 320 - baseX) / 90,
                                             (screen->height_in_pixels - 200 - baseY) / 60));

    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        xcb_window_t w = xcb_generate_id(c);
        std::uint32_t values[] = {colour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        const bool special = i == 0 && type != "normal";
        const xcb_atom_t typeAtom = i == 0 ? firstType : normalType;
        const int step = i % fit;
        int x = special ? 0 : baseX + 90 * step;
        int y = special ? (type == "dock" ? screen->height_in_pixels - 32 : 0) : baseY + 60 * step;
        std::uint16_t width = special ? screen->width_in_pixels : 320;
        std::uint16_t height = !special ? 200 : type == "dock" ? 32 : screen->height_in_pixels;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(x),
                          std::int16_t(y), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const std::string title = cls + " " + std::to_string(i + 1);
        std::string wmClass = cls + '\0' + cls + '\0';
        setText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        setText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
        setText(c, w, netName, utf8, title);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmProtocols, XCB_ATOM_ATOM, 32, 1,
                            &wmDelete);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netType, XCB_ATOM_ATOM, 32, 1, &typeAtom);
        if (!machine.empty())
            setText(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, machine);
        if (withPid) {
            std::uint32_t pid = std::uint32_t(::getpid());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
        }
        // Where we put it, so that the windows of the classes overlap.
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, x, y);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
        xcb_map_window(c, w);
        windows.push_back(w);
    }
    xcb_flush(c);

    // Report the windows once the server has mapped them all.
    std::size_t mapped = 0;
    bool reported = false;
    std::size_t alive = windows.size();
    const int fd = xcb_get_file_descriptor(c);
    while (!g_stop && (alive > 0 || stay)) {
        xcb_generic_event_t* ev;
        while ((ev = xcb_poll_for_event(c))) {
            switch (ev->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                ++mapped;
                break;
            case XCB_DESTROY_NOTIFY:
                --alive;
                break;
            case XCB_CLIENT_MESSAGE: {
                auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
                if (cm->type == wmProtocols && cm->data.data32[0] == wmDelete)
                    xcb_destroy_window(c, cm->window);
                xcb_flush(c);
                break;
            }
            default:
                break;
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(c))
            break;
        if (!reported && mapped >= windows.size()) {
            for (auto w : windows)
                std::printf("0x%08x\n", w);
            std::fflush(stdout);
            reported = true;
        }
        if (reported && flood) {
            std::uint32_t pid = std::uint32_t(::getpid());
            const std::string wmClass = cls + '\0' + cls + '\0';
            for (int i = 0; i < 1000; ++i)
                for (auto w : windows) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32,
                                        1, &pid);
                    setText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
                }
            xcb_flush(c);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 200);
    }
    xcb_disconnect(c);
    return 0;
}
