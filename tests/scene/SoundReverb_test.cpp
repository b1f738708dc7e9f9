// Reverb definitions and presets: defaults, copies, the stored form and its version record,
// and the scene callbacks that take them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "meta/MethodOptimizedImpl.h"
#include "resource/Handle.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/SoundReverbPreset.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

MetaClassDescription* ReverbClass() { return GetMetaClassDescription<SoundReverbDefinition>(); }

std::vector<float> FloatsOf(const SoundReverbDefinition& r) {
    return {r.mfRoomEffectLevel, r.mfRoomEffectLevelHighFrequency, r.mfRoomEffectLevelLowFrequency, r.mfDecayTime,
            r.mfDecayHighFrequencyRatio, r.mfReflections, r.mfReflectionsDelay, r.mfReverb, r.mfReverbDelay,
            r.mfHighFrequencyReference, r.mfLowFrequencyReference, r.mfDiffusion, r.mfDensity};
}

const std::vector<float> kDefaults = {-10.0f, -1.0f, 0.0f, 1.49f, 0.83f, -26.02f, 0.007f,
                                      2.0f,   0.011f, 5000.0f, 250.0f, 100.0f, 100.0f};

SoundReverbDefinition Changed() {
    SoundReverbDefinition r;
    r.mbEnabled = false;
    float v = 1.5f;
    for (float* f : {&r.mfRoomEffectLevel, &r.mfRoomEffectLevelHighFrequency, &r.mfRoomEffectLevelLowFrequency,
                     &r.mfDecayTime, &r.mfDecayHighFrequencyRatio, &r.mfReflections, &r.mfReflectionsDelay,
                     &r.mfReverb, &r.mfReverbDelay, &r.mfHighFrequencyReference, &r.mfLowFrequencyReference,
                     &r.mfDiffusion, &r.mfDensity})
        *f = v += 1.25f;
    return r;
}

TEST(SoundReverb, ANewDefinitionHoldsTheDefaultsAndCopiesTakeEveryMember) {
    MetaClassDescription* d = ReverbClass();
    auto* fresh = static_cast<SoundReverbDefinition*>(d->NewObject());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->mbEnabled);
    EXPECT_EQ(FloatsOf(*fresh), kDefaults);
    alignas(SoundReverbDefinition) unsigned char place[sizeof(SoundReverbDefinition)];
    std::memset(place, 0xAB, sizeof place);
    d->ConstructObject(place);
    EXPECT_EQ(FloatsOf(*reinterpret_cast<SoundReverbDefinition*>(place)), kDefaults);
    d->DeleteObject(fresh);

    SoundReverbDefinition changed = Changed();
    SoundReverbDefinition copy;
    d->CopyConstructObject(&copy, &changed);
    EXPECT_FALSE(copy.mbEnabled);
    EXPECT_EQ(FloatsOf(copy), FloatsOf(changed));
    EXPECT_TRUE(Equivalent(copy, changed));
    SoundReverbDefinition other;
    EXPECT_FALSE(Equivalent(other, changed));
}

TEST(SoundReverb, TheObjectDataIsOneCharacterThenThirteenFloats) {
    SoundReverbDefinition r;
    ByteBuilder fixture;
    fixture.U8('1');
    for (float f : kDefaults) fixture.F32(f);
    ASSERT_EQ(fixture.Get().size(), 53u);
    EXPECT_EQ(MainSectionOf(&r, ReverbClass()), fixture.Get());

    // The fixture reads back as the defaults; a changed definition round-trips.
    SoundReverbDefinition read = Changed();
    ASSERT_EQ(ReadSection(&read, ReverbClass(), fixture.Get()), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(read, r));
    SoundReverbDefinition changed = Changed(), back;
    const std::vector<uint8_t> stored = MainSectionOf(&changed, ReverbClass());
    ASSERT_EQ(stored.size(), 53u);
    EXPECT_EQ(stored[0], '0');
    ASSERT_EQ(ReadSection(&back, ReverbClass(), stored), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(back, changed));
}

