#pragma once
// A status-bar menu: a titled list of items. Before it opens, the menu
// raises EnableMenuItems() so its owner can bring the items up to date.

#include "platform/NSMenuItemMBS.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include <QMenu>

class NSMenuMBS {
  public:
    explicit NSMenuMBS(const std::string& title = "");
    virtual ~NSMenuMBS();
    NSMenuMBS(const NSMenuMBS&) = delete;
    NSMenuMBS& operator=(const NSMenuMBS&) = delete;

    // Appends the item after those added before; the menu keeps it.
    void addItem(const std::shared_ptr<NSMenuItemMBS>& item);
    int count() const { return int(items_.size()); }
    // The item at `index` (from 0), or null.
    NSMenuItemMBS* itemAtIndex(int index) const;
    std::string Title() const { return title_; }

    // The Qt menu standing for this menu.
    QMenu* menu() const { return menu_; }

  protected:
    virtual void EnableMenuItems() {}

  private:
    std::string title_;
    QPointer<QMenu> menu_;
    QMetaObject::Connection aboutToShow_;
    std::vector<std::shared_ptr<NSMenuItemMBS>> items_;
};
