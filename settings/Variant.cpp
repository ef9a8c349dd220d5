/*
 * Implements Date's conversions between seconds counted from 1970-01-01 UTC and its text, and
 * Variant's typed accessors, conversions, equality and hash. Civil dates become day numbers and
 * back through 400-year era arithmetic, so negative years and years past 9999 take the same path.
 * Each typed accessor falls back on a default value when the Variant holds another kind. Equality
 * and Hash treat NaN, signed zero and objects alike, as hashed keys need.
 */
#include "settings/Variant.h"

#include "settings/Dictionary.h"
#include "settings/FolderItem.h"
#include "settings/MemoryBlock.h"
#include "settings/TextFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March so the leap day falls at its end; January and February belong
    // to the year before.
    y -= m <= 2;
    // Floors toward minus infinity for negative years. 146097 is the number of days in 400
    // Gregorian years (400 × 365 + 97).
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, where March 1 is 0: m = 3, d = 1 gives (153 × 0 + 2) / 5 + 0 =
    // 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// m must lie in 1 to 12; FromText checks that before calling.
unsigned daysInMonth(std::int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// StringText returns a reference to this for every kind but String, so the reference outlives the
// call.
const std::string kEmpty;

} // namespace

Date Date::FromUTC(int year, int month, int day, int hour, int minute, int second) {
    return Date(daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                minute * 60 + second);
}

std::string Date::Text() const {
    std::int64_t days = seconds_ / 86400, rest = seconds_ % 86400;
    // Division truncates toward zero, so a time before 1970 has a negative remainder. seconds_ =
    // -1 gives days 0 and rest -1, corrected to days -1 and rest 86399: 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const Civil c = civilFromDays(days);
    char buf[64];
    // Years before 0 get a minus sign, years past 9999 more digits.
    std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02uT%02d:%02d:%02dZ", c.y < 0 ? "-" : "",
                  static_cast<long long>(c.y < 0 ? -c.y : c.y), c.m, c.d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    return buf;
}

