/*
 * Checks the bundled pictures. Each accessor loads its file from a Resources folder found beside
 * the executable and keeps it. A missing or unreadable file is tried again on the next call, and a
 * loaded picture stays as it was even if the file changes. The tests also cover finding the folder
 * in the build and installed layouts, the single empty menu bar, and how a mask makes pixels
 * transparent. Finally they check that the status-bar icons keep enough contrast on dark and light
 * panels. PicturesTest forgets the kept pictures after each test, so a redirected folder or a
 * failed load does not carry over.
 */
#include "WindowsFixture.h"

#include "platform/NSImageMBS.h"
#include "windows/MenuBar1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

struct PictureCase {
    const char* file;
    Picture* (*accessor)();
    int width, height;
};

// Each file with its accessor and its size in pixels.
const PictureCase kPictures[] = {
    {"Add.tiff", &Add, 19, 18},
    {"AddDisabled.tiff", &AddDisabled, 19, 18},
    {"AddPush.tiff", &AddPush, 19, 18},
    {"Delete.tiff", &Delete, 19, 18},
    {"DeleteDisabled.tiff", &DeleteDisabled, 19, 18},
    {"DeletePush.tiff", &DeletePush, 19, 18},
    {"icon64.tiff", &icon64, 64, 64},
    {"icon64Mask.tiff", &icon64Mask, 64, 64},
    {"MenuIconON.tif", &MenuIconON, 18, 18},
    {"MenuIconONmask.tif", &MenuIconONmask, 18, 18},
    {"MenuIconOFF.tif", &MenuIconOFF, 18, 18},
    {"MenuIconOFFmask.tif", &MenuIconOFFmask, 18, 18},
};

class PicturesTest : public WindowsTest {
  protected:
    // Forgets the kept pictures before the fixture's own teardown runs.
    void TearDown() override {
        BundlePictures::ForgetForTesting();
        WindowsTest::TearDown();
    }
};

} // namespace

TEST_F(PicturesTest, EveryPictureLoadsFromTheResourcesBesideTheExecutableAndIsKept) {
    // build/bin/<test program> -> build/Resources
    EXPECT_EQ(QDir(BundlePictures::ResourcesFolder()),
              QDir(QCoreApplication::applicationDirPath() + "/../Resources"));
    for (const auto& c : kPictures) {
        SCOPED_TRACE(c.file);
        Picture* first = c.accessor();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->size(), QSize(c.width, c.height));
        // A second call returns the same pointer, so the picture is loaded once and kept.
        EXPECT_EQ(c.accessor(), first);
    }
}

TEST_F(PicturesTest, TheResourcesFolderIsFoundInTheBuildAndTheInstalledLayout) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<const char*> folders;
        const char* expected; // relative to the temporary folder; "" for none
        const char* plainFile = nullptr;
    };
    // All cases share one temporary folder and use different top-level names, so folders left by
    // one case cannot satisfy another.
    const Case cases[] = {
        {"build tree", {"build/bin", "build/Resources"}, "build/Resources"},
        {"installed", {"usr/bin", "usr/share/vanu/Resources"}, "usr/share/vanu/Resources"},
        {"neither", {"opt/bin"}, ""},
        {"a file of that name is no folder", {"x/bin"}, "", "x/Resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : c.folders)
            ASSERT_TRUE(QDir(dir.path()).mkpath(f));
        // The first folder listed is passed to ResourcesFolderBeside as the executable path.
        const QString exe = dir.filePath(QString(c.folders.front()));
        if (c.plainFile) {
            QFile f(dir.filePath(c.plainFile));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString found = BundlePictures::ResourcesFolderBeside(exe);
        if (*c.expected)
            EXPECT_EQ(QDir(found), QDir(dir.filePath(c.expected)));
        else
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    }
}

TEST_F(PicturesTest, AFailedLoadIsTriedAgainAndALoadedPictureNeverChanges) {
    QTemporaryDir dir;
    const QString res = dir.filePath("Resources");
    // Taken before the redirect, so it still names the real folder. An empty result would make it
    // just "/", which the assertion rejects before the copies below read from it.
    const QString source = BundlePictures::ResourcesFolder() + "/";
    ASSERT_FALSE(source == "/");
    BundlePictures::SetResourcesFolderForTesting(res);
    // Forgetting after the redirect makes every accessor look in the empty folder.
    BundlePictures::ForgetForTesting();

    // No folder at all: nothing for any picture, and nothing shown.
    for (const auto& c : kPictures)
        EXPECT_EQ(c.accessor(), nullptr) << c.file;
    ASSERT_TRUE(QDir().mkpath(res));
    // The folder without the file, then a file that is no picture.
    EXPECT_EQ(Add(), nullptr);
    {
        QFile junk(res + "/Add.tiff");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
    }
    // A file that is not a picture also gives nullptr, and the failure is not kept, as the next
    // load shows.
    EXPECT_EQ(Add(), nullptr);

    // The file put in place: the next call has it.
    QFile::remove(res + "/Add.tiff");
    ASSERT_TRUE(QFile::copy(source + "Add.tiff", res + "/Add.tiff"));
    Picture* loaded = Add();
    ASSERT_NE(loaded, nullptr);
    const QImage before = *loaded;

    // Replaced after the load: still the first picture, unchanged.
    QFile::remove(res + "/Add.tiff");
    ASSERT_TRUE(QFile::copy(source + "AddPush.tiff", res + "/Add.tiff"));
    // The kept picture is returned again, and the replaced file makes no difference.
    EXPECT_EQ(Add(), loaded);
    EXPECT_EQ(QImage(*Add()), before);
    // None of the failed loads left a message on desk.
    EXPECT_TRUE(desk->messages.empty());
}

TEST_F(PicturesTest, TheEmptyMenuBarIsOneInstanceForTheApplicationAndThePreferences) {
    MenuBar1* bar = MenuBar1::instance();
    EXPECT_EQ(MenuBar1::instance(), bar);
    EXPECT_TRUE(bar->actions().isEmpty());
    PrefsWindow* w = PrefsWindow::instance();
    // The preferences window shares the application's single menu bar.
    EXPECT_EQ(w->MenuBar, bar);
    // It takes no room in the window.
    EXPECT_NE(bar->parentWidget(), w);
}

TEST_F(PicturesTest, AMaskTurnsBlackOpaqueAndWhiteTransparent) {
    Picture pic(QSize(2, 1), QImage::Format_RGB32);
    pic.fill(Qt::red);
    EXPECT_FALSE(pic.HasMask());
    EXPECT_EQ(pic.Masked().pixelColor(0, 0).alpha(), 255);
    // Mask(true) makes the mask on its first call and returns the same one afterwards.
    Picture* mask = pic.Mask(true);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(pic.Mask(true), mask);
    // A new mask is opaque.
    EXPECT_EQ(pic.Masked().pixelColor(1, 0).alpha(), 255);
    // A white mask pixel makes the matching picture pixel transparent, while the other pixel keeps
    // its red.
    mask->setPixelColor(1, 0, Qt::white);
    const QImage shown = pic.Masked();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(1, 0).alpha(), 0);
}

