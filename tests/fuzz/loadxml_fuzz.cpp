// Fuzz target for the dictionary-XML reader: any input is read without a
// crash, a leak or undefined behaviour, and what it gives is written in each
// dialect and read again to the same document: the xmldict form, and the
// property-list form that the program writes its settings in.

#include "settings/XMLDictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Writes the dictionary in the dialect, reads the text back and writes what
// it gave again; the two texts must be equal.
void roundTrip(const std::shared_ptr<Dictionary>& d, bool plistDialect) {
    const char* dialect = plistDialect ? "property-list" : "xmldict";
    const std::string first = XMLDictionary::ExportXMLString(d, plistDialect);
    auto again = Dictionary::Make();
    if (!XMLDictionary::LoadXML(again, first)) {
        std::fprintf(stderr, "the written %s document was not accepted:\n%s\n", dialect,
                     first.c_str());
        std::abort();
    }
    const std::string second = XMLDictionary::ExportXMLString(again, plistDialect);
    if (first != second) {
        std::fprintf(stderr, "reading back changed the %s document:\n%s\n----\n%s\n", dialect,
                     first.c_str(), second.c_str());
        std::abort();
    }
}

} // namespace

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
    roundTrip(d, false);
    roundTrip(d, true);
    return 0;
}
