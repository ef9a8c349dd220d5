#pragma once
// The Dock-tile menu and the paused badge (the Dock variant).

#include "platform/MenuMBS.h"

#include <QImage>

#include <memory>

namespace DockMenu {

// The menu's ID and title, and the command IDs of its items.
inline constexpr int kMenuID = 12345;
inline constexpr const char* kMenuTitle = "VanuDockmenu";
inline constexpr const char* kAbout = "Van1";
inline constexpr const char* kHelp = "Van2";
inline constexpr const char* kPreferences = "Van4";
inline constexpr const char* kPauseResume = "Van6";
// The position of the pause/resume item.
inline constexpr int kPauseResumeItem = 6;

// The Dock-tile menu built last (null until the Dock first asked for it).
extern std::unique_ptr<MenuMBS> myDockMenu;

// Brings the pause/resume item and the badge in line with the state.
void ChangeDockMenu();
// Pauses or resumes: the state flipped, on resume the front process raised,
// then the menu item and the badge follow the new state.
void TogglePauseResume();
// Draws the paused badge and lays it over the Dock tile.
void DockIconStopView();
// Takes the badge off the Dock tile.
void DockIconStopRestore();

// The badge as laid over the Dock tile: 128 x 128, a red disc in the lower
// left with a white bar, transparent elsewhere.
QImage PausedBadge();

// Module properties back to their start values.
void Reset();

} // namespace DockMenu
