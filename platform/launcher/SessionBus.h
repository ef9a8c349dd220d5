#pragma once
// The D-Bus session bus of the user's session, and no other.
//
// Where the environment names no session bus, the D-Bus library launches one
// of its own for the X display the first time anything in the process asks
// for the session bus (Qt's menu bar and tray ask, so does the Dock
// variant's menu), and that bus outlives the program. The library reads the
// bus's address once per process: it is made to read an address that
// connects nowhere, while the process's environment is set back at once, so
// that the programs Vanu starts (the web browser) find the session as it was.

#include <string>

namespace platform::launcher {

// Whether the environment names a session bus: DBUS_SESSION_BUS_ADDRESS, or
// the user's bus socket $XDG_RUNTIME_DIR/bus that the library looks for next.
// When not, *why says what is missing.
bool sessionBusInEnvironment(std::string* why = nullptr);

// Process start, before the QApplication is made: where the environment names
// no session bus, from now on nothing in the process starts one.
void keepToTheSessionOfTheEnvironment();
// Just after the QApplication is made: the library has taken the address;
// the environment is as it was.
void sessionBusSettled();

} // namespace platform::launcher
