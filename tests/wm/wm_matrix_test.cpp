// The program on each window manager: a private Xvfb with that window
// manager (configured by tests/wm/), three sample processes with windows
// interleaved, the real Vanu program running. An activation (as xdotool
// does it) and a click must each bring every window of the activated
// process to the top, in their previous order, the activated one highest,
// without moving the focus; a minimised window and one on another desktop
// stay where they are.
//
// The order is the server's: the root's children (the frames), mapped to
// the clients they hold.

#include "XvfbFixture.h"

#include "platform/x11/X11Desktop.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

struct Wm {
    std::string name;
    // The command, "@" standing for the tests/wm folder.
    std::vector<std::string> command;
    // It reads its settings over a D-Bus session bus (Xfconf).
    bool sessionBus = false;
    // Its focus follows the pointer (evilwm): no click test.
    bool pointerFocus = false;
    // A configuration of this folder that it reads from (and writes back
    // to) its home: copied there with "@" standing for this folder.
    std::string config, configInHome;
    // The route found first, and the others that must be seen to work.
    std::string firstRoute;
    std::set<std::string> routes;
};
void PrintTo(const Wm& wm, std::ostream* os) {
    *os << wm.name;
}

std::string wmFolder() {
    return std::string(VANU_SOURCE_DIR_PATH) + "/tests/wm";
}

// tests/wm/window-managers, which the benchmark reads too.
std::vector<Wm> windowManagers() {
    std::vector<Wm> all;
    std::ifstream f(wmFolder() + "/window-managers");
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Wm wm;
        std::string routes, options, word;
        words >> wm.name >> routes >> options;
        for (std::size_t from = 0; from <= routes.size();) {
            auto plus = std::min(routes.find('+', from), routes.size());
            const auto route = routes.substr(from, plus - from);
            if (wm.firstRoute.empty())
                wm.firstRoute = route;
            if (route != "sweep")
                wm.routes.insert(route);
            from = plus + 1;
        }
        while (words >> word)
            wm.command.push_back(word);
        wm.sessionBus = options == "bus";
        wm.pointerFocus = options == "pointer";
        if (options.rfind("home=", 0) == 0) {
            auto colon = options.find(':');
            wm.config = options.substr(5, colon - 5);
            wm.configInHome = options.substr(colon + 1);
        }
        all.push_back(wm);
    }
    return all;
}

} // namespace

class WmMatrix : public XvfbFixture, public ::testing::WithParamInterface<Wm> {
  protected:
    std::vector<std::string> windowManager() const override {
        auto cmd = GetParam().command;
        for (auto& a : cmd)
            if (a.front() == '@')
                a = wmFolder() + a.substr(1);
        return cmd;
    }

