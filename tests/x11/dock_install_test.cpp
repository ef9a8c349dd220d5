// make install and the Dock variant on a real Linux dock: the build installed
// into a temporary prefix (cmake --install, as make install does), its files
// where the .desktop files say, the installed VanuDock finding its pictures,
// and Plank on the private desktop showing VanuDock's menu for the installed,
// pinned VanuDock.desktop (pinned before the program starts or while it
// runs); choosing "一時停止" there pauses the program, "終了" quits it.

#include "DockFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <climits>
#include <map>
#include <sstream>

class DockInstallTest : public DockFixture {
  protected:
    void TearDown() override {
        DockFixture::TearDown();
        for (const auto& [name, value] : oldEnv_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    // Sets an environment variable for the rest of the test.
    void setEnv(const std::string& name, const std::string& value) {
        if (!oldEnv_.count(name)) {
            const char* v = std::getenv(name.c_str());
            oldEnv_[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // cmake --install of this build into `prefix` (under DESTDIR `stage` when
    // given); true when it succeeded. `manifest`, when given, receives the
    // install's list of the files it installed, one a line: every install
    // writes that list into the build folder, so the tests install one at
    // a time.
    bool install(const std::string& prefix, const std::string& stage = {},
                 std::string* manifest = nullptr) {
        const int lock = ::open((binaryDir() + "/install-test.lock").c_str(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(lock, 0);
        EXPECT_EQ(::flock(lock, LOCK_EX), 0);
        std::string out;
        int rc =
            run({"env", "DESTDIR=" + stage, "cmake", "--install", binaryDir(), "--prefix", prefix},
                &out);
        EXPECT_EQ(rc, 0) << out;
        if (manifest)
            *manifest = readFile(binaryDir() + "/install_manifest.txt");
        ::close(lock);
        return rc == 0;
    }

    // The value of `key` in the [Desktop Entry] group of a .desktop file.
    static std::string desktopKey(const std::string& file, const std::string& key) {
        std::istringstream lines(readFile(file));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }

    static bool exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    // A window's geometry on the screen, as xdotool gives it.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> geometry(const std::string& window) {
        std::string out;
        if (run({"timeout", "5", "xdotool", "getwindowgeometry", "--shell", window}, &out) != 0)
            return std::nullopt;
        Geometry g;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string k = line.substr(0, eq);
            const int v = std::atoi(line.c_str() + eq + 1);
            if (k == "X")
                g.x = v;
            else if (k == "Y")
                g.y = v;
            else if (k == "WIDTH")
                g.width = v;
            else if (k == "HEIGHT")
                g.height = v;
        }
        return g;
    }
    // Plank's visible windows.
    std::vector<std::string> plankWindows() {
        std::string out;
        run({"timeout", "5", "xdotool", "search", "--onlyvisible", "--class", "plank"}, &out);
        std::vector<std::string> ws;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                ws.push_back(line);
        return ws;
    }
    // The dock itself: Plank's window of the dock type.
    std::optional<Geometry> plankDock(xcb_window_t* window = nullptr) {
        const auto dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
        for (const auto& w : plankWindows()) {
            auto types = cardinals(xcb_window_t(std::stoul(w)), "_NET_WM_WINDOW_TYPE");
            if (std::find(types.begin(), types.end(), dockType) != types.end()) {
                if (window)
                    *window = xcb_window_t(std::stoul(w));
                return geometry(w);
            }
        }
        return std::nullopt;
    }
    // The open menu: a Plank window taller than a tooltip or the dock.
    std::optional<Geometry> plankMenu() {
        for (const auto& w : plankWindows())
            if (auto g = geometry(w); g && g->height >= 100)
                return g;
        return std::nullopt;
    }

    // A screenshot of part of the screen, kept in the build folder.
    std::string screenshot(const Geometry& g, const std::string& name) {
        const std::string dirOut = binaryDir() + "/test-artifacts";
        ::mkdir(dirOut.c_str(), 0755);
        const std::string file = dirOut + "/" + name;
        const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                                 std::to_string(g.x) + "+" + std::to_string(g.y);
        EXPECT_EQ(run({"timeout", "10", "import", "-window", "root", "-crop", crop, file}), 0);
        return file;
    }

    // Where a window shows the program's icon: the centre of the pixels in
    // the blue of its front window (#2F6DB5), in the window's coordinates;
    // nullopt when there are none.
    std::optional<std::pair<int, int>> iconIn(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), w), nullptr);
        if (!g)
            return std::nullopt;
        const int width = g->width;
        auto* img = xcb_get_image_reply(
            x(), xcb_get_image(x(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u),
            nullptr);
        std::free(g);
        int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
        if (img && img->depth >= 24) {
            const auto* px = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img));
            const int n = xcb_get_image_data_length(img) / 4;
            auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
            for (int i = 0; i < n; ++i)
                if (near((px[i] >> 16) & 0xff, 0x2f) && near((px[i] >> 8) & 0xff, 0x6d) &&
                    near(px[i] & 0xff, 0xb5)) {
                    left = std::min(left, i % width);
                    right = std::max(right, i % width);
                    top = std::min(top, i / width);
                    bottom = std::max(bottom, i / width);
                }
        }
        std::free(img);
        if (right < 0)
            return std::nullopt;
        return std::pair{(left + right) / 2, (top + bottom) / 2};
    }
    bool showsIcon(xcb_window_t w) { return iconIn(w).has_value(); }

    // Plank in a private home: its settings in a private key file (the dock
    // always shown: by default it hides when a window comes near it), no
    // accessibility bus, the installed VanuDock.desktop pinned or not; on a
    // private session bus. Fails the test when Plank does not come up.
    void startPlank(const std::string& prefix, bool pinned) {
        const std::string home = std::string(dir_) + "/home";
        setEnv("HOME", home);
        setEnv("XDG_DATA_HOME", home + "/.local/share");
        setEnv("XDG_CACHE_HOME", home + "/.cache");
        setEnv("XDG_DATA_DIRS", prefix + "/share:/usr/local/share:/usr/share");
        setEnv("GSETTINGS_BACKEND", "keyfile");
        setEnv("NO_AT_BRIDGE", "1");
        const std::string settings = std::string(dir_) + "/config/glib-2.0/settings";
        ASSERT_EQ(run({"mkdir", "-p", home, launchers(), settings}), 0);
        {
            std::ofstream keyfile(settings + "/keyfile");
            keyfile << "[net/launchpad/plank/docks/dock1]\nhide-mode='none'\n";
        }
        if (pinned) {
            pin(prefix);
            ASSERT_FALSE(HasFatalFailure());
        }
        startBus();
        ASSERT_FALSE(HasFatalFailure());
        QDBusConnection bus = connect("plank-watch");
        ASSERT_TRUE(spawn({"plank"}) > 0) << "plank did not start (is it installed?)";
        ASSERT_TRUE(waitUntil(
            [&] {
                return bus.interface()->isServiceRegistered("com.canonical.Unity") && plankDock();
            },
            20000))
            << "Plank did not come up";
    }
    std::string launchers() const { return std::string(dir_) + "/config/plank/dock1/launchers"; }
    // Pins the installed VanuDock.desktop to Plank's dock. The item appears
    // in the launchers folder whole (Plank may read a file it sees created
    // before anything is written to it).
    void pin(const std::string& prefix) {
        const std::string written = std::string(dir_) + "/VanuDock.dockitem";
        {
            std::ofstream item(written);
            item << "[PlankDockItemPreferences]\nLauncher=file://" << prefix
                 << "/share/applications/VanuDock.desktop\n";
        }
        ASSERT_EQ(::rename(written.c_str(), (launchers() + "/VanuDock.dockitem").c_str()), 0);
    }
    // Right-clicks VanuDock's launcher (found by its icon among the dock's
    // items) until the menu with the program's items shows; nullopt when it
    // never does.
    std::optional<Geometry> openMenu(int attempts) {
        std::optional<Geometry> dock, menu;
        std::optional<std::pair<int, int>> icon;
        auto findIcon = [&] {
            xcb_window_t w = 0;
            dock = plankDock(&w);
            return dock && (icon = iconIn(w)).has_value();
        };
        // Plank draws its items a moment after its window shows.
        if (!waitUntil(findIcon, 10000)) {
            ADD_FAILURE() << "no VanuDock launcher on the dock";
            return std::nullopt;
        }
        for (int attempt = 0; attempt < attempts && !menu && findIcon(); ++attempt) {
            run({"timeout", "5", "xdotool", "mousemove", std::to_string(dock->x + icon->first),
                 std::to_string(dock->y + icon->second), "click", "3"});
            if (!waitUntil([&] { return (menu = plankMenu()).has_value(); }, 2000))
                run({"timeout", "5", "xdotool", "key", "Escape"});
        }
        return menu;
    }
    // Chooses the menu's last item, "終了": the program ends with exit status
    // 0 and writes its settings, paused or not as given.
    void quitFromTheMenu(bool paused) {
        const std::string plist = std::string(dir_) + "/config/vesparin/Vanu/Vanu.plist";
        ::unlink(plist.c_str());
        if (!plankMenu()) {
            ASSERT_TRUE(openMenu(5)) << "no menu to quit from";
        }
        ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "Up", "Return"}), 0);
        const auto status = exitStatus(program_, 5000);
        ASSERT_TRUE(status) << "the program still runs after its quit item; it said: "
                            << programErrors();
        program_ = 0;
        EXPECT_EQ(*status, 0) << programErrors();
        EXPECT_FALSE(readFile(plist).empty()) << "no settings written";
        EXPECT_EQ(storedPaused(), paused);
    }

    std::map<std::string, std::optional<std::string>> oldEnv_;
};