TEST(SoundReverb, SettingTheNameAnswersOneAndChangesNothing) {
    SoundReverbDefinition r = Changed();
    unsigned char before[sizeof r];
    std::memcpy(before, &r, sizeof r);
    String name("hall.reverb");
    EXPECT_EQ(Meta::PerformOperation(&r, ReverbClass(), nullptr, MetaOperation_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(std::memcmp(before, &r, sizeof r), 0);
}

TEST(SoundReverb, AStreamWithAnotherVersionRecordIsRefused) {
    SoundReverbDefinition source = Changed();
    std::vector<uint8_t> bytes = StreamBytesOf(&source, ReverbClass());
    SoundReverbDefinition read;
    ASSERT_EQ(ReadStream(&read, ReverbClass(), bytes), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(read, source));

    // Version-5 header: tag and three section sizes, then the record count and records of
    // a type Symbol (8 bytes) and a version CRC (4 bytes).
    uint32_t records;
    std::memcpy(&records, bytes.data() + 16, 4);
    ASSERT_EQ(records, 1u);
    uint64_t type;
    std::memcpy(&type, bytes.data() + 20, 8);
    ASSERT_EQ(type, ReverbClass()->GetNameSymbol().GetCRC());
    bytes[28] ^= 0x01;
    SoundReverbDefinition refused;
    EXPECT_EQ(ReadStream(&refused, ReverbClass(), bytes), eMetaOp_Fail);
    EXPECT_EQ(FloatsOf(refused), kDefaults);
}

TEST(SoundReverb, APresetIsOneUnnamedIntStartingAtZero) {
    MetaClassDescription* d = GetMetaClassDescription<SoundReverbPreset>();
    auto* preset = static_cast<SoundReverbPreset*>(d->NewObject());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->mPreset, 0);
    d->DeleteObject(preset);
    MetaMemberDescription* m = d->GetFirstMember();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mFlags & ~MemberFlag_TypeResolved, 0u);
    EXPECT_EQ(m->mpEnumDescriptions, nullptr);
    EXPECT_EQ(m->GetMemberClassDescription(), GetMetaClassDescription<int32_t>());
    SoundReverbPreset p;
    p.mPreset = 23;
    EXPECT_EQ(MainSectionOf(&p, d), ByteBuilder().U32(23).Get());
}

// Every float member of a definition, writable, in stored order.
std::vector<float*> ReverbFloatsOf(SoundReverbDefinition& r) {
    return {&r.mfRoomEffectLevel, &r.mfRoomEffectLevelHighFrequency, &r.mfRoomEffectLevelLowFrequency,
            &r.mfDecayTime, &r.mfDecayHighFrequencyRatio, &r.mfReflections, &r.mfReflectionsDelay,
            &r.mfReverb, &r.mfReverbDelay, &r.mfHighFrequencyReference, &r.mfLowFrequencyReference,
            &r.mfDiffusion, &r.mfDensity};
}

TEST(SoundReverbConversion, PresetsReadTheirRecordsAndDifferOnlyWhereTheTableSays) {
    const SoundReverbDefinition generic;
    EXPECT_EQ(SoundReverbDefinition::FromPreset(-1), generic);
    EXPECT_EQ(SoundReverbDefinition::FromPreset(-7), generic);
    const SoundReverbDefinition one = SoundReverbDefinition::FromPreset(1);
    EXPECT_TRUE(one.mbEnabled);
    const std::vector<float> oneFloats = FloatsOf(one);
    for (size_t i = 0; i < kDefaults.size(); ++i) EXPECT_NEAR(oneFloats[i], kDefaults[i], 1e-5f) << i;

    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    EXPECT_FALSE(off.mbEnabled);
    EXPECT_EQ(SceneAudioSettings::GetReverbPresetProperties(0)->environment, -1);
    EXPECT_EQ(off.ToLibraryProperties().environment, -1);
    EXPECT_EQ(SoundReverbDefinition::FromPreset(24), off); // past the table: off
    EXPECT_EQ(SceneAudioSettings::GetReverbPresetProperties(24), nullptr);
    EXPECT_EQ(SceneAudioSettings::GetReverbPresetProperties(-1), nullptr);

    // Decay time, room and reverb level of presets 2 .. 23; the rest is preset 1's.
    struct Shape { float decay, room, reverb; };
    const Shape shapes[] = {{0.25f, -10, -12}, {0.8f, -10, -6}, {1.2f, -10, 0},   {0.6f, -12, -12}, {2.0f, -10, -3},
                            {3.5f, -10, -6},   {3.0f, -10, -3}, {2.5f, -10, 0},   {6.0f, -10, -6},  {8.0f, -10, -3},
                            {0.4f, -12, -20},  {1.2f, -10, -3}, {2.0f, -10, 0},   {1.0f, -12, -6},  {0.8f, -20, -12},
                            {1.0f, -20, -20},  {3.0f, -25, -20}, {1.2f, -12, -3}, {0.5f, -25, -20}, {1.2f, -10, -6},
                            {3.0f, -10, 3},    {1.0f, -30, 0}};
    ASSERT_EQ(std::size(shapes) + 2, size_t(SceneAudioSettings::kReverbPresetCount));
    for (int i = 2; i < SceneAudioSettings::kReverbPresetCount; ++i) {
        SCOPED_TRACE(SceneAudioSettings::GetReverbPresetName(i));
        const plat::AudioReverbProperties* r = SceneAudioSettings::GetReverbPresetProperties(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->environment, 0);
        SoundReverbDefinition d = SoundReverbDefinition::FromPreset(i);
        SoundReverbDefinition expected = one;
        expected.mfDecayTime = shapes[i - 2].decay;
        expected.mfRoomEffectLevel = shapes[i - 2].room;
        expected.mfReverb = shapes[i - 2].reverb;
        EXPECT_EQ(FloatsOf(d), FloatsOf(expected));
        EXPECT_TRUE(d.mbEnabled);
    }
}

