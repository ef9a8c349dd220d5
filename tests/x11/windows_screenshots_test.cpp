// Both windows on a real X11 desktop (private Xvfb + Openbox, Qt on xcb)
// with the real fonts: screenshots go to build/screenshots/, every control
// stands where the layout puts it, no text is cut off, and the pictures
// show on screen; a window that the hiding minimised comes back when it is
// opened again.

#include "XvfbFixture.h"

#include "core/App.h"
#include "core/ProcessLifecycle.h"
#include "platform/sim/SimDesktop.h"
#include "settings/forPrefs.h"
#include "windows/AboutWindow.h"
#include "windows/BundlePictures.h"
#include "windows/PrefsWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include <memory>

namespace {

QString screenshotsDir() {
    // build/bin/<test program> -> build/screenshots
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../screenshots");
    QDir().mkpath(dir);
    return dir;
}

QRect inWindow(const QWidget* c) {
    return QRect(c->mapTo(c->window(), QPoint(0, 0)), c->size());
}

// Whether a row or column of the image holds ink: a pixel far from the
// background.
bool hasInk(const QImage& img, QColor background, bool row, int at) {
    const int n = row ? img.width() : img.height();
    for (int i = 0; i < n; ++i) {
        const QColor c = row ? img.pixelColor(i, at) : img.pixelColor(at, i);
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                std::abs(c.blue() - background.blue()) >
            150)
            return true;
    }
    return false;
}

// Whether the control's text fits in it as drawn with its own font: no
// glyph reaches an edge where it would be cut, and the text is no wider or
// taller than the room it is given.
void expectTextFits(QWidget* c) {
    auto* l = qobject_cast<QLabel*>(c);
    auto* b = qobject_cast<QAbstractButton*>(c);
    const QString text = l ? l->text() : b ? b->text() : QString();
    if (text.isEmpty())
        return;
    SCOPED_TRACE(text.toStdString());
    const QFontMetrics fm = c->fontMetrics();
    if (l) {
        const bool oneLine = !text.contains('\n') && fm.horizontalAdvance(text) <= l->width();
        if (!oneLine) {
            EXPECT_LE(l->heightForWidth(l->width()), l->height());
        }
        EXPECT_LE(fm.horizontalAdvance(text.split('\n').first()), l->width());
        const QImage img = l->grab().toImage();
        const QColor bg = l->palette().color(QPalette::Window);
        EXPECT_FALSE(hasInk(img, bg, true, 0)) << "top";
        EXPECT_FALSE(hasInk(img, bg, true, img.height() - 1)) << "bottom";
        if (l->alignment() & Qt::AlignRight)
            EXPECT_FALSE(hasInk(img, bg, false, 0)) << "left";
        else
            EXPECT_FALSE(hasInk(img, bg, false, img.width() - 1)) << "right";
    } else {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
        const QRect room = b->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
        EXPECT_LE(fm.horizontalAdvance(text), room.width());
        EXPECT_LE(fm.ascent() + fm.descent(), b->height());
    }
}

// How many pixels of the picture show unchanged in the shot at the origin
// (only where the picture is opaque), as a share of those pixels.
double shownShare(const QImage& shot, QPoint origin, const Picture* pic) {
    const QImage want = pic->Masked();
    int opaque = 0, same = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            if (qAlpha(want.pixel(x, y)) != 255)
                continue;
            ++opaque;
            const QColor a = shot.pixelColor(origin + QPoint(x, y));
            const QColor b = want.pixelColor(x, y);
            same += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) <=
                    12;
        }
    return opaque ? double(same) / opaque : 0.0;
}

class WindowsScreenshots : public XvfbFixture {
  protected:
    const char* qtPlatform() const override { return "xcb"; }

