// Modal messages on the real desktop.

#include "X11DesktopFixture.h"
#include "XvfbFixture.h"

#include "core/GlovalHotkey.h"
#include "platform/Functions.h"
#include "platform/x11/X11Desktop.h"
#include "settings/forPrefs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <poll.h>

class X11MessageBox : public XvfbFixture {};

// A message quoting another program's name (a window class can say anything)
// shows that text as it is, never as markup.
TEST_F(X11MessageBox, ShowsTheTextAsPlainText) {
    std::string error;
    auto desk = platform::x11::X11Desktop::open("Vanu", display().c_str(), &error);
    ASSERT_TRUE(desk) << error;
    const std::string text = "\"<b>x</b><img src=a.png>\" は既に登録されています";
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    QTimer::singleShot(50, [&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                format = box->textFormat();
                box->accept();
            }
    });
    desk->messageBox(text);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_EQ(format, Qt::PlainText);
}

// A message is one of the program's windows while it is open: activating
// the program then (the user coming back to answer it) leaves it shown,
// while no other window of the program is open. Once it is answered, the
// program hides at its next activation as before.
TEST_F(X11OwnWindowsTest, AnOpenMessageStaysShownWhenTheProgramIsActivated) {
    AppEvents events;
    desk->setEvents(&events);
    auto a = startClient("Alpha", 1);
    ASSERT_FALSE(forPrefs::gMyFrontMost);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message is open";
            return;
        }
        const auto w = xcb_window_t(box->winId());
        const auto state = [&] {
            std::ostringstream s;
            s << std::hex << "message 0x" << w << (hidden(w) ? " minimised" : " shown")
              << ", active 0x" << active();
            return s.str();
        };
        // Shown (Qt has asked for its activation as it was mapped, and the
        // window manager has handled that), or minimised already.
        seen = waitUntil([&] {
                   return managed({w}) && (box->windowHandle()->isExposed() || hidden(w));
               }) &&
               wmSync();
        EXPECT_TRUE(seen) << "the message did not come";
        // The window manager activated it as it came; the user goes to
        // another application and back to the message.
        for (auto to : {w, a.w[0], w}) {
            if (!seen || HasFailure())
                break;
            rootMessage(to, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
            const bool activated = waitUntil([&] { return active() == to; });
            desk->sync();
            EXPECT_TRUE(wmSync()) << "the window manager did not answer";
            EXPECT_TRUE(activated && !hidden(w))
                << std::hex << "activating 0x" << to << ": " << state();
        }
        box->accept();
    });
    MsgBox(GlovalHotkey::kNoKeyMessage);
    ASSERT_TRUE(seen);

    // Answered, and the user has gone to another application: a window of
    // the program activated while the flag is clear is hidden again.
    activate(a.w[0]);
    const xcb_window_t own = ownWindow();
    // The window manager activates it as it comes, else the user does.
    bool hid = false;
    for (int attempt = 0; attempt < 5 && !hid; ++attempt) {
        hid = waitUntil([&] { return hidden(own) && active() != own; }, 1000);
        if (!hid)
            rootMessage(own, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    }
    EXPECT_TRUE(hid) << std::hex << "the program no longer hides: active 0x" << active()
                     << ", its window 0x" << own << (hidden(own) ? " minimised" : " shown");
    desk->setEvents(nullptr);
}

// The program as a user starts it, with a settings file whose hotkey text
// names no key and the hotkey on: the message "Key が設定されていません。"
// comes at start-up.
class X11MessageAtStartUp : public XvfbFixture {
  protected:
    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        std::strcpy(config_, "/tmp/vanu-message-XXXXXX");
        ASSERT_TRUE(::mkdtemp(config_));
        if (const char* c = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = c;
        ::setenv("XDG_CONFIG_HOME", config_, 1);
        forPrefs::ResetToStart();
        forPrefs::SetDefault();
        GlovalHotkey::gHotKey = "command bogus";
        forPrefs::PrefsWrite();
        forPrefs::ResetToStart();
        GlovalHotkey::gHotKey.clear();
    }

