// The settings file: location, defaults, reading, writing.

#include "SettingsHelpers.h"
#include "SimFixture.h"

#include "settings/forPrefs.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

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
