#pragma once
// The framework's text functions that the dictionary-XML converter relies
// on. None of them depends on the process's locale: the decimal separator is
// always the point.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// The leading decimal number of a text (blanks and line ends before it are
// skipped; a sign, digits, a fraction and an exponent are read), 0 when the
// text does not begin with one. A number too large for a double gives an
// infinity.
double Val(std::string_view s);

// A real's text as property-list writers write it: Val, and besides
// "inf", "infinity" and "nan" in any letter case with an optional sign.
double RealVal(std::string_view s);

// The decimal digits of an integer, "-" before a negative one.
std::string Str(std::int64_t v);

// A real by the pattern "-#.0##############": a minus sign only for a
// negative number, the integer digits ("0" for values below 1), the point and
// one to fifteen decimals, rounded at the fifteenth, trailing zeros dropped.
// Not finite: "inf", "-inf" or "nan".
std::string FormatReal(double v);

// Upper-case hexadecimal digits, no padding.
std::string Hex(std::uint32_t v);
// The leading hexadecimal number of a text, kept to its low 32 bits; 0 when
// there is none.
std::uint32_t HexVal(std::string_view s);

// Base64 with lines of 60 characters (45 bytes each), separated by a carriage
// return and a line feed; no line break at the end; the empty text for no
// bytes.
std::string EncodeBase64(std::string_view bytes);
// The bytes a Base64 text stands for. Blanks, tabs and line ends anywhere are
// passed over, and the padding may be left off. Nothing for a text with any
// other character outside the Base64 alphabet, padding before the end, or a
// length that no bytes encode to.
std::optional<std::string> DecodeBase64(std::string_view text);

// Whether XML 1.0 allows the character: tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
bool IsXmlChar(std::uint32_t c);

// The text as XML 1.0 can hold it: well-formed UTF-8 of characters XML
// allows. Each ill-formed sequence (a lone byte, or the valid beginning of a
// cut sequence, as Unicode recommends) and each character XML does not allow
// becomes U+FFFD; all else stays as it is.
std::string XmlChars(std::string_view s);

} // namespace text
