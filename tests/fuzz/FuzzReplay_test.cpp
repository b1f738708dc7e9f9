// The replay of every harness over its seeds and its checked-in corpus
// (tests/fuzz/corpus/<Name>/), one test per harness, with a time and a heap bound per
// input: a reader that hangs or allocates far beyond its input fails here long before a
// libFuzzer hunt would meet it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "fuzz/FuzzHarness.h"
#include "support/HeapGauge.h"

namespace {

// ---- the watchdog: an input still running after the limit stops the program ----

class Watchdog {
public:
    explicit Watchdog(const std::string& input) : mInput(input), mThread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mWake.notify_one();
        mThread.join();
    }

private:
    static std::chrono::seconds Limit() {
        const char* text = std::getenv("GE_FUZZ_INPUT_SECONDS");
        return std::chrono::seconds(text ? std::max(1, std::atoi(text)) : 20);
    }
    void Watch() {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mWake.wait_for(lock, Limit(), [this] { return mDone; })) {
            // A hang cannot be unwound: name the input and stop, as libFuzzer's -timeout does.
            std::fprintf(stderr, "fuzz replay: %s still runs after the limit (GE_FUZZ_INPUT_SECONDS)\n", mInput.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
    std::string mInput;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    std::thread mThread;
};

std::string gCurrentInput;

std::vector<std::pair<std::string, fuzz::Input>> InputsOf(const fuzz::Harness& h) {
    std::vector<std::pair<std::string, fuzz::Input>> inputs;
    if (h.mSeeds) {
        fuzz::Seeds seeds = h.mSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) inputs.emplace_back("seed " + std::to_string(i), std::move(seeds[i]));
    }
    const std::filesystem::path folder = std::filesystem::path(GE_SOURCE_DIR) / "tests/fuzz/corpus" / h.mName;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        inputs.emplace_back(path.filename().string(), fuzz::Input(std::istreambuf_iterator<char>(in), {}));
    }
    return inputs;
}

class FuzzReplay : public testing::TestWithParam<fuzz::Harness> {};

TEST_P(FuzzReplay, EveryCorpusInputRunsWithinItsBounds) {
    const fuzz::Harness& h = GetParam();
    ASSERT_TRUE(h.mBody) << "seeds without a harness";
    fuzz::EnsureEngine();
    fuzz::WarmUp(h.mBody);
    const auto inputs = InputsOf(h);
    EXPECT_FALSE(inputs.empty()) << "a harness needs at least one seed";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        gCurrentInput = std::string(h.mName) + " " + name;
        const fuzz::InputHeap heap;
        {
            Watchdog watchdog(gCurrentInput);
            // An exact-size copy, so a read past the input is a sanitizer report.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
            std::copy(bytes.begin(), bytes.end(), copy.get());
            h.mBody(copy.get(), bytes.size());
        }
        if (test::HeapGauge::kGauged) {
            const int64_t grew = heap.Growth();
            const int64_t bound = fuzz::HeapBound(h, bytes.size(), heap.Decoded());
            if (std::getenv("GE_FUZZ_HEAP_REPORT"))
                std::printf("%s %s: %zu bytes, %llu decoded, grew %lld, bound %lld\n", h.mName, name.c_str(),
                            bytes.size(), (unsigned long long)heap.Decoded(), (long long)grew, (long long)bound);
            EXPECT_LE(grew, bound) << "peak heap growth of " << bytes.size() << " input bytes (" << heap.Decoded()
                                   << " decoded)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Harness, FuzzReplay, testing::ValuesIn(fuzz::Harnesses()),
                         [](const testing::TestParamInfo<fuzz::Harness>& info) { return std::string(info.param.mName); });

} // namespace

void fuzz::Fail(const char* what, const char* file, int line) {
    ADD_FAILURE_AT(file, line) << gCurrentInput << ": " << what;
}
