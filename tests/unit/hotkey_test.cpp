// The hotkey text, its registration, and switching the hotkey off and on.

#include "menus_fixture.h"

#include "core/ApplicationEvents.h"
#include "core/GlovalHotkey.h"
#include "platform/Functions.h"
#include "platform/x11/X11Keys.h"
#include "windows/PrefsWindow.h"

#include <map>
#include <set>

// Fixture for the tests that start the program on the simulated desktop and then look at what it
// registered there.
class Hotkeys : public MenusTest {
  protected:
    // The one registration on the desktop.
    platform::sim::HotKeyRegistration registered() const {
        // Expects exactly one registration. EXPECT_EQ only records a failure, so the helper goes
        // on when there are none or several.
        auto keys = desk->hotKeys();
        EXPECT_EQ(keys.size(), 1u);
        // On an empty list a default-constructed registration is returned instead of calling
        // front(), so the caller's field checks fail rather than the test crashing. With several
        // registrations, the first is returned.
        return keys.empty() ? platform::sim::HotKeyRegistration{} : keys.front();
    }
};

TEST(HotkeyText, ParseTable) {
    struct Case {
        const char* text;
        std::uint32_t key, mask;
    };
    // Each row is a text, its expected key code and its expected modifier mask. Case, runs of
    // blanks and blanks at either end do not matter, and words may come in any order. When two key
    // words appear, the later one wins: "f1 f2" gives 120, which is 0x78, kVK_F2 in the table
    // below. Modifier masks add up: "command shift" gives 0x100 | 0x200 = 0x300. An unknown word
    // is skipped while the rest still counts.
    const Case cases[] = {
        {"command F14", 107, 0x100},
        {"COMMAND F14", 107, 0x100},
        {"Command f14", 107, 0x100},
        {"command  F14", 107, 0x100},
        {" command F14 ", 107, 0x100},
        {"command shift f1", 122, 0x300},
        {"f1 shift command", 122, 0x300},
        {"f1 f2", 120, 0},
        {"f14", 107, 0},
        {"return", 36, 0},
        {"enter", 36, 0},
        {"tenkey-enter", 76, 0},
        {"tenkey-return", 76, 0},
        {"right-control tenkey-*", 67, 0x8000},
        {"alphalock option control right-shift right-option esc", 53,
         0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000},
        {"tenkey--", 78, 0},
        {"main-5 main-6", 22, 0},
        {"command", 0, 0x100},
        {"command bogus", 0, 0x100},
        {"", 0, 0},
        {"command\tF14", 0, 0}, // only blanks separate words
    };
    // A text without a key word gives key code 0 but keeps its modifiers. A tab does not split
    // words, so "command\tF14" is one unknown word and gives nothing. Each failure message quotes
    // the text so the failing row can be found.
    for (const Case& c : cases) {
        const auto p = GlovalHotkey::Parse(c.text);
        EXPECT_EQ(p.keyCode, c.key) << '"' << c.text << '"';
        EXPECT_EQ(p.modifiers, c.mask) << '"' << c.text << '"';
    }
}

// Every key name the Preferences pop-up offers must parse to a nonzero code even behind all four
// modifier words, so no choice in the window gives a text without a key.
TEST(HotkeyText, EveryKeyOfThePreferencesPopUpIsAWordOfTheTable) {
    for (const auto& n : PrefsWindow::KeyNames())
        EXPECT_NE(GlovalHotkey::Parse("command option control shift " + n).keyCode, 0u) << n;
}