TEST_F(DockInstallTest, InstallsWhereTheDesktopFilesSay) {
    const std::string stage = std::string(dir_) + "/stage", prefix = "/opt/vanu-test";
    std::string manifest;
    ASSERT_TRUE(install(prefix, stage, &manifest));
    const std::string root = stage + prefix;

    // The manifest lists every file and link the install made, so that a
    // package or an uninstall finds them all.
    std::set<std::string> listed, installed;
    std::istringstream lines(manifest);
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    for (const auto& e : std::filesystem::recursive_directory_iterator(stage))
        if (!e.is_directory() || e.is_symlink())
            installed.insert(e.path().string().substr(stage.size()));
    EXPECT_TRUE(installed.count(prefix + "/bin/VanuDock"));
    EXPECT_EQ(listed, installed);

    for (const std::string name : {"Vanu", "VanuDock"}) {
        SCOPED_TRACE(name);
        const std::string desktop = root + "/share/applications/" + name + ".desktop";
        std::string out;
        EXPECT_EQ(run({"desktop-file-validate", desktop}, &out), 0) << out;
        EXPECT_EQ(desktopKey(desktop, "Exec"), prefix + "/bin/" + name);
        EXPECT_TRUE(exists(stage + desktopKey(desktop, "Exec")));
        EXPECT_EQ(desktopKey(desktop, "Icon"), "vanu");
    }
    // One executable: VanuDock is a relative link to Vanu.
    char target[64] = {};
    EXPECT_GT(::readlink((root + "/bin/VanuDock").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "Vanu");
    // The icon in the hicolor theme, a 64 x 64 PNG.
    const std::string png = readFile(root + "/share/icons/hicolor/64x64/apps/vanu.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));
    // The help page beside them.
    EXPECT_NE(readFile(root + "/share/vanu/Resources/help/Vanu/index.html").find("<h1>Vanu</h1>"),
              std::string::npos);
    // The twelve pictures where the program looks for them.
    for (const char* pic :
         {"Add.tiff", "AddDisabled.tiff", "AddPush.tiff", "Delete.tiff", "DeleteDisabled.tiff",
          "DeletePush.tiff", "icon64.tiff", "icon64Mask.tiff", "MenuIconOFF.tif",
          "MenuIconOFFmask.tif", "MenuIconON.tif", "MenuIconONmask.tif"})
        EXPECT_TRUE(exists(root + "/share/vanu/Resources/" + pic)) << pic;
}

TEST_F(DockInstallTest, TheInstalledProgramFindsItsPictures) {
    const std::string prefix = std::string(dir_) + "/prefix";
    ASSERT_TRUE(install(prefix));
    startBus();
    ASSERT_FALSE(HasFatalFailure());

    // The About window shows the icon picture; without the pictures it has none.
    struct Case {
        const char* what;
        bool pictures;
    };
    for (const Case& c : {Case{"installed", true}, Case{"pictures removed", false}}) {
        SCOPED_TRACE(c.what);
        if (!c.pictures) {
            ASSERT_EQ(run({"rm", "-rf", prefix + "/share/vanu/Resources"}), 0);
        }
        DockPeer dock;
        QDBusConnection bus = startDock(QString("dock-") + (c.pictures ? "1" : "2"), dock);
        startProgram(prefix + "/bin/VanuDock");
        ASSERT_TRUE(waitUntil([&] { return !dock.updates.isEmpty(); }, 10000)) << programErrors();
        readLayout(bus, dock.updates.first());
        click(bus, dock.updates.first(), 1);
        xcb_window_t about = 0;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& [w, title] : programWindows())
                if (title == " ")
                    about = w;
            return about != 0;
        })) << "no About window";
        EXPECT_EQ(waitUntil([&] { return showsIcon(about); }, 3000), c.pictures);
        stop(program_);
        program_ = 0;
        bus.unregisterService("com.canonical.Unity");
    }
}

