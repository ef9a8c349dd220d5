// The settings file: location, defaults, reading, writing.

#include "SettingsHelpers.h"
#include "SimFixture.h"

#include "settings/forPrefs.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANU_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANU_ASAN 1
#endif
#endif

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

struct State {
    std::vector<std::string> registered;
    bool onlyRegistered, moving;
    std::string hotkey;
    bool useHotkey;
};

// Each test gets its own Preferences folder through XDG_CONFIG_HOME.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldXdg_ = old;
        ::setenv("XDG_CONFIG_HOME", prefs.path().c_str(), 1);
        forPrefs::ResetToStart();
    }
    void TearDown() override {
        forPrefs::ResetToStart();
        if (oldXdg_)
            ::setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    fs::path folder() const { return prefs.path() / "vesparin" / "Vanu"; }
    fs::path file() const { return folder() / "Vanu.plist"; }
    void writeSettings(const std::string& text) {
        fs::create_directories(folder());
        WriteFile(file(), text);
    }

    static State state() {
        return {forPrefs::gRegistApp, forPrefs::gIsRegistNameSet, forPrefs::gVanuMoving,
                GlovalHotkey::gHotKey, forPrefs::gUseHotekey};
    }
    static void expectState(const State& s, const std::string& what) {
        EXPECT_EQ(forPrefs::gRegistApp, s.registered) << what;
        EXPECT_EQ(forPrefs::gIsRegistNameSet, s.onlyRegistered) << what;
        EXPECT_EQ(forPrefs::gVanuMoving, s.moving) << what;
        EXPECT_EQ(GlovalHotkey::gHotKey, s.hotkey) << what;
        EXPECT_EQ(forPrefs::gUseHotekey, s.useHotkey) << what;
    }

    TempDir prefs;
    std::optional<std::string> oldXdg_;
};

const State kDefaults{{}, false, true, "command F14", true};
const State kStart{{}, false, false, "", false};

std::string plist(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody +
           "</dict></plist>\n";
}
const std::string kSetting = "<key>setting</key><array><string>Mail:日本語アプリ</string><true/>"
                             "<false/></array>";
const std::string kHotkey = "<key>hotkey</key><array><string>option F5</string><false/></array>";

} // namespace

TEST_F(SettingsFile, NoFileGivesTheDefaultsAndTheFolders) {
    forPrefs::gRegistApp = {"kept"};
    forPrefs::PrefsRead();
    expectState({{"kept"}, false, true, "command F14", true}, "no file");
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(forPrefs::PrefDict);
}

TEST_F(SettingsFile, ReadsWhatTheFileHolds) {
    struct Case {
        const char* what;
        std::string text;
        State expected;
    };
    const Case cases[] = {
        {"both keys",
         plist(kSetting + kHotkey),
         {{"Mail", "日本語アプリ"}, true, false, "option F5", false}},
        {"zero bytes", "", kDefaults},
        {"not XML", "<plist", kDefaults},
        {"rejected version", "<plist version=\"2.0\"><dict>" + kSetting + "</dict></plist>",
         kDefaults},
        {"empty dict", plist(""), kStart},
        {"only hotkey", plist(kHotkey), {{}, false, false, "option F5", false}},
        {"only setting", plist(kSetting), {{"Mail", "日本語アプリ"}, true, false, "", false}},
        {"setting with two items",
         plist("<key>setting</key><array><string>A</string><true/></array>" + kHotkey), kDefaults},
        {"hotkey not a list", plist(kSetting + "<key>hotkey</key><string>command F1</string>"),
         kDefaults},
        {"extra keys and items",
         plist("<key>zzz</key><integer>5</integer><key>setting</key><array><string>A</string>"
               "<false/><true/><string>more</string></array><key>hotkey</key><array><string>"
               "shift F2</string><true/><true/></array>"),
         {{"A"}, false, true, "shift F2", true}},
        {"prefver of another kind",
         plist("<key>prefver</key><string>x</string>" + kHotkey),
         {{}, false, false, "option F5", false}},
        {"empty hotkey text stays empty",
         plist("<key>hotkey</key><array><string></string><true/></array>"),
         {{}, false, false, "", true}},
        {"xmldict dialect",
         "<xmldict version=\"1.1\">" + kSetting + kHotkey + "</xmldict>",
         {{"Mail", "日本語アプリ"}, true, false, "option F5", false}},
        {"items of other kinds",
         plist("<key>setting</key><array><integer>12</integer><string>TRUE</string><integer>0"
               "</integer></array><key>hotkey</key><array><array/><real>0.5</real></array>"),
         {{"12"}, true, false, "", true}},
        {"colon-separated names with empty parts",
         plist("<key>setting</key><array><string>a::b:</string><false/><true/></array>"),
         {{"a", "", "b", ""}, false, true, "", false}},
    };
    for (const auto& c : cases) {
        forPrefs::ResetToStart();
        writeSettings(c.text);
        forPrefs::PrefsRead();
        expectState(c.expected, c.what);
        EXPECT_TRUE(forPrefs::PrefDict) << c.what;
    }
}

