// The harness table, the engine start-up harnesses share, and (in a libFuzzer program)
// the export of a harness's seeds into a corpus folder.
#include "fuzz/FuzzHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Platform/Deflate.h"
#include "Platform/FakeDirect3D9.h"
#include "core/LittleEndian.h"
#include "core/Color.h"
#include "core/String.h"
#include "core/SymbolNames.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/MetaClassDescription.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "meta/support/StreamBytes.h"
#include "render/DeviceSceneHooks.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "support/HeapGauge.h"

namespace fuzz {

InputHeap::InputHeap() : mNamesBefore(SymbolNameTableHeapBytes()), mDecodedBefore(MetaStream::GetDecodedBytesInProcess()) {}

uint64_t InputHeap::Decoded() const { return MetaStream::GetDecodedBytesInProcess() - mDecodedBefore; }

int64_t HeapBound(const Harness& h, size_t size, uint64_t decoded) {
    const uint64_t perInput = uint64_t(h.mMemoryPerByte) * size;
    if (!h.mMemoryPerDecodedByte) return int64_t(h.mMemoryBase + perInput);
    const uint64_t perDecoded = uint64_t(h.mMemoryPerDecodedByte) * std::max<uint64_t>(decoded, size);
    return int64_t(h.mMemoryBase + std::min(perInput, perDecoded));
}

int64_t InputHeap::Growth() const {
    return mPeak.Growth() - int64_t(SymbolNameTableHeapBytes() - mNamesBefore);
}

void WarmUp(Body body) {
    static std::vector<Body> warmed;
    if (std::find(warmed.begin(), warmed.end(), body) != warmed.end()) return;
    warmed.push_back(body);
    static const uint8_t kNothing[1] = {};
    body(kNothing, 0);
}

void RunInput(const char* name, Body body, const uint8_t* data, size_t size, size_t memoryBase, size_t memoryPerByte) {
    static const bool amplify = [] {
        const char* text = std::getenv("GE_FUZZ_AMPLIFY");
        return text && *text && *text != '0';
    }();
    WarmUp(body);
    const InputHeap heap;
    body(data, size);
    if (!amplify || !test::HeapGauge::kGauged) return;
    const int64_t grew = heap.Growth();
    Harness& h = Named(name);
    h.mMemoryBase = memoryBase;
    h.mMemoryPerByte = memoryPerByte;
    const int64_t bound = HeapBound(h, size, heap.Decoded());
    if (grew > bound) {
        std::fprintf(stderr,
                     "fuzz amplification: %zu input bytes (%llu decoded) grew the heap by %lld bytes (bound %lld)\n",
                     size, static_cast<unsigned long long>(heap.Decoded()), static_cast<long long>(grew),
                     static_cast<long long>(bound));
        std::abort();
    }
}

std::vector<Harness>& Harnesses() {
    static std::vector<Harness> table;
    return table;
}

Harness& Named(const char* name) {
    for (Harness& h : Harnesses())
        if (std::strcmp(h.mName, name) == 0) return h;
    Harnesses().push_back(Harness{name, nullptr, nullptr, 0, 0});
    return Harnesses().back();
}

bool Register(const char* name, Body body, size_t memoryBase, size_t memoryPerByte) {
    Harness& h = Named(name);
    h.mBody = body;
    h.mMemoryBase = memoryBase;
    h.mMemoryPerByte = memoryPerByte;
    return true;
}

bool RegisterBudget(const char* name, size_t memoryPerDecodedByte) {
    Named(name).mMemoryPerDecodedByte = memoryPerDecodedByte;
    return true;
}

bool RegisterSeeds(const char* name, SeedMaker seeds) {
    Named(name).mSeeds = seeds;
    return true;
}

Input Bytes(const std::string& text) { return Input(text.begin(), text.end()); }

namespace {

// A container of window-sized chunks, each deflated as tightly as deflate can: what a
// hostile writer would store, not the engine's quick level.
Input TightContainer(const Input& payload) {
    constexpr uint32_t kWindow = MetaStream::kCompressWindow;
    const uint32_t chunks = uint32_t((payload.size() + kWindow - 1) / kWindow);
    plat::DeflateParams params;
    params.level = 9;
    Input header, body;
    auto put = [&header](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(uint8_t(v >> (8 * i)));
    };
    header.insert(header.end(), {'Z', 'C', 'M', 'Q'});
    put(kWindow, 4);
    put(chunks, 4);
    uint64_t offset = 8 * uint64_t(chunks) + 20;
    put(offset, 8);
    Input window(kWindow), packed(kWindow + 1024);
    for (uint32_t i = 0; i < chunks; ++i) {
        const size_t from = size_t(i) * kWindow, n = std::min<size_t>(kWindow, payload.size() - from);
        std::fill(window.begin(), window.end(), 0);
        std::copy_n(payload.begin() + long(from), n, window.begin());
        size_t size = packed.size();
        if (!plat::DeflateRaw(packed.data(), &size, window.data(), kWindow, params)) return {};
        body.insert(body.end(), packed.begin(), packed.begin() + long(size));
        put(offset += size, 8);
    }
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

} // namespace

Input CompressedMainSection(const Input& file) {
    MetaStream r;
    if (!r.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0)) return {};
    Input main(size_t(r.GetSectionSize()));
    if (!r.SerializeBytes(main.data(), uint32_t(main.size()))) return {};
    if (main.size() <= MetaStream::kCompressThreshold) return {};
    // Only the main section is kept: the header, the version records, then the container.
    const Input container = TightContainer(main);
    const uint32_t records = file.size() >= 20 ? ReadLE32(&file[16]) : 0;
    const size_t recordsEnd = 20 + 12 * size_t(records);
    if (container.empty() || recordsEnd > file.size()) return {};
    Input out{'5', 'V', 'S', 'M'};
    const uint32_t sizes[3] = {uint32_t(container.size()) | MetaStream::kSectionCompressedBit, 0, 0};
    for (uint32_t v : sizes)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), file.begin() + 16, file.begin() + long(recordsEnd));
    out.insert(out.end(), container.begin(), container.end());
    return out;
}

