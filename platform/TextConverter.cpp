/*
 * Converts UTF-8 to UTF-16 through QString; the factory makes a converter only for that one
 * direction.
 */
#include "platform/TextConverter.h"

#include <QString>

std::u16string TextConverter::ConvertToUTF16(const std::string& utf8) const {
    // Passing the length lets embedded zero bytes through instead of stopping at the first one.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
}

std::unique_ptr<TextConverter> GetTextConverter(Encoding from, Encoding to) {
    if (from == Encoding::UTF8 && to == Encoding::UTF16)
        return std::make_unique<TextConverter>();
    return nullptr;
}
