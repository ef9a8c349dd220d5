#include "settings/XMLDictionary.h"

#include "settings/MemoryBlock.h"
#include "settings/TextFunctions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace XMLDictionary {

namespace {

// The line end of the documents this module writes.
constexpr char kLineEnd = '\n';

bool nameIs(const char* name, const char* lowerName) {
    for (; *name && *lowerName; ++name, ++lowerName) {
        char c = *name;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *lowerName)
            return false;
    }
    return *name == 0 && *lowerName == 0;
}

// A text node; characters that XML does not allow become U+FFFD, so that
// every document written is well-formed.
void appendText(pugi::xml_node e, const std::string& s) {
    e.append_child(pugi::node_pcdata).set_value(text::XmlChars(s).c_str());
}

// Collects the text of a saved document. A carriage return in a text would
// come back as a line feed (XML reads line ends that way), so it is written
// as a character reference; the indent texts hold none.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override {
        std::string_view rest(static_cast<const char*>(data), size);
        for (std::size_t cr; (cr = rest.find('\r')) != std::string_view::npos;) {
            out.append(rest.substr(0, cr));
            out += "&#13;";
            rest.remove_prefix(cr + 1);
        }
        out.append(rest);
    }
};

// Writes every byte or fails; retries on interruption.
bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Why a step failed: what was tried, on which path, and the system's reason.
std::string failure(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// The temporary names of this module's writes: "." + the file's name + "." +
// the writer's process ID + "-" + hexadecimal digits + ".tmp"; earlier
// versions left out the process ID and the "-".
std::string temporaryName(const std::string& fileName, std::uint32_t random) {
    return "." + fileName + "." + std::to_string(::getpid()) + "-" + text::Hex(random) + ".tmp";
}

// Removes the temporary files that writes of the file killed part-way left
// in the folder: those of a process that no longer runs, and those of the
// earlier form. A write under way in another process keeps its file.
void removeStaleTemporaries(const std::filesystem::path& dir, const std::string& fileName) {
    namespace fs = std::filesystem;
    const std::string prefix = "." + fileName + ".";
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dash = middle.find('-');
        const std::string pid = dash == std::string::npos ? "" : middle.substr(0, dash);
        const std::string random = middle.substr(dash == std::string::npos ? 0 : dash + 1);
        if (random.empty() || random.size() > 8 ||
            !std::all_of(random.begin(), random.end(), isHex))
            continue;
        if (dash != std::string::npos) {
            if (pid.empty() || pid.size() > 9 || pid[0] == '0' ||
                !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            // Running (or not ours to ask): its write may be under way.
            if (::kill(pid_t(std::stol(pid)), 0) == 0 || errno != ESRCH)
                continue;
        }
        ::unlink(it->path().c_str());
    }
}

// As many links in a row as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// Where a write of path goes when path is a symbolic link: the file at the
// end of its chain of links, whether that file exists yet or not, each
// relative link taken from the folder the link lies in. The links are never
// replaced: false, with the reason, when they go round in a loop or the
// file's folder cannot be reached (no folder is made for it).
bool followLinks(std::filesystem::path& path, std::string& reason) {
    namespace fs = std::filesystem;
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (followed == kMaxLinks) {
            reason = "its links go round in a loop; they are left as they are";
            return false;
        }
        std::error_code ec;
        const fs::path to = fs::read_symlink(path, ec);
        if (ec) {
            reason = "cannot follow the link " + path.string() + ": " + ec.message();
            return false;
        }
        // Not normalised: ".." after a folder that is itself a link leads
        // where the system takes it.
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    std::error_code ec;
    const fs::path dir =
        fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), ec);
    if (ec) {
        reason = "it is a link to " + path.string() + ", whose folder " +
                 (ec == std::errc::no_such_file_or_directory
                      ? std::string("does not exist")
                      : "cannot be reached (" + ec.message() + ")") +
                 "; the link is left as it is";
        return false;
    }
    path = dir / path.filename();
    return true;
}