void EnsureEngine() {
    static const bool ready = [] {
        // Stored values name their type by Symbol: build the descriptions they may name.
        GetMetaClassDescription<bool>();
        GetMetaClassDescription<int32_t>();
        GetMetaClassDescription<uint32_t>();
        GetMetaClassDescription<int64_t>();
        GetMetaClassDescription<float>();
        GetMetaClassDescription<double>();
        GetMetaClassDescription<String>();
        GetMetaClassDescription<Symbol>();
        GetMetaClassDescription<Vector2>();
        GetMetaClassDescription<Vector3>();
        GetMetaClassDescription<Color>();
        GetMetaClassDescription<PropertySet>();
        return true;
    }();
    (void)ready;
}

void EnsureFakeRenderDevice() {
    static const bool made = [] {
        // Never destroyed: the device outlives every harness.
        static auto* backend = new plat::d3d9::FakeBackend(plat::d3d9::FakeProfile::Capable());
        static auto* prefs = new PropertySet;
        static int window = 0;
        plat::d3d9::SetBackend(backend);
        RenderDevice::Hooks hooks;
        hooks.getPreferences = [] { return prefs; };
        RenderDevice::SetHooks(hooks);
        InstallDeviceSceneHooks();
        prefs->SetKeyValue(Symbol("Windowed"), true, true);
        prefs->SetKeyValue(Symbol("Window Size"), Vector2(800, 450), true);
        PropertySet::ProcessPendingChanges();
        return RenderDevice::Create(&window);
    }();
    (void)made;
}

#ifdef GE_FUZZ_LIBFUZZER
void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}
#endif

} // namespace fuzz

#ifdef GE_FUZZ_LIBFUZZER
// GE_FUZZ_SEEDS_TO=<folder>: writes the harness's seeds there (seed-<n>) before the run,
// so a hunt starts from valid files and the known hostile ones.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureEngine();
    const char* folder = std::getenv("GE_FUZZ_SEEDS_TO");
    if (!folder) return 0;
    for (const fuzz::Harness& h : fuzz::Harnesses()) {
        if (!h.mSeeds) continue;
        const fuzz::Seeds seeds = h.mSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
        }
    }
    return 0;
}
#endif
