// Writing dictionaries as XML in both dialects.

#include "SettingsHelpers.h"

#include "settings/TextFunctions.h"
#include "settings/forPrefs.h"

#include <cmath>

using namespace settings_test;

namespace {

// The shared XML declaration line. Both heads below append the dialect's document type, but only
// the plist head also opens its root, because every expected xmldict text writes its own root
// start tag.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kPlistHead = kDecl + XMLDictionary::kPlistDocType + "\n<plist version=\"1.0\">\n";
const std::string kXmldictHead = kDecl + XMLDictionary::kXmldictDocType + "\n";

// Calls Value once per pair, in list order. The tests below depend on that order being the order
// in which entries are written.
std::shared_ptr<Dictionary> dictOf(std::initializer_list<std::pair<Variant, Variant>> entries) {
    auto d = Dictionary::Make();
    for (const auto& [k, v] : entries)
        d->Value(k, v);
    return d;
}

// Adds the items to a new list in the given order.
std::shared_ptr<Collection> listOf(std::initializer_list<Variant> items) {
    auto c = Collection::Make();
    for (const auto& v : items)
        c->Add(v);
    return c;
}

// The body of a one-dictionary document: what stands between the "dict"
// start and end tags (plist) or the root's tags (xmldict).
std::string body(const std::shared_ptr<Dictionary>& d, bool plist) {
    // Traced for one entry k = true in plist: the export ends with "</dict>\n</plist>\n", the
    // first "<dict>" marks where the body starts, and the result is
    // "\n\t<key>k</key>\n\t<true/>\n". So every expected body starts and ends with a line end.
    std::string s = XMLDictionary::ExportXMLString(d, plist);
    const std::string open = plist ? "<dict>" : "<xmldict version=\"1.1\">";
    const std::string close = plist ? "</dict>\n</plist>\n" : "</xmldict>\n";
    // A wrong tail is reported here. The cut below still trusts the tail's length.
    EXPECT_EQ(s.substr(s.size() - close.size()), close);
    const std::size_t from = s.find(open) + open.size();
    return s.substr(from, s.size() - close.size() - from);
}

// An Object subclass with nothing in it, standing for an object kind that has no element of its
// own. Plist writes it as <false/> and xmldict as <null/>.
class Other : public Object {};

} // namespace

TEST(SettingsWriter, DefaultSettingsDocumentLineForLine) {
    // SetDefault fills the preferences and gRegistApp is emptied. DistionaryWrite is then expected
    // to build PrefDict with exactly the three keys below, in this order.
    forPrefs::SetDefault();
    forPrefs::gRegistApp.clear();
    forPrefs::DistionaryWrite();
    const std::string expected = kPlistHead + "<dict>\n"
                                              "\t<key>prefver</key>\n"
                                              "\t<array>\n"
                                              "\t\t<integer>1</integer>\n"
                                              "\t</array>\n"
                                              "\t<key>setting</key>\n"
                                              "\t<array>\n"
                                              "\t\t<string></string>\n"
                                              "\t\t<false/>\n"
                                              "\t\t<true/>\n"
                                              "\t</array>\n"
                                              "\t<key>hotkey</key>\n"
                                              "\t<array>\n"
                                              "\t\t<string>command F14</string>\n"
                                              "\t\t<true/>\n"
                                              "\t</array>\n"
                                              "</dict>\n"
                                              "</plist>\n";
    EXPECT_EQ(XMLDictionary::ExportXMLString(forPrefs::PrefDict, true), expected);
    // Puts the preference globals back so later tests start from the same state.
    forPrefs::ResetToStart();
}

TEST(SettingsWriter, EmptyDictionaryInBothDialects) {
    EXPECT_EQ(XMLDictionary::ExportXMLString(Dictionary::Make(), true),
              kPlistHead + "<dict>\n</dict>\n</plist>\n");
    EXPECT_EQ(XMLDictionary::ExportXMLString(Dictionary::Make(), false),
              kXmldictHead + "<xmldict version=\"1.1\">\n</xmldict>\n");
}

TEST(SettingsWriter, ExportXMLHasNoDocumentTypeAndTheIndentTexts) {
    auto doc = XMLDictionary::ExportXML(dictOf({{"a", Variant(1)}}), true);
    const std::string text = XMLDictionary::ToString(*doc);
    // Only ExportXMLString adds the document type; the DOM returned by ExportXML carries none.
    EXPECT_EQ(text.find("DOCTYPE"), std::string::npos);
    // The document: indent, root, line end; the root: indent, dict, indent.
    pugi::xml_node first = doc->first_child();
    EXPECT_EQ(std::string(first.value()), "\n");
    EXPECT_EQ(std::string(first.next_sibling().name()), "plist");
    EXPECT_EQ(std::string(doc->last_child().value()), "\n");
    EXPECT_EQ(std::string(doc->document_element().first_child().value()), "\n");
    EXPECT_EQ(std::string(doc->document_element().last_child().value()), "\n");
}

