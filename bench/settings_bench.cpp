// The settings store: writing and reading the settings file, and a
// generated document of about 1 MB with every kind of value, nested.
//
// With VANU_BENCH_DIR set, the benchmarks work in that folder and leave the
// generated document there as doc.plist (bench/settings_compare.py times the
// peers on the same document); otherwise in a temporary folder.

#include "settings/XMLDictionary.h"
#include "settings/forPrefs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Built once on first call: with VANU_BENCH_DIR set and non-empty, that folder is created if
// needed and used as is; otherwise a fresh temporary folder is made and removed at exit.
fs::path workDir() {
    static const fs::path dir = [] {
        if (const char* d = std::getenv("VANU_BENCH_DIR"); d && *d) {
            fs::create_directories(d);
            return fs::path(d);
        }
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "vanu-bench-XXXXXX").string();
        static const fs::path made(::mkdtemp(tmpl.data()));
        // atexit takes a plain function pointer, so the lambda cannot capture; it reaches the
        // folder through the static made instead.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(made, ec);
        });
        return made;
    }();
    return dir;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// About 1 MB in the property-list dialect: records of every kind, nested.
std::shared_ptr<Dictionary> generated() {
    // 1500 records, each under the key "record i", so every key is distinct.
    auto d = Dictionary::Make();
    for (int i = 0; i < 1500; ++i) {
        auto r = Dictionary::Make();
        r->Value("name", Variant("アプリケーション " + std::to_string(i) + " & <more>"));
        // Spans negative and positive values: i = 0 gives -1000000, i = 1499 gives 10870581.
        r->Value("count", Variant(i * 7919 - 1000000));
        r->Value("ratio", Variant(i / 7.0));
        r->Value("when", Variant(Date(1700000000 + std::int64_t(i) * 3600)));
        r->Value("on", Variant(i % 3 == 0));
        std::string bytes;
        for (int b = 0; b < 48; ++b)
            bytes += char((i * 31 + b) & 0xFF);
        r->Value("blob", Variant(std::make_shared<MemoryBlock>(MemoryBlock::FromString(bytes))));
        auto list = Collection::Make();
        for (int k = 0; k < 4; ++k)
            list->Add(Variant("item " + std::to_string(k)));
        auto inner = Dictionary::Make();
        inner->Value("depth", Variant(2));
        auto innermost = Dictionary::Make();
        // Leading, trailing and doubled spaces check that text is kept exactly.
        innermost->Value("text", Variant(std::string(" spaced  text ")));
        inner->Value("more", Variant(innermost));
        list->Add(Variant(inner));
        r->Value("list", Variant(list));
        d->Value("record " + std::to_string(i), Variant(r));
    }
    return d;
}

// The document is generated once and shared, so no benchmark's time includes building it.
const std::shared_ptr<Dictionary>& document() {
    static const auto d = generated();
    return d;
}

// Written on first use only; BM_Document_Load reads this file back.
fs::path documentFile() {
    static const fs::path p = [] {
        fs::path f = workDir() / "doc.plist";
        XMLDictionary::SaveXML(document(), std::make_shared<FolderItem>(f.string()), true);
        return f;
    }();
    return p;
}

// Each settings benchmark starts from defaults with a config folder inside the work folder and a
// three-entry list with non-ASCII text.
void useSettingsFolder() {
    ::setenv("XDG_CONFIG_HOME", (workDir() / "config").c_str(), 1);
    forPrefs::ResetToStart();
    forPrefs::SetDefault();
    forPrefs::gRegistApp = {"Safari", "Terminal", "メール"};
}

void BM_SettingsFile_Write(benchmark::State& state) {
    useSettingsFolder();
    for (auto _ : state)
        forPrefs::PrefsWrite();
}
BENCHMARK(BM_SettingsFile_Write);

void BM_SettingsFile_Read(benchmark::State& state) {
    useSettingsFolder();
    // One write first, so the reads below have a file to read.
    forPrefs::PrefsWrite();
    for (auto _ : state)
        forPrefs::PrefsRead();
    // The list written holds three entries, so any other count means the read lost them.
    if (forPrefs::gRegistApp.size() != 3)
        state.SkipWithError("settings did not read back");
}
BENCHMARK(BM_SettingsFile_Read);

void BM_Document_Export(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s = XMLDictionary::ExportXMLString(document(), true);
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    // The size of the last export; every iteration produces the same text.
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_Document_Export)->Unit(benchmark::kMillisecond);

void BM_Document_Save(benchmark::State& state) {
    auto file = std::make_shared<FolderItem>((workDir() / "save.plist").string());
    for (auto _ : state)
        XMLDictionary::SaveXML(document(), file, true);
}
BENCHMARK(BM_Document_Save)->Unit(benchmark::kMillisecond);

void BM_Document_Load(benchmark::State& state) {
    const fs::path f = documentFile();
    for (auto _ : state) {
        auto d = Dictionary::Make();
        // The file is read inside the loop, so its reading counts in the time.
        if (!XMLDictionary::LoadXML(d, readFile(f)))
            state.SkipWithError("not accepted");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * fs::file_size(f)));
}
BENCHMARK(BM_Document_Load)->Unit(benchmark::kMillisecond);

} // namespace

// Unlike the other benchmark programs, no QApplication is created here.
BENCHMARK_MAIN();
