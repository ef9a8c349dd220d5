// The application-switch policy and the front-process operations.

#include "SimFixture.h"

#include "core/ApplicationEvents.h"
#include "core/Globals.h"
#include "settings/forPrefs.h"
#include "windows/BundlePictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

using platform::SerialNumber;

// Three processes whose windows are stacked editor, browser, editor, browser, Finder, so that
// raising one process has to pull two separated windows to the top.
class SwitchPolicy : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        editor = desk->addProcess(100, "TextEdit");
        desk->addWindow(editor);
        browser = desk->addProcess(200, "Browser");
        desk->addWindow(browser);
        desk->addWindow(editor);
        desk->addWindow(browser);
        finder = desk->addProcess(300, "Finder", "MACS");
        desk->addWindow(finder);
        // Set by hand because Event_Open is not run here, and the policy needs it to recognise the
        // program's own process.
        app->myPID = kOwnPid;
        forPrefs::gVanuMoving = true;
        // Starts the switch listener, as Event_Open would, so that desk->switchTo reaches the
        // policy.
        ApplicationEvents::StartApplicationEvents();
    }
    SerialNumber editor = 0, browser = 0, finder = 0;
};

// One switch to "TextEdit" for every row of the decision table.
struct PolicyCase {
    // The names placed in gRegistApp; onlyRegistered goes to gIsRegistNameSet, and acts is whether
    // the switch should raise the editor.
    std::vector<std::string> list;
    bool onlyRegistered;
    bool acts;
};

class SwitchDecision : public SwitchPolicy, public ::testing::WithParamInterface<PolicyCase> {};

// With an empty list every row acts; otherwise onlyRegistered true acts only when the name is
// listed, false only when it is not: {"Browser"} with true gives no raise, with false a raise.
TEST_P(SwitchDecision, RaisesAllWindowsOnlyWhenTheProcessQualifies) {
    const auto& c = GetParam();
    forPrefs::gRegistApp = c.list;
    forPrefs::gIsRegistNameSet = c.onlyRegistered;
    desk->switchTo(editor);
    if (c.acts) {
        ASSERT_EQ(desk->raised.size(), 1u);
        EXPECT_EQ(desk->raised[0], std::make_pair(editor, 0u));
        // Both of its windows end on top, in their order.
        auto owners = desk->stackingOwners();
        // The test expects the two last stacking entries to be the editor's, so both of its
        // windows have to end up above the browser's window that sat between them.
        EXPECT_EQ(owners[owners.size() - 1], editor);
        EXPECT_EQ(owners[owners.size() - 2], editor);
    } else {
        EXPECT_TRUE(desk->raised.empty());
    }
    // An ordinary process is raised directly and never gets an Apple event.
    EXPECT_TRUE(desk->appleEvents.empty());
}

