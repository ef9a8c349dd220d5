#include "core/App.h"

#include "core/ApplicationEvents.h"
#include "core/DockMenu.h"
#include "core/GlovalHotkey.h"
#include "core/MyMenubar.h"
#include "platform/Desktop.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"
#include "settings/forPrefs.h"

#include <QCoreApplication>

namespace {
App* g_app = nullptr;
}

App::App() {
    g_app = this;
    Constructor();
}

App::~App() {
    if (g_app == this)
        g_app = nullptr;
}

App* App::instance() {
    return g_app;
}

void App::Event_Open() {
    // 1. The settings first: everything below starts from the stored state.
    platform::trace("Open 1 forPrefs.PrefsRead");
    forPrefs::PrefsRead();

    // 2. The own process.
    {
        ProcessMBS p;
        p.GetCurrentProcess();
        myPID = p.ProcessID();
    }
    platform::trace("Open 2 App.myPID");

    // 3. The variant, from the name the application runs under.
    if (TextEquals(ApplicationNameMBS(), "Vanu"))
        forPrefs::gMenuPosition = 0;
    else if (TextEquals(ApplicationNameMBS(), "VanuDock"))
        forPrefs::gMenuPosition = 1;
    platform::trace("Open 3 variant");

    // 4. Status-bar variant: the status-bar item.
    if (forPrefs::gMenuPosition == 0) {
        platform::trace("Open 4 MyMenubar.CreateMenubar");
        MyMenubar::CreateMenubar();
    }

    // 5. The hotkey, when enabled.
    if (forPrefs::gUseHotekey) {
        platform::trace("Open 5 GlovalHotkey.GlovalHotkeyStart");
        GlovalHotkey::GlovalHotkeyStart();
    }

    // 6. Both variants: the application-event listener.
    platform::trace("Open 6 ApplicationEvents.StartApplicationEvents");
    ApplicationEvents::StartApplicationEvents();

    // 7. Dock variant starting paused: the paused badge.
    if (forPrefs::gMenuPosition == 1 && !forPrefs::gVanuMoving) {
        platform::trace("Open 7 DockMenu.DockIconStopView");
        DockMenu::DockIconStopView();
    }
}

void App::Event_Activate() {
    if (!forPrefs::gMyFrontMost)
        HideMeMBS();
}

void AppEvents::applicationActivated() {
    if (App* app = App::instance())
        app->Event_Activate();
}

void App::Event_Close() {
    // 1. The status-bar item goes first.
    platform::trace("Close 1 MyMenubar.DeleteMenubar");
    MyMenubar::DeleteMenubar();

    // 2. The only writing of the settings file.
    platform::trace("Close 2 forPrefs.PrefsWrite");
    forPrefs::PrefsWrite();
}

void App::CloseOnce() {
    if (closed_)
        return;
    closed_ = true;
    Event_Close();
}

int App::Run() {
    Event_Open();
    // The loop that the quit ended has gone; a new one would never end.
    if (closed_)
        return 0;
    return QCoreApplication::exec();
}

void App::Quit() {
    if (closed_)
        return;
    CloseOnce();
    QCoreApplication::exit(0);
}
