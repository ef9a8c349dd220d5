/*
 * Gives the settings store's tests a recursive Variant comparison that reports where two values
 * first differ, whole-file binary reads and writes, a temporary folder that removes itself, and a
 * sorted listing of a folder's files. SameValue descends through dictionaries and collections and
 * extends a path string at each level, so a failure names the entry: key "Prefs" holding a
 * collection whose item 2 differs gives "/Prefs[2]: ...". TempDir makes its folder in the
 * constructor and deletes it with everything in it in the destructor, so a test must keep the
 * object alive while it uses path().
 */
#pragma once
// Helpers for the settings store's tests: deep comparison of values and a
// private Preferences folder.

#include "settings/XMLDictionary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace settings_test {

// Same kind and value; containers compared entry by entry (dictionaries
// also by key order).
inline ::testing::AssertionResult SameValue(const Variant& a, const Variant& b,
                                            const std::string& at = "") {
    if (a.kind() != b.kind())
        return ::testing::AssertionFailure() << at << ": kinds differ";
    switch (a.kind()) {
    case Variant::Kind::Dictionary: {
        // Dictionaries are compared by position, so two with the same entries in another key order
        // fail at the first key that differs.
        auto x = a.DictionaryValue(), y = b.DictionaryValue();
        if (x->Count() != y->Count())
            return ::testing::AssertionFailure()
                   << at << ": " << x->Count() << " entries vs " << y->Count();
        for (std::size_t i = 0; i < x->Count(); ++i) {
            if (!(x->Key(i) == y->Key(i)))
                return ::testing::AssertionFailure() << at << ": key " << i << " differs";
            // The key's string form extends the path, so a nested failure names every key on the
            // way down.
            auto r = SameValue(x->ValueAt(i), y->ValueAt(i), at + "/" + x->Key(i).StringValue());
            if (!r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case Variant::Kind::Collection: {
        auto x = a.CollectionValue(), y = b.CollectionValue();
        if (x->Count() != y->Count())
            return ::testing::AssertionFailure()
                   << at << ": " << x->Count() << " items vs " << y->Count();
        // Collection items are numbered from 1 to Count inclusive, and the path shows that same
        // 1-based number.
        for (std::size_t i = 1; i <= x->Count(); ++i) {
            auto r = SameValue(x->Item(i), y->Item(i), at + "[" + std::to_string(i) + "]");
            if (!r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case Variant::Kind::MemoryBlock:
        // Compares what the two handles point to rather than the handles, so equal bytes in
        // separate blocks pass.
        return *a.MemoryBlockValue() == *b.MemoryBlockValue()
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << at << ": bytes differ";
    case Variant::Kind::FolderItem:
        return *a.FolderItemValue() == *b.FolderItemValue()
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << at << ": items differ";
    default:
        // Every other kind uses Variant's own equality, and on failure both values are printed in
        // their string form.
        return a == b ? ::testing::AssertionSuccess()
                      : ::testing::AssertionFailure()
                            << at << ": " << a.StringValue() << " vs " << b.StringValue();
    }
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    // Copies the whole file through its buffer; a file that cannot be opened yields an empty
    // string.
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    // The temporary stream truncates any existing file and is flushed and closed at the end of
    // this statement, so the file is complete when WriteFile returns; binary mode stops newline
    // translation.
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh, empty folder that is removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vanu-settings-XXXXXX");
        // mkdtemp overwrites the XXXXXX in place with unique characters, which is why it gets the
        // string's writable buffer.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if the folder is already gone
        // or cannot be removed.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The files in a folder, by name.
inline std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so sorting lets tests compare the list against a
    // fixed expected vector.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace settings_test