// Replaces the file at path with the bytes. The bytes go to an unnamed file
// in the same folder, which is flushed to disk, linked under a temporary
// name and renamed over the file; a process killed part-way so leaves at
// most that name, which the next write removes. Where the file system has no
// unnamed files, a named temporary file takes its place. A symbolic link is
// written through. A file whose owner made it read-only is not replaced.
bool replaceFile(std::filesystem::path path, const std::string& bytes, std::string* why) {
    namespace fs = std::filesystem;
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    std::error_code ec;
    if (fs::is_symlink(path, ec) && !followLinks(path, reason))
        return false;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat old {};
    const bool hadOld = ::stat(path.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) {
        reason = "it is no regular file, and it is left as it is";
        return false;
    }
    if (hadOld && (!(old.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)) {
        reason = "the file is read-only, and it is left as it is";
        return false;
    }
    removeStaleTemporaries(dir, path.filename().string());

    std::random_device rd;
    std::mt19937_64 rng((std::uint64_t(rd()) << 32) ^ rd() ^ std::uint64_t(::getpid()));
    const mode_t mode = hadOld ? old.st_mode & 07777 : 0666;
    bool unnamed = true;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    fs::path temp;
    if (fd < 0) {
        unnamed = false;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = dir / temporaryName(path.filename().string(), std::uint32_t(rng()));
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            reason = failure("cannot create a file in", dir);
            return false;
        }
    }
    bool ok = (!hadOld || ::fchmod(fd, mode) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        reason = failure("cannot write", unnamed ? dir : temp);
    if (ok && unnamed) {
        // Give the flushed file a name, by its entry in /proc or, without
        // /proc, by its descriptor.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = dir / temporaryName(path.filename().string(), std::uint32_t(rng()));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0))
                break;
            temp.clear();
            if (errno != EEXIST)
                break;
        }
        ok = !temp.empty();
        if (!ok)
            reason = failure("cannot name the new file in", dir);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = failure("cannot write", temp);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = failure("cannot replace", path);
    }
    if (!ok) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        return false;
    }
    // The new directory entry reaches the disk too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// The lines of a Base64 text, split at each carriage return and line feed.
template <typename F> void forEachLine(const std::string& encoded, F&& f) {
    std::size_t at = 0;
    while (at < encoded.size()) {
        std::size_t end = encoded.find("\r\n", at);
        if (end == std::string::npos)
            end = encoded.size();
        f(encoded.substr(at, end - at));
        at = end + 2;
    }
}

} // namespace

// ---- Writing ----

bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plistDialect, std::string* why) {
    if (!file) {
        if (why)
            *why = "no file to write";
        return false;
    }
    const std::string text = ExportXMLString(d, plistDialect);
    return replaceFile(file->NativePath(), text, why);
}

std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plistDialect) {
    std::string s = ToString(*ExportXML(d, plistDialect));
    const std::size_t eol = s.find(kLineEnd);
    const std::string line = std::string(plistDialect ? kPlistDocType : kXmldictDocType) + kLineEnd;
    s.insert(eol == std::string::npos ? s.size() : eol + 1, line);
    return s;
}

std::unique_ptr<pugi::xml_document> ExportXML(const std::shared_ptr<Dictionary>& d,
                                              bool plistDialect) {
    auto doc = std::make_unique<pugi::xml_document>();
    const Variant dict(d);
    if (plistDialect) {
        pugi::xml_node root = doc->append_child("plist");
        root.append_attribute("version").set_value("1.0");
        pugi::xml_node dictElement = root.append_child("dict");
        ParseStorage(dict, dictElement, plistDialect);
        IndentNode(root, 0, true);
        IndentNode(dictElement, 0, true);
    } else {
        pugi::xml_node root = doc->append_child("xmldict");
        root.append_attribute("version").set_value("1.1");
        ParseStorage(dict, root, plistDialect);
        IndentNode(root, 0, true);
    }
    appendText(*doc, std::string(1, kLineEnd));
    return doc;
}

