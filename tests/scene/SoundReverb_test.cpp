// Reverb definitions and presets: defaults, copies, the stored form and its version record,
// and the scene callbacks that take them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "meta/MethodOptimizedImpl.h"
#include "resource/Handle.h"
#include "scene/Scene.h"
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
