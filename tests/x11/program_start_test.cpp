// The program as a user starts it, a process of its own on a private
// desktop: one copy per user and display, and what it says at start-up.

#include "XvfbFixture.h"

#include "settings/forPrefs.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

    // Whether some process holds a lock on the file (read from /proc/locks,
    // so that looking takes no lock itself).
    static bool locked(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        std::ifstream locks("/proc/locks");
        std::string line;
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        while (std::getline(locks, line))
            if (line.find("FLOCK") != std::string::npos &&
                (line + " ").find(inode) != std::string::npos)
                return true;
        return false;
    }

    std::string lockFile() const { return runtime_ + "/vanu-" + display() + ".lock"; }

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
        {"Vanu", "Vanu", display()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + " on " + c.secondDisplay);
        const pid_t first = spawn(command(c.first, display()));
        ASSERT_GT(first, 0);
        // Started once it holds the lock (limited, so that a copy that takes
        // none still meets the second start below).
        EXPECT_TRUE(waitUntil([&] { return locked(lockFile()); }))
            << "the first start took no lock on " << lockFile();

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
        EXPECT_TRUE(waitUntil([&] { return !locked(lockFile()); })) << "the lock outlived the copy";
    }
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