TEST_F(SettingsFile, WritesExactlyTheThreeKeysAndReadsThemBack) {
    writeSettings(plist("<key>zzz</key><integer>5</integer><key>prefver</key><array><integer>9"
                        "</integer></array>" +
                        kSetting + kHotkey));
    forPrefs::PrefsRead();
    forPrefs::gRegistApp = {"名前", "Safari", "a:b"};
    forPrefs::gIsRegistNameSet = false;
    forPrefs::gVanuMoving = true;
    GlovalHotkey::gHotKey = "command control F9";
    forPrefs::gUseHotekey = true;
    forPrefs::PrefsWrite();

    auto d = Dictionary::Make();
    ASSERT_TRUE(XMLDictionary::LoadXML(d, ReadFile(file())));
    ASSERT_EQ(d->Count(), 3u);
    EXPECT_EQ(d->Key(0).StringText(), "prefver");
    EXPECT_TRUE(SameValue(d->Value("prefver").CollectionValue()->Item(1), Variant(1)));
    EXPECT_EQ(d->Value("setting").CollectionValue()->Item(1).StringText(), "名前:Safari:a:b");
    EXPECT_EQ(d->Value("setting").CollectionValue()->Count(), 3u);
    EXPECT_EQ(d->Value("hotkey").CollectionValue()->Count(), 2u);
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});

    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    // A name holding ":" comes back split.
    expectState({{"名前", "Safari", "a", "b"}, false, true, "command control F9", true}, "back");
    EXPECT_EQ(forPrefs::gRegistrationNames, "名前:Safari:a:b");
}

TEST_F(SettingsFile, EmptyListAndStartValuesSurviveARestart) {
    writeSettings(plist(""));
    forPrefs::PrefsRead();
    forPrefs::PrefsWrite();
    EXPECT_NE(ReadFile(file()).find("<string></string>\n\t\t<false/>\n\t\t<false/>"),
              std::string::npos);
    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    expectState(kStart, "restart");
}

