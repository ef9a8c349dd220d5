/*
 * Drives the About window through the WindowsTest fixture. It checks that the application's name
 * and version are shown as plain text above the credits and thanks, and that the window has a
 * fixed size and placement. It checks that instance() returns one window until that window is
 * closed, and that closing clears gMyFrontMost and hides the program once. It also checks that the
 * 64-pixel icon is shown with its mask drawn into the kept picture. Between windows the tests call
 * closeWindows, so the next instance() builds a new window that reads the current name.
 */
#include "WindowsFixture.h"

#include "settings/forPrefs.h"

#include <QLabel>

TEST_F(WindowsTest, TheAboutWindowShowsNameVersionCreditsAndThanks) {
    struct Case {
        const char* name;
        const char* version;
        const char* versionText;
    };
    // The name comes from the executable's file name: markup in it is shown
    // as it is written.
    const Case cases[] = {{"Vanu", "1.5.0", "Version 1.5.0"},
                          {"VanuDock", "", "Version "},
                          {"<b>Va</b>&amp;nu", "<i>2</i>", "Version <i>2</i>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk->setApplicationName(c.name);
        QCoreApplication::setApplicationVersion(c.version);
        AboutWindow* w = AboutWindow::instance();
        w->Show();
        EXPECT_EQ(w->StaticText1()->text(), c.name);
        EXPECT_EQ(w->StaticText2()->text(), c.versionText);
        // Each label is drawn beside a twin set to plain text, with the same font, palette,
        // alignment, wrapping and geometry. Identical pixels show that markup such as
        // <b>Va</b>&amp;nu is printed as written, not rendered.
        for (QLabel* label : {w->StaticText1(), w->StaticText2()}) {
            QLabel plain(w);
            plain.setTextFormat(Qt::PlainText);
            plain.setFont(label->font());
            plain.setPalette(label->palette());
            plain.setAlignment(label->alignment());
            plain.setWordWrap(label->wordWrap());
            plain.setText(label->text());
            plain.setGeometry(label->geometry());
            EXPECT_EQ(label->grab().toImage(), plain.grab().toImage())
                << label->text().toStdString();
        }
        EXPECT_EQ(w->StaticText3()->text().split('\n').size(), 3);
        const QStringList thanks = w->StaticText5()->text().split('\n');
        ASSERT_EQ(thanks.size(), 10);
        EXPECT_EQ(thanks.front(), "thanks!");
        // Without this, the next case would get this same window still showing its old name, as
        // the third test shows.
        closeWindows();
    }
}

TEST_F(WindowsTest, TheAboutWindowsLayout) {
    AboutWindow* w = AboutWindow::instance();
    // Equal minimum and maximum sizes fix the window at 260 by 264.
    EXPECT_EQ(w->size(), QSize(260, 264));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowTitle().trimmed().isEmpty());
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    struct Row {
        QWidget* control;
        QRect rect;
        int pixels;
    };
    // Each row gives a control's rectangle and its font's pixel size. A size of 0 marks the
    // picture canvas, which has no font to check.
    const Row table[] = {
        {w->Canvas1(), {20, 12, 64, 64}, 0},         {w->StaticText1(), {96, 14, 130, 16}, 14},
        {w->StaticText2(), {96, 37, 130, 16}, 11},   {w->StaticText3(), {96, 62, 135, 43}, 11},
        {w->StaticText5(), {96, 116, 135, 133}, 11},
    };
    for (const auto& r : table) {
        EXPECT_EQ(r.control->geometry(), r.rect);
        if (r.pixels) {
            EXPECT_EQ(r.control->font().pixelSize(), r.pixels);
        }
    }
    EXPECT_TRUE(w->StaticText1()->font().bold());
    EXPECT_FALSE(w->StaticText2()->font().bold());
}

TEST_F(WindowsTest, TheAboutWindowIsSingleAndClosingHidesTheProgram) {
    AboutWindow* w = AboutWindow::instance();
    // Opened again: the same window, its Open handlers not run again.
    desk->setApplicationName("Renamed");
    EXPECT_EQ(AboutWindow::instance(), w);
    EXPECT_EQ(w->StaticText1()->text(), "Vanu");

    PrefsWindow::instance();
    forPrefs::gMyFrontMost = true;
    const int hides = desk->hides;
    // Closing clears gMyFrontMost, hides the program once and drops the About instance, while the
    // preferences window stays.
    w->close();
    EXPECT_FALSE(forPrefs::gMyFrontMost);
    EXPECT_EQ(desk->hides, hides + 1);
    EXPECT_EQ(AboutWindow::existing(), nullptr);
    EXPECT_NE(PrefsWindow::existing(), nullptr);
    // Delivers pending deferred deletions, so no closed window lingers when the next instance is
    // asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    AboutWindow* fresh = AboutWindow::instance();
    EXPECT_EQ(fresh->StaticText1()->text(), "Renamed");
}

TEST_F(WindowsTest, TheIconsMaskIsDrawnIntoTheKeptPictureAndStays) {
    AboutWindow* w = AboutWindow::instance();
    Picture* icon = icon64();
    ASSERT_NE(icon, nullptr);
    // The canvas holds the very picture that icon64() keeps, so the mask drawn into it is still
    // there for later callers.
    EXPECT_EQ(w->Canvas1()->Backdrop(), icon);
    ASSERT_TRUE(icon->HasMask());
    const QImage shown = icon->Masked();
    // The corner lies outside the drawn windows, the middle inside.
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(40, 40).alpha(), 255);
    // The mask held by the picture matches the separate icon64Mask picture at the corner.
    EXPECT_EQ(QImage(*icon->Mask(false)).pixelColor(0, 0), QColor(icon64Mask()->pixelColor(0, 0)));

    closeWindows();
    // A later caller of the kept picture sees the mask still.
    EXPECT_EQ(icon64(), icon);
    EXPECT_TRUE(icon64()->HasMask());
    EXPECT_EQ(icon64()->Masked().pixelColor(0, 0).alpha(), 0);
}
