/*
 * Replays mouse reports on the Add and Delete picture buttons. For each replay it checks how many
 * actions run, how many drawings happen outside the paint cycle, and which picture was drawn last.
 * Further tests cover an action run while the button is held, a disabled button, and missing
 * pictures. They also cover the small control size set through SetControlData and the scripting
 * service, which compiles only the preferences' process-list script. The missing-picture test
 * resets the resources folder and forgets the kept pictures before it ends, so later tests load
 * the real ones.
 */
#include "WindowsFixture.h"

#include "platform/AppleScriptMBS.h"
#include "platform/Functions.h"
#include "platform/SetControlData.h"
#include "platform/TextConverter.h"
#include "windows/ControlSizeSmall.h"
#include "windows/PictureButtons.h"

#include <QCheckBox>
#include <algorithm>

#include <memory>
#include <vector>

namespace {

// One mouse report: press, drag or release at x, y.
struct Report {
    char kind; // 'p', 'd', 'r'
    int x, y;
};

// Across the table, the release runs the action according to the last press or drag report, not
// the release's own point. Dragging onto row 0 and releasing at 5,5 runs nothing, while releasing
// at 90,90 after a drag to 7,7 runs it. Traced for "out and back in": the press draws pressed (1),
// the drag to 40,40 draws normal (2), the drag to 6,6 draws pressed (3), and the release runs the
// action and draws normal (4).
struct ButtonCase {
    const char* name;
    std::vector<Report> reports;
    int actions;
    // What the last drawing outside the paint cycle drew: 'P' pressed,
    // 'N' normal; and how many drawings there were.
    char lastDrawn;
    int drawings;
};

// The button is 19 x 18: x = 0 and y = 0 are outside, 18 and 17 inside,
// 19 and 18 outside.
const ButtonCase kButtonCases[] = {
    {"press and release on the top-left corner", {{'p', 0, 0}, {'r', 0, 0}}, 1, 'N', 2},
    {"drag to the last column and row", {{'p', 5, 5}, {'d', 18, 17}, {'r', 18, 17}}, 1, 'N', 3},
    {"drag onto column 0", {{'p', 5, 5}, {'d', 0, 5}, {'r', 0, 5}}, 0, 'N', 2},
    {"drag onto row 0", {{'p', 5, 5}, {'d', 5, 0}, {'r', 5, 5}}, 0, 'N', 2},
    {"drag onto x = width", {{'p', 5, 5}, {'d', 19, 5}, {'r', 5, 5}}, 0, 'N', 2},
    {"drag onto y = height", {{'p', 5, 5}, {'d', 5, 18}, {'r', 5, 5}}, 0, 'N', 2},
    {"out and back in", {{'p', 5, 5}, {'d', 40, 40}, {'d', 6, 6}, {'r', 6, 6}}, 1, 'N', 4},
    {"release far outside after a report inside",
     {{'p', 5, 5}, {'d', 7, 7}, {'r', 90, 90}},
     1,
     'N',
     3},
    {"out, release outside", {{'p', 5, 5}, {'d', 40, 40}, {'r', 40, 40}}, 0, 'N', 2},
    {"still held after dragging back in", {{'p', 5, 5}, {'d', 40, 40}, {'d', 6, 6}}, 0, 'P', 3},
};

// Builds a new button of the given type at 19 by 18, shows it, runs its open handler and plays the
// reports. It then checks the action count, the drawings outside paint, the last picture drawn and
// the held state against the case.
template <typename Button> void playCase(const ButtonCase& c, Picture* normal, Picture* pressed) {
    SCOPED_TRACE(c.name);
    Button b;
    b.resize(19, 18);
    WindowsTest::showExposed(&b);
    b.Event_Open();
    int actions = 0;
    b.Action = [&] { ++actions; };
    for (const auto& r : c.reports) {
        const QPoint at(r.x, r.y);
        if (r.kind == 'p')
            WindowsTest::press(&b, at);
        else if (r.kind == 'd')
            WindowsTest::drag(&b, at);
        else
            WindowsTest::release(&b, at);
    }
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(b.DrawingsOutsidePaint(), c.drawings);
    // Pointers are compared, so the button must draw the very pictures the accessors keep.
    EXPECT_EQ(b.DrawnSinceRepaint(), c.lastDrawn == 'P' ? pressed : normal);
    EXPECT_EQ(b.currentlyDown, c.lastDrawn == 'P');
}

} // namespace

TEST_F(WindowsTest, PictureButtonsFollowTheMouse) {
    for (const auto& c : kButtonCases) {
        // Both button types behave the same way, each with its own normal and pressed pictures.
        playCase<PictureButtonAdd>(c, Add(), AddPush());
        playCase<PictureButtonDelete>(c, Delete(), DeletePush());
    }
}

