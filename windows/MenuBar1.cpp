/*
 * Keeps one menu bar for the process: instance() makes it on the first call and registers a post
 * routine that deletes it when the QApplication is torn down.
 */
#include "windows/MenuBar1.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<MenuBar1> g_instance;

void deleteInstance() {
    delete g_instance.data();
}
} // namespace

MenuBar1::MenuBar1() : QMenuBar(nullptr) {
    Constructor();
}

MenuBar1* MenuBar1::instance() {
    if (!g_instance) {
        g_instance = new MenuBar1();
        qAddPostRoutine(deleteInstance);
    }
    return g_instance.data();
}
