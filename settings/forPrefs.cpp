#include "settings/forPrefs.h"

#include "settings/XMLDictionary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace forPrefs {

std::int32_t gMenuPosition = 0;
bool gUseHotekey = false;
bool gVanuMoving = false;
bool gMyFrontMost = false;
bool gIsRegistNameSet = false;
std::vector<std::string> gRegistApp;
std::shared_ptr<Dictionary> PrefDict;
std::string gRegistrationNames;

namespace {

const char kFolder1[] = "vesparin";
const char kFolder2[] = "Vanu";
const char kFile[] = "Vanu.plist";

std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            s += ':';
        s += names[i];
    }
    return s;
}

std::vector<std::string> splitNames(const std::string& s) {
    std::vector<std::string> names;
    if (s.empty())
        return names;
    std::size_t at = 0;
    for (;;) {
        const std::size_t colon = s.find(':', at);
        names.push_back(s.substr(at, colon - at));
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return names;
}

// The list under the key when it holds at least `items` items; null for a
// value of another kind or a shorter list.
std::shared_ptr<Collection> listOf(const Variant& v, std::size_t items) {
    auto list = v.CollectionValue();
    return list && list->Count() >= items ? list : nullptr;
}

// Whether a settings file of this many bytes is read, and whether settings
// written in this many bytes are written: the one boundary of both.
bool withinLimit(std::uintmax_t bytes) {
    return bytes <= kMaxSettingsFileSize;
}

// What reading the settings file gave.
struct FileText {
    // The file is a regular file (through a link) whose content counts: a
    // text that is not accepted is kept aside.
    bool regular = false;
    // Why the content could not be had; empty when `text` holds all of it.
    std::string failure;
    std::string text;
};

// The whole content of a regular file of at most kMaxSettingsFileSize bytes.
// Anything else is not read: opening does not wait (a pipe in the file's
// place would otherwise hold the start-up until some other program writes
// into it), and a device or a larger file is never read into memory.
FileText readSettingsText(const std::string& path) {
    FileText r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        struct stat st {};
        r.regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        r.failure = std::strerror(errno);
        return r;
    }
    const std::string tooLargeToRead =
        "larger than " + std::to_string(kMaxSettingsFileSize) + " bytes";
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        r.regular = true;
        if (!withinLimit(std::uintmax_t(st.st_size))) {
            r.failure = tooLargeToRead;
        } else {
            r.text.reserve(std::size_t(st.st_size));
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    r.failure = std::strerror(errno);
                if (n <= 0)
                    break;
                r.text.append(buf, std::size_t(n));
                // A file that grows while it is read.
                if (!withinLimit(r.text.size())) {
                    r.failure = tooLargeToRead;
                    break;
                }
            }
        }
        if (!r.failure.empty())
            r.text = std::string();
    }
    ::close(fd);
    return r;
}

// Renames from to `to` unless `to` exists; false with errno EEXIST when it
// does. Where the file system cannot rename without replacing, a hard link
// does the same.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Moves a settings file that cannot be used out of the way of the write at
// quit, so that the user's own data is never lost: it becomes
// "Vanu.plist.unreadable" beside it, or, where an earlier start kept one,
// the first free of "Vanu.plist.unreadable.1", ".2" ...: every file kept
// aside stays. Where the settings file is a link, the file it leads to is
// kept aside beside itself, and the link stays for the write at quit to go
// through.
void keepAside(const std::string& path, const std::string& why) {
    std::error_code ec;
    std::string from = path;
    if (std::filesystem::is_symlink(path, ec))
        if (auto target = std::filesystem::canonical(path, ec); !ec)
            from = target.string();
    std::string aside = from + ".unreadable";
    bool kept = false;
    for (int n = 1; n <= 100000; ++n) {
        kept = renameWithoutReplacing(from, aside);
        if (kept || errno != EEXIST)
            break;
        aside = from + ".unreadable." + std::to_string(n);
    }
    if (kept)
        std::fprintf(stderr,
                     "Vanu: the settings file %s %s; it is kept as %s and the defaults are used\n",
                     path.c_str(), why.c_str(), aside.c_str());
    else
        std::fprintf(stderr,
                     "Vanu: the settings file %s %s; the defaults are used (it could not be kept "
                     "as %s: %s)\n",
                     path.c_str(), why.c_str(), aside.c_str(), std::strerror(errno));
}