// The whole word table against the Mac's own numbers: the virtual key codes
// (kVK_...) and the modifier masks (cmdKey ...) of the Carbon headers,
// written here once, by the key each word names.
TEST(HotkeyText, EveryWordOfTheTableHasTheMacCodeOfItsKey) {
    // clang-format off
    enum : std::uint32_t {
        cmdKey = 0x100, shiftKey = 0x200, alphaLock = 0x400, optionKey = 0x800,
        controlKey = 0x1000, rightShiftKey = 0x2000, rightOptionKey = 0x4000,
        rightControlKey = 0x8000,
        kVK_ANSI_1 = 0x12, kVK_ANSI_2 = 0x13, kVK_ANSI_3 = 0x14, kVK_ANSI_4 = 0x15,
        kVK_ANSI_6 = 0x16, kVK_ANSI_5 = 0x17, kVK_ANSI_9 = 0x19, kVK_ANSI_7 = 0x1A,
        kVK_ANSI_8 = 0x1C, kVK_ANSI_0 = 0x1D, kVK_Return = 0x24, kVK_Tab = 0x30,
        kVK_Space = 0x31, kVK_Delete = 0x33, kVK_Escape = 0x35,
        kVK_ANSI_KeypadDecimal = 0x41, kVK_ANSI_KeypadMultiply = 0x43,
        kVK_ANSI_KeypadPlus = 0x45, kVK_ANSI_KeypadClear = 0x47,
        kVK_ANSI_KeypadDivide = 0x4B, kVK_ANSI_KeypadEnter = 0x4C,
        kVK_ANSI_KeypadMinus = 0x4E, kVK_ANSI_KeypadEquals = 0x51,
        kVK_ANSI_Keypad0 = 0x52, kVK_ANSI_Keypad1 = 0x53, kVK_ANSI_Keypad2 = 0x54,
        kVK_ANSI_Keypad3 = 0x55, kVK_ANSI_Keypad4 = 0x56, kVK_ANSI_Keypad5 = 0x57,
        kVK_ANSI_Keypad6 = 0x58, kVK_ANSI_Keypad7 = 0x59, kVK_ANSI_Keypad8 = 0x5B,
        kVK_ANSI_Keypad9 = 0x5C,
        kVK_F5 = 0x60, kVK_F6 = 0x61, kVK_F7 = 0x62, kVK_F3 = 0x63, kVK_F8 = 0x64,
        kVK_F9 = 0x65, kVK_F11 = 0x67, kVK_F13 = 0x69, kVK_F14 = 0x6B, kVK_F10 = 0x6D,
        kVK_F12 = 0x6F, kVK_F15 = 0x71, kVK_Help = 0x72, kVK_Home = 0x73,
        kVK_PageUp = 0x74, kVK_ForwardDelete = 0x75, kVK_F4 = 0x76, kVK_End = 0x77,
        kVK_F2 = 0x78, kVK_PageDown = 0x79, kVK_F1 = 0x7A, kVK_LeftArrow = 0x7B,
        kVK_RightArrow = 0x7C, kVK_DownArrow = 0x7D, kVK_UpArrow = 0x7E,
    };
    // Maps each word to whether it is a modifier and to its expected value. Aliases have separate
    // entries with the same value: "return" and "enter" both give kVK_Return, and "tenkey-enter"
    // and "tenkey-return" both give the keypad enter.
    const std::map<std::string, std::pair<bool, std::uint32_t>> mac = {
        {"command", {true, cmdKey}}, {"shift", {true, shiftKey}},
        {"alphalock", {true, alphaLock}}, {"option", {true, optionKey}},
        {"control", {true, controlKey}}, {"right-shift", {true, rightShiftKey}},
        {"right-option", {true, rightOptionKey}}, {"right-control", {true, rightControlKey}},
        {"esc", {false, kVK_Escape}},
        {"main-1", {false, kVK_ANSI_1}}, {"main-2", {false, kVK_ANSI_2}},
        {"main-3", {false, kVK_ANSI_3}}, {"main-4", {false, kVK_ANSI_4}},
        {"main-5", {false, kVK_ANSI_5}}, {"main-6", {false, kVK_ANSI_6}},
        {"main-7", {false, kVK_ANSI_7}}, {"main-8", {false, kVK_ANSI_8}},
        {"main-9", {false, kVK_ANSI_9}}, {"main-0", {false, kVK_ANSI_0}},
        {"f1", {false, kVK_F1}}, {"f2", {false, kVK_F2}}, {"f3", {false, kVK_F3}},
        {"f4", {false, kVK_F4}}, {"f5", {false, kVK_F5}}, {"f6", {false, kVK_F6}},
        {"f7", {false, kVK_F7}}, {"f8", {false, kVK_F8}}, {"f9", {false, kVK_F9}},
        {"f10", {false, kVK_F10}}, {"f11", {false, kVK_F11}}, {"f12", {false, kVK_F12}},
        {"f13", {false, kVK_F13}}, {"f14", {false, kVK_F14}}, {"f15", {false, kVK_F15}},
        {"tab", {false, kVK_Tab}}, {"space", {false, kVK_Space}},
        {"cursor-up", {false, kVK_UpArrow}}, {"cursor-down", {false, kVK_DownArrow}},
        {"cursor-left", {false, kVK_LeftArrow}}, {"cursor-right", {false, kVK_RightArrow}},
        {"backspace", {false, kVK_Delete}}, {"return", {false, kVK_Return}},
        {"enter", {false, kVK_Return}}, {"delete", {false, kVK_ForwardDelete}},
        {"help", {false, kVK_Help}}, {"page-up", {false, kVK_PageUp}},
        {"page-down", {false, kVK_PageDown}}, {"page-start", {false, kVK_Home}},
        {"page-end", {false, kVK_End}}, {"tenkey-lock", {false, kVK_ANSI_KeypadClear}},
        {"tenkey-1", {false, kVK_ANSI_Keypad1}}, {"tenkey-2", {false, kVK_ANSI_Keypad2}},
        {"tenkey-3", {false, kVK_ANSI_Keypad3}}, {"tenkey-4", {false, kVK_ANSI_Keypad4}},
        {"tenkey-5", {false, kVK_ANSI_Keypad5}}, {"tenkey-6", {false, kVK_ANSI_Keypad6}},
        {"tenkey-7", {false, kVK_ANSI_Keypad7}}, {"tenkey-8", {false, kVK_ANSI_Keypad8}},
        {"tenkey-9", {false, kVK_ANSI_Keypad9}}, {"tenkey-0", {false, kVK_ANSI_Keypad0}},
        {"tenkey-=", {false, kVK_ANSI_KeypadEquals}}, {"tenkey-/", {false, kVK_ANSI_KeypadDivide}},
        {"tenkey--", {false, kVK_ANSI_KeypadMinus}}, {"tenkey-+", {false, kVK_ANSI_KeypadPlus}},
        {"tenkey-enter", {false, kVK_ANSI_KeypadEnter}},
        {"tenkey-return", {false, kVK_ANSI_KeypadEnter}},
        {"tenkey-,", {false, kVK_ANSI_KeypadDecimal}},
        {"tenkey-*", {false, kVK_ANSI_KeypadMultiply}},
    };
    // clang-format on
    std::set<std::string> seen;
    // Each word of the program's table must appear once, be known here, and carry the same
    // modifier flag and value. A fatal ASSERT_NE on an unknown word returns from the whole test
    // body.
    for (const auto& w : GlovalHotkey::kWords) {
        SCOPED_TRACE(w.word);
        EXPECT_TRUE(seen.insert(w.word).second) << "a word twice";
        const auto it = mac.find(w.word);
        ASSERT_NE(it, mac.end()) << "a word of no known key";
        EXPECT_EQ(w.modifier, it->second.first);
        EXPECT_EQ(w.value, it->second.second);
    }
    // There are no duplicates and every table word is found in the map, so equal sizes mean the
    // table covers every map entry. A word dropped from the table therefore fails too.
    EXPECT_EQ(seen.size(), mac.size());
}

