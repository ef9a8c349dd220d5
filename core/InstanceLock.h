#pragma once
// One running copy per user and display: the first start holds a lock that
// the kernel drops when the process ends, however it ends; a later start on
// the same display finds it held and leaves the running copy alone.

#include <string>

namespace InstanceLock {

// The display part of an X display name, without the screen number:
// ":0.1" and ":0" both give ":0", "host:10.0" gives "host:10".
std::string DisplayKey(const std::string& display);

// The lock file's folder: $XDG_RUNTIME_DIR when it names a folder of the
// user's own, else a private folder /tmp/vanu-<uid> (made with mode 0700,
// refused when it is someone else's or open to others). Empty when neither
// can be used; *why then says why.
std::string Folder(std::string* why);

enum class Result { Acquired, HeldElsewhere, Unavailable };

// Takes the lock for the display and keeps it until the process ends.
// HeldElsewhere: another process holds it. Unavailable: no lock could be
// made (*why says why).
Result Acquire(const std::string& display, std::string* why);

} // namespace InstanceLock