std::string ToString(const pugi::xml_document& doc) {
    StringWriter w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

void ParseStorage(const Variant& v, pugi::xml_node e, bool plistDialect) {
    Visited visited;
    ParseStorage(v, e, visited, 1, plistDialect);
}

void ParseStorage(const Variant& v, pugi::xml_node e, Visited& visited, int level,
                  bool plistDialect) {
    const void* identity = v.kind() == Variant::Kind::Dictionary
                               ? static_cast<const void*>(v.DictionaryValue().get())
                           : v.kind() == Variant::Kind::Collection
                               ? static_cast<const void*>(v.CollectionValue().get())
                               : nullptr;
    if (identity && !visited.insert(identity).second)
        return;

    const std::size_t count = StorageCount(v);
    for (std::size_t i = 0; i < count; ++i) {
        const Variant key = StorageKey(v, i);
        if (!key.IsNil()) {
            pugi::xml_node k = e.append_child("key");
            appendText(k, key.StringValue());
            IndentNode(k, level, false);
        }
        const Variant value = StorageValue(v, i);
        const char* name = plistDialect ? "false" : "null";
        bool trailing = false;
        std::string text;
        bool hasText = false;
        std::string base64;
        bool hasLines = false;
        switch (value.kind()) {
        case Variant::Kind::Nil:
            break;
        case Variant::Kind::Integer:
            name = "integer";
            text = text::Str(value.IntegerValue());
            hasText = true;
            break;
        case Variant::Kind::Double:
            name = "real";
            text = text::FormatReal(value.DoubleValue());
            hasText = true;
            break;
        case Variant::Kind::Date:
            name = "date";
            text = value.DateValue().Text();
            hasText = true;
            break;
        case Variant::Kind::String:
            name = "string";
            text = value.StringText();
            hasText = true;
            break;
        case Variant::Kind::Dictionary:
            name = "dict";
            trailing = true;
            break;
        case Variant::Kind::MemoryBlock:
            name = "data";
            base64 = text::EncodeBase64(value.MemoryBlockValue()->StringValue());
            hasLines = trailing = true;
            break;
        case Variant::Kind::Collection:
            name = "array";
            trailing = true;
            break;
        case Variant::Kind::FolderItem:
            if (!plistDialect) {
                name = "file";
                base64 = text::EncodeBase64(value.FolderItemValue()->GetSaveInfo());
                hasLines = trailing = true;
            }
            break;
        case Variant::Kind::Object:
            break;
        case Variant::Kind::Boolean:
            name = value.BooleanRaw() ? "true" : "false";
            break;
        case Variant::Kind::Color:
            if (!plistDialect) {
                name = "color";
                text = "#" + text::Hex(value.ColorValue().value);
                hasText = true;
            }
            break;
        }
        pugi::xml_node element = e.append_child(name);
        if (value.kind() == Variant::Kind::Dictionary || value.kind() == Variant::Kind::Collection)
            ParseStorage(value, element, visited, level + 1, plistDialect);
        else if (hasLines)
            forEachLine(base64, [&](const std::string& line) {
                pugi::xml_node t = element.append_child(pugi::node_pcdata);
                t.set_value(line.c_str());
                IndentNode(t, level, false);
            });
        else if (hasText)
            appendText(element, text);
        IndentNode(element, level, trailing);
    }
}

void IndentNode(pugi::xml_node n, int level, bool trailing) {
    std::string s(1, kLineEnd);
    s.append(std::size_t(std::max(level, 0)), '\t');
    n.parent().insert_child_before(pugi::node_pcdata, n).set_value(s.c_str());
    if (trailing)
        appendText(n, s);
}

std::size_t StorageCount(const Variant& v) {
    if (auto d = v.DictionaryValue())
        return d->Count();
    if (auto c = v.CollectionValue())
        return c->Count();
    return 0;
}

Variant StorageKey(const Variant& v, std::size_t i) {
    if (auto d = v.DictionaryValue())
        return i < d->Count() ? d->Key(i) : Variant();
    return Variant();
}

Variant StorageValue(const Variant& v, std::size_t i) {
    if (auto d = v.DictionaryValue())
        return i < d->Count() ? d->ValueAt(i) : Variant();
    if (auto c = v.CollectionValue())
        return c->Item(i + 1);
    return Variant();
}

// ---- Reading ----

namespace {

// Whether any element lies deeper than the limit. The element that holds the
// entries is level 1: the root, or the "dict" inside a "plist" root, which
// itself is level 0; so a dictionary read from either dialect is read again
// from the other.
bool tooDeep(const pugi::xml_node& root, bool plistRoot) {
    struct Walker : pugi::xml_tree_walker {
        int rootLevel = 1;
        bool deep = false;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element && rootLevel + depth() + 1 > kMaxDepth) {
                deep = true;
                return false;
            }
            return true;
        }
    } w;
    w.rootLevel = plistRoot ? 0 : 1;
    pugi::xml_node r = root;
    r.traverse(w);
    return w.deep;
}

