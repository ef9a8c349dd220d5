// The hotkey text, its registration, and switching the hotkey off and on.

#include "menus_fixture.h"

#include "core/ApplicationEvents.h"
#include "core/GlovalHotkey.h"
#include "platform/Functions.h"

class Hotkeys : public MenusTest {
  protected:
    // The one registration on the desktop.
    platform::sim::HotKeyRegistration registered() const {
        auto keys = desk->hotKeys();
        EXPECT_EQ(keys.size(), 1u);
        return keys.empty() ? platform::sim::HotKeyRegistration{} : keys.front();
    }
};

TEST(HotkeyText, ParseTable) {
    struct Case {
        const char* text;
        std::uint32_t key, mask;
    };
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
    for (const Case& c : cases) {
        const auto p = GlovalHotkey::Parse(c.text);
        EXPECT_EQ(p.keyCode, c.key) << '"' << c.text << '"';
        EXPECT_EQ(p.modifiers, c.mask) << '"' << c.text << '"';
    }
}

TEST(HotkeyText, EveryKeyOfThePreferencesPopUpIsAWordOfTheTable) {
    std::vector<std::string> names;
    for (int i = 1; i <= 15; ++i)
        names.push_back("F" + std::to_string(i));
    for (int i = 0; i <= 9; ++i) {
        names.push_back("tenkey-" + std::to_string(i));
        names.push_back("main-" + std::to_string(i));
    }
    for (const auto& n : names)
        EXPECT_NE(GlovalHotkey::Parse("command option control shift " + n).keyCode, 0u) << n;
}

TEST_F(Hotkeys, EmptyTextRegistersTheDefaultAndKeepsIt) {
    GlovalHotkey::gHotKey.clear();
    GlovalHotkey::updatehotkeys();
    EXPECT_EQ(GlovalHotkey::gHotKey, "command F14");
    const auto r = registered();
    EXPECT_EQ(r.keyCode, 107u);
    EXPECT_EQ(r.modifiers, 0x100u);
    EXPECT_EQ(r.signature, OSTypeFromStringMBS("Vanu"));
    EXPECT_EQ(r.id, 0u);
    EXPECT_TRUE(desk->messages.empty());
}

TEST_F(Hotkeys, NewTextReplacesTheRegistration) {
    GlovalHotkey::gHotKey = "command F1";
    GlovalHotkey::updatehotkeys();
    GlovalHotkey::gHotKey = "control tenkey-0";
    GlovalHotkey::updatehotkeys();
    const auto r = registered();
    EXPECT_EQ(r.keyCode, 82u);
    EXPECT_EQ(r.modifiers, 0x1000u);
    EXPECT_EQ(GlovalHotkey::h->Registration(), r.registration);
    // The same key again: still registered after the old object is gone.
    GlovalHotkey::updatehotkeys();
    EXPECT_EQ(registered().keyCode, 82u);
}

TEST_F(Hotkeys, TextWithoutKeyShowsTheMessageAndKeepsTheEarlierKey) {
    start("Vanu", true, true, "command F1");
    for (const char* text : {"command shift", "option nothing"}) {
        SCOPED_TRACE(text);
        desk->messages.clear();
        GlovalHotkey::gHotKey = text;
        GlovalHotkey::updatehotkeys();
        ASSERT_EQ(desk->messages.size(), 1u);
        EXPECT_EQ(desk->messages[0], "Key が設定されていません。");
        EXPECT_EQ(GlovalHotkey::gHotKey, text);
        EXPECT_EQ(registered().keyCode, 122u);
    }
    // The key registered before still toggles.
    desk->pressHotKey();
    EXPECT_FALSE(forPrefs::gVanuMoving);
}

TEST_F(Hotkeys, StoredTextWithoutKeyShowsTheMessageAtStartUp) {
    start("Vanu", true, true, "shift");
    EXPECT_EQ(desk->messages, std::vector<std::string>{"Key が設定されていません。"});
    EXPECT_TRUE(desk->hotKeys().empty());
    EXPECT_FALSE(GlovalHotkey::h);
    ASSERT_TRUE(GlovalHotkey::e);
}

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
    EXPECT_EQ(desk->hotKeyRegistrationsMade(), made + 1);
    desk->pressHotKey();
    EXPECT_FALSE(forPrefs::gVanuMoving);
    // Starting twice leaves one listener: a press toggles once.
    GlovalHotkey::GlovalHotkeyStart();
    desk->pressHotKey();
    EXPECT_TRUE(forPrefs::gVanuMoving);
}

TEST_F(Hotkeys, DisabledAtStartUpNothingIsRegistered) {
    start("Vanu", true, false);
    EXPECT_FALSE(GlovalHotkey::e);
    EXPECT_FALSE(GlovalHotkey::h);
    EXPECT_TRUE(desk->hotKeys().empty());
    ASSERT_TRUE(ApplicationEvents::aevents);
    EXPECT_TRUE(ApplicationEvents::aevents->IsListening());
}

TEST_F(Hotkeys, ProcessEndGivesUpTheRegistration) {
    start("Vanu", true);
    ASSERT_EQ(desk->hotKeys().size(), 1u);
    ReleaseModuleProperties();
    EXPECT_TRUE(desk->hotKeys().empty());
    EXPECT_TRUE(GlovalHotkey::gHotKey.empty());
}
