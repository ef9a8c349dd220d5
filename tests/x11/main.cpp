#include "TestEnvironment.h"

#include <gtest/gtest.h>

// Each x11 test makes its own private desktop and QApplication (see
// XvfbFixture.h), so nothing is set up here.
int main(int argc, char** argv) {
    applyTestEnvironment(/*offscreen=*/false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