    void TearDown() override {
        XvfbFixture::TearDown();
        if (oldConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (config_[0])
            run({"rm", "-rf", config_});
    }

    // The windows of a sample client, once they are managed.
    std::vector<xcb_window_t> startClient(const std::string& cls, int n) {
        auto ws = spawnClient(cls, n).w;
        EXPECT_EQ(int(ws.size()), n) << cls;
        EXPECT_TRUE(waitUntil([&] { return managed(ws); })) << cls;
        return ws;
    }

    // The first window the window manager lists of this process.
    xcb_window_t windowOf(pid_t pid) {
        for (auto w : windowList("_NET_CLIENT_LIST"))
            if (cardinals(w, "_NET_WM_PID") == std::vector{std::uint32_t(pid)})
                return w;
        return XCB_NONE;
    }

    // Whether the program has taken every event that reached it before this
    // call: a Qt window of it answers a ping of the window manager's kind
    // (_NET_WM_PING) from the program's event loop, and the second of two
    // pings is answered in a later turn of that loop than the first, which
    // took every event that was waiting when it began.
    bool programSettled(xcb_window_t w) {
        xcb_connection_t* c = xcb_connect(display().c_str(), nullptr);
        const xcb_window_t r = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The answer goes to the root, for the clients that watch its own
        // structure (as Qt sends it) or its children's (as EWMH has it).
        const std::uint32_t mask =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, r, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t protocols = atom("WM_PROTOCOLS"), ping = atom("_NET_WM_PING");
        bool answered = true;
        for (std::uint32_t token : {0x56616e01u, 0x56616e02u}) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = w;
            ev.type = protocols;
            ev.data.data32[0] = ping;
            ev.data.data32[1] = token;
            ev.data.data32[2] = w;
            xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
            xcb_flush(c);
            bool pong = false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!pong && std::chrono::steady_clock::now() < end &&
                   !xcb_connection_has_error(c)) {
                pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
                ::poll(&p, 1, 50);
                while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    pong |= (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                            m->type == protocols && m->data.data32[0] == ping &&
                            m->data.data32[1] == token;
                    std::free(e);
                }
            }
            answered &= pong;
        }
        xcb_disconnect(c);
        return answered;
    }

    char config_[64] = {};
    std::optional<std::string> oldConfig_;
};

TEST_F(X11MessageAtStartUp, TheMessageCanBeAnsweredAndThenTheProgramRaisesOnASwitch) {
    const auto a = startClient("Alpha", 2);
    const auto b = startClient("Beta", 1);
    ASSERT_EQ(a.size() + b.size(), 3u);
    const std::vector<xcb_window_t> all = {a[0], a[1], b[0]};
    for (auto w : all)
        rootMessage(w, "_NET_RESTACK_WINDOW", {2, 0, XCB_STACK_MODE_ABOVE});
    rootMessage(b[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(waitUntil([&] { return only(stacking(), all) == all && active() == b[0]; }))
        << names(stacking());

    const pid_t vanu = spawn({"env", "QT_QPA_PLATFORM=xcb", binaryDir() + "/bin/Vanu"});
    ASSERT_GT(vanu, 0);
    xcb_window_t box = XCB_NONE;
    ASSERT_TRUE(waitUntil([&] { return (box = windowOf(vanu)) != XCB_NONE; }, 10000))
        << "no message came";
    const auto state = [&] {
        std::ostringstream s;
        s << std::hex << "message 0x" << box << (hidden(box) ? " minimised" : " shown")
          << ", active 0x" << active() << ", focus 0x" << focus();
        return s.str();
    };

    // The window manager activated it as it came; the user may go elsewhere
    // and come back to it, as from a task bar.
    for (auto to : {box, b[0], box}) {
        rootMessage(to, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        waitUntil([&] { return active() == to || hidden(box); });
        ASSERT_TRUE(programSettled(box)) << "the program did not answer; " << state();
        ASSERT_TRUE(wmSync()) << "the window manager did not answer";
        ASSERT_FALSE(hidden(box)) << state();
        ASSERT_EQ(active(), to) << state();
    }

    // Answered as a user does, from the keyboard.
    ASSERT_TRUE(waitUntil([&] { return focus() == box; })) << state();
    ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !managed({box}); })) << "not answered; " << state();

    // The start-up has gone on: a switch to Alpha brings both its windows
    // forward (the window manager alone raises only the one activated).
    EXPECT_TRUE(wmSync()) << "the window manager did not answer";
    rootMessage(a[0], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    EXPECT_TRUE(waitUntil([&] {
        return only(stacking(), all) == std::vector{b[0], a[1], a[0]};
    })) << "stacking "
        << names(stacking()) << "; expected " << names({b[0], a[1], a[0]});
    EXPECT_TRUE(exitStatus(vanu, 0) == std::nullopt) << "the program ended";
}
