#pragma once
// An item in the desktop's status bar (the system tray): an icon, and a menu
// that opens when the item is clicked. The length, the highlight mode and the
// mask of mouse actions are kept for the program; the tray has no use for
// them. The item and its menu exist as objects even where the desktop has no
// tray, so that they can be inspected and chosen from.
//
// The tray is given one Qt menu for the item's whole life; setting a new menu
// puts that menu's items into it in place of the ones before. A tray over
// D-Bus (StatusNotifierItem) exports that Qt menu and tells its host of every
// change of its items (LayoutUpdated), and it keeps using the menu it was
// given: a menu deleted under it, or a second one handed to it, leaves the
// host with a stale menu or brings the program down.

#include "platform/NSImageMBS.h"
#include "platform/NSMenuMBS.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

class NSStatusItemMBS {
  public:
    NSStatusItemMBS();
    virtual ~NSStatusItemMBS();
    NSStatusItemMBS(const NSStatusItemMBS&) = delete;
    NSStatusItemMBS& operator=(const NSStatusItemMBS&) = delete;

    // Puts the item into the status bar, at the given length (-1: as wide as
    // its content). False when the desktop has no status bar.
    bool CreateMenuRight(double length);
    // Takes the item out of the status bar.
    void Close();
    // In the status bar now (made and not closed).
    bool IsInStatusBar() const { return inStatusBar_; }

    void SetHighlightMode(bool on) { highlightMode_ = on; }
    bool HighlightMode() const { return highlightMode_; }
    void SetImage(const std::shared_ptr<NSImageMBS>& image);
    std::shared_ptr<NSImageMBS> image() const { return image_; }
    void SetAlternateImage(const std::shared_ptr<NSImageMBS>& image) { alternateImage_ = image; }
    std::shared_ptr<NSImageMBS> alternateImage() const { return alternateImage_; }
    void SetLength(double length) { length_ = length; }
    double Length() const { return length_; }
    // The mouse actions the item reacts to (2: left down, 4: left up).
    void SendActionOn(int mask) { actionMask_ = mask; }
    int ActionMask() const { return actionMask_; }
    // The menu that opens on a click; the item keeps it while it is set and
    // shows the items it has at this call.
    void SetMenu(const std::shared_ptr<NSMenuMBS>& menu);
    std::shared_ptr<NSMenuMBS> Menu() const { return menu_; }

    // The tray icon standing for the item (null before CreateMenuRight).
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

  protected:
    // The item was clicked or double-clicked.
    virtual void Action() {}
    virtual void DoubleAction() {}

  private:
    void updateIcon();
    void showMenuItems();

    // Declared before the tray, which uses it until it is gone.
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool inStatusBar_ = false;
    bool highlightMode_ = false;
    double length_ = 0;
    int actionMask_ = 0;
    std::shared_ptr<NSImageMBS> image_, alternateImage_;
    std::shared_ptr<NSMenuMBS> menu_;
};