TEST(SoundReverbConversion, TheLibraryRecordTruncatesLevelsAndFixesTheOtherFields) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float db; int hundredths; };
    const Case cases[] = {{-10.0f, -1000}, {-0.019f, -1}, {0.019f, 1}, {2.0f, 200}, {-26.02f, -2602},
                          {std::nanf(""), -10000}, {inf, kMax}, {-inf, kMin}, {1e30f, kMax}, {-1e30f, kMin}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        SoundReverbDefinition d;
        d.mfRoomEffectLevel = d.mfRoomEffectLevelHighFrequency = d.mfRoomEffectLevelLowFrequency = c.db;
        d.mfReflections = d.mfReverb = c.db;
        const plat::AudioReverbProperties r = d.ToLibraryProperties();
        EXPECT_EQ(r.room, c.hundredths);
        EXPECT_EQ(r.roomHF, c.hundredths);
        EXPECT_EQ(r.roomLF, c.hundredths);
        EXPECT_EQ(r.reflections, c.hundredths);
        EXPECT_EQ(r.reverb, c.hundredths);
    }

    SoundReverbDefinition d = Changed();
    d.mbEnabled = true;
    const plat::AudioReverbProperties r = d.ToLibraryProperties();
    EXPECT_EQ(r.instance, 0);
    EXPECT_EQ(r.environment, 0);
    EXPECT_EQ(r.environmentDiffusion, 1.0f);
    EXPECT_EQ(r.decayLFRatio, 1.0f);
    EXPECT_EQ(r.modulationTime, 0.25f);
    EXPECT_EQ(r.modulationDepth, 0.0f);
    EXPECT_EQ(r.flags, 0x33Fu);
    EXPECT_EQ(r.diffusion, d.mfDiffusion); // a percentage, not a level: unchanged
    const std::vector<float> passed = {r.decayTime, r.decayHFRatio, r.reflectionsDelay, r.reverbDelay,
                                       r.hfReference, r.lfReference, r.diffusion, r.density};
    const std::vector<float> members = {d.mfDecayTime, d.mfDecayHighFrequencyRatio, d.mfReflectionsDelay,
                                        d.mfReverbDelay, d.mfHighFrequencyReference, d.mfLowFrequencyReference,
                                        d.mfDiffusion, d.mfDensity};
    EXPECT_EQ(passed, members);
}

TEST(SoundReverbConversion, BlendingClampsAndKeepsASwitchedOffReverbOnUntilTheEnd) {
    SoundReverbDefinition from = SoundReverbDefinition::FromPreset(22);
    SoundReverbDefinition to = Changed(); // disabled
    // Values whose plain blend at 1 would not land exactly on "to".
    from.mfDecayTime = 0.3f;
    to.mfDecayTime = 0.1f;

    SoundReverbDefinition end = SoundReverbDefinition::Interpolate(from, to, 1.5f);
    EXPECT_EQ(end, to);
    EXPECT_EQ(SoundReverbDefinition::Interpolate(from, to, 1.0f), to);
    for (float t : {-0.2f, std::nanf(""), 0.0f}) {
        SCOPED_TRACE(t);
        SoundReverbDefinition start = SoundReverbDefinition::Interpolate(from, to, t);
        EXPECT_EQ(FloatsOf(start), FloatsOf(from));
        EXPECT_TRUE(start.mbEnabled); // "from" is on and the blend has not ended
    }
    for (float t : {0.25f, 0.5f, 0.999f}) EXPECT_TRUE(SoundReverbDefinition::Interpolate(from, to, t).mbEnabled) << t;
    const SoundReverbDefinition half = SoundReverbDefinition::Interpolate(from, to, 0.5f);
    EXPECT_FLOAT_EQ(half.mfDecayTime, 0.2f);
    EXPECT_FLOAT_EQ(half.mfRoomEffectLevel, (from.mfRoomEffectLevel + to.mfRoomEffectLevel) / 2);

    // Switched on: on from the first step, and a blend from off to off stays off.
    EXPECT_TRUE(SoundReverbDefinition::Interpolate(to, from, 0.0f).mbEnabled);
    EXPECT_FALSE(SoundReverbDefinition::Interpolate(to, to, 0.5f).mbEnabled);
}

