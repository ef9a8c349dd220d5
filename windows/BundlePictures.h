#pragma once
// The program's pictures, kept in the bundle's Resources folder. Each
// accessor loads its file on first use and keeps the picture for the rest of
// the process: every later call returns that same object. While the file
// cannot be loaded it returns null and tries again on the next call.

#include "platform/Picture.h"

#include <QString>

#include <optional>

Picture* Add();
Picture* AddDisabled();
Picture* AddPush();
Picture* Delete();
Picture* DeleteDisabled();
Picture* DeletePush();
Picture* icon64();
Picture* icon64Mask();
Picture* MenuIconON();
Picture* MenuIconONmask();
Picture* MenuIconOFF();
Picture* MenuIconOFFmask();

namespace BundlePictures {

// The bundle's Resources folder: "Resources" beside the folder of the
// executable (build/bin/Vanu -> build/Resources), or, installed,
// <prefix>/share/vanu/Resources for <prefix>/bin. Empty when there is none.
QString ResourcesFolder();
// The same lookup for an executable in the given folder.
QString ResourcesFolderBeside(const QString& executableFolder);

// For tests: look in this folder instead (an empty text: there is none);
// nullopt goes back to the lookup beside the executable.
void SetResourcesFolderForTesting(std::optional<QString> folder);
// For tests: forget the kept pictures, so that the next calls load again.
// Pictures handed out before stay valid until the process ends.
void ForgetForTesting();

} // namespace BundlePictures