TEST_F(WindowsTest, PictureButtonRunsActionWhilePressedThenDrawsNormal) {
    PictureButtonAdd b;
    b.resize(19, 18);
    b.SetBackdrop(Add());
    showExposed(&b);
    bool downInAction = false;
    const Picture* shownInAction = nullptr;
    // The handler records the held state and the last drawing at the moment it runs. It then
    // disables the button and swaps the backdrop before the release finishes.
    b.Action = [&] {
        downInAction = b.currentlyDown;
        shownInAction = b.DrawnSinceRepaint();
        // The handler may disable the button and change its backdrop.
        b.setEnabled(false);
        b.SetBackdrop(AddDisabled());
    };
    press(&b, {4, 4});
    // A repaint during the press shows the backdrop alone.
    b.repaint();
    EXPECT_EQ(b.DrawnSinceRepaint(), nullptr);
    drag(&b, {5, 5});
    // Dragging while held draws the pressed picture again.
    EXPECT_EQ(b.DrawnSinceRepaint(), AddPush());
    release(&b, {5, 5});
    EXPECT_TRUE(downInAction);
    EXPECT_EQ(shownInAction, AddPush());
    // After the action, the button draws its normal picture Add, not the AddDisabled backdrop the
    // handler set.
    EXPECT_EQ(b.DrawnSinceRepaint(), Add());
    EXPECT_FALSE(b.currentlyDown);
    b.repaint();
    EXPECT_EQ(b.DrawnSinceRepaint(), nullptr);
}

TEST_F(WindowsTest, ADisabledPictureButtonIgnoresTheMouseAndNeverTakesFocus) {
    PictureButtonDelete b;
    b.resize(19, 18);
    showExposed(&b);
    b.setEnabled(false);
    int actions = 0;
    b.Action = [&] { ++actions; };
    click(&b, {5, 5});
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(b.DrawingsOutsidePaint(), 0);
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowsTest, AMissingPictureDrawsNothingButTheButtonStillWorks) {
    // With an empty resources folder and a forgotten cache, every picture accessor loads nothing.
    BundlePictures::SetResourcesFolderForTesting(QString());
    BundlePictures::ForgetForTesting();
    PictureButtonAdd b;
    b.resize(19, 18);
    showExposed(&b);
    int actions = 0;
    b.Action = [&] { ++actions; };
    click(&b, {5, 5});
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(b.DrawnSinceRepaint(), nullptr);
    // nullopt brings back the usual folder lookup, and forgetting again lets later tests load the
    // real pictures.
    BundlePictures::SetResourcesFolderForTesting(std::nullopt);
    BundlePictures::ForgetForTesting();
}

TEST_F(WindowsTest, TheSmallControlSizeIsASmallerFont) {
    QCheckBox box("command");
    QFont f = box.font();
    // Starting at 11 pixels lets the check below show that the small size really shrinks the font.
    f.setPixelSize(11);
    box.setFont(f);
    Globals::SetControlSizeSmall(&box);
    EXPECT_EQ(ControlSizeOf(&box), kControlSizeSmall);
    EXPECT_EQ(box.font().pixelSize(), ControlSizeFontPixels(kControlSizeSmall));
    EXPECT_LT(box.font().pixelSize(), 11);

    // Other tags and malformed data change nothing.
    QCheckBox other("x");
    const std::uint16_t small = kControlSizeSmall;
    const std::uint32_t value32 = 1;
    // The font tag is not supported. Four bytes of size data and a null control are parameter
    // errors. The control keeps the normal size.
    EXPECT_EQ(SetControlData(&other, 0, OSTypeFromStringMBS("font"), 2, &small),
              errDataNotSupported);
    EXPECT_EQ(SetControlData(&other, 0, OSTypeFromStringMBS("size"), 4, &value32), paramErr);
    EXPECT_EQ(SetControlData(nullptr, 0, OSTypeFromStringMBS("size"), 2, &small), paramErr);
    EXPECT_EQ(ControlSizeOf(&other), kControlSizeNormal);
}

TEST_F(WindowsTest, TheScriptingServiceRunsOnlyTheProcessListScript) {
    desk->addProcess(100, "Mail");
    desk->addProcess(101, "Hidden", "????", false);
    const std::u16string own = GetTextConverter(Encoding::UTF8, Encoding::UTF16)
                                   ->ConvertToUTF16(PrefsWindow::ProcessListScript());
    EXPECT_EQ(own, AppleScriptMBS::VisibleProcessesSource());
    // Six lines of ASCII, 148 characters, one carriage return between two
    // lines and none after the last, indented by tabs, asking System Events.
    const std::string& text = PrefsWindow::ProcessListScript();
    EXPECT_EQ(text.size(), 148u);
    // c > 0 rules out NUL and, where char is signed, every byte from 0x80 up.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0; }));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(text.rfind("tell application \"System Events\"\r", 0), 0u);
    EXPECT_NE(text.find("\r\treturn name of every process whose visible is true\r"),
              std::string::npos);

    AppleScriptMBS s;
    s.UnicodeText = true;
    s.Compile(own);
    ASSERT_EQ(s.Lasterror(), 0);
    s.Execute();
    // Only visible processes come back, so the one added as not visible is missing.
    EXPECT_EQ(s.ResultAsStringArray(), (std::vector<std::string>{"Vanu", "Mail"}));

    // A failing query leaves an error and an empty result instead of the earlier list.
    desk->setVisibleProcessQueryFails(true);
    s.Execute();
    EXPECT_NE(s.Lasterror(), 0);
    EXPECT_TRUE(s.ResultAsStringArray().empty());

    // Any other source does not compile, a near miss included.
    for (const std::u16string& other : {std::u16string(u"display dialog \"hi\""),
                                        own.substr(0, own.size() - 1), std::u16string()}) {
        AppleScriptMBS bad;
        bad.Compile(other);
        EXPECT_NE(bad.Lasterror(), 0);
        bad.Execute();
        EXPECT_TRUE(bad.ResultAsStringArray().empty());
    }
}
