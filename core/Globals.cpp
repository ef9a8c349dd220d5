#include "core/Globals.h"

#include "platform/AppleEvent.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"

namespace Globals {

void SetFrontAllWindows() {
    ProcessMBS p;
    p.GetFrontProcess();
    p.SetFrontProcessWithOptions(0);
}

void SetFrontFinder() {
    auto ae = NewAppleEvent("misc", "actv", "MACS");
    ae->Send();
}

void SetFrontMyself() {
    ProcessMBS p;
    p.GetFirstProcess();
    do {
        if (TextEquals(p.MacCreator(), "Vanu")) {
            p.SetFrontProcessWithOptions(0);
            return;
        }
    } while (p.GetNextProcess());
}

void OpenHelp() {
    ShowURL(std::string(kHelpHost) + kHelpPath);
}

} // namespace Globals