// Clearing the text and updating falls back to the default text. It is registered under the "Vanu"
// signature with id 0, and no message is shown.
TEST_F(Hotkeys, EmptyTextRegistersTheDefaultAndKeepsIt) {
    GlovalHotkey::gHotKey.clear();
    GlovalHotkey::updatehotkeys();
    // The default is written back into gHotKey, not only used for the registration.
    EXPECT_EQ(GlovalHotkey::gHotKey, "command F14");
    const auto r = registered();
    // 107 is 0x6B, kVK_F14 in the table above, and 0x100 is cmdKey.
    EXPECT_EQ(r.keyCode, 107u);
    EXPECT_EQ(r.modifiers, 0x100u);
    EXPECT_EQ(r.signature, OSTypeFromStringMBS("Vanu"));
    EXPECT_EQ(r.id, 0u);
    EXPECT_TRUE(desk->messages.empty());
}

// A second update with a new text leaves one registration, the new one. 82 is 0x52,
// kVK_ANSI_Keypad0, and 0x1000 is controlKey.
TEST_F(Hotkeys, NewTextReplacesTheRegistration) {
    GlovalHotkey::gHotKey = "command F1";
    GlovalHotkey::updatehotkeys();
    GlovalHotkey::gHotKey = "control tenkey-0";
    GlovalHotkey::updatehotkeys();
    const auto r = registered();
    EXPECT_EQ(r.keyCode, 82u);
    EXPECT_EQ(r.modifiers, 0x1000u);
    // The registration held by h is the one the desktop reports, so h follows the live hot key
    // after a replacement.
    EXPECT_EQ(GlovalHotkey::h->Registration(), r.registration);
    // The same key again: still registered after the old object is gone.
    GlovalHotkey::updatehotkeys();
    EXPECT_EQ(registered().keyCode, 82u);
}

