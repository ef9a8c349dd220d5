// Decoding properties that any client may have written in any shape.

#include "platform/x11/X11Properties.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::x11;

namespace {

// Builds a property of the given format and type, by default 8-bit STRING, from the string's bytes
// and length.
PropertyValue value(const std::string& bytes, std::uint8_t format = 8,
                    std::uint32_t type = kAtomString) {
    return {type, format, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Copies the 32-bit words into a byte string in host byte order, 4 bytes each, so {7, 8, 9}
// becomes 12 bytes.
std::string words(std::initializer_list<std::uint32_t> ws) {
    std::string s(ws.size() * 4, '\0');
    std::memcpy(s.data(), std::data(ws), s.size());
    return s;
}

} // namespace

// The class name is the part after the first NUL, read up to the next NUL or the end of the value.
// With no NUL, an empty second part, or a format other than 8, the result is an empty string.
TEST(X11Properties, TheClassNameIsReadWithinTheValue) {
    struct Case {
        std::string bytes;
        std::uint8_t format;
        std::string cls;
    };
    // Bytes after the class part's NUL are ignored, and a class part that runs to the end of the
    // value without a NUL still counts.
    const Case cases[] = {
        {std::string("xterm\0XTerm\0", 12), 8, "XTerm"},
        {std::string("xterm\0XTerm", 11), 8, "XTerm"}, // no closing NUL
        {std::string("xterm\0XTerm\0junk", 16), 8, "XTerm"},
        {"ABCDEFGH", 8, ""},                // no NUL at all
        {"", 8, ""},                        // empty
        {std::string("xterm\0", 6), 8, ""}, // no class part
        {std::string("\0\0", 2), 8, ""},
        {std::string("a\0b\0c\0d\0", 8), 32, ""}, // not text
        {std::string("a\0b\0", 4), 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeClassName(value(c.bytes, c.format)), c.cls);
    }
    // An absent property, the default PropertyValue, reads as an empty name.
    EXPECT_EQ(decodeClassName(PropertyValue{}), "");
}

// STRING bytes map one to one onto code points, so 0xE9 becomes U+00E9 and the UTF-8 pair C3 A9
// becomes U+00C3 U+00A9. The utf8String type decodes them as UTF-8.
TEST(X11Properties, TheClassNameIsLatin1AsStringAndUtf8AsUtf8String) {
    // The test takes 300 as the atom value standing for a UTF-8 text type.
    const std::uint32_t utf8String = 300; // an atom the server makes
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t type;
        std::string cls;
    };
    const Case cases[] = {
        {"Latin-1", std::string("caf\xe9\0Caf\xe9\0", 10), kAtomString, "Caf\u00e9"},
        {"every high Latin-1 letter", std::string("x\0\x80\xbf\xc0\xff\0", 7), kAtomString,
         "\u0080\u00bf\u00c0\u00ff"},
        {"UTF-8", std::string("caf\xc3\xa9\0Caf\xc3\xa9\0", 12), utf8String, "Caf\u00e9"},
        {"ASCII either way", std::string("xterm\0XTerm\0", 12), utf8String, "XTerm"},
        // Written as STRING, UTF-8 bytes are Latin-1 letters, as xprop shows them.
        {"UTF-8 bytes as STRING", std::string("x\0Caf\xc3\xa9\0", 9), kAtomString,
         "Caf\u00c3\u00a9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeClassName(value(c.bytes, 8, c.type)), c.cls);
    }
}

// A list or first number is read only when both the type and format 32 match; otherwise, or when
// the property is absent, the result is empty.
TEST(X11Properties, NumbersAndListsNeedTheirTypeAndFormat) {
    const std::string three = words({7, 8, 9});
    // Twelve bytes of type WINDOW give three items; two extra bytes, too few for a fourth, are
    // dropped.
    EXPECT_EQ(decodeList32(value(three, 32, kAtomWindow), kAtomWindow),
              (std::vector<std::uint32_t>{7, 8, 9}));
    // A trailing partial item is dropped.
    EXPECT_EQ(decodeList32(value(three + "ab", 32, kAtomWindow), kAtomWindow),
              (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_TRUE(decodeList32(value(three, 32, kAtomCardinal), kAtomWindow).empty());
    EXPECT_TRUE(decodeList32(value(three, 8, kAtomWindow), kAtomWindow).empty());
    EXPECT_TRUE(decodeList32(PropertyValue{}, kAtomWindow).empty());

    // decodeFirst32 needs at least one whole 32-bit item: three bytes or none give nullopt.
    EXPECT_EQ(decodeFirst32(value(three, 32, kAtomCardinal), kAtomCardinal), 7u);
    EXPECT_EQ(decodeFirst32(value("abc", 32, kAtomCardinal), kAtomCardinal), std::nullopt);
    EXPECT_EQ(decodeFirst32(value("", 32, kAtomCardinal), kAtomCardinal), std::nullopt);
    EXPECT_EQ(decodeFirst32(value(three, 32, kAtomString), kAtomCardinal), std::nullopt);
    EXPECT_EQ(decodeFirst32(value(three, 16, kAtomCardinal), kAtomCardinal), std::nullopt);
}

// isOtherThanList32 is true only for a property that is present and has another type or format; an
// absent property and an empty list of the right type both count as not other.
TEST(X11Properties, AListOfAnotherTypeOrFormatIsToldFromAnAbsentOne) {
    const std::string two = words({7, 8});
    struct Case {
        const char* what;
        PropertyValue v;
        bool other;
    };
    const Case cases[] = {
        {"windows", value(two, 32, kAtomWindow), false},
        {"no windows", value("", 32, kAtomWindow), false},
        {"absent", PropertyValue{}, false},
        {"numbers", value(two, 32, kAtomCardinal), true},
        {"text", value("0x1 0x2", 8, kAtomString), true},
        {"16-bit windows", value(two, 16, kAtomWindow), true},
        {"8-bit windows", value(two, 8, kAtomWindow), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isOtherThanList32(c.v, kAtomWindow), c.other);
    }
}

// Text stops at the first NUL or the end of the value.
TEST(X11Properties, TextEndsAtItsFirstNulOrItsLength) {
    EXPECT_EQ(decodeText(value("host")), "host");
    EXPECT_EQ(decodeText(value(std::string("host\0rest", 9))), "host");
    EXPECT_EQ(decodeText(value("")), "");
    // Only 8-bit text decodes; a 32-bit value gives nullopt, not an empty string.
    EXPECT_EQ(decodeText(value("host", 32)), std::nullopt);
}