// An "integer" text: whole numbers within 32 bits become an Integer (a
// fraction is cut off); a number outside that range is kept as a Double.
Variant integerValue(const std::string& s) {
    const double v = std::trunc(text::Val(s));
    if (v >= double(std::numeric_limits<std::int32_t>::min()) &&
        v <= double(std::numeric_limits<std::int32_t>::max()))
        return Variant(static_cast<std::int32_t>(v));
    return Variant(v);
}

// A "color" text: after its first character, a hexadecimal number whose low
// 24 bits are the colour.
Variant colorValue(const std::string& s) {
    std::size_t skip = 0;
    if (!s.empty()) {
        skip = 1;
        while (skip < s.size() && (std::uint8_t(s[skip]) & 0xC0) == 0x80)
            ++skip;
    }
    return Variant(Color{text::HexVal(std::string_view(s).substr(skip)) & 0xFFFFFFu});
}

// What the parser lets pass but XML does not allow: anything besides one
// element, comments, processing instructions and whitespace at the top of
// the document, and an attribute given twice on one element. The document is
// parsed as a fragment so that text at the top is kept to be seen here.
bool wellFormed(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
            if (std::string_view(n.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)
                return false;
            break;
        case pugi::node_comment:
        case pugi::node_pi:
        case pugi::node_declaration:
        case pugi::node_doctype:
            break;
        default:
            return false;
        }
    }
    if (elements != 1)
        return false;
    struct Walker : pugi::xml_tree_walker {
        bool repeated = false;
        std::vector<std::string_view> names;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element || !n.first_attribute() ||
                !n.first_attribute().next_attribute())
                return true;
            names.clear();
            for (pugi::xml_attribute a : n.attributes())
                names.emplace_back(a.name());
            std::sort(names.begin(), names.end());
            repeated = std::adjacent_find(names.begin(), names.end()) != names.end();
            return !repeated;
        }
    } w;
    pugi::xml_node root = doc.document_element();
    w.for_each(root);
    if (!w.repeated)
        root.traverse(w);
    return !w.repeated;
}

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
    return s.substr(at, prefix.size()) == prefix;
}

// Whether every character reference in the text names a character that XML
// allows. A "&#" that does not form a reference is left to the parser.
bool referencesAllowed(std::string_view t) {
    for (std::size_t at = t.find("&#"); at != std::string_view::npos; at = t.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < t.size() && t[i] == 'x';
        if (hex)
            ++i;
        std::uint32_t c = 0;
        bool tooLarge = false;
        const std::size_t digits = i;
        for (; i < t.size(); ++i) {
            const char d = t[i];
            int v = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            if (v < 0)
                break;
            c = c * (hex ? 16 : 10) + std::uint32_t(v);
            tooLarge = tooLarge || c > 0x10FFFF;
        }
        if (i == digits || i >= t.size() || t[i] != ';')
            continue;
        if (tooLarge || !text::IsXmlChar(c))
            return false;
    }
    return true;
}