// Rows are named case0, case1, … by index so a failing row can be found in the table.
INSTANTIATE_TEST_SUITE_P(Table, SwitchDecision,
                         ::testing::Values(PolicyCase{{}, true, true}, PolicyCase{{}, false, true},
                                           PolicyCase{{"Browser", "TextEdit"}, true, true},
                                           PolicyCase{{"Browser"}, true, false},
                                           PolicyCase{{"Browser"}, false, true},
                                           PolicyCase{{"Browser", "TextEdit"}, false, false},
                                           // names match only as a whole
                                           PolicyCase{{"TextEdit "}, true, false},
                                           PolicyCase{{"Text"}, true, false},
                                           // letter case is ignored, as in every text comparison
                                           PolicyCase{{"textedit"}, true, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SwitchPolicy, OwnProcessIsNeverActedOn) {
    // Six mode and list combinations, including a list that names the program itself, and none of
    // them may raise it or send it an event.
    for (bool mode : {true, false}) {
        for (auto list : {std::vector<std::string>{}, std::vector<std::string>{"Vanu"},
                          std::vector<std::string>{"Other"}}) {
            forPrefs::gRegistApp = list;
            forPrefs::gIsRegistNameSet = mode;
            desk->switchTo(own);
        }
    }
    EXPECT_TRUE(desk->raised.empty());
    EXPECT_TRUE(desk->appleEvents.empty());
}

TEST_F(SwitchPolicy, FinderIsActivatedByAppleEventInAnyLetterCase) {
    // A second process whose code is in lower case; both switches must still produce an event that
    // targets "MACS" in upper case.
    auto lower = desk->addProcess(301, "Finder2", "macs");
    for (auto serial : {finder, lower}) {
        desk->switchTo(serial);
    }
    ASSERT_EQ(desk->appleEvents.size(), 2u);
    for (const auto& ae : desk->appleEvents) {
        EXPECT_EQ(ae.eventClass, "misc");
        EXPECT_EQ(ae.eventID, "actv");
        EXPECT_EQ(ae.target, "MACS");
    }
    EXPECT_TRUE(desk->raised.empty());
}

// In exclude mode a listed Finder does not qualify, and then it gets no Apple event either.
TEST_F(SwitchPolicy, FinderThatDoesNotQualifyGetsNothing) {
    forPrefs::gRegistApp = {"Finder"};
    forPrefs::gIsRegistNameSet = false;
    desk->switchTo(finder);
    EXPECT_TRUE(desk->appleEvents.empty());
    EXPECT_TRUE(desk->raised.empty());
}

TEST_F(SwitchPolicy, PausedDropsSwitchesAndResumeHandlesTheNextOne) {
    forPrefs::gVanuMoving = false;
    desk->switchTo(editor);
    desk->switchTo(finder);
    EXPECT_TRUE(desk->raised.empty());
    EXPECT_TRUE(desk->appleEvents.empty());
    // Switches made while paused are dropped rather than queued: after resuming only the browser
    // is raised, and the earlier editor switch is not replayed.
    forPrefs::gVanuMoving = true;
    desk->switchTo(browser);
    ASSERT_EQ(desk->raised.size(), 1u);
    EXPECT_EQ(desk->raised[0].first, browser);
}

// A switch without a serial number is a process with ID 0 and the empty name.
TEST_F(SwitchPolicy, MissingSerialNumberIsTheEmptyProcess) {
    struct Case {
        std::vector<std::string> list;
        bool onlyRegistered;
        bool acts;
    };
    // The empty name matches a list entry "", so {"", "X"} acts in include mode and {""}
    // suppresses the switch in exclude mode.
    for (const auto& c :
         {Case{{}, true, true}, Case{{"X"}, true, false}, Case{{"", "X"}, true, true},
          Case{{"X"}, false, true}, Case{{""}, false, false}}) {
        // raised keeps growing across rows, so each row starts from an empty record.
        desk->raised.clear();
        // The raise from a switch with no serial number has to land on whatever process is in
        // front.
        desk->setFront(browser);
        forPrefs::gRegistApp = c.list;
        forPrefs::gIsRegistNameSet = c.onlyRegistered;
        desk->switchWithoutSerial();
        if (c.acts) {
            ASSERT_EQ(desk->raised.size(), 1u);
            EXPECT_EQ(desk->raised[0].first, browser) << "the current front process is raised";
        } else {
            EXPECT_TRUE(desk->raised.empty());
        }
    }
}

TEST_F(SwitchPolicy, SetFrontAllWindowsRaisesTheProcessFrontWhenItRuns) {
    desk->setFront(browser);
    Globals::SetFrontAllWindows();
    ASSERT_EQ(desk->raised.size(), 1u);
    EXPECT_EQ(desk->raised[0], std::make_pair(browser, 0u));
    auto owners = desk->stackingOwners();
    EXPECT_EQ(owners.back(), browser);
    EXPECT_EQ(owners[owners.size() - 2], browser);
}

TEST_F(SwitchPolicy, MinimisedWindowsStayWhereTheyAre) {
    // The minimised window is added last, on top of the editor's windows; after the switch the
    // topmost window still belongs to the editor but is not this one.
    int hidden = desk->addWindow(editor, /*minimised=*/true);
    desk->addWindow(browser);
    desk->switchTo(editor);
    auto ids = desk->stacking();
    EXPECT_NE(ids.back(), hidden);
    EXPECT_EQ(desk->stackingOwners().back(), editor);
}

TEST_F(SwitchPolicy, SetFrontMyselfBringsOnlyTheFirstMatchingProcess) {
    // The own process was added first; a second "Vanu" process comes later.
    desk->addProcess(999, "Vanu copy", "vanu");
    Globals::SetFrontMyself();
    ASSERT_EQ(desk->raised.size(), 1u);
    EXPECT_EQ(desk->raised[0].first, own);
}

// Runs without the fixture, so no own process exists; the desktop pointer is reset to nullptr at
// the end so later tests do not see a destroyed object.
TEST(SetFrontMyselfAlone, NoMatchingProcessDoesNothing) {
    platform::sim::SimDesktop desk;
    desk.addProcess(1, "A");
    desk.addProcess(2, "B");
    platform::setDesktop(&desk);
    Globals::SetFrontMyself();
    EXPECT_TRUE(desk.raised.empty());
    EXPECT_TRUE(desk.messages.empty());
    // An empty desktop, with no processes to search.
    platform::sim::SimDesktop empty;
    platform::setDesktop(&empty);
    Globals::SetFrontMyself();
    EXPECT_TRUE(empty.raised.empty());
    platform::setDesktop(nullptr);
}

// The help page is the one shipped in the Resources folder, opened as a
// file: address that survives any spelling of the folder.
TEST_F(SwitchPolicy, OpenHelpOpensTheShippedHelpPageAsAFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A folder name with blanks and '#' checks that the path is escaped in the URL, not just
    // pasted in.
    const QString odd = tmp.path() + QString::fromUtf8("/My Apps #1 ヴァヌ/Resources");
    ASSERT_TRUE(QDir().mkpath(odd + "/help/Vanu"));
    {
        QFile page(odd + "/help/Vanu/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* what;
        std::optional<QString> folder; // nullopt: the one beside the executable
        QString expected;
    };
    // With no override this is the Resources folder of the build tree, which holds the shipped
    // help.
    const QString built = BundlePictures::ResourcesFolder();
    ASSERT_FALSE(built.isEmpty());
    for (const Case& c :
         {Case{"the build tree's", std::nullopt, built + "/help/Vanu/index.html"},
          Case{"a folder with blanks, # and Japanese", odd, odd + "/help/Vanu/index.html"}}) {
        SCOPED_TRACE(c.what);
        BundlePictures::SetResourcesFolderForTesting(c.folder);
        desk->urls.clear();
        Globals::OpenHelp();
        ASSERT_EQ(desk->urls.size(), 1u);
        // Strict parsing rejects characters left unescaped, and an unescaped '#' would begin a
        // fragment and cut the path short in toLocalFile.
        const QUrl url(QString::fromStdString(desk->urls[0]), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << desk->urls[0];
        EXPECT_EQ(url.scheme(), "file");
        EXPECT_EQ(url.toLocalFile(), c.expected) << desk->urls[0];
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << desk->urls[0];
        // HelpHost must yield the same address, so it follows the test override as well.
        EXPECT_EQ(desk->urls[0], Globals::HelpHost() + "/help/Vanu/index.html");
    }
    BundlePictures::SetResourcesFolderForTesting(std::nullopt);
    // The shipped page tells what the program does and how it is used.
    QFile page(built + "/help/Vanu/index.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    for (const char* part : {"<h2 id=\"menus\">", "<h2 id=\"preferences\">", "<h2 id=\"hotkey\">",
                             "<h2 id=\"window-managers\">", "<h2 id=\"docks\">", "一時停止",
                             "環境設定...", "Super</kbd>+<kbd>F14"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(SwitchPolicy, ListEditTakesEffectAtTheNextSwitch) {
    forPrefs::gIsRegistNameSet = true;
    forPrefs::gRegistApp = {"Browser"};
    desk->switchTo(editor);
    EXPECT_TRUE(desk->raised.empty());
    // The list is read again at each switch, so adding "TextEdit" changes the very next decision.
    forPrefs::gRegistApp.push_back("TextEdit");
    desk->switchTo(editor);
    EXPECT_EQ(desk->raised.size(), 1u);
}