// The stored "command F1" starts registered. Neither text below has a key word: one is only
// modifiers, and the other's second word is unknown.
TEST_F(Hotkeys, TextWithoutKeyShowsTheMessageAndKeepsTheEarlierKey) {
    start("Vanu", true, true, "command F1");
    for (const char* text : {"command shift", "option nothing"}) {
        SCOPED_TRACE(text);
        // Messages are cleared on each pass, so each text must show exactly one message of its
        // own.
        desk->messages.clear();
        GlovalHotkey::gHotKey = text;
        GlovalHotkey::updatehotkeys();
        ASSERT_EQ(desk->messages.size(), 1u);
        EXPECT_EQ(desk->messages[0], "Key が設定されていません。");
        // An empty text is replaced by the default, but a text without a key is kept as typed. The
        // earlier registration, 122 (kVK_F1), stays in place.
        EXPECT_EQ(GlovalHotkey::gHotKey, text);
        EXPECT_EQ(registered().keyCode, 122u);
    }
    // The key registered before still toggles.
    desk->pressHotKey();
    // The program started moving, so one press that reaches the listener leaves it paused.
    EXPECT_FALSE(forPrefs::gVanuMoving);
}

// A stored text without a key shows the message once at start-up and registers nothing. Even so,
// the listener e is still made while h stays empty.
TEST_F(Hotkeys, StoredTextWithoutKeyShowsTheMessageAtStartUp) {
    start("Vanu", true, true, "shift");
    EXPECT_EQ(desk->messages, std::vector<std::string>{"Key が設定されていません。"});
    EXPECT_TRUE(desk->hotKeys().empty());
    EXPECT_FALSE(GlovalHotkey::h);
    ASSERT_TRUE(GlovalHotkey::e);
}

// GlovalHotkeyStop removes the listener but keeps the desktop registration. Presses then reach no
// listener, so three of them leave the moving state untouched.
TEST_F(Hotkeys, OffDropsOnlyTheListenerAndOnRegistersAgain) {
    start("Vanu", true);
    ASSERT_TRUE(GlovalHotkey::e);
    const int made = desk->hotKeyRegistrationsMade();
    GlovalHotkey::GlovalHotkeyStop();
    EXPECT_FALSE(GlovalHotkey::e);
    EXPECT_EQ(registered().keyCode, 107u); // still registered
    desk->pressHotKey();
    desk->pressHotKey();
    desk->pressHotKey();
    EXPECT_TRUE(forPrefs::gVanuMoving);

    GlovalHotkey::GlovalHotkeyStart();
    // Starting again makes exactly one new registration, counted against the number taken before
    // the stop. A press then toggles from moving to paused.
    EXPECT_EQ(desk->hotKeyRegistrationsMade(), made + 1);
    desk->pressHotKey();
    EXPECT_FALSE(forPrefs::gVanuMoving);
    // Starting twice leaves one listener: a press toggles once.
    GlovalHotkey::GlovalHotkeyStart();
    // A second start must not add a listener. With two listeners, one press would toggle twice and
    // leave the state paused instead of moving.
    desk->pressHotKey();
    EXPECT_TRUE(forPrefs::gVanuMoving);
}

