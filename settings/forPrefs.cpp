#include "settings/forPrefs.h"

namespace forPrefs {

std::int32_t gMenuPosition = 0;
bool gUseHotekey = false;
bool gVanuMoving = false;
bool gMyFrontMost = false;
bool gIsRegistNameSet = false;
std::vector<std::string> gRegistApp;

void PrefsRead() {}
void PrefsWrite() {}

void ResetToStart() {
    gMenuPosition = 0;
    gUseHotekey = false;
    gVanuMoving = false;
    gMyFrontMost = false;
    gIsRegistNameSet = false;
    gRegistApp.clear();
    GlovalHotkey::gHotKey.clear();
}

void Release() {
    gRegistApp = {};
}

} // namespace forPrefs

namespace GlovalHotkey {
std::string gHotKey;
}