    void SetUp() override {
        // A home of its own: some window managers write their configuration
        // there on first start.
        char dir[] = "/tmp/vanu-wm-home-XXXXXX";
        ASSERT_TRUE(::mkdtemp(dir));
        home_ = dir;
        for (const char* var : kVars)
            if (const char* v = std::getenv(var))
                saved_[var] = v;
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        // GNOME's window managers read their settings through GSettings;
        // GTK's ones would start the accessibility bus on the session bus.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!GetParam().config.empty()) {
            std::ifstream in(wmFolder() + "/" + GetParam().config);
            std::stringstream text;
            text << in.rdbuf();
            std::string s = text.str();
            for (auto at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1))
                s.replace(at, 1, wmFolder());
            const std::string target = home_ + "/" + GetParam().configInHome;
            ASSERT_EQ(run({"mkdir", "-p", target.substr(0, target.rfind('/'))}), 0);
            std::ofstream(target) << s;
        }
        if (GetParam().sessionBus) {
            // A bus of the test's own; it starts the settings daemon on demand
            // and ends it when the bus ends (TearDown).
            const std::string address = startSessionBus(home_);
            ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }
        XvfbFixture::SetUp();
    }

    void TearDown() override {
        XvfbFixture::TearDown();
        for (const char* var : kVars) {
            auto it = saved_.find(var);
            if (it != saved_.end())
                setenv(var, it->second.c_str(), 1);
            else
                unsetenv(var);
        }
        if (!home_.empty())
            run({"rm", "-rf", home_});
    }

    // --- what the server says -------------------------------------------------
    xcb_window_t parentOf(xcb_window_t w) {
        auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), w), nullptr);
        xcb_window_t p = r ? r->parent : XCB_NONE;
        std::free(r);
        return p;
    }
    // The root's child that holds w.
    xcb_window_t frameOf(xcb_window_t w) {
        const xcb_window_t r = root();
        for (int depth = 0; depth < 10 && w != XCB_NONE; ++depth) {
            xcb_window_t p = parentOf(w);
            if (p == r)
                return w;
            w = p;
        }
        return XCB_NONE;
    }
    // Of these clients, the viewable ones bottom to top in the server's order.
    std::vector<xcb_window_t> order(const std::vector<xcb_window_t>& clients) {
        std::map<xcb_window_t, xcb_window_t> clientOfFrame;
        for (auto c : clients)
            if (viewable(c))
                clientOfFrame[frameOf(c)] = c;
        auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root()), nullptr);
        std::vector<xcb_window_t> out;
        if (r) {
            auto* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
                auto it = clientOfFrame.find(kids[i]);
                if (it != clientOfFrame.end())
                    out.push_back(it->second);
            }
        }
        std::free(r);
        return out;
    }
    // How many of these windows' frames lie above w's among the root's
    // children (those of a window on another desktop too, which is not
    // viewable).
    int framesAbove(xcb_window_t w, const std::vector<xcb_window_t>& others) {
        std::set<xcb_window_t> frames;
        for (auto o : others)
            frames.insert(frameOf(o));
        const xcb_window_t own = frameOf(w);
        auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root()), nullptr);
        int n = 0;
        bool past = false;
        if (r) {
            auto* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
                if (kids[i] == own)
                    past = true;
                else if (past && frames.count(kids[i]))
                    ++n;
            }
        }
        std::free(r);
        return n;
    }
    bool viewable(xcb_window_t w) {
        auto* a = xcb_get_window_attributes_reply(x(), xcb_get_window_attributes(x(), w), nullptr);
        bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return v;
    }
    // The window manager has taken every one of these windows: it lists it,
    // or has given it its ICCCM state (pekwm lists a window only once the
    // next one maps).
    bool taken(const std::vector<xcb_window_t>& ws) {
        auto list = windowList("_NET_CLIENT_LIST");
        return std::all_of(ws.begin(), ws.end(), [&](xcb_window_t w) {
            return std::find(list.begin(), list.end(), w) != list.end() ||
                   !cardinals(w, "WM_STATE").empty();
        });
    }
    bool iconic(xcb_window_t w) {
        auto s = cardinals(w, "WM_STATE");
        return !s.empty() && s[0] == 3;
    }
    // The focus is on w: on the client itself or on the frame that holds it.
    bool focused(xcb_window_t w) {
        xcb_window_t f = focus();
        return f == w || (f > 1 && frameOf(f) == frameOf(w));
    }

    // A point of w that no other window covers, in root coordinates.
    std::optional<std::pair<int, int>> visiblePoint(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), w), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            x(), xcb_translate_coordinates(x(), w, root(), 0, 0), nullptr);
        if (!g || !t) {
            std::free(g);
            std::free(t);
            return std::nullopt;
        }
        const int x0 = t->dst_x, y0 = t->dst_y, width = g->width, height = g->height;
        std::free(g);
        std::free(t);
        struct Rect {
            int x, y, w, h;
        };
        std::vector<Rect> above;
        const xcb_window_t frame = frameOf(w);
        auto* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root()), nullptr);
        if (r) {
            auto* kids = xcb_query_tree_children(r);
            const int n = xcb_query_tree_children_length(r);
            int i = 0;
            while (i < n && kids[i] != frame)
                ++i;
            for (++i; i < n; ++i) {
                if (!viewable(kids[i]))
                    continue;
                auto* kg = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), kids[i]), nullptr);
                if (kg)
                    above.push_back({kg->x, kg->y, kg->width + 2 * kg->border_width,
                                     kg->height + 2 * kg->border_width});
                std::free(kg);
            }
        }
        std::free(r);
        for (int py = y0 + 5; py < y0 + height - 5; py += 8)
            for (int px = x0 + 5; px < x0 + width - 5; px += 8)
                if (std::none_of(above.begin(), above.end(), [&](const Rect& a) {
                        return px >= a.x && px < a.x + a.w && py >= a.y && py < a.y + a.h;
                    }))
                    return std::pair{px, py};
        return std::nullopt;
    }

    // --- acting as the user ----------------------------------------------------
    void activateAsPager(xcb_window_t w) {
        rootMessage(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    }
    // Activates each window in turn (the program not yet running), so that
    // they stack in this order.
    void arrange(const std::vector<xcb_window_t>& bottomToTop) {
        for (auto w : bottomToTop) {
            activateAsPager(w);
            // evilwm activates a window without raising it: raised as its
            // owner would.
            if (!waitUntil([&] { return order(bottomToTop).back() == w; }, 1000)) {
                const std::uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(x(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
                xcb_flush(x());
            }
            ASSERT_TRUE(waitUntil([&] {
                auto o = order(bottomToTop);
                return active() == w && !o.empty() && o.back() == w;
            })) << "arranging: "
                << std::hex << w << " not activated; order " << names(order(bottomToTop))
                << "active 0x" << active();
        }
        auto o = order(bottomToTop);
        ASSERT_EQ(o, bottomToTop) << names(o);
    }

    // Waits (up to 3 s) until the order of these windows has stayed the
    // same for half a second: the window manager activates new windows, and
    // the program raises their processes.
    void settle(const std::vector<xcb_window_t>& all) {
        auto last = order(all);
        auto since = std::chrono::steady_clock::now();
        waitUntil(
            [&] {
                auto now = order(all);
                if (now != last) {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
            },
            3000);
    }

    // What the program must make of `before` when `target` of `process`
    // becomes active.
    static std::vector<xcb_window_t> raised(const std::vector<xcb_window_t>& before,
                                            const std::vector<xcb_window_t>& process,
                                            xcb_window_t target) {
        std::vector<xcb_window_t> rest, mine;
        for (auto w : before) {
            if (w == target)
                continue;
            bool own = std::find(process.begin(), process.end(), w) != process.end();
            (own ? mine : rest).push_back(w);
        }
        rest.insert(rest.end(), mine.begin(), mine.end());
        rest.push_back(target);
        return rest;
    }

    // Waits for the expected order with the target active and focused, then
    // checks that it stays so while any late request of the program could
    // still come in. Reports the state seen.
    void expectRaised(const std::vector<xcb_window_t>& all, const std::vector<xcb_window_t>& want,
                      xcb_window_t target, const char* how) {
        auto ok = [&] { return order(all) == want && active() == target && focused(target); };
        bool reached = waitUntil(ok, 5000);
        EXPECT_TRUE(reached) << GetParam().name << ", " << how << ": order " << names(order(all))
                             << "\n  expected " << names(want) << "\n  active 0x" << std::hex
                             << active() << " focus 0x" << focus() << " target 0x" << target;
        if (!reached)
            return;
        // A route on trial is decided within half a second.
        EXPECT_FALSE(waitUntil([&] { return !ok(); }, 1000))
            << GetParam().name << ", " << how << ": did not stay: order " << names(order(all))
            << "\n  active 0x" << std::hex << active() << " focus 0x" << focus();
    }

    // The program's own X connection is up: the X-Resource extension knows
    // a client of its process, the same one twice (the program's first,
    // short connection only checks that the display answers).
    bool connected(pid_t pid) {
        auto now = clientOf(pid);
        bool same = now != 0 && now == lastClient_;
        lastClient_ = now;
        return same;
    }
    std::uint32_t lastClient_ = 0;
    std::uint32_t clientOf(pid_t pid) {
        xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto* r =
            xcb_res_query_client_ids_reply(x(), xcb_res_query_client_ids(x(), 1, &every), nullptr);
        std::uint32_t found = 0;
        if (r) {
            auto it = xcb_res_query_client_ids_ids_iterator(r);
            for (; it.rem; xcb_res_client_id_value_next(&it))
                if (xcb_res_client_id_value_value_length(it.data) >= 1 &&
                    pid_t(*xcb_res_client_id_value_value(it.data)) == pid)
                    found = it.data->spec.client;
        }
        std::free(r);
        return found;
    }

    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND",
                                            "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS"};
    std::string home_;
    std::map<std::string, std::string> saved_;
};

TEST_P(WmMatrix, EveryWindowOfTheActivatedProcessComesForwardInOrderWithoutMovingTheFocus) {
    // Two desktops where the window manager lets a client set them.
    rootMessage(root(), "_NET_NUMBER_OF_DESKTOPS", {2});
    auto a = spawnClient("Alpha", 6), b = spawnClient("Beta", 3), c = spawnClient("Gamma", 3);
    ASSERT_EQ(a.w.size(), 6u);
    ASSERT_EQ(b.w.size(), 3u);
    ASSERT_EQ(c.w.size(), 3u);
    std::vector<xcb_window_t> all;
    for (auto* cl : {&a, &b, &c})
        all.insert(all.end(), cl->w.begin(), cl->w.end());
    ASSERT_TRUE(waitUntil([&] { return taken(all); })) << "windows not managed";

    // Alpha's fourth window minimised, its fifth on the second desktop,
    // where the window manager does that.
    const xcb_window_t minimised = a.w[3], elsewhere = a.w[4];
    rootMessage(minimised, "WM_CHANGE_STATE", {3});
    rootMessage(elsewhere, "_NET_WM_DESKTOP", {1, 2});
    const bool hasMinimised = waitUntil([&] { return iconic(minimised); }, 3000);
    const bool hasElsewhere = waitUntil(
        [&] {
            return cardinals(elsewhere, "_NET_WM_DESKTOP") == std::vector{1u} &&
                   !viewable(elsewhere);
        },
        3000);
    // Its sixth kept above others, where the window manager has that; the
    // order of the others is looked at without it.
    const xcb_window_t keptAbove = a.w[5];
    std::erase(all, keptAbove);
    rootMessage(keptAbove, "_NET_WM_STATE", {1, atom("_NET_WM_STATE_ABOVE"), 0, 2});
    auto isAbove = [&] {
        auto st = cardinals(keptAbove, "_NET_WM_STATE");
        return std::find(st.begin(), st.end(), atom("_NET_WM_STATE_ABOVE")) != st.end();
    };
    const bool hasAbove = waitUntil(isAbove, 3000);
    // Still kept above, and above every other window.
    auto staysAbove = [&](const char* when) {
        if (!hasAbove)
            return;
        EXPECT_TRUE(isAbove()) << GetParam().name << ", " << when;
        auto withIt = all;
        withIt.push_back(keptAbove);
        EXPECT_EQ(order(withIt).back(), keptAbove)
            << GetParam().name << ", " << when << ": " << names(order(withIt));
    };
    std::printf("[ %s ] minimise %s, second desktop %s, kept above %s\n", GetParam().name.c_str(),
                hasMinimised ? "yes" : "no", hasElsewhere ? "yes" : "no", hasAbove ? "yes" : "no");

    const std::vector<xcb_window_t> interleaved = {a.w[0], b.w[0], c.w[0], a.w[1], b.w[1],
                                                   c.w[1], a.w[2], b.w[2], c.w[2]};
    arrange(interleaved);
    if (HasFatalFailure())
        return;
    const auto desktopBefore = windowList("_NET_CURRENT_DESKTOP");
    // The window on the other desktop keeps its place among the root's
    // children: the windows of the other processes above it stay so.
    std::vector<xcb_window_t> otherProcesses = b.w;
    otherProcesses.insert(otherProcesses.end(), c.w.begin(), c.w.end());
    const int aboveElsewhere = hasElsewhere ? framesAbove(elsewhere, otherProcesses) : 0;
    auto elsewhereStays = [&](const char* when) {
        if (hasElsewhere) {
            EXPECT_EQ(framesAbove(elsewhere, otherProcesses), aboveElsewhere)
                << GetParam().name << ", " << when << ": the window on the other desktop moved";
        }
    };

    // The program as a user starts it, with its default settings.
    pid_t vanu = spawn({"env", "QT_QPA_PLATFORM=offscreen", binaryDir() + "/bin/Vanu"});
    ASSERT_GT(vanu, 0);
    ASSERT_TRUE(waitUntil([&] { return connected(vanu); })) << "Vanu did not connect";

    // 1. An activation as xdotool makes it.
    auto before = order(all);
    auto want = raised(before, a.w, a.w[1]);
    ASSERT_EQ(run({"timeout", "5", "xdotool", "windowactivate", std::to_string(a.w[1])}), 0);
    bool first = waitUntil([&] { return order(all) == want; }, 3000);
    if (!first) {
        // The program may have missed it while starting: once more.
        std::printf("[ %s ] first switch not seen: order %s\n", GetParam().name.c_str(),
                    names(order(all)).c_str());
        activateAsPager(b.w[2]);
        ASSERT_TRUE(waitUntil([&] { return active() == b.w[2]; }));
        // Its raise of Beta done before the order is taken.
        settle(all);
        before = order(all);
        want = raised(before, a.w, a.w[1]);
        run({"timeout", "5", "xdotool", "windowactivate", std::to_string(a.w[1])});
    }
    expectRaised(all, want, a.w[1], "xdotool windowactivate");
    staysAbove("after the switch to its process");
    elsewhereStays("after the switch to its process");

    // 2. A click on Gamma's lowest window that shows (where the window
    // manager placed them); where the focus follows the pointer, a pager's
    // activation of that window instead.
    // Either way the switch is seen through before the next one, or its late
    // raise would land after the order expected for the next was taken.
    before = order(all);
    xcb_window_t clicked = XCB_NONE;
    std::optional<std::pair<int, int>> point;
    for (auto w : order(c.w))
        if (!point && (point = visiblePoint(w)))
            clicked = w;
    ASSERT_TRUE(point) << "no window of Gamma shows: " << names(order(all));
    want = raised(before, c.w, clicked);
    if (GetParam().pointerFocus) {
        std::printf("[ %s ] its focus follows the pointer: no click\n", GetParam().name.c_str());
        activateAsPager(clicked);
        expectRaised(all, want, clicked, "_NET_ACTIVE_WINDOW to the third process");
    } else {
        ASSERT_EQ(run({"timeout", "5", "xdotool", "mousemove", std::to_string(point->first),
                       std::to_string(point->second), "click", "1"}),
                  0);
        expectRaised(all, want, clicked, "click");
    }

    // 3. Back to Beta, by a pager's activation.
    before = order(all);
    want = raised(before, b.w, b.w[1]);
    activateAsPager(b.w[1]);
    expectRaised(all, want, b.w[1], "_NET_ACTIVE_WINDOW");
    staysAbove("at the end");
    elsewhereStays("at the end");

    // The minimised window and the one on the other desktop are untouched.
    if (hasMinimised) {
        EXPECT_TRUE(iconic(minimised));
        EXPECT_FALSE(viewable(minimised));
    }
    if (hasElsewhere) {
        EXPECT_EQ(cardinals(elsewhere, "_NET_WM_DESKTOP"), std::vector{1u});
        EXPECT_FALSE(viewable(elsewhere));
    }
    EXPECT_EQ(windowList("_NET_CURRENT_DESKTOP"), desktopBefore);
}

// Processes of 2, 4 and 10 windows (one count on each fresh desktop),
// started after the program (their newest window too: some window managers
// list it late), activated by a pager's message and by xdotool in turn:
// every switch ends in order with the focus on the activated window.
class WmMatrixCounts : public WmMatrix {
  protected:
    void switchesWith(int n) {
        pid_t vanu = spawn({"env", "QT_QPA_PLATFORM=offscreen", binaryDir() + "/bin/Vanu"});
        ASSERT_GT(vanu, 0);
        ASSERT_TRUE(waitUntil([&] { return connected(vanu); })) << "Vanu did not connect";
        Client a = spawnClient("Alpha", n), b = spawnClient("Beta", n), c = spawnClient("Gamma", n);
        std::vector<xcb_window_t> all;
        for (auto* cl : {&a, &b, &c})
            all.insert(all.end(), cl->w.begin(), cl->w.end());
        ASSERT_EQ(all.size(), std::size_t(3 * n));
        ASSERT_TRUE(waitUntil([&] { return taken(all); })) << "windows not managed";
        settle(all);
        struct Step {
            const Client* process;
            int index;
            bool pager;
        };
        const Step steps[] = {{&a, 0, true},
                              {&c, n - 1, false},
                              {&b, n / 2, true},
                              {&a, n - 1, false},
                              {&c, 0, true}};
        for (const auto& step : steps) {
            const xcb_window_t target = step.process->w[std::size_t(step.index)];
            const auto want = raised(order(all), step.process->w, target);
            if (step.pager)
                activateAsPager(target);
            else
                ASSERT_EQ(
                    run({"timeout", "5", "xdotool", "windowactivate", std::to_string(target)}), 0);
            expectRaised(all, want, target,
                         step.pager ? "_NET_ACTIVE_WINDOW" : "xdotool windowactivate");
        }
    }
};

TEST_P(WmMatrixCounts, TwoWindowsAProcess) {
    switchesWith(2);
}
TEST_P(WmMatrixCounts, FourWindowsAProcess) {
    switchesWith(4);
}
TEST_P(WmMatrixCounts, TenWindowsAProcess) {
    switchesWith(10);
}

// The program stalls while activations pile up, then a user's switch comes
// right after it resumes: the backlog ends in one raise for the last
// activation, and the active window then stays put (a sweep that answered
// its own sweep went on for ever).
TEST_P(WmMatrix, ABacklogOfActivationsEndsInOneRaise) {
    pid_t vanu = spawn({"env", "QT_QPA_PLATFORM=offscreen", binaryDir() + "/bin/Vanu"});
    ASSERT_GT(vanu, 0);
    ASSERT_TRUE(waitUntil([&] { return connected(vanu); })) << "Vanu did not connect";
    Client a = spawnClient("Alpha", 3), b = spawnClient("Beta", 3), c = spawnClient("Gamma", 3);
    std::vector<xcb_window_t> all;
    for (auto* cl : {&a, &b, &c})
        all.insert(all.end(), cl->w.begin(), cl->w.end());
    ASSERT_EQ(all.size(), 9u);
    ASSERT_TRUE(waitUntil([&] { return taken(all); })) << "windows not managed";
    settle(all);
    // The program is at work: one switch done.
    auto want = raised(order(all), a.w, a.w[0]);
    activateAsPager(a.w[0]);
    expectRaised(all, want, a.w[0], "_NET_ACTIVE_WINDOW");

    // The changes of the active window, seen on a connection of our own.
    ActiveWindowChanges changes(*this);

    ASSERT_EQ(::kill(vanu, SIGSTOP), 0);
    const Client* procs[] = {&b, &c, &a};
    for (int i = 0; i < 25; ++i) {
        activateAsPager(procs[i % 3]->w[std::size_t(i / 3 % 3)]);
        pump(50);
    }
    ASSERT_EQ(::kill(vanu, SIGCONT), 0);
    // Another process than the backlog's last activation's.
    const xcb_window_t target = c.w[1];
    activateAsPager(target);
    pump(1500);
    changes.take();
    // Settled: the window manager has nothing more to do, and the active
    // window does not change any more.
    pump(1000);
    const int late = changes.take();
    EXPECT_LE(late, 2) << GetParam().name << ": the active window changed " << late
                       << " times a second after the switches ended; active 0x" << std::hex
                       << active();
    // In order for the active window: its process's windows on top, it
    // highest. (Where the window manager obeys only activations, one of the
    // program's that reaches it after the user's switch wins.)
    const xcb_window_t last = active();
    const Client* owner = nullptr;
    for (const Client* cl : {&a, &b, &c})
        if (std::find(cl->w.begin(), cl->w.end(), last) != cl->w.end())
            owner = cl;
    ASSERT_TRUE(owner) << GetParam().name << ": active 0x" << std::hex << last;
    if (last != target) {
        std::printf("[ %s ] the user's switch was overtaken by the program's own activation\n",
                    GetParam().name.c_str());
    }
    auto now = order(all);
    auto tail = std::vector<xcb_window_t>(now.end() - 3, now.end());
    EXPECT_EQ(tail.back(), last) << names(now);
    EXPECT_EQ(only(tail, owner->w).size(), 3u) << names(now);
}

// The back end in this process, to see which way of raising it settles on:
// the first switch on a fresh window manager already ends right, and the
// route is known after it. Where more than one route works, the next
// switches time them, each ending right, until the fastest is chosen.
TEST_P(WmMatrix, TheFirstSwitchFindsTheWayThisWindowManagerRaises) {
    // The first switch brings up one window besides the activated one.
    auto a = spawnClient("Alpha", 2), b = spawnClient("Beta", 3);
    ASSERT_EQ(a.w.size(), 2u);
    ASSERT_EQ(b.w.size(), 3u);
    std::vector<xcb_window_t> all = {a.w[1], b.w[0], a.w[0], b.w[1], b.w[2]};
    ASSERT_TRUE(waitUntil([&] { return taken(all); })) << "windows not managed";
    arrange(all);
    if (HasFatalFailure())
        return;
    std::string error;
    auto desk = platform::x11::X11Desktop::open("Vanu", display().c_str(), &error);
    ASSERT_TRUE(desk) << error;
    auto serialOf = [&](pid_t pid) {
        for (const auto& p : desk->processes())
            if (p.pid == pid)
                return p.serial;
        return platform::SerialNumber(0);
    };
    auto routeName = [&] { return platform::x11::X11Raise::routeName(desk->raiser().route()); };
    // Two switches, then as many as the timing takes (a handful; bounded).
    int round = 0;
    for (; round < 2 || (desk->raiser().tuning() && round < 24); ++round) {
        const auto& proc = round % 2 == 0 ? a : b;
        // The lowest window of the process that lies below another of it,
        // so that there is more to raise than the activated window.
        const xcb_window_t target = proc.w[1];
        auto want = raised(order(all), proc.w, target);
        activateAsPager(target);
        ASSERT_TRUE(waitUntil([&] { return active() == target; }));
        desk->sync();
        ASSERT_TRUE(desk->setFrontProcess(serialOf(proc.pid), 0));
        const bool trial = desk->raiser().trying();
        const std::string sent = routeName();
        EXPECT_TRUE(waitUntil([&] {
            return order(all) == want && !desk->raiser().trying() && active() == target &&
                   focused(target);
        })) << GetParam().name
            << ", switch " << round + 1 << ": order " << names(order(all)) << "\n  expected "
            << names(want) << "\n  active 0x" << std::hex << active() << " focus 0x" << focus();
        EXPECT_TRUE(desk->raiser().known());
        if (round < 2) {
            std::printf("[ %s ] switch %d: route %s%s\n", GetParam().name.c_str(), round + 1,
                        routeName(), trial ? " (tried)" : "");
            RecordProperty(std::string("route_") + (round == 0 ? "first" : "second"), routeName());
        }
        if (round == 0) {
            EXPECT_EQ(routeName(), GetParam().firstRoute) << "the route found first";
            // Each route that this window manager ignores was judged on its
            // answer, at once, not when the time ran out.
            EXPECT_EQ(desk->raiser().trialsTimedOut(), 0);
        }
        // Once known, a switch is never a trial again.
        if (round > 0) {
            EXPECT_FALSE(trial) << "switch " << round + 1 << " (" << sent << ")";
        }
        // The focus stays through the time trials too.
        EXPECT_FALSE(waitUntil([&] { return active() != target || !focused(target); }, 300))
            << GetParam().name << ", switch " << round + 1 << ": active 0x" << std::hex << active()
            << " focus 0x" << focus();
    }
    EXPECT_FALSE(desk->raiser().tuning()) << "still timing after " << round << " switches";
    std::set<std::string> worked;
    for (auto r : desk->raiser().worked())
        worked.insert(platform::x11::X11Raise::routeName(r));
    EXPECT_EQ(worked, GetParam().routes) << "the routes seen to work";
    std::printf("[ %s ] after %d switches: route %s\n", GetParam().name.c_str(), round,
                routeName());
    RecordProperty("route_chosen", routeName());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WmMatrix, ::testing::ValuesIn(windowManagers()),
                         [](const ::testing::TestParamInfo<Wm>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(WindowManagers, WmMatrixCounts, ::testing::ValuesIn(windowManagers()),
                         [](const ::testing::TestParamInfo<Wm>& info) { return info.param.name; });
