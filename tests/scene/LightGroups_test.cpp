// Light groups and their instances: membership, change fan-out, the instances' entries and
// a group's death. Lights here are opaque pointers: groups and instances never look inside
// them for these operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/LightGroup.h"
#include "scene/LightGroupInstance.h"
#include "scene/LightInstance.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"

namespace {

LightInstance* FakeLight(uintptr_t n) { return reinterpret_cast<LightInstance*>(n * 64); }

using Entry = LightGroupInstance::LightEntry;
using SHEntry = LightGroupInstance::SHLightEntry;

class LightGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        mGroup = mScene.CreateLightGroup(Symbol("default"));
        mInstance.SetGroup(mGroup);
    }
    void TearDown() override { mInstance.SetGroup(nullptr); }
    // Clears what a notification leaves behind.
    void Quiet() {
        mScene.mbLightsDirty = false;
        mGroup->mFlags = 0;
        mInstance.mbNeedsUpdate = false;
    }
    std::vector<LightInstance*> Members() const {
        std::vector<LightInstance*> out;
        for (auto& p : mGroup->mLights) out.push_back(p.get());
        return out;
    }

    Scene mScene;
    LightGroup* mGroup = nullptr;
    LightGroupInstance mInstance;
};

TEST_F(LightGroupTest, MembershipChangesMarkAndNotifyOnlyWhenSomethingChanged) {
    LightInstance* a = FakeLight(1);
    LightInstance* b = FakeLight(2);
    Quiet();
    mGroup->AddLight(a);
    mGroup->AddLight(b);
    mGroup->AddLight(a);
    EXPECT_EQ(Members(), (std::vector<LightInstance*>{a, b, a}));
    EXPECT_TRUE(mScene.mbLightsDirty);
    EXPECT_EQ(mGroup->mFlags, LightGroup::kSummaryStale);
    EXPECT_TRUE(mInstance.mbNeedsUpdate);

    // A non-member's removal changes nothing and tells no one.
    Quiet();
    mGroup->RemoveLight(FakeLight(3));
    EXPECT_FALSE(mScene.mbLightsDirty);
    EXPECT_EQ(mGroup->mFlags, 0u);
    EXPECT_FALSE(mInstance.mbNeedsUpdate);

    // One removal drops every occurrence.
    mGroup->RemoveLight(a);
    EXPECT_EQ(Members(), std::vector<LightInstance*>{b});
    EXPECT_TRUE(mScene.mbLightsDirty);
    EXPECT_TRUE(mInstance.mbNeedsUpdate);

    // Only kind 3 marks the summary stale and the scene's lights dirty.
    Quiet();
    mGroup->OnLightChanged(1, b);
    EXPECT_FALSE(mScene.mbLightsDirty);
    EXPECT_EQ(mGroup->mFlags, 0u);
    EXPECT_TRUE(mInstance.mbNeedsUpdate);
    mGroup->OnLightChanged(3, b);
    EXPECT_TRUE(mScene.mbLightsDirty);

    // Meshes: a set without duplicates; an absent one erases nothing but still marks.
    auto* mesh = reinterpret_cast<RenderObject_Mesh*>(uintptr_t(4096));
    mGroup->AddMesh(mesh);
    mGroup->AddMesh(mesh);
    EXPECT_EQ(mGroup->mMeshes.size(), 1u);
    Quiet();
    EXPECT_EQ(mGroup->RemoveMesh(reinterpret_cast<RenderObject_Mesh*>(uintptr_t(8192))), 0);
    EXPECT_TRUE(mScene.mbLightsDirty);
    EXPECT_EQ(mGroup->RemoveMesh(mesh), 1);
}

