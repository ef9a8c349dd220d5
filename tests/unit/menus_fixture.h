#pragma once
// The program started under a given name and state on the simulated
// desktop, with a front process of two windows, its settings file in a
// folder of its own, and a watch on which of its windows are shown.

#include "SimFixture.h"

#include "core/GlovalHotkey.h"
#include "settings/forPrefs.h"
#include "windows/AboutWindow.h"
#include "windows/PrefsWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

// Calls back whenever a widget is shown.
class ShowWatch : public QObject {
  public:
    std::function<void(QObject*)> onShow;
    bool eventFilter(QObject* o, QEvent* ev) override {
        if (ev->type() == QEvent::Show && onShow)
            onShow(o);
        return false;
    }
};

class MenusTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        savedHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
        editor = desk->addProcess(100, "Editor");
        desk->addWindow(editor);
        desk->addWindow(editor);
        desk->setFront(editor);
        qApp->installEventFilter(&watch);
    }

    void TearDown() override {
        qApp->removeEventFilter(&watch);
        for (QWidget* w : {static_cast<QWidget*>(AboutWindow::existing()),
                           static_cast<QWidget*>(PrefsWindow::existing())})
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
        qputenv("XDG_CONFIG_HOME", savedHome_);
    }

    // Starts the program as `name`, with these settings stored beforehand.
    void start(const char* name, bool moving, bool hotkey = true,
               const std::string& text = "command F14") {
        desk->setApplicationName(name);
        forPrefs::gVanuMoving = moving;
        forPrefs::gUseHotekey = hotkey;
        GlovalHotkey::gHotKey = text;
        forPrefs::PrefsWrite();
        app->Event_Open();
    }

    // Whether the current front process was brought forward (with all of
    // its windows) since the last clear.
    bool editorRaised() const {
        for (auto [serial, options] : desk->raised)
            if (serial == editor && options == 0)
                return true;
        return false;
    }
    bool ownRaised() const {
        for (auto [serial, options] : desk->raised)
            if (serial == own)
                return true;
        return false;
    }

    platform::SerialNumber editor = 0;
    ShowWatch watch;

  private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};
