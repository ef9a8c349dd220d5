// Reading dictionary-XML documents.

#include "SettingsHelpers.h"

#include <cmath>

using namespace settings_test;

namespace {

// A dictionary holding every kind of value the xmldict dialect keeps.
std::shared_ptr<Dictionary> everyKind() {
    auto d = Dictionary::Make();
    // The smallest 32-bit integer, written this way because the literal 2147483648 does not fit an
    // int, so the round trip must keep the lowest edge of the integer range as an integer.
    d->Value("int", Variant(-2147483647 - 1));
    d->Value("real", Variant(1234.5));
    // The last second of 1969 checks a date before 1970, with a time part, in both dialects.
    d->Value("date", Variant(Date::FromUTC(1969, 12, 31, 23, 59, 59)));
    // Mixes non-ASCII text with every character XML gives a special meaning to in content or
    // attributes, so the writer's escaping is tested both ways.
    d->Value("text", Variant("日本語 & <tag> \"q\" 'a'"));
    // A value made only of blanks must come back whole; a reader that trims element text would
    // return an empty string.
    d->Value("blank", Variant(" \t\n "));
    // An XML reader turns CR and CRLF into LF, so these only survive if the writer escapes the
    // carriage returns.
    d->Value("cr", Variant("a\r\nb\rc"));
    d->Value("empty", Variant(""));
    d->Value("yes", Variant(true));
    d->Value("no", Variant(false));
    // A key that is not text; the round-trip test copies its value under "7" because keys are read
    // back as text.
    d->Value(Variant(7), Variant("seven"));
    std::string bytes;
    // All 256 byte values, so the data encoding and decoding are checked for every byte, not just
    // printable ones.
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    d->Value("data", Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString(bytes))));
    // An empty block must come back as an empty block, not as nil or a missing entry.
    d->Value("nodata", Variant(std::make_shared<MemoryBlock>()));
    // Nested containers: a dictionary inside a list, an empty list and a plain string, so
    // containers inside containers are written and read in order.
    auto inner = Dictionary::Make();
    inner->Value("k", Variant(1));
    auto list = Collection::Make();
    list->Add(Variant(inner));
    list->Add(Variant(Collection::Make()));
    list->Add(Variant("x"));
    d->Value("list", Variant(list));
    return d;
}

// Loads text into a fresh dictionary and hands back that dictionary even when the document is
// refused; then it is empty, since LoadXML leaves a refused target unchanged. The flag is written
// only when a pointer is given.
std::shared_ptr<Dictionary> load(const std::string& text, bool* accepted = nullptr) {
    auto d = Dictionary::Make();
    const bool ok = XMLDictionary::LoadXML(d, text);
    if (accepted)
        *accepted = ok;
    return d;
}

// Wraps entries in an XML declaration and a plist root whose first child is the dict, which is the
// shape the reader accepts.
std::string plist(const std::string& dictBody) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

} // namespace

TEST(SettingsReader, BothDialectsRoundTrip) {
    // true selects the property-list dialect and false the xmldict one, as the failure message
    // shows.
    for (bool dialect : {true, false}) {
        auto d = everyKind();
        // The export of one dialect is read by the same LoadXML, with no dialect given, so the
        // reader must tell the two apart from the document.
        auto back = load(XMLDictionary::ExportXMLString(d, dialect));
        // Keys come back as text.
        d->Value("7", d->Value(Variant(7)));
        auto expected = Dictionary::Make();
        // Only entries with text keys are expected back; the integer key itself is left out, since
        // its value now sits under "7".
        for (std::size_t i = 0; i < d->Count(); ++i)
            if (d->Key(i).kind() == Variant::Kind::String)
                expected->Value(d->Key(i), d->ValueAt(i));
        for (std::size_t i = 0; i < expected->Count(); ++i)
            EXPECT_TRUE(SameValue(back->Value(expected->Key(i)), expected->ValueAt(i),
                                  expected->Key(i).StringText()))
                << (dialect ? "plist" : "xmldict");
        // Comparing counts catches extra entries the reader might add, which the per-key loop
        // above would not see.
        EXPECT_EQ(back->Count(), expected->Count());
    }
}

