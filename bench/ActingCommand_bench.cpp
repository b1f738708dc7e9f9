// Parsing acting-command texts of one-letter unknown words beside texts of the same length
// made of plain dialog words (unknown_over_plain), and the same unknown-word text at two
// lengths (long_over_short). Texts longer than the parser's cut parse only their head, so
// the 500 over 50 row is the one that shows how the cost grows with the words parsed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "chore/ActingCommand.h"
#include "chore/ChoreMetaClasses.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"

namespace {

// Style guides are looked up by name, so the parse needs an object cache.
class ActingBenchRuntime {
public:
    ActingBenchRuntime() {
        static const bool once = (ResourceLogicalLocation::InitializeRegistry(), RegisterChoreMetaClasses(), true);
        (void)once;
        mCache = new ObjCacheMgr;
    }
    ~ActingBenchRuntime() { test::ShutDownObjectCache(mCache); }

private:
    ObjCacheMgr* mCache = nullptr;
};

// Words of the pattern repeated to exactly size characters.
String ActingBenchText(const std::string& pattern, size_t size) {
    std::string out;
    while (out.size() < size) out += pattern;
    out.resize(size);
    return String(out);
}

const std::string kUnknownWords = "q ";
const std::string kPlainWords = "well I never thought we would meet again in this old town ";

double ActingBenchParseSeconds(const String& text, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        ActingCommandSequence::Context c;
        benchmark::DoNotOptimize(c.Parse(text, "MAYA"));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Unknown words over plain words of the same length.
void BM_ActingParseUnknownWords(benchmark::State& state) {
    ActingBenchRuntime runtime;
    const size_t size = size_t(state.range(0));
    const String unknown = ActingBenchText(kUnknownWords, size);
    const String plain = ActingBenchText(kPlainWords, size);
    double unknownSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        unknownSeconds += ActingBenchParseSeconds(unknown, 1);
        plainSeconds += ActingBenchParseSeconds(plain, 1);
    }
    state.counters["unknown_over_plain"] = plainSeconds > 0 ? unknownSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ActingParseUnknownWords)->Arg(500)->Arg(60000)->Unit(benchmark::kMicrosecond);

// Unknown words: range(1) characters over range(0).
void BM_ActingParseUnknownLength(benchmark::State& state) {
    ActingBenchRuntime runtime;
    const String shortText = ActingBenchText(kUnknownWords, size_t(state.range(0)));
    const String longText = ActingBenchText(kUnknownWords, size_t(state.range(1)));
    double shortSeconds = 0, longSeconds = 0;
    for (auto _ : state) {
        shortSeconds += ActingBenchParseSeconds(shortText, 1);
        longSeconds += ActingBenchParseSeconds(longText, 1);
    }
    state.counters["long_over_short"] = shortSeconds > 0 ? longSeconds / shortSeconds : 0;
}
BENCHMARK(BM_ActingParseUnknownLength)->Args({50, 500})->Args({6000, 60000})->Unit(benchmark::kMicrosecond);

} // namespace
