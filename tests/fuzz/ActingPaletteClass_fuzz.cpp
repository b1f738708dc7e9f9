// Acting palette classes in their stored form (a binary meta stream): a class that reads
// has a default group, ids of 1 or more and palettes that name existing groups, and writes
// a form that reads back to the same bytes.
#include <cstring>
#include <vector>

#include "anim/Animation.h"
#include "chore/ActingPaletteClass.h"
#include "chore/ChoreMetaClasses.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

MetaClassDescription* ActingClassFuzzDesc() { return GetMetaClassDescription<ActingPaletteClass>(); }

bool ActingClassFuzzRead(const std::vector<uint8_t>& bytes, ActingPaletteClass& cls) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&cls, ActingClassFuzzDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> ActingClassFuzzWrite(ActingPaletteClass& cls) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.class"), false)) return {};
    if (Meta::PerformOperation(&cls, ActingClassFuzzDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

bool ActingClassFuzzConsistent(const ActingPaletteClass& cls) {
    if (cls.GetGroups().IsEmpty() || !cls.FindGroup(cls.mDefaultPaletteGroupID)) return false;
    for (const auto& g : cls.GetGroups())
        if (g->miUniqueID < 1) return false;
    for (const auto& p : cls.mPalettePtrs)
        if (p->miUniqueID < 1 || !cls.FindGroup(p->mGroupMembershipUID)) return false;
    return true;
}

// The stored stream with the u32 at back bytes from its end replaced (the main section is
// the stream's tail: the other sections are written empty).
std::vector<uint8_t> ActingClassFuzzPatch(std::vector<uint8_t> bytes, size_t back, uint32_t value) {
    if (back <= bytes.size()) std::memcpy(bytes.data() + bytes.size() - back, &value, 4);
    return bytes;
}

uint32_t ActingClassFuzzU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The class's own overrides in the older form: its owner block without the marker and flags.
std::vector<uint8_t> ActingClassFuzzOlderOwner(std::vector<uint8_t> bytes) {
    const uint32_t mainSize = ActingClassFuzzU32(bytes, 4);
    if (mainSize < 40 || mainSize > bytes.size()) return bytes;
    const size_t main = bytes.size() - mainSize;
    const size_t ownerBlock = main + 16; // after the generator's and the id's blocks
    if (ActingClassFuzzU32(bytes, ownerBlock + 4) != ActingOverridablePropOwner::kStoredMarker) return bytes;
    const uint32_t blockSize = ActingClassFuzzU32(bytes, ownerBlock) - 8;
    bytes.erase(bytes.begin() + long(ownerBlock + 4), bytes.begin() + long(ownerBlock + 12));
    std::memcpy(bytes.data() + ownerBlock, &blockSize, 4);
    const uint32_t newMain = mainSize - 8;
    std::memcpy(bytes.data() + 4, &newMain, 4);
    return bytes;
}

} // namespace

GE_FUZZ_BUDGET(ActingPaletteClass, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(ActingPaletteClass, 8 << 20, fuzz::kRoundTripPerByte) {
    RegisterChoreMetaClasses();
    ActingPaletteClass first;
    if (!ActingClassFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    FUZZ_CHECK(ActingClassFuzzConsistent(first));
    const std::vector<uint8_t> written = ActingClassFuzzWrite(first);
    FUZZ_CHECK(!written.empty());
    ActingPaletteClass second;
    FUZZ_CHECK(ActingClassFuzzRead(written, second));
    FUZZ_CHECK(ActingClassFuzzWrite(second) == written);
}

GE_FUZZ_SEEDS(ActingPaletteClass) {
    fuzz::EnsureEngine();
    RegisterChoreMetaClasses();
    ActingPaletteClass sample;
    sample.mName = "hero";
    sample.mAlternateNames.PushBack(String("lead"));
    sample.SetFadeTime(0.5f);
    sample.CreatePaletteGroup("Calm")->mTransitionSlot[3] = "calm";
    ActingPalette* p = sample.AddPalette();
    p->AddResource(Symbol("wave.anm"), GetMetaClassDescription<Animation>())->SetPriority(3);
    p->AddResource(Symbol("nod.anm"), GetMetaClassDescription<Animation>());
    sample.AddPalette()->mGroupMembershipUID = sample.GetGroups()[1]->miUniqueID;
    const std::vector<uint8_t> stored = ActingClassFuzzWrite(sample);

    // One palette without resources and one group: the counts sit at fixed distances from
    // the end (the group record, then its count, the palette's resource count before it).
    ActingPaletteClass small;
    small.AddPalette();
    const std::vector<uint8_t> smallStored = ActingClassFuzzWrite(small);
    ActingPaletteGroup group(*small.GetGroups()[0]);
    MetaStream gs;
    size_t groupSize = 0;
    if (gs.OpenForWrite(Symbol("fuzz.group"), false)) {
        Meta::PerformOperation(&group, GetMetaClassDescription<ActingPaletteGroup>(), nullptr, MetaOperation_Serialize,
                               &gs);
        groupSize = ActingClassFuzzU32(BytesOf(gs.CloseToStream()), 4);
    }
    const size_t groupCount = groupSize + 4, resourceCount = groupSize + 8;
    MetaStream ps;
    size_t paletteSize = 0;
    if (ps.OpenForWrite(Symbol("fuzz.palette"), false)) {
        Meta::PerformOperation(small.GetPalettes()[0].get(), GetMetaClassDescription<ActingPalette>(), nullptr,
                               MetaOperation_Serialize, &ps);
        paletteSize = ActingClassFuzzU32(BytesOf(ps.CloseToStream()), 4);
    }
    const size_t palettesCount = groupSize + 4 + paletteSize + 4;
    // The seeds below patch what they mean to: one palette, no resources, one group.
    const size_t n = smallStored.size();
    FUZZ_CHECK(n > palettesCount && ActingClassFuzzU32(smallStored, n - palettesCount) == 1);
    FUZZ_CHECK(ActingClassFuzzU32(smallStored, n - resourceCount) == 0);
    FUZZ_CHECK(ActingClassFuzzU32(smallStored, n - groupCount) == 1);
    FUZZ_CHECK(ActingClassFuzzOlderOwner(stored).size() == stored.size() - 8);
    return {
        stored,
        smallStored,
        ActingClassFuzzOlderOwner(stored),
        // Counts claiming billions, and more than the bytes hold.
        ActingClassFuzzPatch(smallStored, palettesCount, 0xFFFFFFFFu),
        ActingClassFuzzPatch(smallStored, palettesCount, 0x7FFFFFFFu),
        ActingClassFuzzPatch(smallStored, resourceCount, 0xFFFFFFFFu),
        ActingClassFuzzPatch(smallStored, resourceCount, 3000000000u),
        ActingClassFuzzPatch(smallStored, groupCount, 0x80000000u),
        ActingClassFuzzPatch(smallStored, groupCount, 0x7FFFFFFFu),
        ActingClassFuzzPatch(smallStored, groupCount, 2),
    };
}
