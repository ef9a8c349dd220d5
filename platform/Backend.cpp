/*
 * Picks and builds the desktop back end by its kind name, checks early whether the x11 back end
 * can reach a display, and forwards the session-bus controls to the launcher.
 */
#include "platform/Backend.h"

#include "platform/launcher/LauncherDockMenu.h"
#include "platform/launcher/SessionBus.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11Desktop.h"

#include <QCoreApplication>

namespace platform {

std::unique_ptr<Desktop> makeDesktop(const std::string& kind, const std::string& applicationName,
                                     std::string* error) {
    if (kind == "sim") {
        auto d = std::make_unique<sim::SimDesktop>(applicationName);
        // The simulated desktop gets the program's own process, serial 1, under the application
        // name.
        d->addOwnProcess(1, applicationName);
        return d;
    }
    if (kind == "x11") {
        auto d = x11::X11Desktop::open(applicationName, nullptr, error);
        // The Dock variant's menu goes to the Linux dock, for the whole run.
        if (d)
            launcher::offerDockMenu(applicationName, QCoreApplication::instance());
        return d;
    }
    // Any other kind, an empty one included, yields null and this message.
    if (error)
        *error = "the " + kind + " desktop is not available in this build";
    return nullptr;
}

void keepToTheSessionBusOfTheEnvironment() {
    launcher::keepToTheSessionOfTheEnvironment();
}

void sessionBusSettled() {
    launcher::sessionBusSettled();
}

bool canRun(const std::string& kind, std::string* error, std::shared_ptr<void>* held) {
    if (kind != "x11")
        return true;
    xcb_connection_t* c = nullptr;
    // The connection is requested only when the caller can hold it; its deleter disconnects it
    // when the last holder lets go.
    auto why = x11::X11Desktop::checkDisplay(nullptr, held ? &c : nullptr);
    if (why && error)
        *error = *why;
    if (c)
        *held = std::shared_ptr<void>(
            c, [](void* p) { xcb_disconnect(static_cast<xcb_connection_t*>(p)); });
    return !why;
}

} // namespace platform
