// The x11 back end where the window manager says odd things of every
// window: the windows of an activated process still come forward together.

#include "X11DesktopFixture.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

struct QuirkyWm {
    const char* name;
    std::vector<std::string> command;
    // Each window is marked _NET_WM_STATE_ABOVE.
    bool everyAbove = false;
};
void PrintTo(const QuirkyWm& wm, std::ostream* os) {
    *os << wm.name;
}

} // namespace

class X11QuirkyWmTest : public X11DesktopTest, public ::testing::WithParamInterface<QuirkyWm> {
  protected:
    std::vector<std::string> windowManager() const override { return GetParam().command; }

    // The viewable ones of these clients bottom to top in the server's
    // order (the root's children, mapped to the clients they frame), not
    // as the window manager reports it.
    std::vector<xcb_window_t> order(const std::vector<xcb_window_t>& clients) {
        auto query = [&](xcb_window_t w) {
            return xcb_query_tree_reply(x(), xcb_query_tree(x(), w), nullptr);
        };
        std::map<xcb_window_t, xcb_window_t> clientOfFrame;
        for (auto c : clients) {
            auto* a =
                xcb_get_window_attributes_reply(x(), xcb_get_window_attributes(x(), c), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            xcb_window_t w = c;
            for (int depth = 0; viewable && depth < 10; ++depth) {
                auto* r = query(w);
                const xcb_window_t parent = r ? r->parent : XCB_NONE;
                std::free(r);
                if (parent == root() || parent == XCB_NONE) {
                    clientOfFrame[w] = c;
                    break;
                }
                w = parent;
            }
        }
        std::vector<xcb_window_t> out;
        if (auto* r = query(root())) {
            auto* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
                if (auto it = clientOfFrame.find(kids[i]); it != clientOfFrame.end())
                    out.push_back(it->second);
            std::free(r);
        }
        return out;
    }
    void expectOrder(const std::vector<xcb_window_t>& all, const std::vector<xcb_window_t>& want,
                     const char* when) {
        EXPECT_TRUE(waitUntil([&] { return order(all) == want; }))
            << GetParam().name << ", " << when << ": order " << names(order(all)) << "\n  expected "
            << names(want);
    }
};

TEST_P(X11QuirkyWmTest, TheActivatedProcessComesForwardWithAllItsWindows) {
    auto a = startClient("Alpha", 2), b = startClient("Beta", 2);
    const std::vector<xcb_window_t> all = {a.w[0], b.w[0], a.w[1], b.w[1]};
    if (GetParam().everyAbove) {
        for (auto w : all)
            rootMessage(w, "_NET_WM_STATE", {1, atom("_NET_WM_STATE_ABOVE"), 0, 2});
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(all.begin(), all.end(), [&](xcb_window_t w) {
                auto st = cardinals(w, "_NET_WM_STATE");
                return std::find(st.begin(), st.end(), atom("_NET_WM_STATE_ABOVE")) != st.end();
            });
        })) << "not every window was marked above";
        desk->sync();
    }
    // Stacked so by activations, the program paused.
    for (auto w : all)
        activate(w);
    expectOrder(all, all, "arranging");
    forPrefs::gVanuMoving = true;

    activate(a.w[0]);
    expectOrder(all, {b.w[0], b.w[1], a.w[1], a.w[0]}, "switch to Alpha");
    activate(b.w[0]);
    expectOrder(all, {a.w[1], a.w[0], b.w[1], b.w[0]}, "switch to Beta");
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, X11QuirkyWmTest,
    // matchbox puts _NET_WM_DESKTOP 1 on every window while it has only
    // desktop 0 (_NET_NUMBER_OF_DESKTOPS 1).
    ::testing::Values(QuirkyWm{"matchbox", {"matchbox-window-manager", "-use_titlebar", "no"}},
                      // Every window marked _NET_WM_STATE_ABOVE, as spectrwm
                      // marks every floating window: the mark sets none apart.
                      QuirkyWm{"openbox_every_window_above", {"openbox", "--sm-disable"}, true}),
    [](const ::testing::TestParamInfo<QuirkyWm>& info) { return std::string(info.param.name); });
