#include "platform/NSStatusItemMBS.h"

#include <QAction>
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
        trayMenu_ = std::make_unique<QMenu>();
        QObject::connect(trayMenu_.get(), &QMenu::aboutToShow, trayMenu_.get(), [this] {
            if (menu_)
                menu_->WillOpen();
        });
        showMenuItems();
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
                             if (menu_)
                                 trayMenu_->popup(QCursor::pos());
                             else
                                 Action();
                         });
        tray_->setContextMenu(trayMenu_.get());
    }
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
    showMenuItems();
}

void NSStatusItemMBS::showMenuItems() {
    if (!trayMenu_)
        return;
    // The actions belong to the items, never to this menu: taking them out
    // deletes nothing, also when one of them is being chosen right now.
    for (QAction* action : trayMenu_->actions())
        trayMenu_->removeAction(action);
    if (!menu_)
        return;
    trayMenu_->setTitle(QString::fromStdString(menu_->Title()));
    for (int i = 0; i < menu_->count(); ++i)
        trayMenu_->addAction(menu_->itemAtIndex(i)->action());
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
