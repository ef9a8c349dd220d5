// A small command-line tool around the dictionary-XML converter for the
// tests against other property-list tools:
//   plist_peer every FILE [xmldict]   writes a dictionary with every kind of value
//   plist_peer settings DIR           writes the settings file of a sample state
//                                     into DIR (the Preferences folder)
//   plist_peer dump FILE              reads FILE, prints its values as JSON
//   plist_peer resave IN OUT          reads IN, writes it again to OUT

#include "settings/TextFunctions.h"
#include "settings/XMLDictionary.h"
#include "settings/forPrefs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty text, which the caller then hands to LoadXML like
// any other.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Every value as a one-entry object naming its kind.
std::string json(const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Nil:
        return "null";
    case Variant::Kind::Integer:
        return "{\"integer\":" + text::Str(v.IntegerValue()) + "}";
    case Variant::Kind::Double: {
        const double d = v.DoubleValue();
        // JSON has no numbers for these, so they are written as the strings "nan", "inf" and
        // "-inf".
        if (!std::isfinite(d))
            return std::string("{\"real\":\"") +
                   (std::isnan(d) ? "nan"
                    : d < 0       ? "-inf"
                                  : "inf") +
                   "\"}";
        char buf[64];
        // Seventeen significant digits give back the same double when read, e.g. 1.0/3 prints as
        // 0.33333333333333331; kept as a string so the exact text can be compared.
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return std::string("{\"real\":\"") + buf + "\"}";
    }
    case Variant::Kind::Date:
        return "{\"date\":" + text::Str(v.DateValue().Seconds()) + "}";
    case Variant::Kind::String:
        return "{\"string\":" + jsonString(v.StringText()) + "}";
    case Variant::Kind::Boolean:
        return v.BooleanRaw() ? "true" : "false";
    case Variant::Kind::Color:
        return "{\"color\":" + text::Str(v.ColorValue().value) + "}";
    case Variant::Kind::MemoryBlock: {
        std::string b = text::EncodeBase64(v.MemoryBlockValue()->StringValue());
        std::string flat;
        // Any line ends the encoder puts into the Base64 text are dropped, so the data is one
        // unbroken string.
        for (char c : b)
            if (c != '\r' && c != '\n')
                flat += c;
        return "{\"data\":\"" + flat + "\"}";
    }
    case Variant::Kind::FolderItem:
        return "{\"file\":" + jsonString(v.FolderItemValue()->NativePath()) + "}";
    case Variant::Kind::Dictionary: {
        auto d = v.DictionaryValue();
        std::string s = "{\"dict\":[";
        // Entries are written as [key, value] pairs in index order from 0 rather than as a JSON
        // object, so their order is kept.
        for (std::size_t i = 0; i < d->Count(); ++i)
            s += std::string(i ? "," : "") + "[" + jsonString(d->Key(i).StringValue()) + "," +
                 json(d->ValueAt(i)) + "]";
        return s + "]}";
    }
    case Variant::Kind::Collection: {
        auto c = v.CollectionValue();
        std::string s = "{\"array\":[";
        // Collection items are numbered from 1 to Count.
        for (std::size_t i = 1; i <= c->Count(); ++i)
            s += std::string(i > 1 ? "," : "") + json(c->Item(i));
        return s + "]}";
    }
    case Variant::Kind::Object:
        return "{\"object\":true}";
    }
    return "null";
}

// Covers the edge cases of each kind: both ends of the 32-bit range, reals that are exact and
// inexact in binary, text with markup and "]]>", text of only blanks, CR line ends, empty text and
// data, empty nested containers, and bytes that are not valid UTF-8.
std::shared_ptr<Dictionary> every() {
    auto d = Dictionary::Make();
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would not be
    // an int literal.
    d->Value("integer", Variant(-2147483647 - 1));
    d->Value("integer max", Variant(2147483647));
    d->Value("real", Variant(-0.125));
    d->Value("real big", Variant(1e20));
    d->Value("real third", Variant(1.0 / 3));
    d->Value("date", Variant(Date::FromUTC(2024, 2, 29, 13, 5, 9)));
    d->Value("date old", Variant(Date::FromUTC(1901, 1, 1)));
    d->Value("japanese", Variant("日本語のテキスト"));
    d->Value("markup", Variant("a & b < c > d \"e\" 'f' ]]>"));
    d->Value("blanks", Variant(" \t \n "));
    d->Value("line ends", Variant("one\r\ntwo\rthree"));
    d->Value("empty", Variant(""));
    d->Value("yes", Variant(true));
    d->Value("no", Variant(false));
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += char(i * 7);
    d->Value("data", Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString(bytes))));
    d->Value("no data", Variant(std::make_shared<MemoryBlock>()));
    auto inner = Dictionary::Make();
    inner->Value("キー", Variant(1));
    auto deeper = Collection::Make();
    deeper->Add(Variant(Dictionary::Make()));
    deeper->Add(Variant(Collection::Make()));
    inner->Value("list", Variant(deeper));
    auto list = Collection::Make();
    list->Add(Variant(inner));
    list->Add(Variant("x"));
    list->Add(Variant(2.5));
    d->Value("nested", Variant(list));
    // The literal is split so that "c" and "d" are not read as further hex digits of \x1F and
    // \x7F, and the length 8 keeps the embedded zero byte.
    d->Value("controls \x01", Variant(std::string("a\x01"
                                                  "b\x1F"
                                                  "c\0\x7F"
                                                  "d",
                                                  8)));
    d->Value("ill-formed \xFF", Variant("x\xFFy\xED\xA0\x80\xC0z\xE6\x97"));
    return d;
}

} // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "every" && argc >= 3) {
        // The property-list dialect unless the third argument is exactly "xmldict".
        const bool plist = !(argc > 3 && std::string(argv[3]) == "xmldict");
        return XMLDictionary::SaveXML(every(), std::make_shared<FolderItem>(argv[2]), plist) ? 0
                                                                                             : 1;
    }
    if (cmd == "settings" && argc == 3) {
        ::setenv("XDG_CONFIG_HOME", argv[2], 1);
        // Names with non-ASCII text, markup characters, an invalid byte and a control character,
        // joined with ":" when written.
        forPrefs::gRegistApp = {"Safari", "ターミナル", "Mail & <Notes>", "bad\xFF\x01"};
        forPrefs::gIsRegistNameSet = true;
        forPrefs::gVanuMoving = false;
        GlovalHotkey::gHotKey = "command option F13";
        forPrefs::gUseHotekey = true;
        forPrefs::PrefsWrite();
        return 0;
    }
    if (cmd == "dump" && argc == 3) {
        auto d = Dictionary::Make();
        // Exit code 2 marks a document that was not accepted, apart from 1 for a failed save.
        if (!XMLDictionary::LoadXML(d, readFile(argv[2])))
            return 2;
        std::cout << json(Variant(d)) << "\n";
        return 0;
    }
    if (cmd == "resave" && argc == 4) {
        auto d = Dictionary::Make();
        if (!XMLDictionary::LoadXML(d, readFile(argv[2])))
            return 2;
        // The copy is always written in the property-list dialect, whatever dialect was read.
        return XMLDictionary::SaveXML(d, std::make_shared<FolderItem>(argv[3]), true) ? 0 : 1;
    }
    std::cerr << "usage: plist_peer every FILE [xmldict] | settings DIR | dump FILE | resave IN "
                 "OUT\n";
    // 64 is the usual exit code for wrong usage.
    return 64;
}