TEST_F(SettingsFile, PreferencesFolderFollowsTheEnvironment) {
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    for (const char* xdg : {"", "relative/dir"}) {
        ::setenv("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ(forPrefs::SettingsFile()->NativePath(),
                  (home.path() / ".config/vesparin/Vanu/Vanu.plist").string())
            << xdg;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    // A new account without ~/.config still gets its settings folders.
    forPrefs::MakeMyPrefsFolder();
    EXPECT_TRUE(fs::is_directory(home.path() / ".config/vesparin/Vanu"));
    EXPECT_EQ(fs::status(home.path() / ".config").permissions() & fs::perms::all,
              fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", prefs.path().c_str(), 1);
    EXPECT_EQ(forPrefs::SettingsFile()->NativePath(), file().string());
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(SettingsFile, UnreadableFileGivesTheDefaults) {
    // The settings file's name taken by a folder: it exists but cannot be read.
    fs::create_directories(file());
    forPrefs::PrefsRead();
    expectState(kDefaults, "folder in place of the file");
    // Writing cannot replace it either, and leaves nothing behind.
    forPrefs::PrefsWrite();
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});

    // A named pipe that nobody writes into: the reading does not wait for it.
    fs::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    expectState(kDefaults, "pipe in place of the file");
}

TEST_F(SettingsFile, FoldersThatCannotBeMadeGiveTheDefaultsAndNoWrite) {
    // A file named like the first folder: neither folder can be made.
    WriteFile(prefs.path() / "vesparin", "not a folder");
    forPrefs::PrefsRead();
    expectState(kDefaults, "no folders");
    forPrefs::gVanuMoving = false;
    forPrefs::PrefsWrite();
    EXPECT_EQ(ReadFile(prefs.path() / "vesparin"), "not a folder");
    EXPECT_EQ(FileNames(prefs.path()), std::vector<std::string>{"vesparin"});
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string old = plist(kHotkey);
    writeSettings(old);
    auto big = Dictionary::Make();
    big->Value("blob", Variant(std::make_shared<MemoryBlock>(std::size_t(1 << 20))));

    // The disk refuses the bytes: a file size limit stands in for a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        XMLDictionary::SaveXML(big, std::make_shared<FolderItem>(file().string()), true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(file()), old);
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});

    // A folder that does not exist: nothing to write into.
    EXPECT_FALSE(XMLDictionary::SaveXML(
        big, std::make_shared<FolderItem>((prefs.path() / "missing/x.plist").string()), true));
    EXPECT_FALSE(fs::exists(prefs.path() / "missing"));
}

TEST_F(SettingsFile, WritingKeepsTheFilesPermissionsAndWritesThroughALink) {
    writeSettings(plist(""));
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    forPrefs::PrefsWrite();
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A settings file that is a symbolic link (kept elsewhere by the user).
    const fs::path elsewhere = prefs.path() / "dotfiles.plist";
    fs::rename(file(), elsewhere);
    fs::create_symlink(elsewhere, file());
    forPrefs::gVanuMoving = true;
    forPrefs::PrefsWrite();
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_NE(ReadFile(elsewhere).find("<false/>\n\t\t<true/>"), std::string::npos);
}

