// Chores in their stored form (a binary meta stream): a chore that reads keeps its counts
// equal to its records and its agents' indices within its resources, and writes a form that
// reads back to an equivalent chore writing the same bytes.
#include <string>
#include <vector>

#include "anim/KeyframedValue.h"
#include "anim/support/AnimEncoder.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/HandleObjectInfo.h"

namespace {

MetaClassDescription* ChoreFuzzDesc() { return GetMetaClassDescription<Chore>(); }

bool ChoreFuzzRead(const std::vector<uint8_t>& bytes, Chore& chore) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&chore, ChoreFuzzDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

// The stored form of chore; with raw, the chore's members alone through the default walk
// followed by what more writes (records as the caller lays them out).
template <class More> std::vector<uint8_t> ChoreFuzzWrite(Chore& chore, bool raw, More more) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.chore"), false)) return {};
    if (raw) Meta::MetaOperation_Serialize(&chore, ChoreFuzzDesc(), nullptr, &s);
    else if (Meta::PerformOperation(&chore, ChoreFuzzDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    more(s);
    return BytesOf(s.CloseToStream());
}

std::vector<uint8_t> ChoreFuzzWrite(Chore& chore) {
    return ChoreFuzzWrite(chore, false, [](MetaStream&) {});
}

bool ChoreFuzzIndicesInRange(Chore& chore) {
    for (int32_t a = 0; a < chore.GetNumAgents(); ++a) {
        ChoreAgent* agent = chore.GetAgent(a);
        for (int32_t i = 0; i < agent->GetNumResources(); ++i)
            if (agent->GetResourceIndex(i) < 0 || agent->GetResourceIndex(i) >= chore.mNumResources) return false;
    }
    return true;
}

bool ChoreFuzzEquivalent(Chore& a, Chore& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    Meta::PerformOperation(&a, ChoreFuzzDesc(), nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual;
}

// A chore whose one resource embeds a chore that embeds a chore ... levels deep.
std::vector<uint8_t> ChoreFuzzNested(int levels) {
    Chore outer;
    Chore* at = &outer;
    for (int i = 0; i < levels; ++i) {
        ChoreResource* res = at->GetResource(at->AddResource(Symbol("level"), nullptr, 0));
        auto* inner = static_cast<Chore*>(ChoreFuzzDesc()->NewObject());
        res->mhObject.SetObjectInfo(
            HandleObjectInfo::Create(ResourceAddress(Symbol("level"), kAddressCache), ChoreFuzzDesc(), inner));
        res->mbEmbedded = true;
        at = inner;
    }
    return ChoreFuzzWrite(outer);
}

// A chore whose one resource's control animation holds a keyframed "time" curve, stored by
// the animation encoder (the engine writes control animations without values).
std::vector<uint8_t> ChoreFuzzWithStoredCurve() {
    KeyframedValue<float> curve;
    curve.AddSample(0.0f, 0.0f, eTangentKnot);
    curve.AddSample(2.0f, 1.0f, eTangentKnot);
    MetaClassDescription* curveDesc = GetMetaClassDescription<KeyframedValue<float>>();
    const std::vector<anmenc::StoredValue> values{
        {curveDesc, anmenc::StoredFormOf(&curve, curveDesc), {}, 0x80000, Symbol("time")}};
    ChoreResource res;
    res.mResName = Symbol("walk.anm");
    Chore shell;
    shell.mName = "curve.chore";
    shell.mNumResources = 1;
    anmenc::Header header;
    header.version = 3;
    header.length = 2.0f;
    return ChoreFuzzWrite(shell, true, [&](MetaStream& s) {
        anmenc::WriteMembersWithAnimation(s, &res, GetMetaClassDescription<ChoreResource>(), header, values);
    });
}

} // namespace

GE_FUZZ_BUDGET(Chore, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(Chore, 8 << 20, fuzz::kRoundTripPerByte) {
    RegisterChoreMetaClasses();
    Chore first;
    if (!ChoreFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    FUZZ_CHECK(first.mNumResources == first.GetNumResources() && first.mNumAgents == first.GetNumAgents());
    FUZZ_CHECK(ChoreFuzzIndicesInRange(first));
    const std::vector<uint8_t> written = ChoreFuzzWrite(first);
    FUZZ_CHECK(!written.empty());
    Chore second;
    FUZZ_CHECK(ChoreFuzzRead(written, second));
    // A float NaN is not equal to itself: such chores are held to their bytes alone.
    FUZZ_CHECK(ChoreFuzzEquivalent(second, first) || !ChoreFuzzEquivalent(first, first));
    FUZZ_CHECK(ChoreFuzzWrite(second) == written);
}

GE_FUZZ_SEEDS(Chore) {
    fuzz::EnsureEngine();
    RegisterChoreMetaClasses();
    Chore sample;
    sample.mName = "seed.chore";
    sample.mLength = 4.0f;
    for (const char* name : {"walk.anm", "talk.wav"}) {
        ChoreResource* r = sample.GetResource(sample.AddResource(Symbol(name), nullptr, 0));
        ChoreResource::Block b;
        b.mStartTime = 0.5f;
        b.mEndTime = 3.0f;
        r->mBlocks.PushBack(b);
        r->mResourceGroupInclude["body"] = 0.5f;
    }
    sample.AddResource(Symbol("Ann"), nullptr, Chore::eAddAsAgentResource);
    sample.GetAgent(sample.AddAgent("Bob"))->AddResource(0);
    sample.GetAgent(sample.AddAgent("Ann"))->AddResource(2);
    sample.GetAgent(1)->mAttachment.mbDoAttach = true;
    sample.GetAgent(1)->mAttachment.mAttachTo = "Bob";

    // An embedded binding in the older form (type names as Strings, mVersion 0).
    Chore older;
    older.mNumResources = 1;
    ChoreResource oldRes;
    oldRes.mbEmbedded = true;
    oldRes.mResName = Symbol("old");
    ActorAgentBinding binding;
    binding.mActorName = "Guard";
    const std::vector<uint8_t> version0 = ChoreFuzzWrite(older, true, [&](MetaStream& s) {
        Meta::MetaOperation_Serialize(&oldRes, GetMetaClassDescription<ChoreResource>(), nullptr, &s);
        for (String type : {String("ActorAgentBinding"), String("ActorAgentBinding")})
            Meta::PerformOperation(&type, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &s);
        Meta::PerformOperation(&binding, GetMetaClassDescription<ActorAgentBinding>(), nullptr, MetaOperation_Serialize,
                               &s);
    });
    // Counts far past what the bytes hold.
    Chore claiming;
    claiming.mNumResources = 0x7FFFFFFF;
    claiming.mNumAgents = 0x10000000;
    const std::vector<uint8_t> huge = ChoreFuzzWrite(claiming, true, [](MetaStream&) {});
    // An agent naming resources the chore does not have.
    Chore stray;
    stray.AddResource(Symbol("one"), nullptr, 0);
    stray.GetAgent(stray.AddAgent("Bob"))->mResources.PushBack(5);
    stray.GetAgent(0)->mResources.PushBack(-1);
    return {ChoreFuzzWrite(sample), version0, huge, ChoreFuzzWrite(stray),
            ChoreFuzzNested(2), ChoreFuzzNested(16), ChoreFuzzNested(17), ChoreFuzzNested(40),
            ChoreFuzzWithStoredCurve()};
}
