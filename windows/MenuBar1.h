#pragma once
// The program's menu bar: no menus and no items. One instance for the whole
// process, made on first use; it is the application's menu bar and the
// Preferences window's. It is never placed inside a window, so it takes no
// room there and shows nothing.

#include <QMenuBar>

class MenuBar1 : public QMenuBar {
    Q_OBJECT
  public:
    // The single instance, made by the first call (needs the QApplication);
    // it goes with the QApplication.
    static MenuBar1* instance();

  protected:
    MenuBar1();
    void Constructor() {}
};
