#pragma once
// A simulated desktop with the program's own process and an application
// object, every module property at its start value.

#include "core/App.h"
#include "core/ProcessLifecycle.h"
#include "platform/sim/SimDesktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class SimTest : public ::testing::Test {
  protected:
    static constexpr std::int32_t kOwnPid = 4242;

    void SetUp() override {
        // A Preferences folder of its own: a quit writes the settings file,
        // which the next test must not read back.
        ASSERT_TRUE(prefs.isValid());
        ::setenv("XDG_CONFIG_HOME", prefs.path().toLocal8Bit().constData(), 1);
        ResetModuleProperties();
        desk = std::make_unique<platform::sim::SimDesktop>("Vanu");
        own = desk->addOwnProcess(kOwnPid);
        platform::setDesktop(desk.get());
        app = std::make_unique<App>();
    }

    void TearDown() override {
        ReleaseModuleProperties();
        ResetModuleProperties();
        app.reset();
        platform::setDesktop(nullptr);
        desk.reset();
    }

    QTemporaryDir prefs;
    std::unique_ptr<platform::sim::SimDesktop> desk;
    std::unique_ptr<App> app;
    platform::SerialNumber own = 0;
};
