#include "platform/NSMenuMBS.h"

#include <QMenu>

NSMenuMBS::NSMenuMBS(const std::string& title) : title_(title), menu_(new QMenu) {
    menu_->setTitle(QString::fromStdString(title));
    aboutToShow_ = QObject::connect(menu_.data(), &QMenu::aboutToShow, menu_.data(),
                                    [this] { EnableMenuItems(); });
}

NSMenuMBS::~NSMenuMBS() {
    if (!menu_)
        return;
    // The handlers die with this object.
    QObject::disconnect(aboutToShow_);
    // A menu released by the action of one of its own items is still
    // delivering that action: it goes once control is back in the loop.
    if (NSMenuItemMBS::InAction())
        menu_->deleteLater();
    else
        delete menu_.data();
}

void NSMenuMBS::addItem(const std::shared_ptr<NSMenuItemMBS>& item) {
    if (!item)
        return;
    items_.push_back(item);
    menu_->addAction(item->action());
}

NSMenuItemMBS* NSMenuMBS::itemAtIndex(int index) const {
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[std::size_t(index)].get();
}
