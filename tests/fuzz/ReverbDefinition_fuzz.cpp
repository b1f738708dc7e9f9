// Reverb definitions ("reverb"): whatever bytes read as one, converting it to the output's
// record and blending it with the presets stays defined (a damaged file may hold NaN,
// infinities and levels far beyond an int), and the conversions keep their promises.
#include <cmath>
#include <limits>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "scene/SoundReverbDefinition.h"

namespace {

std::vector<uint8_t> ReverbFuzzSeed(const SoundReverbDefinition& definition) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    SoundReverbDefinition copy = definition;
    if (Meta::PerformOperation(&copy, GetMetaClassDescription<SoundReverbDefinition>(), nullptr,
                               MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

} // namespace

GE_FUZZ_BUDGET(ReverbDefinition, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(ReverbDefinition, 1 << 20, fuzz::kRoundTripPerByte) {
    MetaStream s;
    if (!s.Open(StreamOf(std::vector<uint8_t>(data, data + size)), MetaStream::eMode_Read, 0)) return;
    SoundReverbDefinition read;
    if (Meta::PerformOperation(&read, GetMetaClassDescription<SoundReverbDefinition>(), nullptr,
                               MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return;
    const plat::AudioReverbProperties r = read.ToLibraryProperties();
    FUZZ_CHECK(r.environment == (read.mbEnabled ? 0 : -1));
    FUZZ_CHECK(r.flags == 0x33Fu);
    if (std::isnan(read.mfRoomEffectLevel)) FUZZ_CHECK(r.room == -10000);
    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, std::nanf("")}) {
        const SoundReverbDefinition in = SoundReverbDefinition::Interpolate(off, read, t);
        const SoundReverbDefinition out = SoundReverbDefinition::Interpolate(read, off, t);
        in.ToLibraryProperties();
        out.ToLibraryProperties();
        if (t >= 1.0f) FUZZ_CHECK(out == off);
        if (t >= 1.0f && read.IsFinite()) FUZZ_CHECK(in == read);
        // Switching on is immediate; switching off waits for the end (NaN counts as 0).
        FUZZ_CHECK(in.mbEnabled == read.mbEnabled);
        FUZZ_CHECK(out.mbEnabled == (read.mbEnabled && !(t >= 1.0f)));
    }
}

GE_FUZZ_SEEDS(ReverbDefinition) {
    fuzz::EnsureEngine();
    SoundReverbDefinition hostile;
    const float inf = std::numeric_limits<float>::infinity();
    hostile.mfRoomEffectLevel = std::nanf("");
    hostile.mfReflections = inf;
    hostile.mfReverb = -inf;
    hostile.mfDecayTime = std::nanf("");
    hostile.mfRoomEffectLevelHighFrequency = 3e38f;
    SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    return {
        ReverbFuzzSeed(SoundReverbDefinition()),
        ReverbFuzzSeed(off),
        ReverbFuzzSeed(SoundReverbDefinition::FromPreset(22)),
        ReverbFuzzSeed(hostile),
    };
}
