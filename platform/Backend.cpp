#include "platform/Backend.h"

#include "platform/launcher/LauncherDockMenu.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11Desktop.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

std::unique_ptr<Desktop> makeDesktop(const std::string& kind, const std::string& applicationName,
                                     std::string* error) {
    if (kind == "sim") {
        auto d = std::make_unique<sim::SimDesktop>(applicationName);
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
    if (error)
        *error = "the " + kind + " desktop is not available in this build";
    return nullptr;
}

bool canRun(const std::string& kind, std::string* error) {
    if (kind != "x11")
        return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    if (!ok && error) {
        const char* d = std::getenv("DISPLAY");
        *error = std::string("cannot connect to the X11 display \"") + (d ? d : "") + "\"";
    }
    return ok;
}

} // namespace platform
