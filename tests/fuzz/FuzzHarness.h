#pragma once
// One harness per reader, written for libFuzzer's entry point and replayed by the
// GoogleTest driver (FuzzReplay_test.cpp). A file declares its harness with
//
//   GE_FUZZ_HARNESS(Name, kMemoryBase, kMemoryPerByte) {   // body of (data, size)
//       ...
//   }
//   GE_FUZZ_SEEDS(Name) { return {...}; }                   // valid and hostile inputs
//
// Built for libFuzzer (GE_FUZZ_LIBFUZZER, one harness per program) the body becomes
// LLVMFuzzerTestOneInput; otherwise it joins the table the replay walks. A harness never
// crashes on bad input; what must hold after a read is stated with FUZZ_CHECK.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/HeapGauge.h"

namespace fuzz {

// Heap per input byte for a harness that reads a binary meta stream, writes what read and
// reads that again: a compressed section inflates up to about 1,032 times, and the object
// read, its written bytes, the object read again and its bytes may all be alive at once.
inline constexpr size_t kRoundTripPerByte = 4 * 1100;

// Heap per decoded byte for a harness whose reads go through meta streams: a load may grow
// the heap by eight times the bytes it decoded (the decode budget; its 1 MB allowance is in
// the harness's base), and a harness's written copies and second read add a few more.
inline constexpr size_t kBudgetPerDecodedByte = 12;

using Input = std::vector<uint8_t>;
using Seeds = std::vector<Input>;
using Body = void (*)(const uint8_t* data, size_t size);
using SeedMaker = Seeds (*)();

struct Harness {
    const char* mName;
    Body mBody;
    SeedMaker mSeeds;
    // Peak heap growth allowed while one input runs: base + perByte * input size.
    size_t mMemoryBase;
    size_t mMemoryPerByte;
    // For a harness whose reads go through meta streams (GE_FUZZ_BUDGET): heap per byte its
    // loads decoded (or per input byte, if more). The bound is then the lower of the two:
    // no load may spend more than its decode budget allows, however large the input.
    size_t mMemoryPerDecodedByte = 0;
};

// Peak heap growth allowed for an input of size bytes whose loads decoded decoded bytes.
int64_t HeapBound(const Harness& h, size_t size, uint64_t decoded);

// Names a harness in test output.
inline void PrintTo(const Harness& h, std::ostream* out) { *out << h.mName; }

// The table of harnesses in the replay program (empty in a libFuzzer program).
std::vector<Harness>& Harnesses();
// Adds a harness (or sets its seeds) by name; used by the macros below.
bool Register(const char* name, Body body, size_t memoryBase, size_t memoryPerByte);
bool RegisterSeeds(const char* name, SeedMaker seeds);
bool RegisterBudget(const char* name, size_t memoryPerDecodedByte);
// The harness of that name (made empty if none).
Harness& Named(const char* name);

// A broken promise of a reader: aborts under libFuzzer, fails the replayed input in
// the replay.
void Fail(const char* what, const char* file, int line);

// The peak heap growth of one input, less what the Symbol name table took meanwhile: the
// table grows in steps that fall to whichever input crosses one, so an input's measure
// would depend on every input before it. Also the bytes its meta-stream loads decoded.
class InputHeap {
public:
    InputHeap();
    int64_t Growth() const;
    uint64_t Decoded() const;

private:
    test::HeapPeak mPeak;
    size_t mNamesBefore;
    uint64_t mDecodedBefore;
};

// Runs body once on an empty input, the first time it is given: what a harness pays once
// per process (the fake device, descriptions, name tables) is paid before the inputs whose
// heap growth is measured.
void WarmUp(Body body);

// Runs one input in a libFuzzer program (after WarmUp). With GE_FUZZ_AMPLIFY=1 (the amplification hunt)
// an input whose peak heap growth passes its harness's bound (base + perByte * size, as
// the replay checks) stops the run like a crash, so small inputs that cost far more than
// their bytes are found and kept.
void RunInput(const char* name, Body body, const uint8_t* data, size_t size, size_t memoryBase, size_t memoryPerByte);

// Text and bytes helpers for seeds.
Input Bytes(const std::string& text);
// A binary meta stream file written again with its main section compressed (its version
// records kept; other sections dropped), each chunk deflated as tightly as deflate can: an
// honest small file that inflates to up to a thousand times its size. Empty when the file
// does not open or its main section is too small to be stored compressed.
Input CompressedMainSection(const Input& file);
// The engine's start-up a harness needs (types registered); idempotent.
void EnsureEngine();
// The render device of a headless run (the fake Direct3D, every level kept in memory),
// made once and kept to the end of the process; idempotent.
void EnsureFakeRenderDevice();

} // namespace fuzz

#define FUZZ_CHECK(cond)                                     \
    do {                                                     \
        if (!(cond)) ::fuzz::Fail(#cond, __FILE__, __LINE__); \
    } while (0)

#ifdef GE_FUZZ_LIBFUZZER
#define GE_FUZZ_HARNESS(Name, base, perByte)                                     \
    static void Name##_Body(const uint8_t* data, size_t size);                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {   \
        ::fuzz::EnsureEngine();                                                  \
        ::fuzz::RunInput(#Name, Name##_Body, data, size, base, perByte);         \
        return 0;                                                                \
    }                                                                            \
    static void Name##_Body(const uint8_t* data, size_t size)
#else
#define GE_FUZZ_HARNESS(Name, base, perByte)                                             \
    static void Name##_Body(const uint8_t* data, size_t size);                           \
    [[maybe_unused]] static const bool Name##_registered = ::fuzz::Register(#Name, Name##_Body, base, perByte); \
    static void Name##_Body(const uint8_t* data, size_t size)
#endif

// The harness's loads are held to the decode budget: heapPerDecodedByte per decoded byte.
#define GE_FUZZ_BUDGET(Name, heapPerDecodedByte)                                                      \
    [[maybe_unused]] static const bool Name##_budgeted = ::fuzz::RegisterBudget(#Name, heapPerDecodedByte)

#define GE_FUZZ_SEEDS(Name)                                                                           \
    static ::fuzz::Seeds Name##_Seeds();                                                              \
    [[maybe_unused]] static const bool Name##_seeded = ::fuzz::RegisterSeeds(#Name, Name##_Seeds);     \
    static ::fuzz::Seeds Name##_Seeds()
