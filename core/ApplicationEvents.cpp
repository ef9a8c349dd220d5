/*
 * Turns the desktop's application events into the program's actions through one listener, which
 * StartApplicationEvents makes and keeps in aevents. A switch of the front process, taken only
 * while not paused, goes to Run. Run looks the new front process up and, unless it is the program
 * itself or the registered-name filter drops it, brings either the Finder or the front process's
 * windows forward. When the Dock asks for its tile menu, a new menu is built into
 * DockMenu::myDockMenu. Event_ProcessCommand then acts on that menu's commands.
 */
#include "core/ApplicationEvents.h"

#include "core/App.h"
#include "core/DockMenu.h"
#include "core/Globals.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"
#include "settings/forPrefs.h"
#include "windows/AboutWindow.h"
#include "windows/PrefsWindow.h"

#include <string>

namespace ApplicationEvents {

std::unique_ptr<MyCarbonApplicationEventsMBS> aevents;

void StartApplicationEvents() {
    // Assigning a new listener destroys any earlier one, so a second start leaves a single
    // listener.
    aevents = std::make_unique<MyCarbonApplicationEventsMBS>();
    aevents->Listen();
}

} // namespace ApplicationEvents

void MyCarbonApplicationEventsMBS::Event_ApplicationSwitched(
    const std::shared_ptr<MemoryBlock>& serialNumber) {
    // While paused the switch is dropped and not remembered.
    if (forPrefs::gVanuMoving)
        Run(serialNumber);
}

void MyCarbonApplicationEventsMBS::Run(const std::shared_ptr<MemoryBlock>& serialNumber) {
    std::int32_t pid = 0;
    std::string name;
    std::string creator;

    // With a null buffer, pid stays 0 and name and creator stay empty, so the checks below run on
    // those empty values.
    if (serialNumber) {
        ProcessMBS p;
        p.GetProcess(*serialNumber);
        p.Update();
        pid = p.ProcessID();
        name = p.Name();
        creator = p.MacCreator();
    }

    // A switch to the program itself is never acted on.
    if (pid == App::instance()->myPID)
        return;

    // An empty list lets every switch through. Otherwise gIsRegistNameSet chooses the mode: true
    // lets only listed names pass, false lets only unlisted names pass. For example, with the list
    // holding "Mail" and the front process named "Mail", registered is true, and a false setting
    // returns here.
    const auto& list = forPrefs::gRegistApp;
    if (!list.empty()) {
        bool registered = IndexOfText(list, name) >= 0;
        if (forPrefs::gIsRegistNameSet != registered)
            return;
    }

    if (TextEquals(creator, "MACS"))
        Globals::SetFrontFinder();
    else
        Globals::SetFrontAllWindows();
}

// Returning 0 gives the Dock no menu.
long MyCarbonApplicationEventsMBS::Event_ApplicationGetDockTileMenu() {
    // Only the Dock variant has a Dock-tile menu.
    if (forPrefs::gMenuPosition != 1)
        return 0;

    auto menu = std::make_unique<MenuMBS>();
    if (!menu->NewMenu(DockMenu::kMenuID, DockMenu::kMenuTitle))
        return 0; // the menu built before stays

    // The item positions are 1 About, 2 Help, 3 separator, 4 Preferences, 5 separator and 6
    // pause/resume. SetCommandID addresses items by these positions, so kPauseResumeItem must stay
    // 6.
    menu->AppendItem("VanuDock について");
    menu->SetCommandID(1, OSTypeFromStringMBS(DockMenu::kAbout));
    menu->AppendItem("ヘルプ");
    menu->SetCommandID(2, OSTypeFromStringMBS(DockMenu::kHelp));
    menu->AppendItem("-");
    menu->AppendItem("環境設定...");
    menu->SetCommandID(4, OSTypeFromStringMBS(DockMenu::kPreferences));
    menu->AppendItem("-");
    if (forPrefs::gVanuMoving) {
        menu->AppendItem("一時停止");
    } else {
        menu->AppendItem("再開");
        // Building the menu while paused lays the paused badge on again.
        DockMenu::DockIconStopView();
    }
    menu->SetCommandID(DockMenu::kPauseResumeItem, OSTypeFromStringMBS(DockMenu::kPauseResume));

    // The previous menu is destroyed here. The new one stays owned by myDockMenu, so the returned
    // handle outlives this call.
    DockMenu::myDockMenu = std::move(menu);
    return DockMenu::myDockMenu->Handle();
}

bool MyCarbonApplicationEventsMBS::Event_ProcessCommand(int, int commandID, int, int) {
    // Commands count only once the Dock has been given a menu.
    if (!DockMenu::myDockMenu)
        return false;

    const auto id = std::uint32_t(commandID);
    if (id == OSTypeFromStringMBS(DockMenu::kAbout)) {
        // Setting gMyFrontMost first keeps App::Event_Activate from hiding the program when it
        // comes forward.
        forPrefs::gMyFrontMost = true;
        AboutWindow::instance()->Show();
        Globals::SetFrontMyself();
        return true;
    }
    if (id == OSTypeFromStringMBS(DockMenu::kHelp)) {
        Globals::OpenHelp();
        return true;
    }
    if (id == OSTypeFromStringMBS(DockMenu::kPreferences)) {
        forPrefs::gMyFrontMost = true;
        Globals::SetFrontMyself();
        PrefsWindow* w = PrefsWindow::instance();
        w->EnySetting();
        w->Show();
        return true;
    }
    if (id == OSTypeFromStringMBS(DockMenu::kPauseResume)) {
        DockMenu::TogglePauseResume();
        return true;
    }
    // An unmatched command reports false, so it is left unhandled here.
    return false;
}
