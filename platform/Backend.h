#pragma once
// Choosing the desktop back end at process start.

#include "platform/Desktop.h"

#include <memory>
#include <string>

namespace platform {

// Makes the back end for the running session: "x11" (the real desktop) or
// "sim" (an in-memory desktop). Returns null with a one-line reason in
// *error when it cannot run here.
std::unique_ptr<Desktop> makeDesktop(const std::string& kind, const std::string& applicationName,
                                     std::string* error);

// The D-Bus session bus: only the one the environment names. Where it names
// none, nothing in the process starts one (the D-Bus library would launch a
// bus for the X display and leave it running). The first call comes before
// the QApplication is made, the second just after.
void keepToTheSessionBusOfTheEnvironment();
void sessionBusSettled();

// Whether the back end can run in this session at all, asked before the
// program makes anything else; a one-line reason in *error when not. When
// it can, *held (if given) keeps what the check opened, the x11 back end's
// connection to the display, until the caller lets it go: an X server
// resets when its last client leaves and refuses a connection made
// meanwhile, so the first client of a new server holds on to it until its
// next connection is made.
bool canRun(const std::string& kind, std::string* error, std::shared_ptr<void>* held = nullptr);

} // namespace platform
