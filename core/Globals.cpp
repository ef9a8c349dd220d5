#include "core/Globals.h"

#include "platform/AppleEvent.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"
#include "windows/BundlePictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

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

std::string HelpHost() {
    QString folder = BundlePictures::ResourcesFolder();
    // Without one the address still names where the page belongs, so that
    // whoever reads it knows what is missing.
    if (folder.isEmpty())
        folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources");
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toStdString();
}

void OpenHelp() {
    ShowURL(HelpHost() + kHelpPath);
}

} // namespace Globals