TEST_F(LightGroupTest, AChangedLightRefreshesItsFirstEntryOnly) {
    LightInstance* light = FakeLight(1);
    struct {
        float refresh;
        bool valid;
        float refreshAfter;
        bool changed;
    } cases[] = {
        {2.0f, true, 5.0f, true},
        {7.5f, true, 7.5f, true},
        {2.0f, false, 5.0f, false},
        {NAN, false, 5.0f, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.refresh);
        mInstance.mbChanged = false;
        mInstance.mDirectLights[1] = {light, 0.5f, c.refresh, c.valid};
        mGroup->OnLightChanged(2, light);
        EXPECT_EQ(mInstance.mDirectLights[1].mRefresh, c.refreshAfter);
        EXPECT_FALSE(mInstance.mDirectLights[1].mbValid);
        EXPECT_EQ(mInstance.mbChanged, c.changed);
        EXPECT_EQ(mInstance.mDirectLights[1].mWeight, 0.5f);
    }

    // Held in the four and in an SH array (not what the renderer makes): the four win.
    mInstance.mDirectLights[1] = {light, 0.5f, 2.0f, true};
    *mInstance.mSHPointLights.EmplaceBack() = {light, 2.0f, true};
    mGroup->OnLightChanged(1, light);
    EXPECT_EQ(mInstance.mDirectLights[1].mRefresh, 5.0f);
    EXPECT_EQ(mInstance.mSHPointLights[0].mRefresh, 2.0f);
    EXPECT_TRUE(mInstance.mSHPointLights[0].mbValid);

    // Without a light every entry is refreshed, cleared ones too.
    mGroup->OnLightChanged(3, nullptr);
    EXPECT_EQ(mInstance.mSHPointLights[0].mRefresh, 5.0f);
    EXPECT_FALSE(mInstance.mSHPointLights[0].mbValid);
    EXPECT_EQ(mInstance.mDirectLights[3].mRefresh, 5.0f);
    EXPECT_EQ(mInstance.mDirectLights[3].mpLight, nullptr);
}

TEST_F(LightGroupTest, TheKindsSummaryFollowsTheLightsAndShadowReceiversNeedAnActiveShadowLight) {
    // One light of each kind alone: the summary bits it gives (0x20 only while on).
    const uint32_t bits[LightType::kCount] = {0x04, 0x02, 0x08, 0x30, 0x30, 0x40, 0x40, 0x02, 0x02, 0x30};
    for (int32_t kind = 0; kind < LightType::kCount; ++kind) {
        LightInstance light(nullptr);
        light.mLightType.mLightType = kind;
        mGroup->AddLight(&light);
        mGroup->UpdateTypeFlags();
        EXPECT_EQ(mGroup->mFlags, bits[kind]) << "kind " << kind;
        EXPECT_EQ(mGroup->HasPointLights(), (bits[kind] & 0x02) != 0) << kind;
        EXPECT_EQ(mGroup->HasSpotLights(), (bits[kind] & 0x40) != 0) << kind;
        EXPECT_EQ(mGroup->HasShadowLights(), (bits[kind] & 0x10) != 0) << kind;
        light.mbTurnedOn = false;
        mGroup->OnLightChanged(3, &light);
        EXPECT_TRUE(mGroup->mFlags & LightGroup::kSummaryStale);
        EXPECT_EQ(mGroup->HasActiveShadowLights(), false) << kind;
        EXPECT_EQ(mGroup->mFlags, bits[kind] & ~0x20u) << kind;
        mGroup->RemoveLight(&light);
    }
    EXPECT_FALSE(mGroup->HasShadowLights()) << "recomputed once the light left";

    // Receivers: an active shadow light and a member mesh that receives shadows.
    LightInstance sun(nullptr);
    sun.mLightType.mLightType = LightType::eDirectionalShadows;
    RenderObject_Mesh mesh(&mScene);
    mesh.mbReceiveShadowsNew = false;
    mGroup->AddLight(&sun);
    EXPECT_FALSE(mGroup->HasShadowReceivers()) << "no member mesh";
    mGroup->AddMesh(&mesh);
    EXPECT_FALSE(mGroup->HasShadowReceivers()) << "the member does not receive shadows";
    mesh.mbReceiveShadowsNew = true;
    EXPECT_TRUE(mGroup->HasShadowReceivers());
    sun.mbTurnedOn = false;
    mGroup->OnLightChanged(3, &sun);
    EXPECT_FALSE(mGroup->HasShadowReceivers()) << "the shadow light is off";
    mGroup->RemoveMesh(&mesh);
    mGroup->RemoveLight(&sun);
}

TEST_F(LightGroupTest, ChangesAboveLevelTwoMarkTheSummaryAndEveryLevelReachesTheMembers) {
    LightGroupInstance second;
    second.SetGroup(mGroup);
    for (const int32_t level : {1, 2, 3, 4}) {
        Quiet();
        second.mbNeedsUpdate = false;
        mGroup->OnLightChanged(level, nullptr);
        EXPECT_EQ(mGroup->mFlags & LightGroup::kSummaryStale, level > 2 ? LightGroup::kSummaryStale : 0u) << level;
        EXPECT_EQ(mScene.mbLightsDirty, level > 2) << level;
        EXPECT_TRUE(mInstance.mbNeedsUpdate && second.mbNeedsUpdate) << level;
    }
    second.SetGroup(nullptr);
}

