// The program as a user starts it, a process of its own on a private
// desktop: one copy per user and display, and what it says at start-up.

#include "XvfbFixture.h"

#include "platform/x11/X11Reply.h"
#include "settings/forPrefs.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using platform::x11::Reply;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

class ProgramStart : public XvfbFixture {
  protected:
    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The program's own Preferences and runtime folders for this test.
        std::strcpy(home_, "/tmp/vanu-start-XXXXXX");
        ASSERT_TRUE(::mkdtemp(home_));
        config_ = std::string(home_) + "/config";
        runtime_ = std::string(home_) + "/runtime";
        ASSERT_EQ(::mkdir(config_.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            if (const char* v = std::getenv(var))
                saved_.emplace_back(var, v);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    void TearDown() override {
        XvfbFixture::TearDown();
        for (const auto& [var, value] : saved_)
            ::setenv(var.c_str(), value.c_str(), 1);
        if (home_[0])
            run({"rm", "-rf", home_});
    }

    // The command line that starts the program under name on the display,
    // with Qt on the X server and its standard error on standard output.
    std::vector<std::string> command(const std::string& name, const std::string& display) const {
        return {"env", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",       "sh",
                "-c",  "exec \"$0\" 2>&1",   binaryDir() + "/bin/" + name};
    }

    // Reads the process's output until a whole line holding `what` came or
    // the limit ran out; returns all it read.
    static std::string readUntil(int fd, const std::string& what, int timeoutMs) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto pos = text.find(what);
            if (pos != std::string::npos && text.find('\n', pos) != std::string::npos)
                return text;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return text;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return text;
            text.append(buf, std::size_t(n));
        }
    }

    static bool running(pid_t pid) {
        int status;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }

    std::string windowTree() {
        std::string tree;
        run({"timeout", "5", "xwininfo", "-root", "-tree"}, &tree);
        return tree;
    }

    // Whether a window of the program sits inside trayer's panel.
    bool iconInTray() {
        std::istringstream tree(windowTree());
        std::string line;
        std::size_t panelIndent = std::string::npos;
        while (std::getline(tree, line)) {
            const std::size_t indent = line.find_first_not_of(' ');
            if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
                panelIndent = indent;
                continue;
            }
            if (panelIndent == std::string::npos)
                continue;
            if (indent <= panelIndent)
                panelIndent = std::string::npos;
            else if (line.find("(\"Vanu\" \"Vanu\")") != std::string::npos)
                return true;
        }
        return false;
    }

    char home_[64] = {};
    std::string config_, runtime_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ProgramStart, ASecondStartOnTheSameDisplaySaysSoAndLeavesTheRunningOneAndItsSettings) {
    // A settings file of the paused state.
    forPrefs::ResetToStart();
    forPrefs::SetDefault();
    forPrefs::gVanuMoving = false;
    forPrefs::PrefsWrite();
    forPrefs::ResetToStart();
    const std::string settings = config_ + "/vesparin/Vanu/Vanu.plist";
    const std::string before = fileText(settings);
    ASSERT_FALSE(before.empty());

    struct Case {
        const char* first;
        const char* second;
        std::string secondDisplay; // the same display, written another way
    };
    const Case cases[] = {
        {"Vanu", "VanuDock", display() + ".0"},
        {"VanuDock", "Vanu", display()},
        {"Vanu", "Vanu", "unix" + display()},
        {"VanuDock", "VanuDock", "unix" + display() + ".0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + " on " + c.secondDisplay);
        const pid_t first = spawn(command(c.first, display()));
        ASSERT_GT(first, 0);
        // Started once it holds the lock (limited, so that a copy that takes
        // none still meets the second start below).
        EXPECT_TRUE(waitUntil([&] { return lockHeld(); })) << "the first start took no lock";

        std::string out;
        const int status = run(
            [&] {
                auto args = command(c.second, c.secondDisplay);
                args.insert(args.begin(), {"timeout", "10"});
                return args;
            }(),
            &out);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("already running"), std::string::npos) << out;
        EXPECT_TRUE(running(first)) << "the running copy ended";
        EXPECT_EQ(fileText(settings), before) << "the settings file changed";

        stop(first);
        EXPECT_TRUE(waitUntil([&] { return !lockHeld(); })) << "the lock outlived the copy";
    }
}

// The program as startx starts it first in .xinitrc: the first and only
// client of a new X server, with no window manager.
class ProgramFirstClient : public ProgramStart {
  protected:
    std::vector<std::string> windowManager() const override { return {}; }
};

// An X server resets when its last client leaves, and a connection made
// while it does is refused: a start that lets go of the server between two
// of its connections can meet the reset and take no lock. Each round starts
// on a new server; under strace each wait of the server for its clients
// begins late, so that what a client does in one go (leave, connect again)
// reaches the server as one, and such a start meets the reset every time.
TEST_F(ProgramFirstClient, AsTheOnlyClientOfANewServerItTakesTheLockAndASecondStartSaysSo) {
    struct Case {
        const char* server;
        std::vector<std::string> wrapper;
        int rounds;
    };
    const Case cases[] = {
        {"as it comes", {}, 10},
        {"whose every wait for its clients begins 20 ms late",
         {"strace", "-I1", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e",
          "trace=/^epoll_p?wait$", "-e", "inject=/^epoll_p?wait$:delay_enter=20ms", "setpriv",
          "--pdeathsig", "KILL"},
         3},
    };
    for (const Case& c : cases)
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string("a server ") + c.server + ", round " + std::to_string(round));
            freshServer(c.wrapper);
            ASSERT_FALSE(HasFatalFailure());
            int out = -1;
            const pid_t first = spawn(command("Vanu", display()), &out);
            ASSERT_GT(first, 0);
            // Past the lock once it says anything (here: that the window
            // manager announces no active window, or that it cannot tell
            // whether Vanu runs).
            const std::string said = readUntil(out, "Vanu: ", 20000);
            const bool held = lockHeld();
            EXPECT_TRUE(held) << "the first start took no lock; it said: " << said;
            if (held) {
                auto args = command("Vanu", display());
                args.insert(args.begin(), {"timeout", "10"});
                std::string second;
                EXPECT_EQ(run(args, &second), 0) << second;
                EXPECT_NE(second.find("already running"), std::string::npos) << second;
                EXPECT_TRUE(running(first)) << "the first start ended; it said: " << said;
            }
            stop(first);
            ::close(out);
        }
}