namespace {

// What the code under test prints on stderr while f runs.
template <typename F> std::string StderrOf(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

std::size_t Lines(const std::string& s) {
    return std::size_t(std::count(s.begin(), s.end(), '\n'));
}

} // namespace

// A settings file that is a symbolic link is written through to the file at
// the end of its links, whether that file exists yet or not: the links stay
// as the user made them. Where no file can be reached (its folder does not
// exist, the links go round in a loop), the quit says so and changes
// nothing.
TEST_F(SettingsFile, ALinkIsWrittenThroughAndNeverReplaced) {
    const fs::path target = prefs.path() / "dotfiles/Vanu.plist";
    struct Case {
        const char* what;
        // The links to make, in order: where each lies and what it holds.
        std::vector<std::pair<fs::path, fs::path>> links;
        bool targetExists;
        // Empty: nothing can be written, and the quit's line says this.
        std::string notWritten;
    };
    const Case cases[] = {
        {"absolute, file present", {{file(), target}}, true, ""},
        {"absolute, file missing", {{file(), target}}, false, ""},
        {"relative, file present", {{file(), "../../dotfiles/Vanu.plist"}}, true, ""},
        {"relative, file missing", {{file(), "../../dotfiles/Vanu.plist"}}, false, ""},
        {"a chain of links, file missing",
         {{file(), "../../hop.plist"},
          {prefs.path() / "hop.plist", prefs.path() / "links/hop.plist"},
          {prefs.path() / "links/hop.plist", "../dotfiles/Vanu.plist"}},
         false,
         ""},
        // "..", taken from the folder the link lies in, not from the path
        // that reaches it.
        {"relative, in a folder reached through a link",
         {{folder(), prefs.path() / "real"},
          {prefs.path() / "real/Vanu.plist", "../dotfiles/Vanu.plist"}},
         false,
         ""},
        {"the file's folder missing",
         {{file(), "../../nowhere/Vanu.plist"}},
         false,
         "does not exist"},
        {"a loop of links",
         {{file(), "../../loop.plist"}, {prefs.path() / "loop.plist", file()}},
         false,
         "loop"},
        {"a link to itself", {{file(), "Vanu.plist"}}, false, "loop"},
    };
    // A relative link taken from the current folder would lead here.
    TempDir elsewhere;
    fs::create_directories(elsewhere.path() / "dotfiles");
    fs::create_directories(elsewhere.path() / "a/b");
    const fs::path oldCwd = fs::current_path();
    fs::current_path(elsewhere.path() / "a/b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(prefs.path()))
            fs::remove_all(e.path());
        fs::create_directories(target.parent_path());
        for (const auto& [at, to] : c.links) {
            fs::create_directories(at.parent_path());
            fs::create_symlink(to, at);
        }
        if (c.targetExists)
            WriteFile(target, plist(kHotkey));

        forPrefs::ResetToStart();
        EXPECT_EQ(StderrOf([] { forPrefs::PrefsRead(); }), "");
        expectState(c.targetExists ? State{{}, false, false, "option F5", false} : kDefaults,
                    "at start");
        const State changed{{"Mail", "Terminal"}, true, false, "control F3", true};
        forPrefs::gRegistApp = changed.registered;
        forPrefs::gIsRegistNameSet = changed.onlyRegistered;
        forPrefs::gVanuMoving = changed.moving;
        GlovalHotkey::gHotKey = changed.hotkey;
        forPrefs::gUseHotekey = changed.useHotkey;
        const std::string said = StderrOf([] { forPrefs::PrefsWrite(); });

        for (const auto& [at, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(at)) << at;
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(at, ec), to) << at;
        }
        EXPECT_TRUE(fs::is_empty(elsewhere.path() / "dotfiles"));
        if (c.notWritten.empty()) {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(ReadFile(target) ==
                        XMLDictionary::ExportXMLString(forPrefs::PrefDict, true));
            EXPECT_EQ(FileNames(target.parent_path()), std::vector<std::string>{"Vanu.plist"});
            forPrefs::ResetToStart();
            forPrefs::PrefsRead();
            expectState(changed, "read back through the link");
        } else {
            EXPECT_EQ(Lines(said), 1u) << said;
            EXPECT_NE(said.find(file().string() + ": "), std::string::npos) << said;
            EXPECT_NE(said.find(c.notWritten), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(prefs.path() / "nowhere"));
            EXPECT_TRUE(fs::is_empty(target.parent_path()));
        }
        EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});
    }
    fs::current_path(oldCwd);
}

// A link to a file that is not accepted: that file is kept aside beside
// itself, and the link stays, so that the quit writes through it.
TEST_F(SettingsFile, ALinkToAFileThatIsNotAcceptedStaysAndItsFileIsKeptAside) {
    const fs::path target = prefs.path() / "dotfiles/Vanu.plist";
    const fs::path aside = target.string() + ".unreadable";
    const std::string garbage = "<plist version=\"1.0\"><dict><key>setting</key>";
    fs::create_directories(target.parent_path());
    WriteFile(target, garbage);
    fs::create_directories(folder());
    fs::create_symlink("../../dotfiles/Vanu.plist", file());

    forPrefs::ResetToStart();
    const std::string said = StderrOf([] { forPrefs::PrefsRead(); });
    expectState(kDefaults, "at start");
    EXPECT_EQ(Lines(said), 1u) << said;
    EXPECT_NE(said.find(aside.string() + " "), std::string::npos) << said;
    EXPECT_EQ(ReadFile(aside), garbage);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(fs::is_symlink(file()));

    EXPECT_EQ(StderrOf([] { forPrefs::PrefsWrite(); }), "");
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(fs::read_symlink(file()), "../../dotfiles/Vanu.plist");
    EXPECT_TRUE(ReadFile(target) == XMLDictionary::ExportXMLString(forPrefs::PrefDict, true));
    EXPECT_EQ(ReadFile(aside), garbage);
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});
}