TEST(SettingsWriter, EachKindOfValueInBothDialects) {
    struct Case {
        const char* what;
        Variant value;
        std::string plist, xmldict; // the value element, at level 1
    };
    auto block = std::make_shared<MemoryBlock>(MemoryBlock::FromString("hello"));
    auto file = std::make_shared<FolderItem>("/tmp/a b");
    const Case cases[] = {
        {"nil", Variant(), "<false/>", "<null/>"},
        {"integer", Variant(-5), "<integer>-5</integer>", "<integer>-5</integer>"},
        {"integer max", Variant(std::int32_t(2147483647)), "<integer>2147483647</integer>",
         "<integer>2147483647</integer>"},
        {"one third", Variant(1.0 / 3), "<real>0.333333333333333</real>",
         "<real>0.333333333333333</real>"},
        {"whole real", Variant(100.0), "<real>100.0</real>", "<real>100.0</real>"},
        {"negative real", Variant(-2.5), "<real>-2.5</real>", "<real>-2.5</real>"},
        {"date", Variant(Date::FromUTC(2024, 2, 29, 13, 5, 9)), "<date>2024-02-29T13:05:09Z</date>",
         "<date>2024-02-29T13:05:09Z</date>"},
        {"string", Variant("a & b < c > d"), "<string>a &amp; b &lt; c &gt; d</string>",
         "<string>a &amp; b &lt; c &gt; d</string>"},
        {"empty string", Variant(""), "<string></string>", "<string></string>"},
        {"true", Variant(true), "<true/>", "<true/>"},
        {"false", Variant(false), "<false/>", "<false/>"},
        {"colour", Variant(Color{0x00A0FF}), "<false/>", "<color>#A0FF</color>"},
        {"black", Variant(Color{0}), "<false/>", "<color>#0</color>"},
        {"file item", Variant(file), "<false/>", "<file>\n\tL3RtcC9hIGI=\n\t</file>"},
        {"other object", Variant(std::shared_ptr<Object>(std::make_shared<Other>())), "<false/>",
         "<null/>"},
        {"data", Variant(block), "<data>\n\taGVsbG8=\n\t</data>", "<data>\n\taGVsbG8=\n\t</data>"},
        {"empty data", Variant(std::make_shared<MemoryBlock>()), "<data>\n\t</data>",
         "<data>\n\t</data>"},
        {"empty list", Variant(Collection::Make()), "<array>\n\t</array>", "<array>\n\t</array>"},
    };
    // Each value gets its own one-entry dictionary and is checked in both dialects, so its element
    // always follows the key at level 1.
    for (const auto& c : cases) {
        auto d = dictOf({{"k", c.value}});
        EXPECT_EQ(body(d, true), "\n\t<key>k</key>\n\t" + c.plist + "\n") << c.what;
        EXPECT_EQ(body(d, false), "\n\t<key>k</key>\n\t" + c.xmldict + "\n") << c.what;
    }
}

TEST(SettingsWriter, KeysThatAreNotTextAreWrittenAsText) {
    // Non-text keys take the same text forms as values: the integer 7 gives 7, and the real 2.5
    // goes through the real pattern and gives 2.5.
    auto d = dictOf({{Variant(7), Variant(true)}, {Variant(2.5), Variant(false)}});
    EXPECT_EQ(body(d, true), "\n\t<key>7</key>\n\t<true/>\n\t<key>2.5</key>\n\t<false/>\n");
}

TEST(SettingsWriter, NestedContainersIndentOneLevelDeeper) {
    // Three levels deep. Each container adds one tab, and its end tag lines up with its start tag.
    auto d = dictOf({{"outer", Variant(listOf({Variant(1), Variant(listOf({Variant("x")})),
                                               Variant(dictOf({{"in", Variant(false)}}))}))}});
    EXPECT_EQ(body(d, true), "\n\t<key>outer</key>\n"
                             "\t<array>\n"
                             "\t\t<integer>1</integer>\n"
                             "\t\t<array>\n"
                             "\t\t\t<string>x</string>\n"
                             "\t\t</array>\n"
                             "\t\t<dict>\n"
                             "\t\t\t<key>in</key>\n"
                             "\t\t\t<false/>\n"
                             "\t\t</dict>\n"
                             "\t</array>\n");
}

