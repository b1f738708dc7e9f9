// A vertex position track of about 65 KB (31 keys of 2048 samples, 8 bits a sample, one
// key a frame), written out bit by bit here: loading it and playing it four times round,
// wrapping back to the start each loop, beside the same load and the same number of
// evaluations played once through and then held inside the last segment. Keys are decoded
// at load, so the ratio stays near 1; a track that decoded its keys again at every wrap
// measures about 2.5x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/CompressedVertexKeys.h"
#include "anim/KeyDataLoadContext.h"
#include "core/ComputedValueDerived.h"
#include "meta/MetaStream.h"
#include "stream/DataStreamBuffer.h"

namespace {

constexpr uint16_t kVertexTrackKeys = 31;
constexpr uint16_t kVertexTrackSamples = 2048;
constexpr int kVertexTrackLoops = 4;

// Little-endian bits, least significant first.
class VertexTrackBits {
public:
    VertexTrackBits& Put(uint32_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++mBit) {
            if (mBit / 8 >= mBytes.size()) mBytes.push_back(0);
            if ((value >> i) & 1u) mBytes[mBit / 8] |= uint8_t(1u << (mBit % 8));
        }
        return *this;
    }
    VertexTrackBits& Float(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return Put(u, 32);
    }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mBit = 0;
};

// One position stream of all samples in one block: header (range code width 0, width fields
// of 2 bits, run field of 12 bits, range 0 to 1), a block with its range as a float and
// widths 3, 3 and 2, then per sample a repeat bit (chain only) and 8 bits of codes. The x
// codes are all above the middle, so x grows along the chain and from key to key: no two
// neighbours share a base and none lies at the origin, and every base costs its 8 bits.
void VertexTrackStream(VertexTrackBits& w, bool chain, uint32_t key) {
    w.Put(0, 4).Put(2, 3).Put(2, 3).Put(2, 3).Put(12, 4).Float(0.0f).Float(1.0f);
    w.Put(0, 1).Float(0.01f).Put(3, 2).Put(3, 2).Put(2, 2).Put(kVertexTrackSamples, 12);
    for (uint32_t i = 0; i < kVertexTrackSamples; ++i) {
        if (chain) w.Put(0, 1).Put(4 + i % 4, 3).Put(i % 8, 3).Put(i % 4, 2);
        else w.Put(7, 3).Put(key % 8, 3).Put(key % 4, 2);
    }
}

// The stored track: u16 value byte count, the streams, u16 keys, u16 samples, then key
// times one frame apart (a signed block of step width 0 keeps the starting step of 1/30).
std::vector<uint8_t> VertexTrackRecord() {
    VertexTrackBits values;
    VertexTrackStream(values, true, 0);
    for (uint32_t k = 1; k < kVertexTrackKeys; ++k) VertexTrackStream(values, false, k);
    const std::vector<uint8_t>& bits = values.Bytes();
    VertexTrackBits times;
    times.Put(0, 3).Put(7, 3).Put(0, 4).Put(0, 3).Put(1, 1).Put(kVertexTrackKeys, 8);
    std::vector<uint8_t> record;
    record.reserve(bits.size() + times.Bytes().size() + 8);
    const auto put16 = [&](size_t x) {
        record.push_back(uint8_t(x));
        record.push_back(uint8_t(x >> 8));
    };
    put16(bits.size());
    for (uint8_t b : bits) record.push_back(b);
    put16(kVertexTrackKeys);
    put16(kVertexTrackSamples);
    record.push_back(uint8_t(times.Bytes().size()));
    for (uint8_t b : times.Bytes()) record.push_back(b);
    return record;
}

// The record inside a meta stream opened for reading, as an animation's load sees it.
struct VertexTrackSource {
    VertexTrackSource() {
        std::vector<uint8_t> record = VertexTrackRecord();
        valueBytes = uint32_t(record[0]) | uint32_t(record[1]) << 8;
        MetaStream w;
        w.OpenForWrite(Symbol(), false);
        w.SerializeBytes(record.data(), uint32_t(record.size()));
        Ptr<DataStream> out = w.CloseToStream();
        bytes.resize(size_t(out->GetSize()));
        out->ReadExact(0, bytes.data(), uint32_t(bytes.size()));
        in = DataStreamBuffer::CreateForName(Symbol("bench.vertex"), bytes.data(), bytes.size());
        stream.Open(in, MetaStream::eMode_Read, 0);
        start = stream.GetPos();
        block.resize(valueBytes + 64);
    }
    std::vector<uint8_t> bytes;
    Ptr<DataStream> in;
    MetaStream stream;
    uint64_t start = 0;
    uint32_t valueBytes = 0;
    std::vector<uint8_t> block; // the key-data block
};

// Loads the track, then evaluates it frame by frame at the times timeOf gives.
template <class TimeOf> void VertexTrackPlay(benchmark::State& state, TimeOf timeOf) {
    VertexTrackSource source;
    const int frames = kVertexTrackLoops * kVertexTrackKeys;
    for (auto _ : state) {
        source.stream.SetPos(source.start);
        KeyDataLoadContext context{&source.stream, source.block.data(), uint32_t(source.block.size()), 0};
        CompressedVertexPositionKeys track;
        if (!track.LoadKeyData(context, 0)) {
            state.SkipWithError("the track did not load");
            break;
        }
        const float full = 1.0f;
        for (int f = 0; f < frames; ++f) {
            ComputedValue<K3PositionBufferSample> r;
            track.ComputeValue(&r, nullptr, timeOf(f), &full);
            benchmark::DoNotOptimize(r.mValue.mpData.get());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    state.counters["value_bytes"] = double(source.valueBytes);
}

void BM_VertexKeyTrack_LoadAndPlayAcrossWraps(benchmark::State& state) {
    VertexTrackPlay(state, [](int f) { return float(f % kVertexTrackKeys) / 30.0f; });
}
BENCHMARK(BM_VertexKeyTrack_LoadAndPlayAcrossWraps)->Unit(benchmark::kMillisecond);

void BM_Baseline_VertexKeyTrack_LoadAndPlayOnce(benchmark::State& state) {
    VertexTrackPlay(state, [](int f) { return float(std::min(f, kVertexTrackKeys - 2)) / 30.0f + 0.5f / 30.0f; });
}
BENCHMARK(BM_Baseline_VertexKeyTrack_LoadAndPlayOnce)->Unit(benchmark::kMillisecond);

} // namespace