// Makes the folder and every missing folder above it, private to the user as
// a base folder for settings is meant to be.
void makeFolders(const std::string& path) {
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string part = path.substr(0, at);
        ::mkdir(part.c_str(), 0700);
    }
}

// The settings as the file is written: the joined names, the mode, the
// state, the hotkey text and whether the hotkey is on.
struct Values {
    std::string names;
    bool onlyRegistered = false;
    bool moving = false;
    std::string hotkey;
    bool useHotkey = false;
};

Values currentValues() {
    return {joinNames(gRegistApp), gIsRegistNameSet, gVanuMoving, GlovalHotkey::gHotKey,
            gUseHotekey};
}

// The settings dictionary of the file written at quit.
std::shared_ptr<Dictionary> dictionaryOf(const Values& v) {
    auto d = Dictionary::Make();
    auto prefver = Collection::Make();
    prefver->Add(Variant(std::int32_t(1)));
    d->Value("prefver", Variant(prefver));
    auto setting = Collection::Make();
    setting->Add(Variant(v.names));
    setting->Add(Variant(v.onlyRegistered));
    setting->Add(Variant(v.moving));
    d->Value("setting", Variant(setting));
    auto hotkey = Collection::Make();
    hotkey->Add(Variant(v.hotkey));
    hotkey->Add(Variant(v.useHotkey));
    d->Value("hotkey", Variant(hotkey));
    return d;
}

// Why the settings cannot go into a file: the file written from them would
// be larger than a settings file may be; empty when they fit.
std::string tooLarge(std::size_t written) {
    if (withinLimit(written))
        return {};
    return std::to_string(written) + " bytes when written, more than the " +
           std::to_string(kMaxSettingsFileSize) + " a settings file may hold";
}

// Takes the values of the loaded settings dictionary into the properties;
// false, taking nothing, when "setting" or "hotkey" is present but no list
// or a list that is too short, or when the settings it holds would be
// written larger than a settings file may be (*why then says so).
bool takeValues(std::string* why = nullptr) {
    if (!PrefDict)
        return false;
    const bool hasSetting = PrefDict->HasKey("setting");
    const bool hasHotkey = PrefDict->HasKey("hotkey");
    auto setting = hasSetting ? listOf(PrefDict->Value("setting"), 3) : nullptr;
    auto hotkey = hasHotkey ? listOf(PrefDict->Value("hotkey"), 2) : nullptr;
    if ((hasSetting && !setting) || (hasHotkey && !hotkey))
        return false;
    // A key that is missing leaves its properties at their start values.
    Values v;
    if (setting) {
        v.names = setting->Item(1).StringValue();
        v.onlyRegistered = setting->Item(2).BooleanValue();
        v.moving = setting->Item(3).BooleanValue();
    }
    if (hotkey) {
        v.hotkey = hotkey->Item(1).StringValue();
        v.useHotkey = hotkey->Item(2).BooleanValue();
    }
    // Escapes make the written text longer than the one read (a "<" in a
    // CDATA section becomes "&lt;"), and so can the written layout: what the
    // quit would write must be readable at the next start.
    const std::string over = tooLarge(XMLDictionary::ExportXMLString(dictionaryOf(v), true).size());
    if (!over.empty()) {
        if (why)
            *why = "holds settings of " + over;
        return false;
    }
    if (setting) {
        gRegistrationNames = v.names;
        gIsRegistNameSet = v.onlyRegistered;
        gVanuMoving = v.moving;
        gRegistApp = splitNames(gRegistrationNames);
    }
    if (hotkey) {
        GlovalHotkey::gHotKey = v.hotkey;
        gUseHotekey = v.useHotkey;
    }
    return true;
}

} // namespace

