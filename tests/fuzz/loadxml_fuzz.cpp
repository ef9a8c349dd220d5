// Fuzz target for the dictionary-XML reader: any input is read without a
// crash, a leak or undefined behaviour, and what it gives is written and read
// again to the same document.

#include "settings/XMLDictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto d = Dictionary::Make();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!XMLDictionary::LoadXML(d, text)) {
        if (d->Count() != 0) {
            std::fprintf(stderr, "a document that was not accepted changed the dictionary\n");
            std::abort();
        }
        return 0;
    }
    (void)XMLDictionary::ExportXMLString(d, true);
    const std::string first = XMLDictionary::ExportXMLString(d, false);
    auto again = Dictionary::Make();
    if (!XMLDictionary::LoadXML(again, first)) {
        std::fprintf(stderr, "the written document was not accepted:\n%s\n", first.c_str());
        std::abort();
    }
    const std::string second = XMLDictionary::ExportXMLString(again, false);
    if (first != second) {
        std::fprintf(stderr, "reading back changed the document:\n%s\n----\n%s\n", first.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
