// Loading keyframed rotation tracks (200 KeyframedValue<Quaternion> of 100 samples each)
// by the one-pass read, beside the member-by-member read of the same bytes by a stream
// that does not check versions (its record of the keyframed class names another build).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/KeyframedValue.h"
#include "meta/MetaStream.h"
#include "stream/DataStreamBuffer.h"

namespace {

constexpr int kTracks = 200;
constexpr int kSamples = 100;

std::vector<uint8_t> StoredTracks() {
    MetaStream s;
    s.OpenForWrite(Symbol(), false);
    MetaClassDescription* d = GetMetaClassDescription<KeyframedValue<Quaternion>>();
    for (int t = 0; t < kTracks; ++t) {
        KeyframedValue<Quaternion> v;
        v.mName = Symbol("bone");
        for (int i = 0; i < kSamples; ++i) {
            Quaternion q;
            q.SetAxisAngle({0, 1, 0}, 0.01f * float(i + t));
            v.mSamples.PushBack({float(i) / 30.0f, 1.0f, true, eTangentSmooth, q});
        }
        Meta::PerformOperation(&v, d, nullptr, MetaOperation_Serialize, &s);
    }
    Ptr<DataStream> out = s.CloseToStream();
    std::vector<uint8_t> bytes(size_t(out->GetSize()));
    out->ReadExact(0, bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// The same bytes with the keyframed class's version record changed, so that only the
// member-by-member read applies.
std::vector<uint8_t> WithOtherVersion(std::vector<uint8_t> bytes) {
    const uint64_t name = GetMetaClassDescription<KeyframedValue<Quaternion>>()->GetNameSymbol().GetCRC();
    uint32_t count;
    std::memcpy(&count, bytes.data() + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* record = bytes.data() + 20 + 12 * size_t(i);
        uint64_t symbol;
        std::memcpy(&symbol, record, 8);
        if (symbol == name) record[8] ^= 1;
    }
    return bytes;
}

// The stream is opened once; each pass reads the tracks from its start into new values.
void ReadTracks(benchmark::State& state, std::vector<uint8_t> bytes, bool skipVersionCheck) {
    MetaClassDescription* d = GetMetaClassDescription<KeyframedValue<Quaternion>>();
    Ptr<DataStream> in = DataStreamBuffer::CreateForName(Symbol("bench.tracks"), bytes.data(), bytes.size());
    MetaStream s;
    s.Open(in, MetaStream::eMode_Read, 0);
    if (skipVersionCheck) s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    const uint64_t start = s.GetPos();
    for (auto _ : state) {
        s.SetPos(start);
        auto tracks = std::make_unique<KeyframedValue<Quaternion>[]>(kTracks);
        int ok = 0;
        for (int t = 0; t < kTracks; ++t)
            ok += Meta::PerformOperation(&tracks[t], d, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
        if (ok != kTracks || tracks[kTracks - 1].GetNumKeys() != kSamples) state.SkipWithError("a track did not read");
        benchmark::DoNotOptimize(tracks.get());
        // Freeing is not loading (and trims the heap, which would swamp both rows).
        state.PauseTiming();
        tracks.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTracks * kSamples);
}

void BM_KeyframedQuaternionTracks_FastRead(benchmark::State& state) { ReadTracks(state, StoredTracks(), false); }
BENCHMARK(BM_KeyframedQuaternionTracks_FastRead)->Unit(benchmark::kMillisecond);

void BM_KeyframedQuaternionTracks_MemberwiseBaseline(benchmark::State& state) {
    ReadTracks(state, WithOtherVersion(StoredTracks()), true);
}
BENCHMARK(BM_KeyframedQuaternionTracks_MemberwiseBaseline)->Unit(benchmark::kMillisecond);

} // namespace