std::shared_ptr<FolderItem> PreferencesFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::make_shared<FolderItem>(xdg);
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            base = pw->pw_dir;
    if (base.empty())
        return nullptr;
    return FolderItem(base).Child(".config");
}

std::shared_ptr<FolderItem> SettingsFile() {
    auto prefs = PreferencesFolder();
    if (!prefs)
        return nullptr;
    return prefs->Child(kFolder1)->Child(kFolder2)->Child(kFile);
}

void MakeMyPrefsFolder() {
    auto prefs = PreferencesFolder();
    if (!prefs)
        return;
    // A new account may not have its Preferences folder yet, nor the
    // folders above it that XDG_CONFIG_HOME names.
    if (!prefs->Exists())
        makeFolders(prefs->NativePath());
    auto f1 = prefs->Child(kFolder1);
    if (!f1->Exists())
        f1->CreateAsFolder();
    auto f2 = PreferencesFolder()->Child(kFolder1)->Child(kFolder2);
    if (!f2->Exists())
        f2->CreateAsFolder();
}

void SetDefault() {
    gRegistrationNames.clear();
    gIsRegistNameSet = false;
    gVanuMoving = true;
    GlovalHotkey::gHotKey = "command F14";
    gUseHotekey = true;
}

void PrefsRead() {
    MakeMyPrefsFolder();
    auto file = SettingsFile();
    if (!file || !file->Exists()) {
        SetDefault();
        return;
    }
    const FileText read = readSettingsText(file->NativePath());
    PrefDict = Dictionary::Make();
    std::string why;
    if (!read.text.empty() && XMLDictionary::LoadXML(PrefDict, read.text) && takeValues(&why))
        return;
    SetDefault();
    // A regular file that held something: the user's data, kept.
    if (read.regular && (!read.text.empty() || !read.failure.empty()))
        keepAside(file->NativePath(), !read.failure.empty()
                                          ? "cannot be read (" + read.failure + ")"
                                      : why.empty() ? std::string("is not accepted")
                                                    : why);
}

void DistionaryRead() {
    if (!takeValues())
        SetDefault();
}

void DistionaryWrite() {
    PrefDict = dictionaryOf(currentValues());
}

void PrefsWrite() {
    MakeMyPrefsFolder();
    auto file = SettingsFile();
    DistionaryWrite();
    // The quit goes on either way; the user is told where the settings of
    // this run could not go. Settings grown during the run beyond what a
    // settings file may hold leave the file as it was: the next start reads
    // that one, where a larger file would count as unreadable.
    std::string why = tooLarge(XMLDictionary::ExportXMLString(PrefDict, true).size());
    if (!why.empty())
        why = "they are " + why;
    if (!why.empty() || !XMLDictionary::SaveXML(PrefDict, file, true, &why)) {
        if (file)
            std::fprintf(stderr, "Vanu: the settings could not be saved to %s: %s\n",
                         file->NativePath().c_str(), why.c_str());
        else
            std::fprintf(stderr, "Vanu: the settings could not be saved: neither XDG_CONFIG_HOME "
                                 "nor the home folder gives a Preferences folder\n");
    }
}

void ResetToStart() {
    gMenuPosition = 0;
    gUseHotekey = false;
    gVanuMoving = false;
    gMyFrontMost = false;
    gIsRegistNameSet = false;
    gRegistApp.clear();
    PrefDict.reset();
    gRegistrationNames.clear();
    GlovalHotkey::gHotKey.clear();
}

void ReleasePrefDict() {
    PrefDict.reset();
}

void ReleaseRegistrationNames() {
    gRegistrationNames = std::string();
}

void Release() {
    gRegistApp = {};
}

} // namespace forPrefs

namespace GlovalHotkey {
std::string gHotKey;
}
