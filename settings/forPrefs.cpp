#include "settings/forPrefs.h"

#include "settings/XMLDictionary.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

// The whole content of a file; empty when it cannot be read or is no plain
// file. Opening does not wait: a pipe in the file's place would otherwise
// hold the start-up until some other program writes into it.
std::string readAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    std::string s;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                s.clear();
            if (n <= 0)
                break;
            s.append(buf, std::size_t(n));
        }
    }
    ::close(fd);
    return s;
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
    // A new account may not have its Preferences folder yet: it is made
    // private to the user, as that folder is meant to be.
    if (!prefs->Exists())
        ::mkdir(prefs->NativePath().c_str(), 0700);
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
    const std::string text = readAll(file->NativePath());
    PrefDict = Dictionary::Make();
    if (!text.empty() && XMLDictionary::LoadXML(PrefDict, text))
        DistionaryRead();
    else
        SetDefault();
}

void DistionaryRead() {
    if (!PrefDict) {
        SetDefault();
        return;
    }
    const bool hasSetting = PrefDict->HasKey("setting");
    const bool hasHotkey = PrefDict->HasKey("hotkey");
    auto setting = hasSetting ? listOf(PrefDict->Value("setting"), 3) : nullptr;
    auto hotkey = hasHotkey ? listOf(PrefDict->Value("hotkey"), 2) : nullptr;
    // A present key whose value is no list, or a list that is too short:
    // nothing of the file is used.
    if ((hasSetting && !setting) || (hasHotkey && !hotkey)) {
        SetDefault();
        return;
    }
    if (setting) {
        gRegistrationNames = setting->Item(1).StringValue();
        gIsRegistNameSet = setting->Item(2).BooleanValue();
        gVanuMoving = setting->Item(3).BooleanValue();
        gRegistApp = splitNames(gRegistrationNames);
    }
    if (hotkey) {
        GlovalHotkey::gHotKey = hotkey->Item(1).StringValue();
        gUseHotekey = hotkey->Item(2).BooleanValue();
    }
}

void DistionaryWrite() {
    PrefDict = Dictionary::Make();
    auto prefver = Collection::Make();
    prefver->Add(Variant(std::int32_t(1)));
    PrefDict->Value("prefver", Variant(prefver));
    auto setting = Collection::Make();
    setting->Add(Variant(joinNames(gRegistApp)));
    setting->Add(Variant(gIsRegistNameSet));
    setting->Add(Variant(gVanuMoving));
    PrefDict->Value("setting", Variant(setting));
    auto hotkey = Collection::Make();
    hotkey->Add(Variant(GlovalHotkey::gHotKey));
    hotkey->Add(Variant(gUseHotekey));
    PrefDict->Value("hotkey", Variant(hotkey));
}

void PrefsWrite() {
    MakeMyPrefsFolder();
    auto file = SettingsFile();
    DistionaryWrite();
    XMLDictionary::SaveXML(PrefDict, file, true);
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
