#include "platform/launcher/SessionBus.h"

#include <QDBusConnection>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::launcher {

namespace {
constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// An address of no transport: the library gives up on it at once.
constexpr const char* kNowhere = "disabled:";
// What the environment held before kNowhere stood in (unset or empty).
std::optional<std::optional<std::string>> g_original;
} // namespace

bool sessionBusInEnvironment(std::string* why) {
    if (const char* a = std::getenv(kAddressVariable); a && *a)
        return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        if (::stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid())
            return true;
    }
    if (why)
        *why = std::string(kAddressVariable) + " is not set";
    return false;
}

void keepToTheSessionOfTheEnvironment() {
    if (sessionBusInEnvironment())
        return;
    const char* a = std::getenv(kAddressVariable);
    g_original = a ? std::optional<std::string>(a) : std::nullopt;
    ::setenv(kAddressVariable, kNowhere, 1);
}

void sessionBusSettled() {
    if (!g_original)
        return;
    // The library reads the address at the first request for the session
    // bus, and Qt keeps that first connection for the process.
    QDBusConnection::sessionBus();
    if (*g_original)
        ::setenv(kAddressVariable, (*g_original)->c_str(), 1);
    else
        ::unsetenv(kAddressVariable);
    g_original.reset();
}

} // namespace platform::launcher
