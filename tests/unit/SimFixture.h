#pragma once
// A simulated desktop with the program's own process and an application
// object, every module property at its start value.

#include "ProgramFixture.h"
#include "platform/sim/SimDesktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class SimTest : public ::testing::Test, public ProgramFixture<platform::sim::SimDesktop> {
  protected:
    static constexpr std::int32_t kOwnPid = 4242;

    void SetUp() override {
        // A Preferences folder of its own: a quit writes the settings file,
        // which the next test must not read back.
        ASSERT_TRUE(prefs.isValid());
        ::setenv("XDG_CONFIG_HOME", prefs.path().toLocal8Bit().constData(), 1);
        startProgram([&] {
            auto d = std::make_unique<platform::sim::SimDesktop>("Vanu");
            own = d->addOwnProcess(kOwnPid);
            return d;
        });
    }

    void TearDown() override { endProgram(); }

    QTemporaryDir prefs;
    platform::SerialNumber own = 0;
};
