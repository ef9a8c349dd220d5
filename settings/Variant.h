#pragma once
// The framework's variant: one value of one kind. Numbers, texts, dates,
// Booleans and colours are held by value; dictionaries, lists, byte blocks,
// file items and other objects by reference, so two variants can hold the
// same object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class Dictionary;
class Collection;
class MemoryBlock;
class FolderItem;

// Any other object a variant may hold.
class Object {
  public:
    virtual ~Object() = default;
};

// A colour, red, green and blue packed as 0xRRGGBB.
struct Color {
    std::uint32_t value = 0;
    bool operator==(const Color&) const = default;
};

// A moment in time, whole seconds since 1970-01-01 00:00:00 UTC.
class Date {
  public:
    Date() = default;
    explicit Date(std::int64_t secondsSinceEpoch) : seconds_(secondsSinceEpoch) {}
    // From a calendar date and time of day in UTC (no range checks).
    static Date FromUTC(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    std::int64_t Seconds() const { return seconds_; }
    // "YYYY-MM-DDTHH:MM:SSZ" in UTC.
    std::string Text() const;
    // Reads "YYYY[-MM[-DD[THH[:MM[:SS[.fraction]]]]]][Z]" in UTC, the forms that
    // property-list writers use; a fraction of a second is dropped. Nothing for
    // any other text or a field out of range.
    static std::optional<Date> FromText(std::string_view text);

    bool operator==(const Date&) const = default;

  private:
    std::int64_t seconds_ = 0;
};

class Variant {
  public:
    enum class Kind {
        Nil,
        Integer,
        Double,
        Date,
        String,
        Boolean,
        Color,
        Dictionary,
        Collection,
        MemoryBlock,
        FolderItem,
        Object
    };

    Variant() = default;
    Variant(std::int32_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(::Date v) : v_(v) {}
    Variant(::Color v) : v_(v) {}
    Variant(std::shared_ptr<::Dictionary> v);
    Variant(std::shared_ptr<::Collection> v);
    Variant(std::shared_ptr<::MemoryBlock> v);
    Variant(std::shared_ptr<::FolderItem> v);
    Variant(std::shared_ptr<::Object> v);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool IsNil() const { return kind() == Kind::Nil; }

    // The value of the kind held; the zero value for any other kind.
    std::int32_t IntegerValue() const;
    double DoubleValue() const;
    ::Date DateValue() const;
    const std::string& StringText() const;
    bool BooleanRaw() const;
    ::Color ColorValue() const;
    std::shared_ptr<::Dictionary> DictionaryValue() const;
    std::shared_ptr<::Collection> CollectionValue() const;
    std::shared_ptr<::MemoryBlock> MemoryBlockValue() const;
    std::shared_ptr<::FolderItem> FolderItemValue() const;
    std::shared_ptr<::Object> ObjectValue() const;

    // Conversions for a value of another kind than expected.
    // Text: a String as it is, a number in decimal (a Double as the writer
    // writes reals), a Boolean as "True" or "False", a Date in its text form,
    // a colour as "#" and its hexadecimal digits; nil and objects give "".
    std::string StringValue() const;
    // Boolean: a Boolean as it is, a number when not zero, a String when it
    // is "true" (any letter case) or begins with a non-zero number; all else
    // is False.
    bool BooleanValue() const;

    // The same kind and value; objects the same object; two NaNs are equal.
    bool operator==(const Variant& o) const;
    // A hash consistent with ==.
    std::size_t Hash() const;

  private:
    std::variant<std::monostate, std::int32_t, double, ::Date, std::string, bool, ::Color,
                 std::shared_ptr<::Dictionary>, std::shared_ptr<::Collection>,
                 std::shared_ptr<::MemoryBlock>, std::shared_ptr<::FolderItem>,
                 std::shared_ptr<::Object>>
        v_;
};

struct VariantHash {
    std::size_t operator()(const Variant& v) const { return v.Hash(); }
};
