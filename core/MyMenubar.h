#pragma once
// The status-bar item and its menu (the status-bar variant).

#include "platform/NSMenuItemMBS.h"
#include "platform/NSMenuMBS.h"
#include "platform/NSStatusItemMBS.h"

#include <memory>
#include <vector>

// The status-bar item; clicks on it do nothing of their own.
class MyCocoaStatusItemMBS : public NSStatusItemMBS {
  public:
    virtual void Event_Action() {}
    virtual void Event_DoubleAction() {}

  protected:
    void Action() override { Event_Action(); }
    void DoubleAction() override { Event_DoubleAction(); }
};

// One item of the status-bar menu; choosing it runs the command of its tag.
class MyCocoaMenuItemMBS : public NSMenuItemMBS {
  public:
    virtual void Event_Action();

  protected:
    void Action() override { Event_Action(); }
};

// The status-bar menu; its items keep the enabled state they were built with.
class MyCocoaMenuMBS : public NSMenuMBS {
  public:
    MyCocoaMenuMBS() : NSMenuMBS("") {}
    virtual void Event_EnableMenuItems() {}

  protected:
    void EnableMenuItems() override { Event_EnableMenuItems(); }
};

namespace MyMenubar {

// The tags of the menu's commands.
enum Tag { kPauseResume = 1, kAbout = 2, kHelp = 3, kPreferences = 4, kQuit = 5 };

// The status-bar item (null in the Dock variant; kept after it is closed).
extern std::shared_ptr<MyCocoaStatusItemMBS> e;
// The menu built last.
extern std::shared_ptr<MyCocoaMenuMBS> m;
// Every menu item ever made, after one empty first entry.
extern std::vector<std::shared_ptr<MyCocoaMenuItemMBS>> items;

// Makes the item with the icon and menu of the current state.
void CreateMenubar();
// Closes the item, if one was made.
void DeleteMenubar();
// The icon of the active or the paused state.
void SetMenuIconON();
void SetMenuIconOFF();
// A new menu for the active ("一時停止") or the paused ("再開") state.
void AddMenuMove();
void AddMenuStop();
// Pauses or resumes: the icon and a new menu of the new state, the state
// stored after them, and on resume the front process raised last.
void TogglePauseResume();

// Module properties back to their start values.
void Reset();

} // namespace MyMenubar
