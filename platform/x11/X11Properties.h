#pragma once
// Decoding window properties. Any client can write any property of any
// window with any type, format and length, so nothing here trusts what it
// reads: every value is read within the length the server reported, in the
// format it reported, and a value of the wrong type or format counts as
// absent. No xcb is needed: a reply is described by PropertyValue.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

// A property as the server returned it: its type, its format (8, 16 or
// 32 bits per item; 0 when the window has no such property) and its value,
// `length` bytes long.
struct PropertyValue {
    std::uint32_t type = 0;
    std::uint8_t format = 0;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

// The X protocol's predefined atoms of the types read here.
inline constexpr std::uint32_t kAtomAtom = 4;
inline constexpr std::uint32_t kAtomCardinal = 6;
inline constexpr std::uint32_t kAtomString = 31;
inline constexpr std::uint32_t kAtomWindow = 33;

// The 32-bit items of a property of type `type` and format 32 (a trailing
// partial item is dropped); empty for any other type or format.
std::vector<std::uint32_t> decodeList32(const PropertyValue& v, std::uint32_t type);

// Whether the property is there but not of type `type` in format 32: a value
// that the window manager did not write, which tells nothing (an absent
// property is no such value).
bool isOtherThanList32(const PropertyValue& v, std::uint32_t type);

// The first 32-bit item of such a property; nullopt when there is none.
std::optional<std::uint32_t> decodeFirst32(const PropertyValue& v, std::uint32_t type);

// The class part of WM_CLASS ("instance\0class\0"): the text after the
// first NUL up to the next NUL or the end of the value, in UTF-8. Empty when
// the value is not 8-bit text or holds no class part. Type STRING is
// Latin-1 (ICCCM); text of another type (UTF8_STRING) is taken as it is.
std::string decodeClassName(const PropertyValue& v);

// An 8-bit text property (STRING or another text type such as UTF8_STRING)
// up to its first NUL; nullopt when it is not 8-bit.
std::optional<std::string> decodeText(const PropertyValue& v);

} // namespace platform::x11