TEST_F(DockInstallTest, PlankShowsTheMenuOfThePinnedVanuDockAndItsItemsPauseAndQuit) {
    const std::string prefix = std::string(dir_) + "/prefix";
    ASSERT_TRUE(install(prefix));
    startPlank(prefix, true);
    ASSERT_FALSE(HasFatalFailure());

    // The menu's changes, as any client of the bus sees them.
    DockPeer seen;
    QDBusConnection bus = connect("observer");
    bus.connect({}, {}, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", &seen,
                SLOT(onItemsPropertiesUpdated(QDBusMessage)));
    startProgram(prefix + "/bin/VanuDock");
    ASSERT_FALSE(HasFatalFailure());

    // Right-click on the launcher until the menu shows the program's items
    // (Plank reads them once the program's Update has reached it).
    auto menu = openMenu(10);
    ASSERT_TRUE(menu) << "Plank showed no menu with the program's items; the program said: "
                      << programErrors();
    const std::string shot = screenshot(*menu, "plank-dock-menu.png");
    std::cout << "the menu: " << shot << "\n";

    // "Keep in Dock", a separator, then the program's items: the last two are
    // "一時停止", a separator and "終了". Choosing "一時停止" pauses the program.
    ASSERT_EQ(run({"timeout", "5", "xdotool", "key", "Up", "Up", "Return"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !seen.changed.isEmpty(); }))
        << "the pause item was not chosen";
    EXPECT_EQ(seen.changed.back().properties.value("label").toString().toStdString(), "再開");

    // Plank shows the new title at once.
    menu = openMenu(5);
    ASSERT_TRUE(menu) << "no menu the second time";
    std::cout << "the menu, paused: " << screenshot(*menu, "plank-dock-menu-paused.png") << "\n";

    // The last item quits the program the ordinary way.
    quitFromTheMenu(true);
}

