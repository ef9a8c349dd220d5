#pragma once
// A status-bar menu: a titled list of items. Before it opens, the menu
// raises EnableMenuItems() so its owner can bring the items up to date.
// The menu itself is no window: the status item that shows it puts its
// items' actions into the one Qt menu the tray knows (NSStatusItemMBS).

#include "platform/NSMenuItemMBS.h"

#include <memory>
#include <string>
#include <vector>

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

    // Told by whatever shows the menu, just before it opens.
    void WillOpen() { EnableMenuItems(); }

  protected:
    virtual void EnableMenuItems() {}

  private:
    std::string title_;
    std::vector<std::shared_ptr<NSMenuItemMBS>> items_;
};