TEST(SoundReverbConversion, EqualityComparesEveryMemberExactly) {
    const SoundReverbDefinition base;
    EXPECT_TRUE(base == SoundReverbDefinition());
    EXPECT_FALSE(base != SoundReverbDefinition());
    SoundReverbDefinition flag;
    flag.mbEnabled = false;
    EXPECT_NE(base, flag);
    for (size_t i = 0; i < kDefaults.size(); ++i) {
        SoundReverbDefinition nudged;
        float* f = ReverbFloatsOf(nudged)[i];
        *f = std::nextafter(*f, 1e9f);
        EXPECT_NE(base, nudged) << i;
        EXPECT_TRUE(base.IsFinite());
        *f = std::nanf("");
        EXPECT_NE(nudged, nudged) << i; // NaN equals nothing, itself included
        EXPECT_FALSE(nudged.IsFinite()) << i;
        *f = -std::numeric_limits<float>::infinity();
        EXPECT_FALSE(nudged.IsFinite()) << i;
    }
}

// A scene with the argument types of its reverb keys; it notes what its handlers see.
struct WatchingScene : Scene {
    void OnReverbDefinition(Handle<SoundReverbDefinition> h) {
        mSeenCount = h.GetHandleObjectInfo() ? h.GetHandleObjectInfo()->GetHandleCount() : -1;
        ++mCalls;
    }
    void OnOtherDefinition(Handle<SoundReverbDefinition>) { ++mCalls; }
    void OnPreset(SoundReverbPreset p) { mPreset = p.mPreset; }

    int32_t mSeenCount = 0;
    int32_t mCalls = 0;
    int32_t mPreset = -1;
};

class SceneCallbackTest : public SceneFixture {};

TEST_F(SceneCallbackTest, AHandleArgumentHoldsOneMoreReferenceOnlyDuringTheCall) {
    WatchingScene scene;
    std::unique_ptr<FunctionBase> cb(MakeMethodCallback(&scene, &WatchingScene::OnReverbDefinition));
    EXPECT_EQ(cb->GetArg1Description(), GetMetaClassDescription<Handle<SoundReverbDefinition>>());
    Handle<SoundReverbDefinition> h(ResourceAddress("hall.reverb"));
    HandleObjectInfo* record = h.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    const int32_t held = record->GetHandleCount();
    MetaClassDescription* hd = GetMetaClassDescription<Handle<SoundReverbDefinition>>();
    cb->Call1(&h, hd);
    EXPECT_EQ(scene.mSeenCount, held + 1);
    EXPECT_EQ(record->GetHandleCount(), held);
    cb->Call4(&h, hd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(scene.mSeenCount, held + 1);
    EXPECT_EQ(record->GetHandleCount(), held);
    EXPECT_EQ(scene.mCalls, 2);

    std::unique_ptr<FunctionBase> preset(MakeMethodCallback(&scene, &WatchingScene::OnPreset));
    EXPECT_EQ(preset->GetArg1Description(), GetMetaClassDescription<SoundReverbPreset>());
    SoundReverbPreset p;
    p.mPreset = 7;
    preset->Call1(&p, GetMetaClassDescription<SoundReverbPreset>());
    EXPECT_EQ(scene.mPreset, 7);
}

TEST_F(SceneCallbackTest, EqualsTellsTargetsAndMemberFunctionsApart) {
    WatchingScene a, b;
    std::unique_ptr<FunctionBase> one(MakeMethodCallback(&a, &WatchingScene::OnReverbDefinition));
    std::unique_ptr<FunctionBase> same(MakeMethodCallback(&a, &WatchingScene::OnReverbDefinition));
    std::unique_ptr<FunctionBase> otherScene(MakeMethodCallback(&b, &WatchingScene::OnReverbDefinition));
    std::unique_ptr<FunctionBase> otherMember(MakeMethodCallback(&a, &WatchingScene::OnOtherDefinition));
    std::unique_ptr<FunctionBase> otherType(MakeMethodCallback(&a, &WatchingScene::OnPreset));
    EXPECT_TRUE(one->Equals(*same));
    EXPECT_FALSE(one->Equals(*otherScene));
    EXPECT_FALSE(one->Equals(*otherMember));
    EXPECT_FALSE(one->Equals(*otherType));
    EXPECT_FALSE(otherType->Equals(*one));
}

} // namespace
