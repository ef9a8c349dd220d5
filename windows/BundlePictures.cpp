/*
 * Loads the program's pictures from the Resources folder on first use and keeps each one in a
 * fixed table that pairs a file name with the picture it owns. Each named accessor reads its own
 * slot in that table by position, so the table's order must match the accessors below. Tests can
 * point the lookup at another folder and drop the kept pictures. Dropped pictures move into a
 * vector that lasts for the whole process, so pointers handed out earlier stay valid.
 */
#include "windows/BundlePictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

// When set, this folder replaces the lookup beside the executable. A value that is not a
// directory, an empty text included, makes ResourcesFolder return empty.
std::optional<QString> g_folderOverride;

// Pictures forgotten by a test stay alive, since callers may hold them.
std::vector<std::unique_ptr<Picture>>& forgotten() {
    static std::vector<std::unique_ptr<Picture>> v;
    return v;
}

struct Kept {
    const char* file;
    std::unique_ptr<Picture> pic;
};

// Order matters: the accessors below use fixed indices 0 to 11. For example, icon64 reads entry 6,
// "icon64.tiff".
Kept g_kept[] = {
    {"Add.tiff", nullptr},
    {"AddDisabled.tiff", nullptr},
    {"AddPush.tiff", nullptr},
    {"Delete.tiff", nullptr},
    {"DeleteDisabled.tiff", nullptr},
    {"DeletePush.tiff", nullptr},
    {"icon64.tiff", nullptr},
    {"icon64Mask.tiff", nullptr},
    {"MenuIconON.tif", nullptr},
    {"MenuIconONmask.tif", nullptr},
    {"MenuIconOFF.tif", nullptr},
    {"MenuIconOFFmask.tif", nullptr},
};

// The folder is looked up again on every attempt that finds no kept picture. A missing folder or
// an unreadable file leaves pic null, so the next call tries again.
Picture* load(Kept& k) {
    if (k.pic)
        return k.pic.get();
    const QString folder = BundlePictures::ResourcesFolder();
    if (folder.isEmpty())
        return nullptr;
    QImage image;
    if (!image.load(QDir(folder).filePath(QString::fromLatin1(k.file))))
        return nullptr;
    // The table owns the picture. ForgetForTesting moves it into the forgotten vector, so the
    // returned pointer stays valid.
    k.pic = std::make_unique<Picture>(image);
    return k.pic.get();
}

} // namespace

Picture* Add() {
    return load(g_kept[0]);
}
Picture* AddDisabled() {
    return load(g_kept[1]);
}
Picture* AddPush() {
    return load(g_kept[2]);
}
Picture* Delete() {
    return load(g_kept[3]);
}
Picture* DeleteDisabled() {
    return load(g_kept[4]);
}
Picture* DeletePush() {
    return load(g_kept[5]);
}
Picture* icon64() {
    return load(g_kept[6]);
}
Picture* icon64Mask() {
    return load(g_kept[7]);
}
Picture* MenuIconON() {
    return load(g_kept[8]);
}
Picture* MenuIconONmask() {
    return load(g_kept[9]);
}
Picture* MenuIconOFF() {
    return load(g_kept[10]);
}
Picture* MenuIconOFFmask() {
    return load(g_kept[11]);
}

namespace BundlePictures {

QString ResourcesFolder() {
    if (g_folderOverride)
        return QFileInfo(*g_folderOverride).isDir() ? *g_folderOverride : QString();
    return ResourcesFolderBeside(QCoreApplication::applicationDirPath());
}

QString ResourcesFolderBeside(const QString& executableFolder) {
    const QDir exe(executableFolder);
    // Tried in order, and the first existing directory wins. For an executable in /usr/bin this
    // checks /usr/Resources, then /usr/share/vanu/Resources.
    for (const char* rel : {"../Resources", "../share/vanu/Resources"}) {
        const QString path = QDir::cleanPath(exe.filePath(QString::fromLatin1(rel)));
        if (QFileInfo(path).isDir())
            return path;
    }
    return QString();
}

void SetResourcesFolderForTesting(std::optional<QString> folder) {
    g_folderOverride = std::move(folder);
}

// Moving instead of resetting keeps the objects alive. The table entries become null, so load
// reads the files again.
void ForgetForTesting() {
    for (auto& k : g_kept)
        if (k.pic)
            forgotten().push_back(std::move(k.pic));
}

} // namespace BundlePictures