TEST(SettingsWriter, LongDataStandsOnLinesAtTheElementsIndentation) {
    // 100 bytes give 136 base64 characters: 33 full groups of three bytes, plus one byte padded
    // with ==. These are broken into lines of 60, so there are two full lines and a last line of
    // 16, each prefixed by the data element's two tabs.
    auto d = dictOf({{"l", Variant(listOf({Variant(std::make_shared<MemoryBlock>(
                               MemoryBlock::FromString(std::string(100, 'z'))))}))}});
    const std::string line = "enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6";
    EXPECT_EQ(body(d, true), "\n\t<key>l</key>\n\t<array>\n\t\t<data>\n\t\t" + line + "\n\t\t" +
                                 line + "\n\t\tenp6enp6enp6eg==\n\t\t</data>\n\t</array>\n");
}

TEST(SettingsWriter, ContainersMetAgainAreWrittenWithoutEntries) {
    // A dictionary that holds itself.
    auto self = dictOf({{"a", Variant(1)}});
    // Writing this dictionary meets it again under "me". The second meeting is written as an empty
    // dict instead of recursing.
    self->Value("me", Variant(self));
    EXPECT_EQ(body(self, true),
              "\n\t<key>a</key>\n\t<integer>1</integer>\n\t<key>me</key>\n\t<dict>\n\t</dict>\n");
    self->Value("me", Variant()); // breaks the cycle

    // The same list under two keys: the first key in order gets the items.
    auto shared = listOf({Variant("x")});
    // "second" is inserted first and is written first, so entries follow insertion order, not key
    // order. A container gets its items only the first time it is met, so "first" gets an empty
    // array even though there is no cycle.
    auto d = dictOf({{"second", Variant(shared)}, {"first", Variant(shared)}});
    EXPECT_EQ(body(d, false), "\n\t<key>second</key>\n\t<array>\n\t\t<string>x</string>\n\t</array>"
                              "\n\t<key>first</key>\n\t<array>\n\t</array>\n");

    // A list that holds the dictionary that encloses it.
    auto outer = Dictionary::Make();
    // The list holds outer, which is already being written. That item becomes an empty dict, and
    // the 2 after it is still written.
    outer->Value("l", Variant(listOf({Variant(outer), Variant(2)})));
    EXPECT_EQ(body(outer, true), "\n\t<key>l</key>\n\t<array>\n\t\t<dict>\n\t\t</dict>\n"
                                 "\t\t<integer>2</integer>\n\t</array>\n");
    outer->Value("l", Variant());
}

TEST(SettingsWriter, RealsFollowTheFifteenDecimalPattern) {
    struct Case {
        double v;
        const char* text;
    };
    // Fifteen decimals are kept and trailing zeros dropped, but one digit always stays after the
    // point, so 100 gives 100.0. 123456.789 shows its binary error in the fifteenth decimal. Both
    // ±1e-16 and -0.0 round to 0.0 with no sign. Infinities and NaN give inf, -inf and nan.
    for (auto c : {Case{2.5, "2.5"}, Case{100, "100.0"}, Case{-2.5, "-2.5"}, Case{0, "0.0"},
                   Case{-0.0, "0.0"}, Case{0.5, "0.5"}, Case{1e-16, "0.0"}, Case{-1e-16, "0.0"},
                   Case{0.1, "0.1"}, Case{2.0 / 3, "0.666666666666667"},
                   Case{1e20, "100000000000000000000.0"}, Case{1234.5, "1234.5"},
                   Case{123456.789, "123456.789000000004307"}, Case{INFINITY, "inf"},
                   Case{-INFINITY, "-inf"}, Case{NAN, "nan"}})
        EXPECT_EQ(text::FormatReal(c.v), c.text) << c.v;
    // Reading the text gives the value back to fifteen decimals.
    for (double v : {1.0 / 3, 2.0 / 3, -123.456, 1e15 + 0.5, 0.1 + 0.2})
        EXPECT_NEAR(text::RealVal(text::FormatReal(v)), v, 5e-16 * std::max(1.0, std::fabs(v)));
}

TEST(SettingsWriter, SaveXMLReplacesTheWholeFile) {
    TempDir dir;
    auto file = std::make_shared<FolderItem>((dir.path() / "x.plist").string());
    // A 10000-byte file is put there first, so an exact match below shows the save truncates the
    // old contents instead of overwriting only their start.
    WriteFile(file->NativePath(), std::string(10000, 'x'));
    auto d = dictOf({{"a", Variant("b")}});
    ASSERT_TRUE(XMLDictionary::SaveXML(d, file, true));
    EXPECT_EQ(ReadFile(file->NativePath()), XMLDictionary::ExportXMLString(d, true));
    // Only the target file remains in the folder after the save.
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"x.plist"});
    // A null file is reported as a failure by returning false.
    EXPECT_FALSE(XMLDictionary::SaveXML(d, nullptr, true));
}

