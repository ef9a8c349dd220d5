#pragma once
// The front-process operations and the help page.

#include <string>

namespace Globals {

// The product's pages are shipped with the program, in the bundle's
// Resources folder: their host is that folder's file: address.
std::string HelpHost();
inline constexpr const char* kHelpPath = "/help/Vanu/index.html";

// Brings the current front process forward with all of its windows.
void SetFrontAllWindows();
// Activates the Finder (the desktop's file manager) by Apple event.
void SetFrontFinder();
// Brings the program itself forward.
void SetFrontMyself();
// Opens the help page in the web browser.
void OpenHelp();

} // namespace Globals
