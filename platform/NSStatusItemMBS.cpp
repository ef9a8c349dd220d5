#include "platform/NSStatusItemMBS.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

NSStatusItemMBS::NSStatusItemMBS() = default;

NSStatusItemMBS::~NSStatusItemMBS() {
    if (tray_)
        tray_->hide();
}

bool NSStatusItemMBS::CreateMenuRight(double length) {
    length_ = length;
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::DoubleClick) {
                                 DoubleAction();
                                 return;
                             }
                             if (reason != QSystemTrayIcon::Trigger)
                                 return;
                             // As in a status bar, a click opens the menu
                             // (the tray itself opens it on the other button).
                             if (menu_ && menu_->menu())
                                 menu_->menu()->popup(QCursor::pos());
                             else
                                 Action();
                         });
    }
    tray_->setContextMenu(menu_ ? menu_->menu() : nullptr);
    updateIcon();
    tray_->show();
    inStatusBar_ = true;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void NSStatusItemMBS::Close() {
    if (tray_)
        tray_->hide();
    inStatusBar_ = false;
}

void NSStatusItemMBS::SetImage(const std::shared_ptr<NSImageMBS>& image) {
    image_ = image;
    updateIcon();
}

void NSStatusItemMBS::SetMenu(const std::shared_ptr<NSMenuMBS>& menu) {
    menu_ = menu;
    if (tray_)
        tray_->setContextMenu(menu_ ? menu_->menu() : nullptr);
}

void NSStatusItemMBS::updateIcon() {
    if (!tray_)
        return;
    if (image_ && !image_->IsEmpty()) {
        tray_->setIcon(QIcon(QPixmap::fromImage(image_->image())));
        return;
    }
    // No picture to show: a plain icon keeps the item visible and clickable.
    tray_->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}
