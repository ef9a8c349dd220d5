/*
 * Parses and formats numbers, hexadecimal and Base64 text, and reduces UTF-8 to what XML allows.
 * Character tests are byte-wise ASCII comparisons, not the C library's locale-dependent classes.
 * Decimal parsing scans the number by hand and hands only that span to strtod_l in the "C" locale.
 * The Base64 encoder and decoder share one alphabet, from which the decoder builds its reverse
 * table.
 */
#include "settings/TextFunctions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace text {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// strtod in the "C" locale, whatever the process's locale is.
double strtodC(const std::string& s) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(s.c_str(), nullptr, c);
}

} // namespace

double Val(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so "-", "." or "+.e5" give 0 before strtod is
    // reached.
    if (digits == 0)
        return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        // The exponent is taken only when at least one digit follows, so "2e" and "2e+" read as 2.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    // Only the scanned span reaches strtod, so forms strtod alone would read give 0 here: "inf"
    // has no digits, and "0x1A" yields just its leading 0.
    return strtodC(std::string(s.substr(start, i - start)));
}

double RealVal(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    std::string_view t = s.substr(b, e - b);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // The words are matched on the trimmed text with its sign removed, so " -INF " gives minus
    // infinity; a sign before "nan" has no effect.
    if (equalsNoCase(t, "inf") || equalsNoCase(t, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equalsNoCase(t, "nan"))
        return std::nan("");
    return Val(s);
}

std::string Str(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FormatReal(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buf[400]; // 309 integer digits at most, the point and 15 decimals
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 15);
    std::string s(buf, r.ptr);
    std::size_t point = s.find('.');
    if (point == std::string::npos) {
        s += ".0";
    } else {
        std::size_t last = s.find_last_not_of('0');
        // Trailing zeros are cut but one digit after the point stays: "2.500000000000000" becomes
        // "2.5", "3.000000000000000" becomes "3.0".
        s.erase(std::max(last, point + 1) + 1);
    }
    // The minus goes on only when some digit other than 0 remains, so -0.0 and negative values
    // that round to zero print as "0.0".
    if (v < 0 && s.find_first_not_of("0.") != std::string::npos)
        s.insert(s.begin(), '-');
    return s;
}

std::string Hex(std::uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    // A do-while, so that 0 still gives "0"; each digit is prepended, leaving the most significant
    // first.
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return s;
}

std::uint32_t HexVal(std::string_view s) {
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Shifting drops the high nibbles of a longer number, keeping its low 32 bits. Reading
        // stops at the first non-hex character, so "0x1F" gives 0.
        v = (v << 4) | std::uint32_t(d);
    }
    return v;
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string EncodeBase64(std::string_view bytes) {
    constexpr std::size_t kLineBytes = 45;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / kLineBytes * 2 + 2);
    for (std::size_t line = 0; line < bytes.size(); line += kLineBytes) {
        if (line != 0)
            out += "\r\n";
        // 45 is a multiple of 3, so only the last line can end in a partial group with padding.
        const std::size_t end = std::min(bytes.size(), line + kLineBytes);
        for (std::size_t i = line; i < end; i += 3) {
            const std::size_t n = std::min<std::size_t>(3, end - i);
            std::uint32_t q = std::uint32_t(std::uint8_t(bytes[i])) << 16;
            if (n > 1)
                q |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
            if (n > 2)
                q |= std::uint8_t(bytes[i + 2]);
            out += kAlphabet[(q >> 18) & 63];
            out += kAlphabet[(q >> 12) & 63];
            // A group of n bytes yields n + 1 characters and 3 - n '=' signs: two bytes give three
            // characters and one '='.
            out += n > 1 ? kAlphabet[(q >> 6) & 63] : '=';
            out += n > 2 ? kAlphabet[q & 63] : '=';
        }
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    // Built once from kAlphabet on the first call; every other byte maps to -1.
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[std::uint8_t(kAlphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int sextets = 0;
    bool padding = false;
    for (char c : text) {
        if (isSpace(c))
            continue;
        // After an '=' only more '=' signs and blanks may follow; a Base64 character after it
        // rejects the text.
        if (c == '=') {
            padding = true;
            continue;
        }
        const int d = table[std::uint8_t(c)];
        if (d < 0 || padding)
            return std::nullopt;
        acc = (acc << 6) | std::uint32_t(d);
        if (++sextets == 4) {
            out += char((acc >> 16) & 0xFF);
            out += char((acc >> 8) & 0xFF);
            out += char(acc & 0xFF);
            acc = 0;
            sextets = 0;
        }
    }
    // One leftover sextet holds only 6 bits, less than a byte.
    if (sextets == 1)
        return std::nullopt;
    // Two sextets hold 12 bits, one byte plus 4 dropped bits. Three hold 18 bits, two bytes plus 2
    // dropped bits.
    if (sextets == 2)
        out += char((acc >> 4) & 0xFF);
    else if (sextets == 3) {
        out += char((acc >> 10) & 0xFF);
        out += char((acc >> 2) & 0xFF);
    }
    return out;
}

bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string XmlChars(std::string_view s) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
    std::size_t i = 0;
    // Printable ASCII, the usual text, is taken as it is.
    while (i < s.size() && byte(i) >= 0x20 && byte(i) < 0x80)
        ++i;
    // A text of printable ASCII only is returned unchanged, without scanning for sequences.
    if (i == s.size())
        return std::string(s);
    std::string out(s.substr(0, i));
    static const char kReplacement[] = "\xEF\xBF\xBD";
    while (i < s.size()) {
        const std::uint8_t lead = byte(i);
        // The length of the sequence and the range of its second byte.
        std::size_t n = 1;
        std::uint8_t lo = 0x80, hi = 0xBF;
        // Leads C0, C1 and F5 to FF never begin a valid sequence (n = 0). The narrowed second-byte
        // ranges exclude overlong forms (after E0 and F0), surrogates (after ED) and values above
        // U+10FFFF (after F4).
        if (lead >= 0xC2 && lead <= 0xDF)
            n = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            n = 3, lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
        else if (lead >= 0xF0 && lead <= 0xF4)
            n = 4, lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
        else if (lead >= 0x80)
            n = 0;
        std::uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
        std::size_t end = i + 1;
        bool whole = n != 0;
        for (std::size_t k = 1; whole && k < n; ++k) {
            if (end < s.size() && byte(end) >= (k == 1 ? lo : 0x80) &&
                byte(end) <= (k == 1 ? hi : 0xBF)) {
                c = c << 6 | (byte(end) & 0x3F);
                ++end;
            } else {
                whole = false;
            }
        }
        if (!whole) {
            out += kReplacement;
            // end stops at the first byte that breaks the sequence. A cut prefix such as E2 82
            // before "A" becomes one replacement, and "A" is read next.
            i = end;
            continue;
        }
        // A well-formed sequence is copied as its original bytes. Control bytes below 0x20 other
        // than tab, line feed and carriage return fail this test, as do U+FFFE and U+FFFF.
        if (IsXmlChar(c))
            out.append(s.substr(i, n));
        else
            out += kReplacement;
        i = end;
    }
    return out;
}

} // namespace text