TEST_F(SettingsFile, AFileThatIsNotAcceptedIsKeptAside) {
    const std::string good = plist(kSetting + kHotkey);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0 binary", 17)},
        {"typo in a hand edit", plist(kSetting + "<key>hotkey</key><array><string>x</string>"
                                                 "<true/></arrray>")},
        {"rejected version", "<plist version=\"2.0\"><dict>" + kSetting + "</dict></plist>"},
        {"setting with two items",
         plist("<key>setting</key><array><string>Mail</string><true/></array>")},
    };
    // Each start keeps its file beside the settings file: the first as
    // "Vanu.plist.unreadable", the later ones numbered, none replacing
    // another.
    const auto keptAs = [this](std::size_t i) {
        return file().string() + ".unreadable" + (i ? "." + std::to_string(i) : "");
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        forPrefs::ResetToStart();
        writeSettings(c.text);
        const std::string said = StderrOf([] { forPrefs::PrefsRead(); });
        expectState(kDefaults, c.what);
        EXPECT_EQ(ReadFile(keptAs(i)), c.text) << c.what;
        EXPECT_FALSE(fs::exists(file())) << c.what;
        EXPECT_EQ(Lines(said), 1u) << c.what << ": " << said;
        EXPECT_NE(said.find(file().string() + " "), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(keptAs(i) + " "), std::string::npos) << c.what << ": " << said;
        // The quit writes the settings anew and leaves the kept file alone.
        forPrefs::PrefsWrite();
        EXPECT_EQ(ReadFile(keptAs(i)), c.text) << c.what;
        EXPECT_TRUE(fs::exists(file())) << c.what;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ReadFile(keptAs(i)), cases[i].text) << cases[i].what;
    EXPECT_FALSE(fs::exists(keptAs(std::size(cases))));
    // A gap left by a kept file the user removed is filled first.
    fs::remove(keptAs(1));
    writeSettings(cases[0].text);
    StderrOf([] { forPrefs::PrefsRead(); });
    EXPECT_EQ(ReadFile(keptAs(1)), cases[0].text);
    EXPECT_EQ(ReadFile(keptAs(2)), cases[2].text);

    // An empty file holds nothing to keep; an accepted one stays in place.
    const std::string aside = keptAs(0);
    for (const std::string& text : {std::string(), good}) {
        for (std::size_t i = 0; i <= std::size(cases); ++i)
            fs::remove(keptAs(i));
        forPrefs::ResetToStart();
        writeSettings(text);
        EXPECT_EQ(StderrOf([] { forPrefs::PrefsRead(); }), "");
        EXPECT_EQ(ReadFile(file()), text);
        EXPECT_FALSE(fs::exists(aside));
    }
}

