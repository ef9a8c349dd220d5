#include "platform/Desktop.h"

namespace platform {
namespace {
Desktop* g_desktop = nullptr;
}
Desktop* desktop() {
    return g_desktop;
}
void setDesktop(Desktop* d) {
    g_desktop = d;
}
} // namespace platform
