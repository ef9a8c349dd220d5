#pragma once
// A text converter of the application framework, from one encoding to
// another. Only UTF-8 to UTF-16 is offered, which is all the program needs.

#include <memory>
#include <string>

enum class Encoding { UTF8, UTF16 };

class TextConverter {
  public:
    std::u16string ConvertToUTF16(const std::string& utf8) const;
};

// A converter between the two encodings; null for a pair not offered.
std::unique_ptr<TextConverter> GetTextConverter(Encoding from, Encoding to);