// The end of a markup declaration such as the document type, with its
// internal subset, from its "<!"; npos when it does not end.
std::size_t declarationEnd(std::string_view s, std::size_t i) {
    int depth = 0;
    for (i += 2; i < s.size(); ++i) {
        const char c = s[i];
        std::size_t close = std::string_view::npos;
        if (c == '"' || c == '\'')
            close = s.find(c, i + 1);
        else if (startsWith(s, i, "<!--"))
            close = s.find("-->", i + 4) + 2;
        else if (startsWith(s, i, "<?"))
            close = s.find("?>", i + 2) + 1;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (c == '>' && depth <= 0)
            return i + 1;
        else
            continue;
        if (c == '[' || c == ']')
            continue;
        if (close == std::string_view::npos || close < i)
            return std::string_view::npos;
        i = close;
    }
    return std::string_view::npos;
}

// Checks of well-formedness that the parser leaves out, made on the text
// itself in one pass: no NUL byte; "]]>" in text only as the end of a CDATA
// section; no "--" inside a comment and no "-" at its end; the XML
// declaration only at the very start, and no other processing instruction
// named "xml" in any letter case; no "<" in an attribute value; character
// references only to characters that XML allows. Markup that does not end is
// left to the parser, which refuses it. A text in UTF-16 or UTF-32 (which the
// parser recognises by its first bytes) is left to the parser alone.
bool markupAllowed(std::string_view s) {
    static constexpr std::string_view kWide[] = {
        std::string_view("\xFE\xFF", 2),    std::string_view("\xFF\xFE", 2),
        std::string_view("\0\0\0<", 4),     std::string_view("<\0\0\0", 4),
        std::string_view("\0<\0?", 4),      std::string_view("<\0?\0", 4),
        std::string_view("\0\0\xFE\xFF", 4)};
    for (std::string_view w : kWide)
        if (startsWith(s, 0, w))
            return true;
    if (s.find('\0') != std::string_view::npos)
        return false;
    const std::size_t start = startsWith(s, 0, "\xEF\xBB\xBF") ? 3 : 0;
    constexpr auto npos = std::string_view::npos;
    for (std::size_t i = start; i < s.size();) {
        const std::size_t lt = s.find('<', i);
        const std::string_view text = s.substr(i, lt == npos ? npos : lt - i);
        if (text.find("]]>") != npos || !referencesAllowed(text))
            return false;
        if (lt == npos)
            break;
        i = lt;
        std::size_t end = npos;
        if (startsWith(s, i, "<!--")) {
            end = s.find("-->", i + 4);
            if (end == npos)
                return true;
            const std::string_view body = s.substr(i + 4, end - i - 4);
            if (body.find("--") != npos || (!body.empty() && body.back() == '-'))
                return false;
            end += 3;
        } else if (startsWith(s, i, "<![CDATA[")) {
            end = s.find("]]>", i + 9);
            if (end == npos)
                return true;
            end += 3;
        } else if (startsWith(s, i, "<?")) {
            end = s.find("?>", i + 2);
            if (end == npos)
                return true;
            const std::string_view target =
                s.substr(i + 2, std::min(s.find_first_of(" \t\r\n?", i + 2), end) - i - 2);
            if (target.size() == 3 && nameIs(std::string(target).c_str(), "xml") &&
                (i != start || target != "xml"))
                return false;
            end += 2;
        } else if (startsWith(s, i, "<!")) {
            end = declarationEnd(s, i);
            if (end == npos)
                return true;
        } else {
            // A tag: its attribute values hold no "<" and only allowed
            // references.
            char quote = 0;
            std::size_t value = 0;
            for (std::size_t j = i + 1; j < s.size() && end == npos; ++j) {
                const char c = s[j];
                if (quote && c == quote) {
                    if (!referencesAllowed(s.substr(value, j - value)))
                        return false;
                    quote = 0;
                } else if (quote && c == '<') {
                    return false;
                } else if (!quote && (c == '"' || c == '\'')) {
                    quote = c;
                    value = j + 1;
                } else if (!quote && c == '>') {
                    end = j + 1;
                }
            }
            if (end == npos)
                return true;
        }
        i = end;
    }
    return true;
}

} // namespace

