// Light instances: the module file, the key rules, the final colour, placement, the type's
// text form, group changes and a light's death.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meta/Meta.h"
#include "resource/PropertyResourceFile.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/support/ModuleWorld.h"

namespace {

using scenetest::ModuleWorld;

class LightTest : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        mRoom = MakeScene("room.scene");
        mLightClass = ModuleClass("cls_light.prop", eModuleFile_Light);
    }

    Agent* MakeLight(const char* name, const Vector3& at = Vector3()) {
        return mRoom->CreateAgent(name, mLightClass, at, Quaternion(), false);
    }
    static LightInstance* LightOf(Agent* a) { return a->mpNode->GetObjData<LightInstance>(Symbol(), false); }
    static std::vector<LightInstance*> Members(LightGroup* g) {
        std::vector<LightInstance*> out;
        for (auto& p : g->mLights) out.push_back(p.get());
        return out;
    }
    // An instance of the light's "default" group holding the light in a valid entry, and
    // the group's stale bit cleared: a later notification shows in both.
    LightGroupInstance* Watch(LightInstance* light) {
        LightGroup* group = mRoom->GetLightGroup(Symbol("default"), false);
        mWatch.SetGroup(group);
        mWatch.mDirectLights[0] = {light, 1.0f, 0.0f, true};
        mWatch.mbChanged = false;
        mWatch.mbNeedsUpdate = false;
        group->mFlags = 0;
        mRoom->mbLightsDirty = false;
        return &mWatch;
    }
    bool Notified() const { return mWatch.mbNeedsUpdate && !mWatch.mDirectLights[0].mbValid; }

    void TearDown() override {
        mWatch.SetGroup(nullptr);
        ModuleWorld::TearDown();
    }

    Scene* mRoom = nullptr;
    Handle<PropertySet> mLightClass;
    LightGroupInstance mWatch;
};

TEST_F(LightTest, TheRegistrarWritesTheModuleFile) {
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("module_light.prop"), stored));
    EXPECT_EQ(stored.GetNumKeys(false), 32);
    Set<Symbol> groups;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Light Groups"), groups, false));
    EXPECT_EQ(groups, Set<Symbol>{Symbol("default")});
    LightType type;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Light Type"), type, false));
    EXPECT_EQ(type.mLightType, 1);
    float minDistance = 0.0f;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Light Min Distance"), minDistance, false));
    EXPECT_FLOAT_EQ(minDistance, 0.01f);
}

