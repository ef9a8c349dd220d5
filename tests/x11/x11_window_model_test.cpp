// What the x11 back end knows of the windows on a real window manager, on
// an X server that lives longer than the program and its clients: ids the
// server hands out again, and root properties of any value or type.

#include "X11DesktopFixture.h"

#include "settings/forPrefs.h"

namespace {

// The windows of a and b, for a look at their order only.
std::vector<xcb_window_t> both(const XvfbFixture::Client& a, const XvfbFixture::Client& b) {
    std::vector<xcb_window_t> all = a.w;
    all.insert(all.end(), b.w.begin(), b.w.end());
    return all;
}

} // namespace

// A login session: the program starts before the applications, on an X
// server whose clients come and go. The server gives a new client the ids
// of one that has disconnected, and the window manager may leave a window
// that is gone as the active one.
TEST_F(X11DesktopTest, EveryWindowOfAClientThatComesLaterIsKnownWhateverIdsTheServerHandsOut) {
    struct Round {
        const char* what;
        bool restart; // the program starts again before the clients
    };
    const Round rounds[] = {{"first", false},
                            {"program started again", true},
                            {"program started again, second time", true},
                            {"program kept running", false}};
    std::vector<xcb_window_t> firstIds;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        if (round.restart) {
            endProgram();
            openProgram();
            ASSERT_TRUE(desk);
        }
        forPrefs::gVanuMoving = false;
        auto a = startClient("Alpha", 3), b = startClient("Beta", 3);
        if (firstIds.empty())
            firstIds = both(a, b);
        arrange({a.w[0], b.w[0], a.w[1], b.w[1], a.w[2], b.w[2]});
        forPrefs::gVanuMoving = true;

        activate(a.w[0]);
        EXPECT_TRUE(waitUntil([&] {
            return only(stacking(), both(a, b)) ==
                   std::vector{b.w[0], b.w[1], b.w[2], a.w[1], a.w[2], a.w[0]};
        })) << names(stacking());
        activate(b.w[2]);
        EXPECT_TRUE(waitUntil([&] {
            return only(stacking(), both(a, b)) ==
                   std::vector{a.w[1], a.w[2], a.w[0], b.w[0], b.w[1], b.w[2]};
        })) << names(stacking());
        for (const auto& c : {a, b})
            for (auto w : c.w)
                EXPECT_EQ(desk->serialOfWindow(w), serialOf(c.pid)) << names({w});
        // The rounds would test nothing new if the server gave new ids.
        EXPECT_EQ(both(a, b), firstIds) << "the server gave other ids this round";

        stop(a.pid);
        stop(b.pid);
        ASSERT_TRUE(waitUntil([&] { return windowList("_NET_CLIENT_LIST").empty(); }));
        desk->sync();
    }
}