// Nil, colours and files have no property-list element: that dialect writes something read back as
// false, while xmldict keeps each of them.
TEST(SettingsReader, ValuesWithoutPlistElementsComeBackAsFalseOrThemselves) {
    auto d = Dictionary::Make();
    d->Value("nil", Variant());
    d->Value("colour", Variant(Color{0x12AB9F}));
    d->Value("file", Variant(std::make_shared<FolderItem>("/home/ユーザー/a b.txt")));
    auto p = load(XMLDictionary::ExportXMLString(d, true));
    for (const char* k : {"nil", "colour", "file"})
        EXPECT_TRUE(SameValue(p->Value(k), Variant(false), k));
    auto x = load(XMLDictionary::ExportXMLString(d, false));
    EXPECT_TRUE(SameValue(x->Value("nil"), Variant()));
    // The entry must exist, not merely compare equal to nil.
    EXPECT_TRUE(x->HasKey("nil"));
    EXPECT_TRUE(SameValue(x->Value("colour"), Variant(Color{0x12AB9F})));
    // The file comes back equal to the one written, including the non-ASCII characters and the
    // space in its path.
    EXPECT_TRUE(SameValue(x->Value("file"), d->Value("file")));
}

// The same collection under two keys and a dictionary that holds itself: only the first meeting
// writes the contents, so later ones read back empty and the export of the self-reference stops.
TEST(SettingsReader, ContainersMetTwiceComeBackAsSeparateObjects) {
    auto shared = Collection::Make();
    shared->Add(Variant(1));
    auto d = Dictionary::Make();
    d->Value("a", Variant(shared));
    d->Value("b", Variant(shared));
    d->Value("me", Variant(d));
    auto back = load(XMLDictionary::ExportXMLString(d, true));
    // Removes the self-reference after the export, so the dictionary no longer holds itself once
    // the test ends.
    d->Value("me", Variant());
    EXPECT_EQ(back->Value("a").CollectionValue()->Count(), 1u);
    // The second meeting of the shared list comes back as an empty list, not as a link to the
    // first.
    EXPECT_EQ(back->Value("b").CollectionValue()->Count(), 0u);
    EXPECT_NE(back->Value("a").CollectionValue(), back->Value("b").CollectionValue());
    EXPECT_EQ(back->Value("me").DictionaryValue()->Count(), 0u);
}

