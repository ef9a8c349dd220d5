#pragma once
// Every test process runs with a private Preferences folder and runtime
// folder inside the build tree, so that no test touches the user's files.
// Set here rather than through ctest, so that running a test binary by hand
// is just as safe.

#include <cstdlib>
#include <string>
#include <sys/stat.h>

inline void applyTestEnvironment(bool offscreen) {
    const std::string home = VANU_TEST_HOME;
    ::mkdir(home.c_str(), 0700);
    const std::string config = home + "/config", runtime = home + "/runtime";
    ::mkdir(config.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("VANU_SOURCE_DIR", VANU_SOURCE_DIR_PATH, 1);
    ::setenv("VANU_BINARY_DIR", VANU_BINARY_DIR_PATH, 1);
    if (offscreen)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
