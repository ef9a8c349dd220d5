#pragma once
// The program on a desktop for one test: every module property at its start
// value, the desktop installed as the program's and an application object;
// at the end all of it released again. The fixtures on the simulated desktop
// and those on a real X11 desktop share it.

#include "core/App.h"
#include "core/ProcessLifecycle.h"
#include "platform/Desktop.h"

#include <memory>

template <typename Desk> class ProgramFixture {
  protected:
    // Resets the module properties, makes the desktop with make() and, when
    // it gives one, installs it and makes the application object.
    template <typename Make> void startProgram(Make&& make) {
        ResetModuleProperties();
        desk = make();
        if (!desk)
            return;
        platform::setDesktop(desk.get());
        app = std::make_unique<App>();
    }

    // Releases and resets the module properties, then ends the application
    // object and the desktop.
    void endProgram() {
        ReleaseModuleProperties();
        ResetModuleProperties();
        app.reset();
        platform::setDesktop(nullptr);
        desk.reset();
    }

    std::unique_ptr<Desk> desk;
    std::unique_ptr<App> app;
};
