#pragma once
// A menu the desktop shows on the program's behalf (the Dock-tile menu): a
// list of items with titles and command IDs, reachable by its handle. The
// desktop finds a menu again only through the handle the program gave it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MenuMBS {
  public:
    MenuMBS() = default;
    ~MenuMBS();
    MenuMBS(const MenuMBS&) = delete;
    MenuMBS& operator=(const MenuMBS&) = delete;

    // Makes a new, empty menu; False when the desktop refuses one.
    bool NewMenu(int menuID, const std::string& title);
    // Appends one item; the title "-" makes a separator item. Nothing
    // happens before NewMenu has made the menu.
    void AppendItem(const std::string& title);
    // Removes item `index` (numbered from 1); out of range: nothing.
    void DeleteItem(int index);
    // The command ID the desktop reports when item `index` is chosen.
    void SetCommandID(int index, std::uint32_t commandID);
    std::uint32_t CommandID(int index) const;
    // The handle the desktop shows the menu by; 0 before NewMenu.
    long Handle() const { return handle_; }

    int MenuID() const { return menuID_; }
    const std::string& Title() const { return title_; }
    int CountItems() const { return int(items_.size()); }
    std::string ItemText(int index) const;
    bool IsSeparator(int index) const;

    // The live menu of a handle, or null.
    static MenuMBS* FromHandle(long handle);
    // Makes every later NewMenu fail, as on a desktop out of menu resources.
    static void SetRefuseNewMenus(bool refuse);
    // Told the handle of a menu whose items changed (one observer; null: none).
    static void SetChangeObserver(std::function<void(long handle)> observer);

  private:
    struct Item {
        std::string title;
        bool separator = false;
        std::uint32_t commandID = 0;
    };
    const Item* item(int index) const;

    long handle_ = 0;
    int menuID_ = 0;
    std::string title_;
    std::vector<Item> items_;
};