// The status-bar icons read on dark and light panels alike: along the whole
// edge of each icon, the edge pixel or an opaque pixel next to it stands out
// from the panel by at least the 3:1 contrast asked of the parts of a
// control (the luminance contrast ratio of the web's accessibility rules).
TEST_F(PicturesTest, TheStatusBarIconsHaveAnEdgeThatStandsOutOnBlackAndOnWhitePanels) {
    // Relative luminance from sRGB: each channel is linearised, then weighted. For example, a
    // channel at 0.5 linearises to about 0.214, so mid-grey has a luminance of about 0.214.
    auto luminance = [](QColor c) {
        auto lin = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    // The ratio runs from 1 to 21: black against white gives 1.05 / 0.05 = 21. Mid-grey gives
    // about 5.3 against black and 4.0 against white, so it passes 3:1 on both.
    auto contrast = [&](QColor a, QColor b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    struct Icon {
        const char* name;
        Picture* (*picture)();
        Picture* (*mask)();
    };
    for (const Icon& icon : {Icon{"active", &MenuIconON, &MenuIconONmask},
                             Icon{"paused", &MenuIconOFF, &MenuIconOFFmask}})
        for (QColor panel : {QColor(Qt::black), QColor(Qt::white)}) {
            SCOPED_TRACE(std::string(icon.name) + " on " + panel.name().toStdString());
            ASSERT_TRUE(icon.picture() && icon.mask());
            const QImage img = MaskedImage(*icon.picture(), *icon.mask());
            // More than half opaque counts as drawn. Points outside the image count as not opaque,
            // so drawn pixels on the border are edge pixels.
            auto opaque = [&](int x, int y) {
                return img.rect().contains(x, y) && qAlpha(img.pixel(x, y)) > 127;
            };
            int edge = 0;
            std::string lost; // the edge pixels lost in the panel
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    // An edge pixel is an opaque pixel with at least one of its four neighbours
                    // not opaque.
                    if (!opaque(x, y) || (opaque(x - 1, y) && opaque(x + 1, y) &&
                                          opaque(x, y - 1) && opaque(x, y + 1)))
                        continue;
                    ++edge;
                    bool seen = false;
                    // An edge pixel passes if it, or any opaque pixel in its 3 by 3 block, stands
                    // out from the panel by 3:1. A QColor built from a QRgb drops the alpha, so
                    // colours are compared as if opaque.
                    for (int dy = -1; dy <= 1 && !seen; ++dy)
                        for (int dx = -1; dx <= 1 && !seen; ++dx)
                            seen = opaque(x + dx, y + dy) &&
                                   contrast(QColor(img.pixel(x + dx, y + dy)), panel) >= 3.0;
                    if (!seen)
                        lost.append(" ")
                            .append(std::to_string(x))
                            .append(",")
                            .append(std::to_string(y));
                }
            // Requiring more than 20 edge pixels keeps the check from passing on an icon with
            // almost nothing drawn.
            EXPECT_GT(edge, 20);
            EXPECT_EQ(lost, "");
        }
}
