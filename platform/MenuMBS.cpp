/*
 * Every MenuMBS with a handle is kept in a process-wide map from handle to object, so FromHandle
 * can find a live menu again. Handles come from a rising counter and leave the map on destruction
 * or when NewMenu replaces them. Each item edit reports the menu's handle to one optional
 * observer. Items are numbered from 1, and item() is the one range check that all accessors and
 * editors share.
 */
#include "platform/MenuMBS.h"

#include <map>

namespace {
std::map<long, MenuMBS*>& registry() {
    // A function-local static exists before the first menu registers, whatever the order of static
    // initialization.
    static std::map<long, MenuMBS*> r;
    return r;
}
long g_nextHandle = 0x1000;
bool g_refuse = false;
std::function<void(long)> g_observer;
void changed(long handle) {
    // A handle of 0 means no menu has been made, so nothing is reported for it.
    if (g_observer && handle)
        g_observer(handle);
}
} // namespace

MenuMBS::~MenuMBS() {
    if (handle_)
        registry().erase(handle_);
}

bool MenuMBS::NewMenu(int menuID, const std::string& title) {
    if (g_refuse)
        return false;
    // A second NewMenu drops the old handle, so FromHandle no longer finds this object under it;
    // the menu then starts again with no items.
    if (handle_)
        registry().erase(handle_);
    handle_ = g_nextHandle++;
    registry()[handle_] = this;
    menuID_ = menuID;
    title_ = title;
    items_.clear();
    return true;
}

void MenuMBS::AppendItem(const std::string& title) {
    if (!handle_)
        return;
    Item it;
    it.separator = title == "-";
    if (!it.separator)
        it.title = title;
    items_.push_back(std::move(it));
    changed(handle_);
}

void MenuMBS::DeleteItem(int index) {
    if (!item(index))
        return;
    // Item 1 is items_[0], hence the minus one; item() has already rejected 0 and anything above
    // the count.
    items_.erase(items_.begin() + (index - 1));
    changed(handle_);
}

void MenuMBS::SetCommandID(int index, std::uint32_t commandID) {
    if (!item(index))
        return;
    items_[std::size_t(index - 1)].commandID = commandID;
    changed(handle_);
}

std::uint32_t MenuMBS::CommandID(int index) const {
    const Item* it = item(index);
    return it ? it->commandID : 0;
}

std::string MenuMBS::ItemText(int index) const {
    const Item* it = item(index);
    // A separator stores no title, so its text is rebuilt as "-"; an index out of range gives an
    // empty string.
    return it ? (it->separator ? "-" : it->title) : std::string();
}

bool MenuMBS::IsSeparator(int index) const {
    const Item* it = item(index);
    return it && it->separator;
}

const MenuMBS::Item* MenuMBS::item(int index) const {
    if (index < 1 || index > int(items_.size()))
        return nullptr;
    return &items_[std::size_t(index - 1)];
}

MenuMBS* MenuMBS::FromHandle(long handle) {
    auto it = registry().find(handle);
    return it == registry().end() ? nullptr : it->second;
}

void MenuMBS::SetRefuseNewMenus(bool refuse) {
    g_refuse = refuse;
}

void MenuMBS::SetChangeObserver(std::function<void(long)> observer) {
    g_observer = std::move(observer);
}