// Whether LoadXML accepts a document depends on the root's version, on the first element below a
// plist root and on the document being well-formed XML; element names match in any case.
TEST(SettingsReader, AcceptsByRootVersionAndFirstElement) {
    struct Case {
        std::string doc;
        bool accepted;
    };
    // In these cases a root named plist is refused above version 1.0 and other roots above 1.1,
    // while a missing, empty or non-numeric version is accepted. Below plist the first element
    // must be a dict, and a second dict after it is ignored.
    const Case cases[] = {
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>", true},
        {"<PLIST version=\"1.0\"><Dict><KEY>k</KEY><TRUE/></Dict></PLIST>", true},
        {"<plist><dict><key>k</key><true/></dict></plist>", true},
        {"<plist version=\"\"><dict><key>k</key><true/></dict></plist>", true},
        {"<plist version=\"abc\"><dict><key>k</key><true/></dict></plist>", true},
        {"<plist version=\"0.9\"><dict><key>k</key><true/></dict></plist>", true},
        {"<plist version=\"1.1\"><dict><key>k</key><true/></dict></plist>", false},
        {"<plist version=\"1.0\"><array/><dict><key>k</key><true/></dict></plist>", false},
        {"<plist version=\"1.0\">  <!-- c --> </plist>", false},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict><dict><key>j</key><true/></dict>"
         "</plist>",
         true},
        {"<xmldict version=\"1.1\"><key>k</key><true/></xmldict>", true},
        {"<xmldict version=\"1.2\"><key>k</key><true/></xmldict>", false},
        {"<xmldict><key>k</key><true/></xmldict>", true},
        {"<dict version=\"1.1\"><key>k</key><true/></dict>", true},
        {"<anything version=\"1.05\"><key>k</key><true/></anything>", true},
        {"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">"
         "<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>",
         true},
        {"", false},
        {"just text", false},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict>", false},
        {"<plist><dict></plist></dict>", false},
        // Well-formed only with one root element and nothing but comments,
        // processing instructions and whitespace around it.
        {"\n <plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>\n<!-- c -->"
         "<?pi x?>\n",
         true},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist><plist/>", false},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>junk", false},
        {"junk<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>", false},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>&amp;", false},
        {"<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist><![CDATA[x]]>", false},
        // An attribute given twice, on the root or deeper.
        {"<plist version=\"1.0\" version=\"1.0\"><dict><key>k</key><true/></dict></plist>", false},
        {"<plist version=\"1.0\"><dict a=\"1\" b=\"2\" a=\"3\"><key>k</key><true/></dict></plist>",
         false},
        {"<plist version=\"1.0\"><dict a=\"1\" b=\"2\"><key>k</key><true/></dict></plist>", true},
        // Markup that XML does not allow, and the allowed forms beside it.
        {"<plist><dict><key>k</key><true/><string>a]]>b</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>a]]&gt;b]]</string></dict></plist>", true},
        {"<plist><dict><key>k</key><true/><string><![CDATA[a]]]]></string></dict></plist>", true},
        {"<plist><dict><key>k</key><true/><!-- a -- b --></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><!-- a ---></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><!-- a - b ]]> <x a='<'> --></dict></plist>", true},
        {"<plist><dict><key>k</key><true/></dict></plist><!-- a--b -->", false},
        {"\n<?xml version=\"1.0\"?><plist><dict><key>k</key><true/></dict></plist>", false},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><plist><dict><key>k</key><true/></dict>"
         "</plist>",
         false},
        {"<plist><dict><key>k</key><true/><?xml version=\"1.0\"?></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><?XML x?></dict></plist>", false},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><plist><dict><key>k</key><true/></dict></plist>"
         "<?xml-stylesheet href=\"a\"?>",
         true},
        {"<plist version=\"1<0\"><dict><key>k</key><true/></dict></plist>", false},
        {"<plist><dict a='x<y'><key>k</key><true/></dict></plist>", false},
        {"<plist version=\"1.0\" a='x>y\"' b=\"&#60;'\"><dict><key>k</key><true/></dict></plist>",
         true},
        {"<!DOCTYPE plist [<!ENTITY e \"a]]>b\"><!-- ' -->]><plist><dict><key>k</key><true/></dict>"
         "</plist>",
         true},
        {"<plist><dict><key>k</key><true/><string>&#xD800;</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#x110000;</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#0;</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#1;</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#xFFFE;</string></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#99999999999999999999;</string></dict></plist>",
         false},
        {"<plist a=\"&#x1;\"><dict><key>k</key><true/></dict></plist>", false},
        {"<plist><dict><key>k</key><true/><string>&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;"
         "&#x10000;&#x10FFFF;&#65;</string></dict></plist>",
         true},
        {"<plist><dict><key>k</key><true/></dict></plist>" + std::string(1, '\0') + "junk", false},
        {"<plist><dict><key>k</key><true/></dict></plist>" + std::string(1, '\0'), false},
    };
    for (const auto& c : cases) {
        auto d = Dictionary::Make();
        // The entry held beforehand shows, through the count, whether a refused document changed
        // anything.
        d->Value("old", Variant(1));
        const bool ok = XMLDictionary::LoadXML(d, c.doc);
        EXPECT_EQ(ok, c.accepted) << c.doc;
        // A document that is not accepted leaves the dictionary unchanged.
        EXPECT_EQ(d->Count(), ok ? 2u : 1u) << c.doc;
        if (ok) {
            // Each accepted case holds the same entry, so any dialect or form that is accepted
            // must also be read correctly.
            EXPECT_TRUE(SameValue(d->Value("k"), Variant(true))) << c.doc;
        }
    }
}

