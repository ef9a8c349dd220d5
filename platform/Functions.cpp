/*
 * Forwards the application name, hiding, URL opening and message boxes to the platform desktop
 * object. Also holds helpers that depend on nothing else: packing up to four bytes into a 32-bit
 * code, case-insensitive comparison through std::tolower, and a first-match list search built on
 * that comparison.
 */
#include "platform/Functions.h"

#include "platform/Desktop.h"

#include <cctype>

std::string ApplicationNameMBS() {
    return platform::desktop()->applicationName();
}

bool HideMeMBS() {
    return platform::desktop()->hideApplication();
}

void ShowURL(const std::string& url) {
    platform::desktop()->showURL(url);
}

void MsgBox(const std::string& text) {
    platform::desktop()->messageBox(text);
}

std::uint32_t OSTypeFromStringMBS(const std::string& code) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        unsigned char c = i < code.size() ? static_cast<unsigned char>(code[i]) : ' ';
        // Packing is big-endian, so the first byte lands in the top 8 bits; "ab" is packed as
        // 'a','b',' ',' ', and bytes after the fourth never enter.
        v = (v << 8) | c;
    }
    return v;
}

bool TextEquals(const std::string& a, const std::string& b) {
    // Unequal lengths differ at once, which also keeps the loop below from reading past either
    // string.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int IndexOfText(const std::vector<std::string>& list, const std::string& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (TextEquals(list[i], text))
            return int(i);
    return -1;
}
