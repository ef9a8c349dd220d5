/*
 * Turns the raw bytes of a property reply into a list of 32-bit items, a first item or text. Every
 * function checks format, type and the data pointer before reading, and reads only within `length`
 * bytes. The Latin-1 helper is used only for a WM_CLASS value of type STRING.
 */
#include "platform/x11/X11Properties.h"

#include <algorithm>
#include <cstring>

namespace platform::x11 {

namespace {

// Each Latin-1 character is the Unicode code point of the same number.
std::string latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    // Each Latin-1 byte becomes at most two UTF-8 bytes. For example, 0xE9 becomes 0xC3 (0xC0 | 3)
    // followed by 0xA9 (0x80 | 0x29).
    utf8.reserve(latin1.size() * 2);
    for (unsigned char ch : latin1) {
        if (ch < 0x80) {
            utf8 += char(ch);
        } else {
            utf8 += char(0xC0 | (ch >> 6));
            utf8 += char(0x80 | (ch & 0x3F));
        }
    }
    return utf8;
}

} // namespace

std::vector<std::uint32_t> decodeList32(const PropertyValue& v, std::uint32_t type) {
    std::vector<std::uint32_t> items;
    if (v.format != 32 || v.type != type || !v.data)
        return items;
    // For example, a length of 10 gives two items. memcpy reads them whatever the alignment of the
    // byte pointer.
    items.resize(v.length / 4);
    if (!items.empty())
        std::memcpy(items.data(), v.data, items.size() * 4);
    return items;
}

bool isOtherThanList32(const PropertyValue& v, std::uint32_t type) {
    return v.format != 0 && (v.format != 32 || v.type != type);
}

std::optional<std::uint32_t> decodeFirst32(const PropertyValue& v, std::uint32_t type) {
    if (v.format != 32 || v.type != type || !v.data || v.length < 4)
        return std::nullopt;
    std::uint32_t first;
    std::memcpy(&first, v.data, 4);
    return first;
}

std::string decodeClassName(const PropertyValue& v) {
    if (v.format != 8 || !v.data)
        return {};
    const char* begin = reinterpret_cast<const char*>(v.data);
    const char* end = begin + v.length;
    const char* nul = std::find(begin, end, '\0');
    // A value with no NUL, such as a bare instance name, has no class part.
    if (nul == end)
        return {};
    const char* cls = nul + 1;
    std::string text(cls, std::find(cls, end, '\0'));
    return v.type == kAtomString ? latin1ToUtf8(text) : text;
}

std::optional<std::string> decodeText(const PropertyValue& v) {
    // A null pointer with length 0 counts as empty text; a null pointer that claims bytes is
    // refused.
    if (v.format != 8 || (!v.data && v.length))
        return std::nullopt;
    const char* begin = reinterpret_cast<const char*>(v.data);
    const char* end = begin + v.length;
    return std::string(begin, std::find(begin, end, '\0'));
}

} // namespace platform::x11
