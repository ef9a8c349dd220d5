#pragma once
// A private X11 desktop for one test: an Xvfb server on a free display
// (chosen by the server itself through -displayfd) with a window manager on
// it, Openbox unless the fixture chooses another.
// DISPLAY points at it for the length of the test, a QApplication exists
// (offscreen by default; a fixture may choose "xcb" to put Qt itself on the
// private display), and every process started through spawn() is ended in
// TearDown, the window manager and the server last. Tests share nothing.
// It also has the requests the tests make of the server themselves (atoms,
// the window manager's lists, client messages) and starts sample clients.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class XvfbFixture : public ::testing::Test {
  protected:
    // The Qt platform plugin of the test's QApplication.
    virtual const char* qtPlatform() const { return "offscreen"; }
    // The window manager's command line (none: the test plays the window
    // manager itself).
    virtual std::vector<std::string> windowManager() const { return {"openbox", "--sm-disable"}; }
    // Whether it lists its clients in _NET_CLIENT_LIST (twm does not): the
    // sign that it has started.
    virtual bool windowManagerListsClients() const { return true; }

    void SetUp() override {
        if (const char* d = std::getenv("DISPLAY"))
            oldDisplay_ = d;
        startServer();
        if (HasFatalFailure())
            return;
        if (!windowManager().empty())
            startWindowManager();
        if (HasFatalFailure())
            return;
        qputenv("QT_QPA_PLATFORM", qtPlatform());
        static char arg0[] = "vanu_x11_tests";
        static char* argv[] = {arg0, nullptr};
        static int argc = 1;
        qapp_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void TearDown() override {
        qapp_.reset();
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            stop(*it);
        children_.clear();
        endServer();
        if (oldDisplay_)
            setenv("DISPLAY", oldDisplay_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

  public:
    // ":N" of the private server.
    const std::string& display() const { return display_; }

    // The test's own connection to the private server (made on first use,
    // closed in TearDown).
    xcb_connection_t* x() {
        if (!conn_) {
            conn_ = xcb_connect(display_.c_str(), nullptr);
            EXPECT_EQ(xcb_connection_has_error(conn_), 0);
        }
        return conn_;
    }
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(x())).data->root; }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            x(), xcb_intern_atom(x(), 0, std::uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // A property of 32-bit values of the window (empty when it has none).
    std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* prop) {
        auto* r = xcb_get_property_reply(
            x(), xcb_get_property(x(), 0, w, atom(prop), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        std::vector<std::uint32_t> v;
        if (r && r->format == 32) {
            auto* d = static_cast<std::uint32_t*>(xcb_get_property_value(r));
            v.assign(d, d + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return v;
    }
    // A property of the root window: windows, or numbers.
    std::vector<xcb_window_t> windowList(const char* prop) { return cardinals(root(), prop); }
    // Bottom to top, as the window manager has it.
    std::vector<xcb_window_t> stacking() { return windowList("_NET_CLIENT_LIST_STACKING"); }
    // The active window as the window manager says, and the input focus.
    xcb_window_t active() {
        auto v = windowList("_NET_ACTIVE_WINDOW");
        return v.empty() ? 0 : v[0];
    }
    xcb_window_t focus() {
        auto* r = xcb_get_input_focus_reply(x(), xcb_get_input_focus(x()), nullptr);
        xcb_window_t f = r ? r->focus : 0;
        std::free(r);
        return f;
    }
    // Minimised, as the window manager says.
    bool hidden(xcb_window_t w) {
        auto st = cardinals(w, "_NET_WM_STATE");
        return std::find(st.begin(), st.end(), atom("_NET_WM_STATE_HIDDEN")) != st.end();
    }

    // Whether the window manager manages every one of these windows.
    bool managed(const std::vector<xcb_window_t>& ws) {
        auto list = windowList("_NET_CLIENT_LIST");
        return std::all_of(ws.begin(), ws.end(), [&](xcb_window_t w) {
            return std::find(list.begin(), list.end(), w) != list.end();
        });
    }

    // A client message about window w to the window manager, as a pager or a
    // task bar sends it.
    void rootMessage(xcb_window_t w, const char* type, std::vector<std::uint32_t> data) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom(type);
        for (std::size_t i = 0; i < data.size() && i < 5; ++i)
            ev.data.data32[i] = data[i];
        xcb_send_event(x(), 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(x());
    }

    // Waits until the window manager has handled every request that reached
    // the server before this call: it answers a request for a window's frame
    // extents (of a window of ours that it does not manage) by setting them,
    // and it handles the requests in the order they came. False when it gave
    // no answer within the limit.
    bool wmSync(int timeoutMs = 5000) {
        if (!sentinel_) {
            xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x())).data;
            sentinel_ = xcb_generate_id(x());
            xcb_create_window(x(), XCB_COPY_FROM_PARENT, sentinel_, s->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        }
        xcb_delete_property(x(), sentinel_, atom("_NET_FRAME_EXTENTS"));
        rootMessage(sentinel_, "_NET_REQUEST_FRAME_EXTENTS", {});
        return waitUntil([&] { return !cardinals(sentinel_, "_NET_FRAME_EXTENTS").empty(); },
                         timeoutMs);
    }

    // The changes of the active window (_NET_ACTIVE_WINDOW on the root), seen
    // on a connection of its own from its making on.
    class ActiveWindowChanges {
      public:
        explicit ActiveWindowChanges(XvfbFixture& f)
            : c_(xcb_connect(f.display().c_str(), nullptr)), atom_(f.atom("_NET_ACTIVE_WINDOW")) {
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, f.root(), XCB_CW_EVENT_MASK, &mask);
            take();
        }
        ~ActiveWindowChanges() { xcb_disconnect(c_); }
        ActiveWindowChanges(const ActiveWindowChanges&) = delete;
        ActiveWindowChanges& operator=(const ActiveWindowChanges&) = delete;
        // How many changes the server made since the last call, up to the
        // requests that reached it before this one.
        int take() {
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            int n = 0;
            while (auto* ev = xcb_poll_for_event(c_)) {
                if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == atom_)
                    ++n;
                std::free(ev);
            }
            return n;
        }

      private:
        xcb_connection_t* c_;
        xcb_atom_t atom_;
    };

    // The windows of `all` that are in `keep`, in the order of `all`.
    static std::vector<xcb_window_t> only(const std::vector<xcb_window_t>& all,
                                          const std::vector<xcb_window_t>& keep) {
        std::vector<xcb_window_t> r;
        for (auto w : all)
            if (std::find(keep.begin(), keep.end(), w) != keep.end())
                r.push_back(w);
        return r;
    }
    // The windows' IDs in hex, for a failure message.
    static std::string names(const std::vector<xcb_window_t>& ws) {
        std::ostringstream s;
        for (auto w : ws)
            s << std::hex << "0x" << w << ' ';
        return s.str();
    }

    // A sample client (tests/sampleclient): its process and its windows.
    struct Client {
        pid_t pid = 0;
        std::vector<xcb_window_t> w;
    };
    // Starts a sample client with n windows of class cls (and the extra
    // options) and reads the windows it made from its output: all n, or
    // fewer when it did not report them in time. It is ended in TearDown.
    Client spawnClient(const std::string& cls, int n, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {binaryDir() + "/bin/vanu_sampleclient", "--class", cls,
                                         "--windows", std::to_string(n)};
        args.insert(args.end(), extra.begin(), extra.end());
        int fd = -1;
        Client c;
        c.pid = spawn(args, &fd);
        std::string text = readLines(fd, n);
        ::close(fd);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            c.w.push_back(xcb_window_t(std::stoul(line, nullptr, 16)));
        return c;
    }

    // What a child writes on the pipe fd, up to its n-th line or until the
    // wait runs out (Qt's event loop runs meanwhile).
    std::string readLines(int fd, int n, int timeoutMs = 5000) {
        std::string text;
        waitUntil(
            [&] {
                pollfd p{fd, POLLIN, 0};
                char buf[256];
                if (::poll(&p, 1, 0) > 0) {
                    ssize_t r = ::read(fd, buf, sizeof buf);
                    if (r > 0)
                        text.append(buf, std::size_t(r));
                }
                return std::count(text.begin(), text.end(), '\n') >= n;
            },
            timeoutMs);
        return text;
    }

    // Starts a process on the private display; it is ended in TearDown. With
    // outFd, *outFd receives the read end of a pipe on its standard output.
    pid_t spawn(const std::vector<std::string>& args, int* outFd = nullptr) {
        pid_t pid = spawnProcess(args, outFd);
        if (pid > 0)
            children_.push_back(pid);
        return pid;
    }

    // Runs a command to its end; returns its exit status (-1 when it did not
    // start or end normally). Its standard output goes to *out when given.
    int run(const std::vector<std::string>& args, std::string* out = nullptr) {
        int fd = -1;
        pid_t pid = spawnProcess(args, &fd);
        if (pid <= 0)
            return -1;
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buf, std::size_t(n));
        ::close(fd);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (out)
            *out = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The X server goes away at once, as when the session ends.
    void killServer() {
        if (conn_) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
        }
        if (server_ > 0)
            ::kill(server_, SIGKILL);
        reap(server_, 3000);
        server_ = 0;
    }

    // The server and the window manager go, and a new server takes their
    // place, with no client yet. With a wrapper, the server runs under it
    // (a command that runs the rest of its line).
    void freshServer(const std::vector<std::string>& wrapper = {}) {
        endServer();
        startServer(wrapper);
    }

    // Whether another client could take the pointer now (and gives it
    // back at once): the program holds it while a window manager carries
    // out a raise.
    bool pointerFree() {
        auto* r = xcb_grab_pointer_reply(x(),
                                         xcb_grab_pointer(x(), 0, root(), 0, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                          XCB_CURRENT_TIME),
                                         nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        // Given back before anything else happens.
        xcb_ungrab_pointer(x(), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(x(), xcb_get_input_focus(x()), nullptr));
        return ok;
    }

    // Whether a window manager runs: some client redirects the root's
    // structure requests.
    bool windowManagerRuns() {
        auto* r =
            xcb_get_window_attributes_reply(x(), xcb_get_window_attributes(x(), root()), nullptr);
        const bool runs = r && (r->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
        std::free(r);
        return runs;
    }

    // Whether a client owns the selection that Vanu of the user `uid` holds
    // on the display while it runs.
    bool lockHeld(uid_t uid = ::getuid()) {
        const std::string name = "_VANU_S_" + std::to_string(uid);
        auto* r = xcb_get_selection_owner_reply(
            x(), xcb_get_selection_owner(x(), atom(name.c_str())), nullptr);
        const bool held = r && r->owner != XCB_NONE;
        std::free(r);
        return held;
    }

    // Starts a D-Bus session bus of the test's own, listening in dir (it
    // ends in TearDown, and the services it started on demand with it);
    // returns its address, empty when it gave none.
    std::string startSessionBus(const std::string& dir) {
        int fd = -1;
        if (spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                   "--address=unix:dir=" + dir},
                  &fd) <= 0)
            return {};
        const std::string address = readLines(fd, 1);
        ::close(fd);
        const auto end = address.find('\n');
        return end == std::string::npos ? std::string() : address.substr(0, end);
    }

    // The fixture's window manager's process (0: none).
    pid_t windowManagerPid() const { return wm_; }

    // Ends the fixture's window manager (another may be started by spawn()).
    void stopWindowManager() {
        stop(wm_);
        wm_ = 0;
    }

    // Waits up to timeoutMs for a process started by spawn() to end; its
    // exit status, or nullopt when it is still running (or ended by a
    // signal, then -1).
    std::optional<int> exitStatus(pid_t pid, int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Ends one process started by spawn() (SIGTERM, then SIGKILL).
    void stop(pid_t pid) {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        if (!reap(pid, 3000)) {
            ::kill(pid, SIGKILL);
            reap(pid, 3000);
        }
        std::erase(children_, pid);
    }

    // Waits until cond() holds, running Qt's event loop meanwhile; false on
    // timeout. cond() is tried first: when it asks the server, an in-process
    // back end may not have handled the same events yet.
    template <typename F> bool waitUntil(F&& cond, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Lets Qt handle what has arrived for about this long.
    void pump(int ms) {
        waitUntil([] { return false; }, ms);
    }

    static std::string binaryDir() {
        const char* b = std::getenv("VANU_BINARY_DIR");
        return b && *b ? b : ".";
    }

  private:
    static bool reap(pid_t pid, int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status;
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Starts a process with the current environment; it is killed when the
    // test process dies (a crash or a ctest time-out leaves nothing behind).
    // Its stderr goes to /dev/null unless VANU_TEST_VERBOSE is set.
    pid_t spawnProcess(const std::vector<std::string>& args, int* outFd) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int pipeFds[2] = {-1, -1};
        if (outFd && ::pipe2(pipeFds, O_CLOEXEC) != 0)
            return -1;
        const bool quiet = !std::getenv("VANU_TEST_VERBOSE");
        // An exec failure is reported through this pipe.
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0)
            return -1;
        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            if (outFd)
                ::dup2(pipeFds[1], 1);
            if (quiet) {
                int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0)
                    ::dup2(null, 2);
            }
            ::execvp(argv[0], argv.data());
            int e = errno;
            [[maybe_unused]] auto n = ::write(errPipe[1], &e, sizeof e);
            ::_exit(127);
        }
        ::close(errPipe[1]);
        int childErrno = 0;
        bool execFailed = pid > 0 && ::read(errPipe[0], &childErrno, sizeof childErrno) > 0;
        ::close(errPipe[0]);
        if (execFailed) {
            reap(pid, 1000);
            pid = -1;
        }
        if (outFd) {
            ::close(pipeFds[1]);
            if (pid <= 0)
                ::close(pipeFds[0]);
            else
                *outFd = pipeFds[0];
        }
        return pid > 0 ? pid : -1;
    }

    // The test's connection, the window manager and the server go.
    void endServer() {
        if (conn_) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
        }
        sentinel_ = 0;
        stop(wm_);
        stop(server_);
        wm_ = server_ = 0;
    }

    void startServer(const std::vector<std::string>& wrapper = {}) {
        // The server writes its display number on this pipe once it listens.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> args = wrapper;
        args.insert(args.end(), {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"});
        server_ = spawnProcess(args, nullptr);
        ::close(fds[1]);
        ASSERT_GT(server_, 0) << args[0] << " did not start (is it installed? scripts/setup)";
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                break;
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, std::size_t(n));
        }
        ::close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display number";
        number.erase(number.find('\n'));
        number.insert(number.begin(), ':');
        display_ = number;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    // A window manager sets _NET_SUPPORTING_WM_CHECK early in its start, and
    // a window mapped before it has finished starting may never be managed:
    // it is ready once a probe window of ours shows up in _NET_CLIENT_LIST.
    void startWindowManager() {
        const auto command = windowManager();
        if (command.empty())
            return;
        wm_ = spawnProcess(command, nullptr);
        ASSERT_GT(wm_, 0) << command[0] << " did not start (is it installed? scripts/setup)";
        if (!windowManagerListsClients()) {
            ASSERT_TRUE(waitUntilPlain([&] { return windowManagerRuns(); }))
                << command[0] << " did not come up on " << display_;
            return;
        }
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(x(), xcb_intern_atom(x(), 0, 16, "_NET_CLIENT_LIST"), nullptr);
        ASSERT_NE(a, nullptr);
        const xcb_atom_t clientList = a->atom;
        std::free(a);
        auto listed = [&](xcb_window_t w) {
            auto* r = xcb_get_property_reply(
                x(), xcb_get_property(x(), 0, root(), clientList, XCB_ATOM_WINDOW, 0, 1024),
                nullptr);
            bool found = false;
            if (r) {
                auto* ws = static_cast<xcb_window_t*>(xcb_get_property_value(r));
                found = std::find(ws, ws + xcb_get_property_value_length(r) / 4, w) !=
                        ws + xcb_get_property_value_length(r) / 4;
            }
            std::free(r);
            return found;
        };
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x())).data;
        bool ready = false;
        // Two probes: some window managers (pekwm) list a window only once
        // the next one maps.
        for (int attempt = 0; attempt < 40 && !ready; ++attempt) {
            xcb_window_t probes[2];
            for (auto& probe : probes) {
                probe = xcb_generate_id(x());
                xcb_create_window(x(), XCB_COPY_FROM_PARENT, probe, s->root, 0, 0, 10, 10, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
                xcb_map_window(x(), probe);
            }
            xcb_flush(x());
            for (int i = 0; i < 25 && !ready; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ready = listed(probes[0]) || listed(probes[1]);
            }
            for (auto probe : probes)
                xcb_destroy_window(x(), probe);
            xcb_flush(x());
            if (ready)
                ready = waitUntilPlain([&] { return !listed(probes[0]) && !listed(probes[1]); });
        }
        ASSERT_TRUE(ready) << command[0] << " did not come up on " << display_;
    }

  protected:
    // Waits up to ten seconds for cond() without Qt's event loop.
    template <typename F> static bool waitUntilPlain(F&& cond) {
        for (int i = 0; i < 1000; ++i) {
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    std::string display_;
    std::optional<std::string> oldDisplay_;
    pid_t server_ = 0, wm_ = 0;
    std::vector<pid_t> children_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t sentinel_ = 0;
    std::unique_ptr<QApplication> qapp_;
};