TEST_F(SettingsFile, FilesOfAnySizeNeverStopTheStart) {
    const std::string aside = file().string() + ".unreadable";
    // Up to the limit a file is read; one byte more and it is kept aside.
    const std::string body = plist(kHotkey);
    const std::string atLimit =
        body + std::string(forPrefs::kMaxSettingsFileSize - body.size(), ' ');
    writeSettings(atLimit);
    forPrefs::PrefsRead();
    expectState({{}, false, false, "option F5", false}, "at the limit");
    writeSettings(atLimit + " ");
    const std::string said = StderrOf([] { forPrefs::PrefsRead(); });
    expectState(kDefaults, "above the limit");
    EXPECT_EQ(fs::file_size(aside), forPrefs::kMaxSettingsFileSize + 1);
    EXPECT_EQ(Lines(said), 1u) << said;

    // A sparse file of 3 GB, read with less address space than its size.
    fs::remove(aside);
    writeSettings("");
    fs::resize_file(file(), std::uintmax_t(3) << 30);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#ifndef VANU_ASAN
        // Under the address sanitizer the address space cannot be limited.
        rlimit as{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &as);
#endif
        ::close(2);
        forPrefs::PrefsRead();
        ::_exit(forPrefs::gVanuMoving && forPrefs::gUseHotekey ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(fs::file_size(aside), std::uintmax_t(3) << 30);

    // A device that never ends, in the file's place: not read, not moved.
    fs::remove(aside);
    fs::remove(file());
    fs::create_symlink("/dev/zero", file());
    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    expectState(kDefaults, "/dev/zero");
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_FALSE(fs::exists(aside));
}

// The limit holds to the byte: a file of the limit is read and stays as it
// is; one byte more and it is set aside, renamed with its bytes unchanged to
// "Vanu.plist.unreadable", where the quit leaves it.
TEST_F(SettingsFile, TheSizeLimitHoldsToTheByte) {
    const std::size_t limit = forPrefs::kMaxSettingsFileSize;
    const std::string body = plist(kHotkey);
    const fs::path aside = file().string() + ".unreadable";
    struct Case {
        const char* what;
        std::size_t size;
        bool read;
    };
    const Case cases[] = {
        {"a byte under the limit", limit - 1, true},
        {"at the limit", limit, true},
        {"a byte over the limit", limit + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(aside);
        forPrefs::ResetToStart();
        // Blanks after the root element: the same settings at any size.
        const std::string text = body + std::string(c.size - body.size(), ' ');
        writeSettings(text);
        const std::string said = StderrOf([] { forPrefs::PrefsRead(); });
        if (c.read) {
            expectState({{}, false, false, "option F5", false}, c.what);
            EXPECT_EQ(said, "");
            EXPECT_TRUE(ReadFile(file()) == text);
            EXPECT_FALSE(fs::exists(aside));
        } else {
            expectState(kDefaults, c.what);
            EXPECT_FALSE(fs::exists(file()));
            EXPECT_TRUE(ReadFile(aside) == text);
            EXPECT_EQ(Lines(said), 1u) << said;
            EXPECT_NE(said.find("larger than " + std::to_string(limit) + " bytes"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("kept as " + aside.string()), std::string::npos) << said;
            forPrefs::PrefsWrite();
            EXPECT_TRUE(ReadFile(aside) == text);
        }
    }
}

// Whatever the quit writes, the next start reads back: a file near the limit
// comes back with its list, and settings that would be written larger than
// a settings file may be are neither accepted nor written.
TEST_F(SettingsFile, FilesAtTheSizeLimitReadBackAfterTheQuit) {
    const std::size_t limit = forPrefs::kMaxSettingsFileSize;
    // A settings file without line ends or indentation, of exactly `size`
    // bytes, whose registered names fill it: "App0:App1:..." or, given a
    // character, one name of that character only; `open` and `close` wrap
    // the names.
    const auto compact = [](std::size_t size, const std::string& open = "",
                            const std::string& close = "", char fill = 0) {
        const std::string head =
            "<plist version=\"1.0\"><dict><key>setting</key><array><string>" + open;
        const std::string tail =
            close + "</string><true/><true/></array>" + kHotkey + "</dict></plist>";
        const std::size_t room = size - head.size() - tail.size();
        std::string names;
        for (int i = 0; !fill && names.size() < room; ++i)
            names.append(i ? ":App" : "App").append(std::to_string(i));
        names.resize(room, fill);
        if (names.back() == ':')
            names.back() = 'x';
        return head + names + tail;
    };
    // The written form of a compact file is its text with line ends, tabs
    // and the document type line added: this much longer.
    writeSettings(compact(1000));
    forPrefs::PrefsRead();
    forPrefs::PrefsWrite();
    const std::size_t growth = fs::file_size(file()) - 1000;
    ASSERT_GT(growth, 0u);

    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        // 1,048,572 bytes: under the earlier limit, written larger than it.
        {"just under a mebibyte", compact(1048572), true},
        {"written at exactly the limit", compact(limit - growth), true},
        {"written one byte over the limit", compact(limit - growth + 1), false},
        {"at the limit itself", compact(limit), false},
        // Each "<" of a CDATA section is written as "&lt;".
        {"a quarter of the limit of \"<\" in CDATA",
         compact(limit / 4 + 1000, "<![CDATA[", "]]>", '<'), false},
        {"a fifth of the limit of \"<\" in CDATA", compact(limit / 5, "<![CDATA[", "]]>", '<'),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(folder()))
            fs::remove(e.path());
        forPrefs::ResetToStart();
        writeSettings(c.text);
        ASSERT_LE(c.text.size(), limit);
        const std::string said = StderrOf([] { forPrefs::PrefsRead(); });
        const State first = state();
        if (c.accepted) {
            EXPECT_EQ(said, "");
            EXPECT_FALSE(first.registered.empty());
        } else {
            expectState(kDefaults, c.what);
            EXPECT_TRUE(ReadFile(file().string() + ".unreadable") == c.text);
            EXPECT_NE(said.find("bytes when written, more than the " + std::to_string(limit)),
                      std::string::npos)
                << said;
        }
        // The quit writes what the next start reads: the same settings.
        forPrefs::PrefsWrite();
        EXPECT_LE(fs::file_size(file()), limit);
        forPrefs::ResetToStart();
        EXPECT_EQ(StderrOf([] { forPrefs::PrefsRead(); }), "");
        expectState(first, "read again");
    }

    // Names added during the run beyond what a file may hold: the quit
    // leaves the file as it was, says so, and the next start reads it.
    const std::string before = compact(4096);
    writeSettings(before);
    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    const State read = state();
    forPrefs::gRegistApp.assign(limit / 8, "Eightch");
    const std::string said = StderrOf([] { forPrefs::PrefsWrite(); });
    EXPECT_EQ(Lines(said), 1u) << said;
    EXPECT_NE(said.find("could not be saved to " + file().string()), std::string::npos) << said;
    EXPECT_TRUE(ReadFile(file()) == before);
    forPrefs::ResetToStart();
    forPrefs::PrefsRead();
    expectState(read, "after a quit that could not save");
}

TEST_F(SettingsFile, AKilledWriteLeavesNoTemporaryFile) {
    writeSettings(plist(kHotkey));
    auto big = Dictionary::Make();
    big->Value("blob", Variant(std::make_shared<MemoryBlock>(std::size_t(8) << 20)));
    const std::string prefix = folder().string() + "/";
    // Whether the process has a file of the settings folder open besides the
    // settings file: the temporary file of a write under way.
    auto writing = [&](pid_t pid) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            const std::string target = fs::read_symlink(e.path(), ec).string();
            if (!ec && target.rfind(prefix, 0) == 0 && target != file().string())
                return true;
        }
        return false;
    };
    for (int cycle = 0; cycle < 8; ++cycle) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                XMLDictionary::SaveXML(big, std::make_shared<FolderItem>(file().string()), true);
        }
        bool seen = false;
        for (int i = 0; i < 20000 && !(seen = writing(child)); ++i)
            ::usleep(500);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(seen) << "cycle " << cycle << ": no write under way seen within 10 s";
    }
    // What a kill may leave between two steps goes with the next write.
    forPrefs::PrefsWrite();
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});
}