    void SetUp() override {
        XvfbFixture::SetUp();
        if (HasFatalFailure())
            return;
        ResetModuleProperties();
        desk_ = std::make_unique<platform::sim::SimDesktop>("Vanu");
        desk_->addOwnProcess(4242);
        for (const char* name : {"Finder", "Safari", "Mail", "テキストエディット", "VanuDock"})
            desk_->addProcess(5000, name);
        platform::setDesktop(desk_.get());
        app_ = std::make_unique<App>();
        QCoreApplication::setApplicationVersion(VANU_VERSION_SHORT);
        forPrefs::gVanuMoving = true;
        forPrefs::gUseHotekey = true;
        forPrefs::gRegistApp = {"Safari", "Mail", "テキストエディット"};
        GlovalHotkey::gHotKey = "command shift F14";
    }

    void TearDown() override {
        for (QWidget* w : {static_cast<QWidget*>(PrefsWindow::existing()),
                           static_cast<QWidget*>(AboutWindow::existing())})
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        ReleaseModuleProperties();
        ResetModuleProperties();
        platform::setDesktop(nullptr);
        desk_.reset();
        XvfbFixture::TearDown();
    }

    // Waits until the window is on screen and has painted. A window mapped
    // while Openbox is still starting up can stay unmapped: map it again.
    void waitShown(QWidget* w) {
        auto exposed = [&] { return w->windowHandle() && w->windowHandle()->isExposed(); };
        for (int attempt = 0; attempt < 3 && !waitUntil(exposed, 2000); ++attempt) {
            w->hide();
            waitUntil([&] { return !exposed(); }, 2000);
            w->show();
        }
        ASSERT_TRUE(exposed());
        painted(w);
    }

    // Until Qt has drawn what is due and the X server has done the drawing,
    // and the window manager has drawn the frame.
    void painted(QWidget* w) {
        w->repaint();
        QCoreApplication::processEvents();
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t* c = x11->connection();
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        EXPECT_TRUE(wmSync());
    }

    // The window with its frame, as the X server shows it.
    QImage shoot(QWidget* w, const char* file) {
        const QRect frame = w->frameGeometry();
        QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                          .toImage();
        EXPECT_TRUE(shot.save(screenshotsDir() + "/" + file));
        // The content area alone, with the window's own coordinates.
        return shot.copy(QRect(w->geometry().topLeft() - frame.topLeft(), w->size()));
    }

    std::unique_ptr<platform::sim::SimDesktop> desk_;
    std::unique_ptr<App> app_;
};

} // namespace

TEST_F(WindowsScreenshots, PreferencesWindow) {
    forPrefs::gMyFrontMost = true;
    PrefsWindow* w = PrefsWindow::instance();
    w->EnySetting();
    w->Show();
    waitShown(w);
    ASSERT_GT(w->ListBox1()->ListCount(), 0);
    w->ListBox1()->SetListIndex(1);
    w->ListBox2()->SetListIndex(0);
    painted(w);

    // The content area is 350 x 350 on the X server.
    auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), xcb_window_t(w->winId())), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 350);
    EXPECT_EQ(g->height, 350);
    std::free(g);

    const QRect layout[] = {
        {195, 187, 135, 37}, {207, 195, 60, 20}, {272, 195, 46, 20},  {20, 269, 310, 61},
        {53, 279, 75, 20},   {138, 279, 55, 20}, {53, 301, 60, 20},   {138, 301, 45, 20},
        {207, 279, 90, 20},  {20, 15, 86, 12},   {151, 9, 19, 18},    {20, 31, 150, 146},
        {20, 246, 173, 20},  {20, 195, 166, 20}, {180, 31, 150, 146}, {226, 15, 104, 12},
        {180, 9, 19, 18},    {20, 231, 310, 4},
    };
    for (QComboBox* p : {w->PopupMenu1()})
        for (int i = 0; i < p->count(); ++i)
            EXPECT_LE(p->fontMetrics().horizontalAdvance(p->itemText(i)) + 30, p->width());
    const auto controls = w->Controls();
    ASSERT_EQ(controls.size(), std::size(layout));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inWindow(controls[i]), layout[i]);
        EXPECT_TRUE(controls[i]->isVisible());
        expectTextFits(controls[i]);
    }

    const QImage shot = shoot(w, "preferences.png");
    ASSERT_EQ(shot.size(), QSize(350, 350));
    // Both buttons are enabled and show their pictures.
    EXPECT_GT(shownShare(shot, {180, 9}, Add()), 0.95);
    EXPECT_GT(shownShare(shot, {151, 9}, Delete()), 0.95);
    // Row 1 of the registered list box is not selected; row 2 is shaded.
    const QPoint list2 = inWindow(w->ListBox2()->viewport()).topLeft();
    EXPECT_EQ(shot.pixelColor(list2 + QPoint(140, 32 + 8)), QColor(0xF1, 0xF1, 0xF1));
}