bool LoadXML(const std::shared_ptr<Dictionary>& d, std::string_view text) {
    pugi::xml_document doc;
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_fragment;
    if (!markupAllowed(text) ||
        !doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto) ||
        !wellFormed(doc))
        return false;
    return LoadXML(d, doc);
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.document_element();
    if (!root || !d)
        return false;
    const double version = text::Val(root.attribute("version").value());
    if (nameIs(root.name(), "plist")) {
        pugi::xml_node first = root.first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        if (!first || !nameIs(first.name(), "dict") || version > 1.0 || tooDeep(root, true))
            return false;
        ParseXML(first, Variant(d));
        return true;
    }
    if (version > 1.1 || tooDeep(root, false))
        return false;
    ParseXML(root, Variant(d));
    return true;
}

void ParseXML(pugi::xml_node p, const Variant& container) {
    Variant key;
    for (pugi::xml_node child = p.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (key.IsNil() && nameIs(name, "key")) {
            key = Variant(NodeContents(child));
            continue;
        }
        Variant value;
        bool store = true;
        if (nameIs(name, "null")) {
        } else if (nameIs(name, "integer")) {
            value = integerValue(NodeContents(child));
        } else if (nameIs(name, "real")) {
            value = Variant(text::RealVal(NodeContents(child)));
        } else if (nameIs(name, "date")) {
            if (auto date = Date::FromText(NodeContents(child)))
                value = Variant(*date);
        } else if (nameIs(name, "string")) {
            value = Variant(NodeContents(child));
        } else if (nameIs(name, "dict")) {
            std::shared_ptr<Dictionary> dict = StorageByKey(container, key).DictionaryValue();
            if (!dict)
                dict = Dictionary::Make();
            ParseXML(child, Variant(dict));
            value = Variant(dict);
        } else if (nameIs(name, "array")) {
            auto list = Collection::Make();
            ParseXML(child, Variant(list));
            value = Variant(list);
        } else if (nameIs(name, "data")) {
            if (auto bytes = text::DecodeBase64(NodeContents(child)))
                value = Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString(*bytes)));
        } else if (nameIs(name, "file")) {
            if (auto bytes = text::DecodeBase64(NodeContents(child)))
                value = Variant(FolderItem::FromSaveInfo(*bytes));
        } else if (nameIs(name, "true")) {
            value = Variant(true);
        } else if (nameIs(name, "false")) {
            value = Variant(false);
        } else if (nameIs(name, "color")) {
            value = colorValue(NodeContents(child));
        } else {
            store = false;
        }
        if (store)
            StoreValue(key, value, container);
        key = Variant();
    }
}

std::string NodeContents(pugi::xml_node n) {
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            s += c.value();
        } else {
            StringWriter w;
            c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
            s += w.out;
        }
    }
    // What the writer would not write does not come in either: a text that
    // is no valid UTF-8, or holds characters XML does not allow, is read as
    // the writer writes it (U+FFFD in their place), so that two names that
    // differ only there are one name, in memory as in the file.
    return text::XmlChars(s);
}

void StoreValue(const Variant& key, const Variant& value, const Variant& container) {
    if (auto d = container.DictionaryValue()) {
        if (!key.IsNil())
            d->Value(key, value);
    } else if (auto c = container.CollectionValue()) {
        c->Add(value);
    }
}

Variant StorageByKey(const Variant& container, const Variant& key) {
    if (auto d = container.DictionaryValue())
        return d->Value(key);
    return Variant();
}

} // namespace XMLDictionary