TEST_F(LightGroupTest, EntriesAreTakenSetAndReset) {
    LightInstance* lights[3] = {FakeLight(1), FakeLight(2), FakeLight(3)};
    SHEntry sh[3] = {{lights[0], 1.0f, true}, {lights[1], 2.0f, false}, {lights[2], 3.0f, true}};
    Entry direct[4] = {{lights[0], 1.0f, 0.0f, true}, {lights[1], 0.5f, 0.0f, false},
                       {lights[2], 0.1f, 0.0f, true}, {lights[2], 0.2f, 0.0f, true}};
    mInstance.SetEntries(direct, sh, sh, 4, 3, 1);
    mInstance.SetEntries(direct, sh, sh, 2, 3, 1);
    EXPECT_EQ(mInstance.mDirectLights[1].mpLight, lights[1]);
    for (int i : {2, 3}) {
        EXPECT_EQ(mInstance.mDirectLights[i].mpLight, nullptr) << i;
        EXPECT_FALSE(mInstance.mDirectLights[i].mbValid) << i;
    }
    ASSERT_EQ(mInstance.mSHPointLights.GetSize(), 3);
    ASSERT_EQ(mInstance.mSHDirectionalLights.GetSize(), 1);
    EXPECT_EQ(mInstance.mSHPointLights.GetCapacity(), 3);
    EXPECT_TRUE(mInstance.HasValidEntries());

    SHEntry out;
    ASSERT_TRUE(mInstance.TakeSHPointEntry(lights[1], out));
    EXPECT_EQ(out.mRefresh, 2.0f);
    ASSERT_EQ(mInstance.mSHPointLights.GetSize(), 2);
    EXPECT_EQ(mInstance.mSHPointLights[0].mpLight, lights[0]);
    EXPECT_EQ(mInstance.mSHPointLights[1].mpLight, lights[2]);
    EXPECT_FALSE(mInstance.TakeSHPointEntry(lights[1], out));
    EXPECT_TRUE(mInstance.TakeSHDirectionalEntry(lights[0], out));
    Entry taken;
    ASSERT_TRUE(mInstance.TakeLightEntry(lights[0], taken));
    EXPECT_EQ(taken.mWeight, 1.0f);
    EXPECT_EQ(mInstance.mDirectLights[0].mpLight, nullptr);
    EXPECT_FALSE(mInstance.TakeLightEntry(lights[0], taken));

    mInstance.mbChanged = true;
    mInstance.mbNeedsUpdate = false;
    mInstance.Reset();
    EXPECT_EQ(mInstance.mSHPointLights.GetSize(), 0);
    EXPECT_EQ(mInstance.mSHPointLights.GetCapacity(), 3);
    EXPECT_TRUE(mInstance.mbChanged);
    EXPECT_TRUE(mInstance.mbNeedsUpdate);
    EXPECT_FALSE(mInstance.HasValidEntries());
    EXPECT_EQ(mInstance.GetGroup(), mGroup);
}

TEST_F(LightGroupTest, ADyingGroupLeavesItsInstancesUnregisteredAndReset) {
    LightGroupInstance second;
    second.SetGroup(mGroup);
    for (LightGroupInstance* i : {&mInstance, &second}) {
        i->mDirectLights[0] = {FakeLight(1), 1.0f, 0.0f, true};
        i->mbNeedsUpdate = false;
    }
    mScene.DeleteLightGroups();
    for (LightGroupInstance* i : {&mInstance, &second}) {
        EXPECT_EQ(i->GetGroup(), nullptr);
        EXPECT_EQ(i->mDirectLights[0].mpLight, nullptr);
        EXPECT_TRUE(i->mbNeedsUpdate);
    }
    EXPECT_TRUE(mScene.GetLightGroups().IsEmpty());
    // Joining again, or leaving, is safe afterwards.
    mGroup = mScene.GetLightGroup(Symbol("default"), true);
    second.SetGroup(mGroup);
    EXPECT_EQ(mGroup->mInstances.GetCount(), 1);
}

TEST(LightGroupLookup, GroupsAreFoundByNameAndMadeOnlyWhenAsked) {
    Scene scene;
    EXPECT_EQ(scene.GetLightGroup(Symbol("a"), false), nullptr);
    LightGroup* a = scene.GetLightGroup(Symbol("a"), true);
    LightGroup* b = scene.GetLightGroup(Symbol("b"), true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(scene.GetLightGroup(Symbol("a"), true), a);
    EXPECT_EQ(a->mName, Symbol("a"));
    EXPECT_EQ(scene.GetLightGroups().GetHead(), a);
    EXPECT_EQ(scene.GetLightGroups().GetTail(), b);
    EXPECT_EQ(a->mpScene.get(), &scene);
}

} // namespace
