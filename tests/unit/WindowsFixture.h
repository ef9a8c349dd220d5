#pragma once
// The simulated desktop with the windows: the bundle pictures from the
// build's Resources folder, no window open before or after a test, and
// helpers that play the mouse as the user would.

#include "SimFixture.h"

#include "windows/AboutWindow.h"
#include "windows/BundlePictures.h"
#include "windows/PrefsWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

class WindowsTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        BundlePictures::SetResourcesFolderForTesting(std::nullopt);
        QCoreApplication::setApplicationVersion("1.5.0");
    }

    void TearDown() override {
        closeWindows();
        BundlePictures::SetResourcesFolderForTesting(std::nullopt);
        SimTest::TearDown();
    }

    static void closeWindows() {
        if (auto* w = PrefsWindow::existing())
            w->close();
        if (auto* w = AboutWindow::existing())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  public:
    // A mouse event as the window system delivers it to the widget.
    static bool mouse(QWidget* w, QEvent::Type type, QPoint at,
                      Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
        return QApplication::sendEvent(w, &e);
    }
    // Shows a widget and lets the window system expose it, so that it
    // paints.
    static void showExposed(QWidget* w) {
        w->show();
        QCoreApplication::processEvents();
    }
    static void press(QWidget* w, QPoint at) { mouse(w, QEvent::MouseButtonPress, at); }
    static void drag(QWidget* w, QPoint at) { mouse(w, QEvent::MouseMove, at); }
    static void release(QWidget* w, QPoint at) { mouse(w, QEvent::MouseButtonRelease, at); }
    static void click(QWidget* w, QPoint at) {
        press(w, at);
        release(w, at);
    }
};