// Plank matches only an Update that comes after the launcher was pinned: a
// launcher pinned while the program runs gets the menu at the next switch of
// application.
TEST_F(DockInstallTest, PlankShowsTheMenuOfALauncherPinnedWhileTheProgramRuns) {
    const std::string prefix = std::string(dir_) + "/prefix";
    ASSERT_TRUE(install(prefix));
    startPlank(prefix, false);
    ASSERT_FALSE(HasFatalFailure());
    startProgram(prefix + "/bin/VanuDock");
    ASSERT_FALSE(HasFatalFailure());
    // The program is up and has sent its Update: it raises all windows of
    // an application (which also makes the switches below pinning needs).
    ASSERT_TRUE(raisesAllWindows()) << programErrors();
    // Not on the dock yet, nor any menu of the program's.
    xcb_window_t dock = 0;
    ASSERT_TRUE(plankDock(&dock));
    EXPECT_FALSE(iconIn(dock));

    pin(prefix);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return iconIn(dock).has_value(); }, 10000))
        << "Plank did not add the pinned launcher";
    // A switch of application.
    ASSERT_TRUE(raisesAllWindows()) << programErrors();

    auto menu = openMenu(10);
    ASSERT_TRUE(menu) << "Plank showed no menu with the program's items; the program said: "
                      << programErrors();
    std::cout << "the menu: " << screenshot(*menu, "plank-dock-menu-pinned-later.png") << "\n";
    run({"timeout", "5", "xdotool", "key", "Escape"});
    quitFromTheMenu(false);
}
