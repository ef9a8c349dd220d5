/*
 * Keeps shared items in the order added and hands out raw pointers by zero-based index.
 */
#include "platform/NSMenuMBS.h"

NSMenuMBS::NSMenuMBS(const std::string& title) : title_(title) {}

NSMenuMBS::~NSMenuMBS() = default;

void NSMenuMBS::addItem(const std::shared_ptr<NSMenuItemMBS>& item) {
    // Null items are dropped, so itemAtIndex never gives null below count().
    if (item)
        items_.push_back(item);
}

NSMenuItemMBS* NSMenuMBS::itemAtIndex(int index) const {
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[std::size_t(index)].get();
}