TEST_F(WindowsScreenshots, PreferencesWindowWithNothingRegistered) {
    forPrefs::gRegistApp.clear();
    GlovalHotkey::gHotKey = "";
    PrefsWindow* w = PrefsWindow::instance();
    w->EnySetting();
    w->Show();
    waitShown(w);
    const QImage shot = shoot(w, "preferences-empty.png");
    EXPECT_GT(shownShare(shot, {180, 9}, AddDisabled()), 0.95);
    EXPECT_GT(shownShare(shot, {151, 9}, DeleteDisabled()), 0.95);
    EXPECT_FALSE(w->GroupBox1()->isEnabled());
}

TEST_F(WindowsScreenshots, AboutWindow) {
    AboutWindow* w = AboutWindow::instance();
    w->Show();
    waitShown(w);
    auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), xcb_window_t(w->winId())), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 260);
    EXPECT_EQ(g->height, 264);
    std::free(g);

    QWidget* controls[] = {w->Canvas1(), w->StaticText1(), w->StaticText2(), w->StaticText3(),
                           w->StaticText5()};
    const QRect layout[] = {
        {20, 12, 64, 64},  {96, 14, 130, 16},   {96, 37, 130, 16},
        {96, 62, 135, 43}, {96, 116, 135, 133},
    };
    for (std::size_t i = 0; i < std::size(layout); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inWindow(controls[i]), layout[i]);
        expectTextFits(controls[i]);
    }
    EXPECT_EQ(w->StaticText2()->text(), "Version " VANU_VERSION_SHORT);

    const QImage shot = shoot(w, "about.png");
    // The icon shows where its mask is black; the corner is the window's own
    // background.
    EXPECT_GT(shownShare(shot, {20, 12}, icon64()), 0.95);
    EXPECT_EQ(shot.pixelColor(20, 12), w->palette().color(QPalette::Window));
}

TEST_F(WindowsScreenshots, OpeningAWindowThatTheHidingMinimisedBringsItBack) {
    struct Opener {
        const char* name;
        QWidget* (*open)();
    };
    // The menus' opening sequences (the program's own process is simulated,
    // so bringing it forward changes nothing on the X server).
    const Opener openers[] = {
        {"Preferences",
         [] {
             forPrefs::gMyFrontMost = true;
             PrefsWindow::instance()->EnySetting();
             PrefsWindow::instance()->Show();
             return static_cast<QWidget*>(PrefsWindow::instance());
         }},
        {"About",
         [] {
             forPrefs::gMyFrontMost = true;
             AboutWindow::instance()->Show();
             return static_cast<QWidget*>(AboutWindow::instance());
         }},
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.name);
        QWidget* w = o.open();
        waitShown(w);
        if (HasFatalFailure())
            return;
        // Hiding the program minimises its windows, as the user would.
        ASSERT_NE(atom("WM_CHANGE_STATE"), xcb_atom_t(XCB_ATOM_NONE));
        rootMessage(xcb_window_t(w->winId()), "WM_CHANGE_STATE", {3}); // IconicState
        ASSERT_TRUE(waitUntil([&] { return !w->windowHandle()->isExposed(); }));

        EXPECT_EQ(o.open(), w);
        EXPECT_TRUE(waitUntil([&] { return w->windowHandle()->isExposed(); }));
        EXPECT_FALSE(w->isMinimized());
    }
}