TEST_F(SettingsFile, AWriteRemovesOnlyStaleTemporaryFiles) {
    writeSettings(plist(kHotkey));
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead);
    // Those of earlier runs go; pid 1 still runs, and other files are not
    // the program's.
    const std::vector<std::string> names = {".Vanu.plist.1A2B3C4D.tmp",
                                            ".Vanu.plist.F.tmp",
                                            ".Vanu.plist." + d + "-7E.tmp",
                                            ".Vanu.plist.1-7E.tmp",
                                            ".Vanu.plist.bak",
                                            ".Vanu.plist.xyz.tmp",
                                            "notes.tmp"};
    for (const std::string& name : names)
        WriteFile(folder() / name, "x");
    forPrefs::PrefsWrite();
    EXPECT_EQ(FileNames(folder()),
              (std::vector<std::string>{".Vanu.plist.1-7E.tmp", ".Vanu.plist.bak",
                                        ".Vanu.plist.xyz.tmp", "Vanu.plist", "notes.tmp"}));
}

TEST_F(SettingsFile, AReadOnlyFileIsNotReplaced) {
    const std::string old = plist(kHotkey);
    writeSettings(old);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    forPrefs::PrefsRead();
    forPrefs::gVanuMoving = true;
    const std::string said = StderrOf([] { forPrefs::PrefsWrite(); });
    EXPECT_EQ(ReadFile(file()), old);
    EXPECT_EQ(Lines(said), 1u) << said;
    EXPECT_NE(said.find(file().string()), std::string::npos) << said;
    EXPECT_NE(said.find("read-only"), std::string::npos) << said;
    EXPECT_FALSE(XMLDictionary::SaveXML(Dictionary::Make(),
                                        std::make_shared<FolderItem>(file().string()), true));
    EXPECT_EQ(ReadFile(file()), old);
    EXPECT_EQ(FileNames(folder()), std::vector<std::string>{"Vanu.plist"});
}

