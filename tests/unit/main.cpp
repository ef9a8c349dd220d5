#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every unit test runs against the simulated desktop with Qt offscreen; a
// QApplication exists for the whole run so that widgets can be made.
int main(int argc, char** argv) {
    applyTestEnvironment(/*offscreen=*/true);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