// Without a runtime folder, whatever another user placed at /tmp/vanu-<uid>
// beforehand changes nothing: one copy per user and display all the same.
// The program runs as a user of its own here (through setpriv), and what
// stands at that user's /tmp/vanu-<uid> is the test's (root's).
TEST_F(ProgramStart, WhatAnotherUserPlacedInTmpLeavesOneCopyPerUserAndDisplay) {
    if (::getuid() != 0)
        GTEST_SKIP() << "running the program as another user needs root";
    const uid_t user = 50000 + uid_t(::getpid() % 10000);
    const std::string id = std::to_string(user);
    const std::string tmpEntry = "/tmp/vanu-" + id;
    char userHome[] = "/tmp/vanu-start-user-XXXXXX";
    ASSERT_TRUE(::mkdtemp(userHome));
    ASSERT_EQ(::chown(userHome, user, user), 0);
    const std::string elsewhere = std::string(home_) + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    const auto asUser = [&](const std::string& name) {
        return std::vector<std::string>{"setpriv",
                                        "--reuid",
                                        id,
                                        "--regid",
                                        id,
                                        "--clear-groups",
                                        "env",
                                        "-u",
                                        "XDG_RUNTIME_DIR",
                                        std::string("HOME=") + userHome,
                                        std::string("XDG_CONFIG_HOME=") + userHome + "/config",
                                        "DISPLAY=" + display(),
                                        "QT_QPA_PLATFORM=xcb",
                                        "sh",
                                        "-c",
                                        "exec \"$0\" 2>&1",
                                        binaryDir() + "/bin/" + name};
    };

    struct Form {
        const char* what;
        std::function<int()> make;
    };
    const Form forms[] = {
        {"a folder", [&] { return ::mkdir(tmpEntry.c_str(), 0755); }},
        {"a folder everyone may write",
         [&] { return ::mkdir(tmpEntry.c_str(), 0777) || ::chmod(tmpEntry.c_str(), 01777); }},
        {"a link to a folder", [&] { return ::symlink(elsewhere.c_str(), tmpEntry.c_str()); }},
        {"a link to nothing", [&] { return ::symlink("/nonexistent-vanu", tmpEntry.c_str()); }},
        {"a file",
         [&] {
             const int fd = ::open(tmpEntry.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd < 0 ? -1 : ::close(fd);
         }},
        {"a named pipe", [&] { return ::mkfifo(tmpEntry.c_str(), 0644); }},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string("another user's ") + f.what + " at " + tmpEntry);
        std::filesystem::remove_all(tmpEntry);
        ASSERT_EQ(f.make(), 0) << std::strerror(errno);
        const pid_t first = spawn(asUser("Vanu"));
        ASSERT_GT(first, 0);
        EXPECT_TRUE(waitUntil([&] { return lockHeld(user); })) << "the first start took no lock";
        std::string out;
        auto second = asUser("VanuDock");
        second.insert(second.begin(), {"timeout", "10"});
        EXPECT_EQ(run(second, &out), 0) << out;
        EXPECT_NE(out.find("already running"), std::string::npos) << out;
        EXPECT_TRUE(running(first)) << "the running copy ended";
        if (f.what == forms[0].what) {
            // Another user's copy on the same display is no copy of this
            // user's: both run.
            const pid_t own = spawn(command("Vanu", display()));
            EXPECT_TRUE(waitUntil([&] { return lockHeld(); }));
            EXPECT_TRUE(running(own));
            stop(own);
        }
        stop(first);
        EXPECT_TRUE(waitUntil([&] { return !lockHeld(user); })) << "the lock outlived the copy";
    }
    std::filesystem::remove_all(tmpEntry);
    run({"rm", "-rf", userHome});
    // Qt's stand-in for the runtime folder of a user without a name.
    struct stat st {};
    if (::lstat("/tmp/runtime-", &st) == 0 && st.st_uid == user)
        std::filesystem::remove_all("/tmp/runtime-");
}

TEST_F(ProgramStart, WithoutASystemTrayTheStatusBarVariantSaysSoAndTheIconDocksInALaterTray) {
    int out = -1;
    pid_t vanu = spawn(command("Vanu", display()), &out);
    ASSERT_GT(vanu, 0);
    std::string text = readUntil(out, "no system tray", 10000);
    EXPECT_NE(text.find("no system tray"), std::string::npos) << "seen: " << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

    // A tray that starts later gets the icon.
    spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
           "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
    EXPECT_TRUE(waitUntil([&] { return iconInTray(); }, 10000)) << windowTree();
    stop(vanu);
    ::close(out);

    // With the tray there from the start, nothing is said.
    vanu = spawn(command("Vanu", display()), &out);
    ASSERT_GT(vanu, 0);
    EXPECT_TRUE(waitUntil([&] { return iconInTray(); }, 10000)) << windowTree();
    stop(vanu);
    text = readUntil(out, "\x01", 5000); // to the end of the output
    EXPECT_EQ(text.find("no system tray"), std::string::npos) << text;
    ::close(out);
}