namespace {

// Lists in lists under the key "k": `arrays` levels below the element that
// holds the entries (the xmldict root, or the "dict" of a "plist" root).
std::string nested(bool plistDialect, int arrays) {
    // With a plist root, the dict that holds the entries is the first level; in xmldict the root
    // itself is.
    std::string s = plistDialect ? "<plist><dict><key>k</key>" : "<xmldict><key>k</key>";
    for (int i = 0; i < arrays; ++i)
        s += "<array>";
    for (int i = 0; i < arrays; ++i)
        s += "</array>";
    return s + (plistDialect ? "</dict></plist>" : "</xmldict>");
}

} // namespace

// With n arrays the deepest is at level n + 1, so kMaxDepth - 1 arrays reach kMaxDepth levels
// exactly and are accepted, while kMaxDepth arrays go one level past the limit.
TEST(SettingsReader, NestingBeyondTheLimitIsNotAccepted) {
    // The element that holds the entries is the first level in both
    // dialects; a "plist" root above it takes none.
    for (bool dialect : {true, false}) {
        SCOPED_TRACE(dialect ? "property list" : "xmldict");
        bool ok = false;
        auto d = load(nested(dialect, XMLDictionary::kMaxDepth - 2), &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(d->HasKey("k"));
        d = load(nested(dialect, XMLDictionary::kMaxDepth - 1), &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(d->HasKey("k"));
        d = load(nested(dialect, XMLDictionary::kMaxDepth), &ok);
        EXPECT_FALSE(ok);
        // A refused document leaves the fresh dictionary from load empty; no partial entries from
        // the levels read before the limit remain.
        EXPECT_EQ(d->Count(), 0u);
        // Far deeper than any stack would take.
        d = load(nested(dialect, 200000), &ok);
        // The limit must refuse the document rather than fail while reading it.
        EXPECT_FALSE(ok);
    }
}

// The deepest dictionary read from either dialect is written in either and
// read back the same.
TEST(SettingsReader, TheDeepestNestingReadIsWrittenInEitherDialectAndReadBack) {
    for (bool from : {true, false}) {
        bool ok = false;
        // kMaxDepth - 1 arrays is the deepest document accepted, so the writer's output for it
        // must still fit within the reader's limit in both dialects; the plist root the writer
        // adds takes no level.
        const auto d = load(nested(from, XMLDictionary::kMaxDepth - 1), &ok);
        EXPECT_TRUE(ok) << from;
        if (!ok)
            continue;
        for (bool to : {true, false}) {
            SCOPED_TRACE(std::string(from ? "property list" : "xmldict") + " written as " +
                         (to ? "property list" : "xmldict"));
            const auto back = load(XMLDictionary::ExportXMLString(d, to), &ok);
            EXPECT_TRUE(ok);
            // Wrapping both dictionaries compares the whole nested structure, not just the
            // top-level keys.
            EXPECT_TRUE(SameValue(Variant(back), Variant(d)));
        }
    }
}

// Inside a dict the reader keeps a pending key: a key element sets it, and the next value element
// uses and clears it.
TEST(SettingsReader, PendingKeyRules) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::pair<std::string, Variant>> entries; // in order
    };
    // A value with no pending key is dropped, and a second key drops the one pending, as does an
    // unknown element. Whitespace and comments do not clear it, and the key text is used exactly
    // as written, even when it is empty.
    const Case cases[] = {
        {"value without key is dropped", "<true/><key>a</key><false/>", {{"a", Variant(false)}}},
        {"key without value", "<key>a</key>", {}},
        {"second key while one is pending drops both",
         "<key>a</key><key>b</key><true/><key>c</key><integer>3</integer>",
         {{"c", Variant(3)}}},
        {"unknown element clears the key", "<key>a</key><foo/><true/>", {}},
        {"whitespace and comments between key and value",
         "<key>a</key>\n\t<!-- note -->\n <integer>1</integer>",
         {{"a", Variant(1)}}},
        {"later equal key wins",
         "<key>a</key><integer>1</integer><key>a</key><integer>2</integer>",
         {{"a", Variant(2)}}},
        {"empty key is a key", "<key></key><true/>", {{"", Variant(true)}}},
        {"key text keeps its blanks", "<key> a\n</key><true/>", {{" a\n", Variant(true)}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        auto d = load(plist(c.body), &ok);
        ASSERT_TRUE(ok) << c.what;
        // Asserted first, so the indexed checks below never read past the entries.
        ASSERT_EQ(d->Count(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            // Checks order as well as contents: entries are kept in the order in which their keys
            // first appeared.
            EXPECT_EQ(d->Key(i).StringText(), c.entries[i].first) << c.what;
            EXPECT_TRUE(SameValue(d->ValueAt(i), c.entries[i].second)) << c.what;
        }
    }
    // In a list every value is appended; a key there is not kept.
    auto d = load(plist("<key>l</key><array><key>x</key><integer>1</integer><true/></array>"));
    auto l = d->Value("l").CollectionValue();
    ASSERT_TRUE(l);
    // The key element inside the list adds nothing, so only the integer and the true value are
    // items.
    ASSERT_EQ(l->Count(), 2u);
    EXPECT_TRUE(SameValue(l->Item(1), Variant(1)));
}

TEST(SettingsReader, DictElementsMergeIntoDictionariesAlreadyHeld) {
    // Two equal keys with "dict" values: the second adds to the first.
    auto d = load(plist("<key>a</key><dict><key>x</key><integer>1</integer><key>y</key>"
                        "<integer>2</integer></dict>"
                        "<key>a</key><dict><key>y</key><integer>3</integer></dict>"));
    // The second "a" dict is merged into the dictionary read from the first: x stays at 1 and y is
    // overwritten with 3.
    auto a = d->Value("a").DictionaryValue();
    ASSERT_TRUE(a);
    EXPECT_TRUE(SameValue(a->Value("x"), Variant(1)));
    EXPECT_TRUE(SameValue(a->Value("y"), Variant(3)));

    // Loading into a dictionary that already holds one: the same object gets
    // the entries, and its other entries and the outer ones stay.
    auto target = Dictionary::Make();
    auto held = Dictionary::Make();
    held->Value("keep", Variant("k"));
    held->Value("x", Variant(0));
    target->Value("a", Variant(held));
    target->Value("other", Variant(5));
    ASSERT_TRUE(XMLDictionary::LoadXML(
        target, plist("<key>a</key><dict><key>x</key><integer>9</integer></dict>")));
    // Compares pointers: the dictionary already held is filled in place, not replaced by a copy.
    EXPECT_EQ(target->Value("a").DictionaryValue(), held);
    EXPECT_TRUE(SameValue(held->Value("keep"), Variant("k")));
    // The key read from the document replaces the held entry, while "keep" is left alone.
    EXPECT_TRUE(SameValue(held->Value("x"), Variant(9)));
    EXPECT_TRUE(SameValue(target->Value("other"), Variant(5)));

    // A value of another kind under the key is replaced by a new dictionary.
    ASSERT_TRUE(XMLDictionary::LoadXML(target, plist("<key>other</key><dict/>")));
    EXPECT_EQ(target->Value("other").kind(), Variant::Kind::Dictionary);
}

TEST(SettingsReader, ElementTextKeepsWhitespaceAndMarkup) {
    auto d = load(plist("<key>a</key><string>  two\n lines  </string>"
                        "<key>b</key><string>x<!--note-->y</string>"
                        "<key>c</key><string>a<b>bold</b>c</string>"
                        "<key>d</key><string/>"
                        "<key>e</key><string><![CDATA[<raw>&]]></string>"
                        "<key>f</key><string>&#13;&amp;&#x65E5;</string>"));
    // Leading and trailing blanks and the line break inside the text are all kept.
    EXPECT_EQ(d->Value("a").StringText(), "  two\n lines  ");
    // Comments and child elements inside a string element are kept as raw markup in the text, not
    // stripped.
    EXPECT_EQ(d->Value("b").StringText(), "x<!--note-->y");
    EXPECT_EQ(d->Value("c").StringText(), "a<b>bold</b>c");
    // An empty element still gives a string, not nil.
    EXPECT_EQ(d->Value("d").kind(), Variant::Kind::String);
    EXPECT_EQ(d->Value("d").StringText(), "");
    // CDATA is unwrapped, and its contents are taken as written with no entity expansion.
    EXPECT_EQ(d->Value("e").StringText(), "<raw>&");
    // Character references are expanded; the carriage return comes through because it is written
    // as a reference rather than as a literal CR.
    EXPECT_EQ(d->Value("f").StringText(), "\r&日");
}

TEST(SettingsReader, TextThatIsNoValidUtf8IsReadAsTheWriterWritesIt) {
    // Two names that differ only in bytes that are no UTF-8 are one name
    // once written (each such byte becomes U+FFFD): they are one name when
    // read too, so that what is read is written and read back unchanged.
    auto d = load(plist("<key>a\xFF</key><string>one</string>"
                        "<key>a\xFE</key><string>two\xC3</string>"));
    // Both keys end in a byte that is not UTF-8, become the same key and so share one entry; the
    // later value wins.
    EXPECT_EQ(d->Count(), 1);
    // U+FFFD, the replacement character, is EF BF BD in UTF-8; the stray byte at the end of the
    // value is replaced in the same way.
    EXPECT_EQ(d->Value("a\xEF\xBF\xBD").StringText(), "two\xEF\xBF\xBD");
    const std::string first = XMLDictionary::ExportXMLString(d, true);
    // Reading the output and writing it again gives the same text, so the replacement happens once
    // and is stable.
    EXPECT_EQ(XMLDictionary::ExportXMLString(load(first), true), first);
}

TEST(SettingsReader, EntitiesAreNeverExpanded) {
    // Declared entities, internal or external, stay as text: no input makes
    // the reader fetch a file or blow up in size.
    TempDir dir;
    // A file with known contents: if the external entity were fetched, its text would show up in
    // the value.
    WriteFile(dir.path() / "secret", "secret");
    bool ok = false;
    auto d =
        load("<!DOCTYPE plist [<!ENTITY big \"xxxxxxxxxx\"><!ENTITY ext SYSTEM \"file://" +
                 (dir.path() / "secret").string() +
                 "\">]><plist><dict><key>a</key><string>&big;&ext;&lt;</string></dict></plist>",
             &ok);
    ASSERT_TRUE(ok);
    // Declared entities stay as literal text, while a predefined one such as &lt; is still
    // expanded.
    EXPECT_EQ(d->Value("a").StringText(), "&big;&ext;<");
}

// Integers read a leading number, ignore what follows it and give 0 for no number; a value beyond
// 32 bits becomes a real. Unreadable reals give 0, while infinities and NaN are kept.
TEST(SettingsReader, TextsOfValueElements) {
    struct Case {
        const char* element;
        Variant expected;
    };
    // Dates drop fractions of a second and accept text without a Z or with only a year; an
    // impossible day or hour gives nil. Colours keep the low 24 bits, and an empty one is 0. Data
    // ignores whitespace and accepts missing padding, but gives nil on bad characters or length.
    const Case cases[] = {
        {"<integer>42</integer>", Variant(42)},
        {"<integer> -7 </integer>", Variant(-7)},
        {"<integer>12abc</integer>", Variant(12)},
        {"<integer>abc</integer>", Variant(0)},
        {"<integer>2.9</integer>", Variant(2)},
        {"<integer>-2147483648</integer>", Variant(-2147483647 - 1)},
        {"<integer>2147483648</integer>", Variant(2147483648.0)},
        {"<integer>1099511627776</integer>", Variant(1099511627776.0)},
        {"<real>2.5</real>", Variant(2.5)},
        {"<real>1e+20</real>", Variant(1e20)},
        {"<real>2.5E-3</real>", Variant(2.5e-3)},
        {"<real>0.10000000000000001</real>", Variant(0.1)},
        {"<real>.5</real>", Variant(0.5)},
        {"<real>-inf</real>", Variant(-INFINITY)},
        {"<real>+infinity</real>", Variant(INFINITY)},
        {"<real>nan</real>", Variant(NAN)},
        {"<real>1e999</real>", Variant(INFINITY)},
        {"<real>x</real>", Variant(0.0)},
        {"<date>2024-01-02T03:04:05Z</date>", Variant(Date::FromUTC(2024, 1, 2, 3, 4, 5))},
        {"<date>2024-01-02T03:04:05.75Z</date>", Variant(Date::FromUTC(2024, 1, 2, 3, 4, 5))},
        {"<date>2024-01-02T03:04:05</date>", Variant(Date::FromUTC(2024, 1, 2, 3, 4, 5))},
        {"<date>2024-01-02</date>", Variant(Date::FromUTC(2024, 1, 2))},
        {"<date>2024Z</date>", Variant(Date::FromUTC(2024, 1, 1))},
        {"<date>1900-03-01T00:00:00Z</date>", Variant(Date::FromUTC(1900, 3, 1))},
        {"<date>2023-02-29T00:00:00Z</date>", Variant()},
        {"<date>2024-01-02T24:00:00Z</date>", Variant()},
        {"<date>yesterday</date>", Variant()},
        {"<color>#FF8000</color>", Variant(Color{0xFF8000})},
        {"<color>#ff8000</color>", Variant(Color{0xFF8000})},
        {"<color>#0</color>", Variant(Color{0})},
        {"<color>#1FF8000</color>", Variant(Color{0xFF8000})},
        {"<color>x12</color>", Variant(Color{0x12})},
        {"<color></color>", Variant(Color{0})},
        {"<data>aGVs\n\t\tbG8=</data>",
         Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString("hello")))},
        {"<data>aGVsbG8</data>",
         Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString("hello")))},
        {"<data>\n</data>", Variant(std::make_shared<MemoryBlock>())},
        {"<data>aGVs*bG8=</data>", Variant()},
        {"<data>a</data>", Variant()},
        {"<data>aG=Vs</data>", Variant()},
        {"<file>L3RtcC94</file>", Variant(std::make_shared<FolderItem>("/tmp/x"))},
        {"<file>eA==</file>", Variant()},
        {"<file>!!</file>", Variant()},
        {"<null/>", Variant()},
        {"<TRUE/>", Variant(true)},
        {"<False/>", Variant(false)},
    };
    for (const auto& c : cases) {
        bool ok = false;
        // Each element is the value of the single key "k" in an otherwise empty plist dict.
        auto d = load(plist(std::string("<key>k</key>") + c.element), &ok);
        ASSERT_TRUE(ok) << c.element;
        ASSERT_TRUE(d->HasKey("k")) << c.element;
        // SameValue is trusted to match NaN with NaN here, since a plain equality test would fail
        // for NaN.
        EXPECT_TRUE(SameValue(d->Value("k"), c.expected)) << c.element;
    }
}