std::optional<Date> Date::FromText(std::string_view t) {
    while (!t.empty() &&
           (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
        t.remove_prefix(1);
    while (!t.empty() &&
           (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.remove_suffix(1);
    if (!t.empty() && t.back() == 'Z')
        t.remove_suffix(1);
    std::size_t i = 0;
    auto number = [&](std::size_t width, int& out) {
        if (t.size() - i < width)
            return false;
        out = 0;
        for (std::size_t k = 0; k < width; ++k, ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    // The year: four digits, or more (and a minus sign) for the years that
    // the writer writes so.
    const bool negative = i < t.size() && t[i] == '-';
    if (negative)
        ++i;
    std::int64_t y = 0;
    std::size_t yearDigits = 0;
    // The loop stops after 13 digits, so a long run of digits cannot overflow y; the check below
    // then rejects any year of more than 12 digits.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && yearDigits < 13; ++i, ++yearDigits)
        y = y * 10 + (t[i] - '0');
    if (yearDigits < 4 || yearDigits > 12)
        return std::nullopt;
    if (negative)
        y = -y;
    int mo = 1, d = 1, h = 0, mi = 0, sec = 0;
    // Each further field comes after its separator; the text may end after any.
    const char seps[] = {'-', '-', 'T', ':', ':'};
    int* fields[] = {&mo, &d, &h, &mi, &sec};
    // Fields come in order, each all or nothing. "2020-05" sets only the month, leaving day 1 at
    // midnight. A trailing separator with no digits, as in "2020-05-", fails.
    for (int f = 0; f < 5 && i < t.size(); ++f) {
        if (t[i] != seps[f])
            return std::nullopt;
        ++i;
        if (!number(2, *fields[f]))
            return std::nullopt;
    }
    // A fraction of a second is dropped.
    if (i < t.size() && t[i] == '.' && t.size() - i > 1) {
        // At least one character must follow the point. A non-digit there leaves i short of the
        // end, and the check below fails.
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9';)
            ++i;
    }
    if (i != t.size())
        return std::nullopt;
    // mo is tested before daysInMonth is called, so its table is never indexed out of range;
    // February 29 passes only in leap years.
    if (mo < 1 || mo > 12 || d < 1 || unsigned(d) > daysInMonth(y, unsigned(mo)) || h > 23 ||
        mi > 59 || sec > 59)
        return std::nullopt;
    // Computed in 128 bits because a twelve-digit year in seconds can exceed int64; such dates are
    // rejected rather than wrapped.
    const __int128 seconds =
        __int128(daysFromCivil(y, unsigned(mo), unsigned(d))) * 86400 + h * 3600 + mi * 60 + sec;
    if (seconds < INT64_MIN || seconds > INT64_MAX)
        return std::nullopt;
    return Date(std::int64_t(seconds));
}

// A null pointer leaves v_ default-constructed instead of storing an empty pointer of that kind;
// the four constructors below do the same.
Variant::Variant(std::shared_ptr<::Dictionary> v) {
    if (v)
        v_ = std::move(v);
}
Variant::Variant(std::shared_ptr<::Collection> v) {
    if (v)
        v_ = std::move(v);
}
Variant::Variant(std::shared_ptr<::MemoryBlock> v) {
    if (v)
        v_ = std::move(v);
}
Variant::Variant(std::shared_ptr<::FolderItem> v) {
    if (v)
        v_ = std::move(v);
}
Variant::Variant(std::shared_ptr<::Object> v) {
    if (v)
        v_ = std::move(v);
}

namespace {
// Gives the held value when v holds a T, else T{}: 0, 0.0, false, a null pointer, or a default
// Date or Color.
template <typename T, typename V> T valueOr(const V& v) {
    if (auto p = std::get_if<T>(&v))
        return *p;
    return T{};
}
} // namespace

std::int32_t Variant::IntegerValue() const {
    return valueOr<std::int32_t>(v_);
}
double Variant::DoubleValue() const {
    return valueOr<double>(v_);
}
::Date Variant::DateValue() const {
    return valueOr<::Date>(v_);
}
const std::string& Variant::StringText() const {
    if (auto p = std::get_if<std::string>(&v_))
        return *p;
    return kEmpty;
}
bool Variant::BooleanRaw() const {
    return valueOr<bool>(v_);
}
::Color Variant::ColorValue() const {
    return valueOr<::Color>(v_);
}
std::shared_ptr<::Dictionary> Variant::DictionaryValue() const {
    return valueOr<std::shared_ptr<::Dictionary>>(v_);
}
std::shared_ptr<::Collection> Variant::CollectionValue() const {
    return valueOr<std::shared_ptr<::Collection>>(v_);
}
std::shared_ptr<::MemoryBlock> Variant::MemoryBlockValue() const {
    return valueOr<std::shared_ptr<::MemoryBlock>>(v_);
}
std::shared_ptr<::FolderItem> Variant::FolderItemValue() const {
    return valueOr<std::shared_ptr<::FolderItem>>(v_);
}
std::shared_ptr<::Object> Variant::ObjectValue() const {
    return valueOr<std::shared_ptr<::Object>>(v_);
}

std::string Variant::StringValue() const {
    switch (kind()) {
    case Kind::String:
        return StringText();
    case Kind::Integer:
        return text::Str(IntegerValue());
    case Kind::Double:
        return text::FormatReal(DoubleValue());
    case Kind::Boolean:
        return BooleanRaw() ? "True" : "False";
    case Kind::Date:
        return DateValue().Text();
    case Kind::Color: {
        // Appended to a text that holds the "#" already: GCC 12 sees a
        // possible overlap in "#" + a temporary at -O3 (-Wrestrict).
        std::string s = "#";
        s += text::Hex(ColorValue().value);
        return s;
    }
    default:
        return std::string();
    }
}

bool Variant::BooleanValue() const {
    switch (kind()) {
    case Kind::Boolean:
        return BooleanRaw();
    case Kind::Integer:
        return IntegerValue() != 0;
    case Kind::Double:
        return DoubleValue() != 0.0 && !std::isnan(DoubleValue());
    case Kind::String: {
        const std::string& s = StringText();
        // s[k] | 0x20 equals 't' only for 'T' or 't', and likewise for the other letters, so this
        // matches "true" in any letter case.
        if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
            (s[3] | 0x20) == 'e')
            return true;
        // Any other text is true when its leading number is non-zero: "2" and " 0.5x" are true,
        // "False" and "" are false.
        const double v = text::Val(s);
        return v != 0.0 && !std::isnan(v);
    }
    default:
        return false;
    }
}

bool Variant::operator==(const Variant& o) const {
    // Different kinds never compare equal, so Integer 1 and Double 1.0 are distinct keys.
    if (v_.index() != o.v_.index())
        return false;
    if (kind() == Kind::Double) {
        const double a = DoubleValue(), b = o.DoubleValue();
        // NaN equals NaN here, so a NaN key can be found again; 0.0 and -0.0 are equal through a
        // == b.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return v_ == o.v_;
}

std::size_t Variant::Hash() const {
    // The kind's index is mixed in, so equal payloads of different kinds tend to hash apart.
    const std::size_t k = v_.index() * 0x9E3779B97F4A7C15ull;
    switch (kind()) {
    case Kind::Nil:
        return k;
    case Kind::Integer:
        return k ^ std::hash<std::int32_t>()(IntegerValue());
    case Kind::Double: {
        const double d = DoubleValue();
        // All NaNs share one hash and -0.0 hashes as 0.0, matching operator==.
        if (std::isnan(d))
            return k ^ 1;
        return k ^ std::hash<double>()(d == 0.0 ? 0.0 : d);
    }
    case Kind::Date:
        return k ^ std::hash<std::int64_t>()(DateValue().Seconds());
    case Kind::String:
        return k ^ std::hash<std::string>()(StringText());
    case Kind::Boolean:
        return k ^ std::size_t(BooleanRaw());
    case Kind::Color:
        return k ^ ColorValue().value;
    default:
        return k ^ std::visit(
                       [](const auto& p) -> std::size_t {
                           using T = std::decay_t<decltype(p)>;
                           // Objects hash by address, as operator== compares their shared
                           // pointers.
                           if constexpr (std::is_same_v<T, std::shared_ptr<::Dictionary>> ||
                                         std::is_same_v<T, std::shared_ptr<::Collection>> ||
                                         std::is_same_v<T, std::shared_ptr<::MemoryBlock>> ||
                                         std::is_same_v<T, std::shared_ptr<::FolderItem>> ||
                                         std::is_same_v<T, std::shared_ptr<::Object>>)
                               return std::hash<const void*>()(p.get());
                           else
                               return 0;
                       },
                       v_);
    }
}
