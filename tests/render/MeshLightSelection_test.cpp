// The mesh's light choice for one light-group instance: pixel weights and the fourth slot's
// cap, fading by quality and options, the order of the pixel lights, records kept across
// updates, the deformable range and a group the scene lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/MeshRenderObject.h"
#include "renderdevice/RenderDevice.h"
#include "render/support/LitEffectWorld.h"
#include "scene/LightGroup.h"
#include "scene/LightGroupInstance.h"

namespace {

class MeshLightSelectionTest : public littest::LitEffectWorld {
protected:
    void SetUp() override {
        LitEffectWorld::SetUp();
        mLegacy = RenderDevice::RenderPrefs::Get().mbLegacyLightLimits;
        RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = false;
        mObject = ObjectOf(MeshAgent("box", Mesh("box.d3dmesh")));
        ASSERT_NE(mObject, nullptr);
        mObject->mEffectQuality = 0;
        mLamp = ModuleClass("cls_lamp.prop", eModuleFile_Light);
        mInstance.mRadius = 0.1f;
    }
    void TearDown() override {
        mInstance.SetGroup(nullptr);
        RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = mLegacy;
        LitEffectWorld::TearDown();
    }
    // A white point light agent at x weighing key for an object at the origin (specular -1,
    // no wrap, range 1 to 5).
    LightInstance* Lamp(const char* name, float key, float x = 0.0f, int32_t kind = LightType::ePoint) {
        Agent* a = mRoom->CreateAgent(name, mLamp, Vector3(x, 0.0f, 0.0f), Quaternion(), false);
        LightInstance* l = a->mpNode->GetObjData<LightInstance>(Symbol(), false);
        EXPECT_NE(l, nullptr);
        l->mLightType.mLightType = kind;
        l->mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        l->mColorDark = Color(0.0f, 0.0f, 0.0f, 1.0f);
        l->mIntensity = key, l->mDimmer = 1.0f, l->mColorCorrection = 0.0f;
        l->mSpecularIntensity = -1.0f, l->mWrapAround = 0.0f;
        l->mMinDistance = 1.0f, l->mMaxDistance = 5.0f;
        l->mbTurnedOn = true;
        l->UpdateFinalColor();
        return l;
    }
    void Update(bool deformable = false) {
        MeshRenderObject::UpdateLightGroupInstance(*mObject, mInstance, deformable);
    }
    std::vector<LightInstance*> Pixel() const {
        std::vector<LightInstance*> out;
        for (const auto& e : mInstance.mDirectLights)
            if (e.mpLight) out.push_back(e.mpLight);
        return out;
    }
    std::vector<LightInstance*> Vertex() const {
        std::vector<LightInstance*> out;
        for (const auto& e : mInstance.mSHPointLights) out.push_back(e.mpLight);
        return out;
    }
    float WeightOf(LightInstance* l) const {
        for (const auto& e : mInstance.mDirectLights)
            if (e.mpLight == l) return e.mWeight;
        return -1.0f;
    }