namespace {

// Whether a text is UTF-8 of characters that XML 1.0 allows only.
bool OnlyXmlChars(const std::string& s) {
    // Walks the text one UTF-8 sequence at a time. It returns false at the first sequence that is
    // ill-formed or encodes a character outside the XML 1.0 set.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = std::uint8_t(s[i]);
        std::uint32_t cp = c;
        // The lead byte fixes the length. Bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence
        // and give 0, which fails; 0xC0 and 0xC1 could only start overlong two-byte forms.
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // A sequence that runs past the end also fails. For E6 97 at the end, n is 3 but only two
        // bytes remain.
        if (n == 0 || i + n > s.size())
            return false;
        if (n > 1)
            cp = c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            // Every following byte must have the form 10xxxxxx. Its six low bits are appended to
            // the code point.
            if ((std::uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (std::uint8_t(s[i + k]) & 0x3F);
        }
        // Rejects overlong forms that the lead-byte table lets through, such as E0 80 80, which
        // would decode to 0 in three bytes.
        const bool shortest = n == 1 || (n == 2 && cp >= 0x80) || (n == 3 && cp >= 0x800) ||
                              (n == 4 && cp >= 0x10000);
        // The XML 1.0 characters are tab, LF and CR, plus ranges that leave out the other C0
        // controls, the surrogates D800 to DFFF, and FFFE and FFFF. 0x7F is allowed, and anything
        // above 0x10FFFF falls outside the last range.
        const bool allowed = cp == 9 || cp == 10 || cp == 13 || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!shortest || !allowed)
            return false;
        i += n;
    }
    return true;
}

} // namespace

TEST(SettingsWriter, CharactersXmlDoesNotAllowNeverReachTheFile) {
    // Each ill-formed UTF-8 sequence (as far as it is a valid beginning) and
    // each character that XML does not allow is written as U+FFFD.
    struct Case {
        const char* what;
        // These fields are std::string so they can hold the NUL in the control case. That case
        // gives its length, 7, because a plain literal would end at the NUL. Its literal is split
        // so that \x01 is not read together with the following b as one hex escape.
        std::string text, written;
    };
    // U+FFFD in UTF-8, the replacement each case expects.
    const std::string r = "\xEF\xBF\xBD";
    // A cut sequence that starts validly, E6 97, becomes one U+FFFD. Bytes that cannot start or
    // continue the sequence give one each: C0 80 gives two, the surrogate ED A0 80 three, F4 90 80
    // 80 four. U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters, so each becomes one
    // U+FFFD. 0x7F stays.
    const Case cases[] = {
        {"controls",
         std::string("a\x01"
                     "b\x1F\x7F\0c",
                     7),
         "a" + r + "b" + r + "\x7F" + r + "c"},
        {"tab and line ends stay", "\t\n\r", "\t\n\r"},
        {"a lone byte", "x\xFFy", "x" + r + "y"},
        {"a cut sequence", "\xE6\x97", r},
        {"a cut sequence before ASCII", "\xE6\x97z\xC3", r + "z" + r},
        {"an overlong form", "\xC0\x80", r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", r + r},
        {"valid text stays", "日本語 \xF0\x9F\x98\x80 \xEE\x80\x80",
         "日本語 \xF0\x9F\x98\x80 \xEE\x80\x80"},
    };
    // Both dialects, with each text used as key and as value, so both ways of writing text are
    // covered.
    for (bool plist : {true, false}) {
        for (const auto& c : cases) {
            auto d = dictOf({{c.text, Variant(c.text)}});
            const std::string doc = XMLDictionary::ExportXMLString(d, plist);
            EXPECT_TRUE(OnlyXmlChars(doc)) << c.what;
            // No character reference but that of the carriage return.
            std::string refs = doc;
            // Removes the &#13; references, which must stay because a parser turns a literal CR in
            // text into a line feed. The check below then finds any other numeric reference, such
            // as one for a control that XML 1.0 forbids even as a reference.
            for (std::size_t at; (at = refs.find("&#13;")) != std::string::npos;)
                refs.erase(at, 5);
            EXPECT_EQ(refs.find("&#"), std::string::npos) << c.what;
            auto back = Dictionary::Make();
            // Reading the document back must succeed and give one entry, with the replaced text as
            // both key and value.
            ASSERT_TRUE(XMLDictionary::LoadXML(back, doc)) << c.what;
            ASSERT_EQ(back->Count(), 1u) << c.what;
            EXPECT_EQ(back->Key(0).StringText(), c.written) << c.what;
            EXPECT_EQ(back->ValueAt(0).StringText(), c.written) << c.what;
        }
    }
}
