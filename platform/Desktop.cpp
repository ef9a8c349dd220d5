/*
 * Keeps the installed back end as an unowned pointer; events go to its sink, else to one shared
 * ListenerEvents instance.
 */
#include "platform/Desktop.h"

#include "platform/CarbonApplicationEventsMBS.h"

namespace platform {
namespace {
Desktop* g_desktop = nullptr;
}
DesktopEvents& Desktop::events() const {
    static ListenerEvents listeners;
    return events_ ? *events_ : listeners;
}

Desktop* desktop() {
    return g_desktop;
}
void setDesktop(Desktop* d) {
    g_desktop = d;
}
} // namespace platform