// With the hotkey switched off in the stored settings there is no listener, no hot key object and
// no registration. The application events listener is made and listening regardless.
TEST_F(Hotkeys, DisabledAtStartUpNothingIsRegistered) {
    start("Vanu", true, false);
    EXPECT_FALSE(GlovalHotkey::e);
    EXPECT_FALSE(GlovalHotkey::h);
    EXPECT_TRUE(desk->hotKeys().empty());
    ASSERT_TRUE(ApplicationEvents::aevents);
    EXPECT_TRUE(ApplicationEvents::aevents->IsListening());
}

// Releasing the module properties, as at process end, removes the registration from the desktop
// and empties the stored text.
TEST_F(Hotkeys, ProcessEndGivesUpTheRegistration) {
    start("Vanu", true);
    ASSERT_EQ(desk->hotKeys().size(), 1u);
    ReleaseModuleProperties();
    EXPECT_TRUE(desk->hotKeys().empty());
    EXPECT_TRUE(GlovalHotkey::gHotKey.empty());
}

// What a message says about a hot key: its text as the Preferences window
// writes it, and for the keys and modifiers the window does not offer, the
// words of the table, which read back as the same key.
TEST(HotkeyText, AMessageNamesTheHotKeyInTheWordsOfItsText) {
    // Each key name of the pop-up is combined with each of the 16 subsets of the four modifier
    // boxes. Bit i of boxes selects the i-th word, always in the order command, option, control,
    // shift. For example, boxes = 5 gives "command control " followed by the key.
    for (const auto& key : PrefsWindow::KeyNames())
        for (int boxes = 0; boxes < 16; ++boxes) {
            std::string text;
            for (int i = 0; i < 4; ++i)
                if (boxes & (1 << i))
                    text.append(std::array{"command", "option", "control", "shift"}[i]).append(" ");
            text += key;
            const auto p = GlovalHotkey::Parse(text);
            // The parsed Mac key code is turned back into an X11 key, and hotKeyText must rebuild
            // the exact text the window would write.
            const auto target = platform::x11::keyForMacKeyCode(p.keyCode);
            ASSERT_TRUE(target) << text;
            EXPECT_EQ(platform::x11::hotKeyText(*target, p.modifiers), text);
        }
    // Only key words are checked here, since modifier entries have no key code to look up.
    for (const auto& w : GlovalHotkey::kWords) {
        if (w.modifier)
            continue;
        const auto target = platform::x11::keyForMacKeyCode(w.value);
        ASSERT_TRUE(target) << w.word;
        // 0xff00 sets all eight modifier bits, from 0x100 (cmdKey) to 0x8000 (rightControlKey),
        // including the four the window does not offer.
        const std::string text = platform::x11::hotKeyText(*target, 0xff00);
        // rfind with position 0 tests whether the text starts with the eight modifier words in
        // this order.
        EXPECT_EQ(text.rfind("command option control shift alphalock right-shift right-option "
                             "right-control ",
                             0),
                  0u)
            << text;
        const auto p = GlovalHotkey::Parse(text);
        // Only the value is compared, not the word, so aliases that share a key pass whichever
        // word the text uses.
        EXPECT_EQ(p.keyCode, w.value) << text;
        EXPECT_EQ(p.modifiers, 0xff00u) << text;
    }
}