TEST_F(LightTest, ANewLightTakesTheKeyDefaults) {
    LightInstance* light = LightOf(MakeLight("lamp"));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->mLightType.mLightType, LightType::ePoint);
    EXPECT_TRUE(light->mbTurnedOn);
    EXPECT_EQ(light->mShadowBias, 0.1f);
    EXPECT_EQ(light->mMinDistance, 0.01f);
    EXPECT_EQ(light->mSpotTextureScale, Vector2(1.0f, 1.0f));
    EXPECT_EQ(light->mFinalColor, Color(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(light->mGroups, Set<Symbol>{Symbol("default")});
    EXPECT_EQ(mRoom->GetLightInstances().GetHead(), light);
    EXPECT_TRUE(mRoom->mbLightsDirty);

    // Without the module file in its chain an agent gets no light.
    Agent* plain = mRoom->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(LightOf(plain), nullptr);
    EXPECT_EQ(mRoom->GetLightInstances().GetCount(), 1);
}

TEST_F(LightTest, ClampedKeysStoreTheirLimits) {
    Agent* lamp = MakeLight("lamp");
    LightInstance* light = LightOf(lamp);
    struct {
        int32_t set;
        int32_t stored;
    } cascades[] = {{0, 1}, {-5, 1}, {10, 10}, {11, 10}, {1000, 10}, {7, 7}};
    for (auto& c : cascades) {
        SetKey(lamp, "Light Shadow Cascades", c.set);
        EXPECT_EQ(light->mShadowCascades, c.stored) << c.set;
    }
    struct {
        float set;
        float stored;
    } biases[] = {{0.0f, 0.001f}, {2.5f, 1.0f}, {0.5f, 0.5f},
                  // Refused: the bias stays as it was.
                  {std::nanf(""), 0.5f}, {HUGE_VALF, 0.5f}, {-HUGE_VALF, 0.5f}};
    for (auto& c : biases) {
        SetKey(lamp, "Light Shadow Bias", c.set);
        EXPECT_EQ(light->mShadowBias, c.stored) << c.set;
    }
    // Wrap around is raised to its floor and notified as a shading change (kind 1: the
    // group's summary stays fresh).
    Watch(light);
    SetKey(lamp, "Light Wrap Around", -3.0f);
    EXPECT_EQ(light->mWrapAround, -0.999999f);
    EXPECT_TRUE(Notified());
    EXPECT_EQ(mRoom->GetLightGroup(Symbol("default"), false)->mFlags, 0u);
}

TEST_F(LightTest, ColourKeysComputeTheFinalColourAndNotifyOnlyOnChange) {
    Agent* lamp = MakeLight("lamp");
    LightInstance* light = LightOf(lamp);
    Watch(light);
    SetKey(lamp, "Light Intensity", 1.0f); // its value already
    EXPECT_FALSE(mWatch.mbNeedsUpdate);
    EXPECT_TRUE(mWatch.mDirectLights[0].mbValid);

    SetKey(lamp, "Light Color", Color(1.0f, 0.5f, 0.0f, 1.0f));
    SetKey(lamp, "Light Dimmer", 0.5f);
    SetKey(lamp, "Light Color Correction", 0.25f);
    SetKey(lamp, "Light Intensity", 2.0f);
    EXPECT_EQ(light->mFinalColor, Color(1.0f, 0.5f, 0.0f, 0.25f));
    EXPECT_TRUE(Notified());

    // A dark colour equal to the colour makes the dimmer irrelevant.
    SetKey(lamp, "Light Color Dark", Color(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(light->mColorDark, Color(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(light->mFinalColor, Color(2.0f, 1.0f, 0.0f, 0.25f));
}

TEST_F(LightTest, TypeAndSwitchMarkTheSceneAndTheGroups) {
    Agent* lamp = MakeLight("lamp");
    LightInstance* light = LightOf(lamp);
    struct {
        const char* key;
        bool isType;
    } cases[] = {{"Light Type", true}, {"Light Turned On", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        Watch(light);
        if (c.isType)
            SetKey(lamp, c.key, LightType{LightType::eSpot});
        else
            SetKey(lamp, c.key, false);
        EXPECT_TRUE(mRoom->mbLightsDirty);
        EXPECT_TRUE(Notified());
        EXPECT_EQ(mRoom->GetLightGroup(Symbol("default"), false)->mFlags & LightGroup::kSummaryStale, 1u);
    }
    EXPECT_EQ(light->mLightType.mLightType, LightType::eSpot);
    EXPECT_FALSE(light->mbTurnedOn);
}

TEST_F(LightTest, PositionAndDirectionFollowTheKind) {
    Agent* lamp = MakeLight("lamp", Vector3(1.0f, 2.0f, 3.0f));
    LightInstance* light = LightOf(lamp);
    struct {
        int32_t kind;
        Vector3 position, direction;
    } cases[] = {
        {LightType::eDirectional, {1.0f, 2.0f, -997.0f}, {0.0f, 0.0f, 1.0f}},
        {LightType::eDirectionalShadows, {1.0f, 2.0f, -997.0f}, {0.0f, 0.0f, 1.0f}},
        {LightType::eSpot, {}, {}},
        {LightType::eSpotMultiply, {}, {}},
        {LightType::ePoint, {1.0f, 2.0f, 3.0f}, {}},
        {LightType::ePointShadows, {1.0f, 2.0f, 3.0f}, {}},
        {42, {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        light->mLightType.mLightType = c.kind;
        EXPECT_EQ(light->GetDirection(), c.direction);
        EXPECT_EQ(light->GetPosition(), c.position);
        EXPECT_EQ(light->GetPosition(), c.position); // spot lights ask twice the same
    }
    // Moving the node is seen on the next query.
    lamp->mpNode->mLocalXform.mTrans = Vector3(4.0f, 5.0f, 6.0f);
    lamp->mpNode->InvalidateWorldTransform();
    EXPECT_TRUE(light->mbTransformDirty);
    light->mLightType.mLightType = LightType::ePoint;
    EXPECT_EQ(light->GetPosition(), Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_FALSE(light->mbTransformDirty);
}

TEST(LightType, TextFormReadsTheAcceptedNamesIgnoringCase) {
    struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"point casting shadows", true, 4},     {"Point shadows", false, 7},       {"DIRECTIONAL", true, 0},
        {"Directional casting shadows", true, 3}, {"Directional shadows", false, 7}, {"Spot Light Multiply", true, 6},
        {"", false, 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        LightType type{7};
        String text(c.text);
        const int rc = Meta::PerformOperation(&type, GetMetaClassDescription<LightType>(), nullptr,
                                              MetaOperation_FromString, &text);
        EXPECT_EQ(rc != eMetaOp_Fail, c.ok);
        EXPECT_EQ(type.mLightType, c.value);
    }
    EXPECT_STREQ(LightType::GetName(9), "Directional scene shadows");
}

TEST_F(LightTest, ChangingGroupsRejoinsAtTheEnd) {
    LightInstance* first = LightOf(MakeLight("first"));
    LightInstance* second = LightOf(MakeLight("second"));
    LightGroup* group = mRoom->GetLightGroup(Symbol("default"), false);
    ASSERT_TRUE(group);
    EXPECT_EQ(Members(group), (std::vector<LightInstance*>{first, second}));
    EXPECT_EQ(mRoom->GetLightGroup(Symbol("x"), false), nullptr);

    Set<Symbol> both{Symbol("default"), Symbol("x")};
    SetKey(first->mpAgent.get(), "Light Groups", both);
    EXPECT_EQ(Members(group), (std::vector<LightInstance*>{second, first}));
    LightGroup* x = mRoom->GetLightGroup(Symbol("x"), false);
    ASSERT_TRUE(x);
    EXPECT_EQ(Members(x), std::vector<LightInstance*>{first});
    EXPECT_EQ(first->mGroups, both);
}

TEST_F(LightTest, ADyingLightLeavesItsSceneGroupsAndShadowLayers) {
    Agent* sun = MakeLight("sun");
    LightInstance* light = LightOf(sun);
    SetKey(sun, "Light Type", LightType{LightType::eDirectionalShadows});
    SetKey(sun, "Light Groups", Set<Symbol>{Symbol("default"), Symbol("later")});
    ASSERT_TRUE(mRoom->HasShadowLayers());
    ASSERT_EQ(mRoom->GetShadowLayers()[0].count(Ptr<LightInstance>(light)), 1u);

    // The groups go (as when a scene closes) while the light lives on.
    mRoom->DeleteLightGroups();
    mRoom->GetLightGroup(Symbol("default"), true);
    mRoom->UpdateShadowLayers();
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("sun"))->mpAgent);
    EXPECT_TRUE(mRoom->GetLightInstances().IsEmpty());
    // The group it named that was missing is made on the way out, without the light.
    LightGroup* later = mRoom->GetLightGroup(Symbol("later"), false);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->mLights.empty());
    EXPECT_TRUE(mRoom->GetLightGroup(Symbol("default"), false)->mLights.empty());
    EXPECT_TRUE(mRoom->mbLightsDirty);
}

} // namespace