TEST(SettingsReader, DatesReadBackAcrossTheYears) {
    // Every date must survive Text then FromText: the first year, the end of 1969, year 0, years
    // before 1 and beyond 9999, the turn of 2038 in 32-bit seconds, and both extremes of Date's
    // 64-bit value.
    for (auto date : {Date::FromUTC(1, 1, 1), Date::FromUTC(1969, 12, 31, 23, 59, 59), Date(0),
                      Date::FromUTC(2000, 2, 29, 12, 0, 0), Date::FromUTC(2038, 1, 19, 3, 14, 8),
                      Date::FromUTC(9999, 12, 31, 23, 59, 59), Date::FromUTC(0, 1, 1),
                      Date::FromUTC(-44, 3, 15, 12), Date::FromUTC(10000, 1, 1), Date(INT64_MAX),
                      Date(INT64_MIN)})
        EXPECT_EQ(Date::FromText(date.Text()), date) << date.Text();
    // A year before 1 is written with a minus sign and padded to four digits.
    EXPECT_EQ(Date::FromUTC(-44, 3, 15, 12).Text(), "-0044-03-15T12:00:00Z");
    // Years past 9999 are written in full, with no cap at four digits.
    EXPECT_EQ(Date::FromUTC(10000, 1, 1).Text(), "10000-01-01T00:00:00Z");
    // Beyond what a date holds, and a year of fewer than four digits.
    EXPECT_FALSE(Date::FromText("999999999999-01-01T00:00:00Z"));
    // A year of fewer than four digits is refused.
    EXPECT_FALSE(Date::FromText("24-01-01"));
}