TEST_F(SettingsFile, APreferencesFolderThatDoesNotExistIsMadeAndOneWhereNothingCanBeSavedIsSaid) {
    // A missing nested path: every missing folder is made, private to the user.
    const fs::path nested = prefs.path() / "a/b/c";
    ::setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    forPrefs::PrefsRead();
    forPrefs::gVanuMoving = false;
    EXPECT_EQ(StderrOf([] { forPrefs::PrefsWrite(); }), "");
    EXPECT_TRUE(fs::is_regular_file(nested / "vesparin/Vanu/Vanu.plist"));
    for (const char* f : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(fs::status(prefs.path() / f).permissions() & fs::perms::all, fs::perms::owner_all)
            << f;

    // Where nothing can be saved, the quit says so in one line naming the file.
    WriteFile(prefs.path() / "plain-file", "x");
    fs::create_directories(prefs.path() / "read-only");
    fs::permissions(prefs.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* what;
        fs::path xdg;
    };
    std::vector<Case> cases = {{"a file", prefs.path() / "plain-file"},
                               {"below a file", prefs.path() / "plain-file/sub"},
                               {"a folder where nothing can be made", "/proc/vanu-settings-test"}};
    if (::geteuid() != 0)
        cases.push_back({"a read-only folder", prefs.path() / "read-only"});
    for (const auto& c : cases) {
        ::setenv("XDG_CONFIG_HOME", c.xdg.c_str(), 1);
        forPrefs::ResetToStart();
        forPrefs::PrefsRead();
        expectState(kDefaults, c.what);
        const std::string said = StderrOf([] { forPrefs::PrefsWrite(); });
        EXPECT_EQ(Lines(said), 1u) << c.what << ": " << said;
        EXPECT_NE(said.find((c.xdg / "vesparin/Vanu/Vanu.plist").string()), std::string::npos)
            << c.what << ": " << said;
    }
    fs::permissions(prefs.path() / "read-only", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", prefs.path().c_str(), 1);
}

// The program reads its settings at start-up and writes them at quit.
class SettingsAtStartAndQuit : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldXdg_ = old;
        ::setenv("XDG_CONFIG_HOME", prefs.path().c_str(), 1);
    }
    void TearDown() override {
        SimTest::TearDown();
        if (oldXdg_)
            ::setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    TempDir prefs;
    std::optional<std::string> oldXdg_;
};

TEST_F(SettingsAtStartAndQuit, ChangesReachTheFileAtQuitOnly) {
    const fs::path file = prefs.path() / "vesparin/Vanu/Vanu.plist";
    app->Event_Open();
    EXPECT_TRUE(forPrefs::gVanuMoving);
    EXPECT_FALSE(fs::exists(file));
    forPrefs::gVanuMoving = false;
    forPrefs::gRegistApp = {"Terminal"};
    EXPECT_FALSE(fs::exists(file));
    app->Event_Close();
    ASSERT_TRUE(fs::exists(file));

    ResetModuleProperties();
    app->Event_Open();
    EXPECT_FALSE(forPrefs::gVanuMoving);
    EXPECT_EQ(forPrefs::gRegistApp, std::vector<std::string>{"Terminal"});
    ASSERT_TRUE(forPrefs::PrefDict);

    desk->traces.clear();
    ReleaseModuleProperties();
    EXPECT_FALSE(forPrefs::PrefDict);
    EXPECT_TRUE(forPrefs::gRegistrationNames.empty());
    const auto& t = desk->traces;
    auto at = [&](const char* s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
    EXPECT_LT(at("release MyMenubar.m"), at("release forPrefs.PrefDict"));
    EXPECT_LT(at("release forPrefs.PrefDict"), at("release forPrefs.gRegistrationNames"));
    EXPECT_LT(at("release forPrefs.gRegistrationNames"), at("release forPrefs.gRegistApp"));
    EXPECT_LT(at("release forPrefs.gRegistApp"), std::ptrdiff_t(t.size()));
}
