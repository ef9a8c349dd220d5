#include "windows/PrefsWindow.h"

namespace {
PrefsWindow* g_instance = nullptr;
}

PrefsWindow::PrefsWindow() { setAttribute(Qt::WA_DeleteOnClose); }
PrefsWindow::~PrefsWindow() {
    if (g_instance == this)
        g_instance = nullptr;
}

PrefsWindow* PrefsWindow::instance() {
    if (!g_instance)
        g_instance = new PrefsWindow();
    return g_instance;
}
PrefsWindow* PrefsWindow::existing() { return g_instance; }

void PrefsWindow::EnySetting() {}
void PrefsWindow::Show() { show(); }
