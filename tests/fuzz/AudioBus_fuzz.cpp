// Bus files ("audiobus"): whatever bytes read as a holder, the bus tree built from it is a
// tree (every bus reaches "master" without meeting itself, "music" and "sfx" exist), its
// reverb scales multiply down each path, it tears down cleanly, and what read writes back
// and reads again as an equal holder.
#include <cmath>
#include <vector>

#include "audio/SoundBusDescription.h"
#include "audio/SoundBusSystem.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"

namespace {

MetaClassDescription* AudioBusHolderDesc() { return GetMetaClassDescription<SoundBusSystem::BusHolder>(); }

bool AudioBusRead(const std::vector<uint8_t>& bytes, SoundBusSystem::BusHolder& out) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&out, AudioBusHolderDesc(), nullptr, MetaOperation_Serialize, &s) ==
           eMetaOp_Succeed;
}

std::vector<uint8_t> AudioBusWrite(SoundBusSystem::BusHolder& holder) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&holder, AudioBusHolderDesc(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

// A holder whose master has a chain of `depth` - 1 descendants, stored by hand (a writer
// refuses a chain past the limit) in a stream without version records.
std::vector<uint8_t> AudioBusChain(int depth) {
    ByteBuilder collection;
    collection.Block(ByteBuilder().U32(0)).Block(ByteBuilder().U32(0)).Block(ByteBuilder().Str(""));
    std::vector<uint8_t> tail;
    for (int level = depth; level >= 1; --level) {
        ByteBuilder children;
        if (level == depth) children.U32(0);
        else children.U32(1).Str(level % 2 ? "a" : "b").Bytes(tail);
        ByteBuilder d;
        d.Floats({-1, -1, -1, 22000, 0}).U8('0').U8('0').Block(children).Block(collection);
        tail = d.Get();
    }
    const std::vector<uint8_t> section =
        ByteBuilder().Block(ByteBuilder().Bytes(tail)).Block(ByteBuilder().U32(0)).Get();
    ByteBuilder stream;
    stream.U32(MetaStream::kTagVersion5).U32(uint32_t(section.size())).U32(0).U32(0).U32(0).Bytes(section);
    return stream.Get();
}

void AudioBusCheckScales() {
    for (SoundBusSystem::Bus* bus : SoundBusSystem::GetBuses()) {
        const float want = bus->GetTotalReverbWetScale();
        FUZZ_CHECK(std::fabs(bus->mfTotalReverbWetScale - want) <= 1e-4f * std::fmax(1.0f, std::fabs(want)));
    }
}

} // namespace

GE_FUZZ_BUDGET(AudioBus, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(AudioBus, 1 << 20, fuzz::kRoundTripPerByte) {
    SoundBusSystem::BusHolder holder;
    if (!AudioBusRead(std::vector<uint8_t>(data, data + size), holder)) return;

    FUZZ_CHECK(SoundBusSystem::InitializeFromHolder(holder));
    const std::vector<SoundBusSystem::Bus*> buses = SoundBusSystem::GetBuses();
    SoundBusSystem::Bus* master = SoundBusSystem::GetMasterBus();
    FUZZ_CHECK(master && !master->mpParent);
    FUZZ_CHECK(SoundBusSystem::GetMusicBus() && SoundBusSystem::GetSfxBus());
    size_t children = 0;
    for (SoundBusSystem::Bus* bus : buses) {
        children += bus->mChildren.size();
        size_t steps = 0;
        const SoundBusSystem::Bus* up = bus;
        while (up->mpParent && steps <= buses.size()) {
            up = up->mpParent;
            ++steps;
        }
        FUZZ_CHECK(up == master);
        FUZZ_CHECK(SoundBusSystem::FindBus(Symbol(bus->mName)) == bus);
    }
    FUZZ_CHECK(children + 1 == buses.size());

    // Scales down the tree: through zero and back.
    for (float x : {0.5f, 0.0f, 1.0f, 2.0f}) {
        master->SetReverbWetLevel(x);
        if (buses.size() > 1) buses.back()->SetReverbWetLevel(0.5f);
        AudioBusCheckScales();
    }
    SoundBusSystem::Shutdown();
    FUZZ_CHECK(SoundBusSystem::GetBuses().empty());

    // What read writes back (it nests no deeper than the reader allows) and reads again to
    // the same bytes (compared as bytes: a float may be NaN).
    const std::vector<uint8_t> again = AudioBusWrite(holder);
    FUZZ_CHECK(!again.empty());
    SoundBusSystem::BusHolder reread;
    FUZZ_CHECK(AudioBusRead(again, reread));
    FUZZ_CHECK(AudioBusWrite(reread) == again);
}

GE_FUZZ_SEEDS(AudioBus) {
    fuzz::EnsureEngine();
    SoundBusSystem::BusHolder plain;
    SoundBusSystem::BusHolder levels;
    SoundBusSystem::BusDescription& ambience = levels.masterBus.children["ambience"];
    ambience.bEnableLowPass = ambience.bEnableHighPass = true;
    ambience.fHighPassFrequencyCutoff = 1000.0f;
    ambience.children["wind"].children["gust"].fVolumedB = -20.0f;
    levels.masterBus.children["Zed"].autoAssignPatternCollection.mIncludeMasks.PushBack(String("zed/*"));
    levels.assetMap[Symbol("gust.wav")] = Symbol("gust");
    SoundBusSystem::BusHolder repeated;
    repeated.masterBus.children["music"].children["Music"].children["master"];
    repeated.masterBus.children["sfx"].children["MUSIC"];
    return {AudioBusWrite(plain), AudioBusWrite(levels), AudioBusWrite(repeated), AudioBusChain(1000)};
}