    RenderObject_Mesh* mObject = nullptr;
    Handle<PropertySet> mLamp;
    LightGroupInstance mInstance;
    bool mLegacy = true;
};

TEST_F(MeshLightSelectionTest, TheFourthSlotFadesTowardsTheNextLight) {
    LightInstance* k9 = Lamp("k9", 9.0f);
    LightInstance* k8 = Lamp("k8", 8.0f);
    LightInstance* k7 = Lamp("k7", 7.0f);
    LightInstance* k6 = Lamp("k6", 6.0f);
    LightInstance* k5 = Lamp("k5", 5.0f);
    LightInstance* sun = Lamp("sun", 1.0f, 0.0f, LightType::eDirectional);
    LightInstance* ambient = Lamp("glow", 1.0f, 0.5f, LightType::eLocalAmbient);
    Update();
    EXPECT_EQ(mInstance.GetGroup(), mRoom->GetLightGroup(Symbol("default"), false));
    EXPECT_EQ(Pixel().size(), 4u);
    EXPECT_EQ(WeightOf(k9), 1.0f);
    EXPECT_EQ(WeightOf(k8), 1.0f);
    EXPECT_EQ(WeightOf(k7), 1.0f);
    EXPECT_FLOAT_EQ(WeightOf(k6), 0.5f); // (6 - 5) / (7 - 5)
    EXPECT_EQ(Vertex(), std::vector<LightInstance*>{k5});
    ASSERT_EQ(mInstance.mSHDirectionalLights.GetSize(), 1);
    EXPECT_EQ(mInstance.mSHDirectionalLights[0].mpLight, sun);
    EXPECT_EQ(mInstance.mpAmbientLight, ambient);

    // The first stays first; the others follow their agents' name symbols.
    std::vector<LightInstance*> rest = {k8, k7, k6};
    std::sort(rest.begin(), rest.end(), [](LightInstance* a, LightInstance* b) {
        return a->GetAgentName().GetCRC() < b->GetAgentName().GetCRC();
    });
    rest.insert(rest.begin(), k9);
    EXPECT_EQ(Pixel(), rest);

    // New records start fading in: refresh 2, not valid; nothing is still fading.
    for (const auto& e : mInstance.mDirectLights) EXPECT_EQ(e.mRefresh, 2.0f);
    EXPECT_EQ(mInstance.mSHPointLights[0].mRefresh, 2.0f);
    EXPECT_FALSE(mInstance.mbStillFading);
}

TEST_F(MeshLightSelectionTest, WhereTheWeightOfAFarLightComesFrom) {
    LightInstance* far = Lamp("far", 1.0f, 3.0f);
    far->mbKeyLight = true;
    const struct {
        const char* what;
        int32_t quality;
        bool scaleAboveOne, toon, firstLight;
        bool pixel;
    } rows[] = {
        {"high quality", 0, false, false, false, true},
        {"low quality: the fade weight, here 0", 1, false, false, false, false},
        {"render scale above one", 1, true, false, false, true},
        {"toon priority", 1, false, true, false, true},
        {"first-light rule on a key light", 1, false, false, true, true},
    };
    for (const auto& row : rows) {
        mObject->mEffectQuality = row.quality;
        mObject->mbRenderScaleAboveOne = row.scaleAboveOne;
        mInstance.mTextureFlags[LightGroupInstance::kToonPriorityFlag] = row.toon;
        mInstance.mTextureFlags[LightGroupInstance::kFirstLightRuleFlag] = row.firstLight;
        Update();
        EXPECT_EQ(Pixel(), row.pixel ? std::vector<LightInstance*>{far} : std::vector<LightInstance*>{}) << row.what;
        EXPECT_EQ(Vertex(), row.pixel ? std::vector<LightInstance*>{} : std::vector<LightInstance*>{far}) << row.what;
    }
    EXPECT_EQ(MeshRenderObject::ComputeLightFade(far, Vector3(), 0.1f), 0.0f);
}

TEST_F(MeshLightSelectionTest, ToonPriorityOrdersThePixelLights) {
    LightInstance* a = Lamp("a", 3.0f);
    LightInstance* b = Lamp("b", 2.0f);
    LightInstance* c = Lamp("c", 1.0f);
    a->mToonPriority = 1.0f, b->mToonPriority = 3.0f, c->mToonPriority = 2.0f;
    mInstance.mTextureFlags[LightGroupInstance::kToonPriorityFlag] = true;
    Update();
    EXPECT_EQ(Pixel(), (std::vector<LightInstance*>{b, c, a}));
}

TEST_F(MeshLightSelectionTest, RecordsOfLightsStillChosenAreKept) {
    LightInstance* a = Lamp("a", 3.0f);
    Update();
    ASSERT_EQ(Pixel(), std::vector<LightInstance*>{a});
    mInstance.mDirectLights[0].mRefresh = 0.7f;
    mInstance.mDirectLights[0].mbValid = true;
    LightInstance* b = Lamp("b", 4.0f);
    Update();
    ASSERT_EQ(Pixel(), (std::vector<LightInstance*>{b, a}));
    EXPECT_EQ(mInstance.mDirectLights[1].mRefresh, 0.7f);
    EXPECT_TRUE(mInstance.mDirectLights[1].mbValid);
    EXPECT_EQ(mInstance.mDirectLights[0].mRefresh, 2.0f);
    EXPECT_FALSE(mInstance.mDirectLights[0].mbValid);
    EXPECT_TRUE(mInstance.mbStillFading);
}

TEST_F(MeshLightSelectionTest, DeformableMeshesReachFartherAndAMissingGroupGivesNoLights) {
    mInstance.mRadius = 2.0f;
    LightInstance* edge = Lamp("edge", 1.0f, 7.1f); // 7.1 - 2 > 5, 7.1 - 2.2 < 5
    Update(false);
    EXPECT_TRUE(Pixel().empty() && Vertex().empty());
    Update(true);
    EXPECT_EQ(Pixel(), std::vector<LightInstance*>{edge});

    LightGroupInstance lost;
    lost.mGroupName = Symbol("nowhere");
    lost.mDirectLights[0] = {edge, 1.0f, 2.0f, false};
    lost.mpAmbientLight = edge;
    MeshRenderObject::UpdateLightGroupInstance(*mObject, lost, false);
    EXPECT_EQ(lost.GetGroup(), nullptr);
    EXPECT_EQ(mRoom->GetLightGroup(Symbol("nowhere"), false), nullptr);
    EXPECT_EQ(lost.mDirectLights[0].mpLight, nullptr);
    EXPECT_EQ(lost.mSHPointLights.GetSize(), 0);
    EXPECT_EQ(lost.mpAmbientLight, nullptr);
}

} // namespace
