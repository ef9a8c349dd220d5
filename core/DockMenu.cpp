/*
 * Keeps the Dock-tile menu and the paused badge in step with forPrefs::gVanuMoving.
 * TogglePauseResume flips the flag. ChangeDockMenu then rewrites the pause/resume item and lays
 * the badge on or takes it off. While no menu exists, only the badge follows.
 */
#include "core/DockMenu.h"

#include "core/Globals.h"
#include "platform/CGCreateImageMBS.h"
#include "platform/Desktop.h"
#include "platform/Functions.h"
#include "settings/forPrefs.h"

#include <QFont>
#include <QPainter>

namespace DockMenu {

std::unique_ptr<MenuMBS> myDockMenu;

void Reset() {
    myDockMenu.reset();
}

void ChangeDockMenu() {
    // Deleting and then appending puts the new item back at position 6 only because it is the
    // menu's last item.
    if (myDockMenu)
        myDockMenu->DeleteItem(kPauseResumeItem);
    if (forPrefs::gVanuMoving) {
        if (myDockMenu)
            myDockMenu->AppendItem("一時停止");
        DockIconStopRestore();
    } else {
        if (myDockMenu)
            myDockMenu->AppendItem("再開");
        DockIconStopView();
    }
    if (myDockMenu)
        myDockMenu->SetCommandID(kPauseResumeItem, OSTypeFromStringMBS(kPauseResume));
}

void TogglePauseResume() {
    forPrefs::gVanuMoving = !forPrefs::gVanuMoving;
    if (forPrefs::gVanuMoving)
        Globals::SetFrontAllWindows();
    ChangeDockMenu();
}

QImage PausedBadge() {
    // A new picture is blank (white); on the mask, white is transparent.
    QImage mask(128, 128, QImage::Format_ARGB32);
    mask.fill(Qt::white);
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::white);

    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    QFont font = g.font();
    font.setPixelSize(42);
    g.setFont(font);
    // d is 42 + 20 = 62, so the disc spans x 0 to 62 and y 60 to 122, inside the 128 × 128
    // picture.
    const int d = g.font().pixelSize() + 20;
    const QRectF disc(0, 60, d, d);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 0, 0));
    // A corner radius of half the side turns the rounded rectangle into a circle.
    g.drawRoundedRect(disc, d / 2.0, d / 2.0);
    g.setPen(QColor(255, 255, 255));
    g.drawText(QPointF(0 + 10, 60 + 45), QString::fromUtf8("▬"));
    g.end();

    QPainter gm(&mask);
    gm.setRenderHint(QPainter::Antialiasing);
    gm.setPen(Qt::NoPen);
    gm.setBrush(QColor(0, 0, 0));
    // The same disc drawn black on the white mask makes the disc the only opaque area.
    gm.drawRoundedRect(disc, d / 2.0, d / 2.0);
    gm.end();

    return CGCreateImageMBS(image, mask);
}

void DockIconStopView() {
    if (auto* desk = platform::desktop())
        desk->overlayDockTile(PausedBadge());
}

void DockIconStopRestore() {
    if (auto* desk = platform::desktop())
        desk->restoreDockTile();
}

} // namespace DockMenu
