#include "windows/AboutWindow.h"

namespace {
AboutWindow* g_instance = nullptr;
}

AboutWindow::AboutWindow() { setAttribute(Qt::WA_DeleteOnClose); }
AboutWindow::~AboutWindow() {
    if (g_instance == this)
        g_instance = nullptr;
}

AboutWindow* AboutWindow::instance() {
    if (!g_instance)
        g_instance = new AboutWindow();
    return g_instance;
}
AboutWindow* AboutWindow::existing() { return g_instance; }
void AboutWindow::Show() { show(); }
