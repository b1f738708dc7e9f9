// Light candidates of a group for one object: who is left out, the ranking, the favoured
// light, the legacy limits and the nearest local ambient light.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/LightSelection.h"
#include "renderdevice/RenderDevice.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"

namespace {

class LightCandidatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mGroup = mScene.CreateLightGroup(Symbol("default"));
        mLegacy = RenderDevice::RenderPrefs::Get().mbLegacyLightLimits;
    }
    void TearDown() override {
        RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = mLegacy;
        mGroup->ClearLights();
    }
    // A white light of kind at x on the x axis (range 1 to 2), in the group. With specular
    // -1 and no wrap, a point light at the object's centre weighs its intensity.
    LightInstance* Add(int32_t kind, float x, float intensity = 1.0f) {
        mLights.push_back(std::make_unique<LightInstance>(nullptr));
        LightInstance* l = mLights.back().get();
        l->mLightType.mLightType = kind;
        l->mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        l->mIntensity = intensity;
        l->mSpecularIntensity = -1.0f;
        l->mMinDistance = 1.0f;
        l->mMaxDistance = 2.0f;
        l->UpdateFinalColor();
        l->mCachedWorldTransform.mTrans = Vector3(x, 0.0f, 0.0f);
        l->mbTransformDirty = false;
        mGroup->AddLight(l);
        return l;
    }
    LightInstance* Select(float size = 0.0f, LightInstance* favoured = nullptr) {
        mPoint.clear(), mDirectional.clear(), mSimple.clear();
        return SelectLightsForObject(*mGroup, Vector3(), size, favoured, mPoint, mDirectional, mSimple);
    }
    static std::vector<LightInstance*> Order(const LightCandidateSet& set) {
        std::vector<LightInstance*> out;
        for (const LightCandidate& c : set) out.push_back(c.mpLight);
        return out;
    }

    Scene mScene;
    LightGroup* mGroup = nullptr;
    bool mLegacy = true;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    LightCandidateSet mPoint, mDirectional, mSimple;
};

TEST_F(LightCandidatesTest, LightsThatAreOffUnlitOrDamagedAreNeverCandidates) {
    RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = false;
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*spoil)(LightInstance&);
        bool kept;
    } rows[] = {
        {"plain", [](LightInstance&) {}, true},
        {"turned off", [](LightInstance& l) { l.mbTurnedOn = false; }, false},
        {"all-zero colour", [](LightInstance& l) { l.mColor = Color(0, 0, 0, 0), l.UpdateFinalColor(); }, false},
        // Colour correction alone still makes the light act.
        {"only colour correction",
         [](LightInstance& l) { l.mColor = Color(0, 0, 0, 0), l.mColorCorrection = 0.5f, l.UpdateFinalColor(); }, true},
        {"intensity not a number", [](LightInstance& l) { l.mIntensity = nan, l.UpdateFinalColor(); }, false},
        {"colour infinite", [](LightInstance& l) { l.mColor.g = inf, l.UpdateFinalColor(); }, false},
        {"maximum distance infinite", [](LightInstance& l) { l.mMaxDistance = inf; }, false},
        {"minimum distance not a number", [](LightInstance& l) { l.mMinDistance = nan; }, false},
        {"wrap not a number", [](LightInstance& l) { l.mWrapAround = nan; }, false},
    };
    for (int32_t kind : {LightType::ePoint, LightType::eDirectional, LightType::ePointSimple, LightType::eLocalAmbient}) {
        for (const auto& row : rows) {
            mGroup->ClearLights();
            LightInstance* l = Add(kind, 0.5f);
            row.spoil(*l);
            LightInstance* ambient = Select(1.0f);
            const bool kept = !mPoint.empty() || !mDirectional.empty() || !mSimple.empty() || ambient;
            EXPECT_EQ(kept, row.kept) << row.what << ", kind " << kind;
            for (const LightCandidate& c : mPoint) EXPECT_TRUE(std::isfinite(c.mWeight)) << row.what;
        }
    }
}

TEST_F(LightCandidatesTest, PointLightsReachTheirMaximumDistancePlusTheObjectSize) {
    RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = false;
    // Maximum distance 2, object size 1: reach 3.
    for (int32_t kind : {LightType::ePoint, LightType::ePointSimple, LightType::eLocalAmbientFalloff}) {
        mGroup->ClearLights();
        LightInstance* at = Add(kind, 3.0f);
        Add(kind, 3.01f);
        Select(1.0f);
        const std::vector<LightInstance*> got = kind == LightType::ePoint ? Order(mPoint) : Order(mSimple);
        EXPECT_EQ(got, std::vector<LightInstance*>{at}) << "kind " << kind;
    }
}

TEST_F(LightCandidatesTest, RankingKeyLightsWeightsAndTheFavouredLight) {
    RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = false;
    LightInstance* a = Add(LightType::ePoint, 0.0f, 2.0f);
    LightInstance* b = Add(LightType::ePoint, 0.0f, 2.0f);
    LightInstance* weak = Add(LightType::ePoint, 0.0f, 1.0f);
    LightInstance* strong = Add(LightType::ePoint, 0.0f, 4.0f);
    weak->mbKeyLight = true;
    Select();
    // The key light leads despite its weight; equal weights keep group order.
    EXPECT_EQ(Order(mPoint), (std::vector<LightInstance*>{weak, strong, a, b}));

    // Full weight: ((specular + 1) / 2 + wrap + L) x attenuation; favoured ten times.
    b->mSpecularIntensity = 1.0f;
    b->mWrapAround = 0.5f;
    Select(0.0f, b);
    for (const LightCandidate& c : mPoint) {
        if (c.mpLight == b) {
            EXPECT_FLOAT_EQ(c.mWeight, (1.0f + 0.5f + 2.0f) * 10.0f);
        }
    }
    EXPECT_EQ(Order(mPoint), (std::vector<LightInstance*>{weak, b, strong, a}));

    // A negative wrap takes a hundredth of the luminance; the attenuation is the mean of
    // the squared falloff at both sides: at 1.25 with size 1, near 1 and far 0.25.
    mGroup->ClearLights();
    LightInstance* far = Add(LightType::ePoint, 1.25f, 2.0f);
    far->mWrapAround = -0.5f;
    Select(1.0f);
    ASSERT_EQ(mPoint.size(), 1u);
    EXPECT_FLOAT_EQ(mPoint.begin()->mWeight, 0.02f * (1.0f + 0.0625f) * 0.5f);
}

TEST_F(LightCandidatesTest, LegacyLimitsCutThePointSetWithItsTies) {
    const struct {
        std::vector<float> weights;
        bool legacy;
        size_t kept;
    } rows[] = {
        {{5, 4, 3, 2, 1}, true, 3},
        {{5, 4, 3, 3, 3}, true, 2},
        {{5, 4, 3, 2, 2}, true, 3},
        {{5, 4, 3, 2, 1}, false, 5},
    };
    for (const auto& row : rows) {
        RenderDevice::RenderPrefs::Get().mbLegacyLightLimits = row.legacy;
        mGroup->ClearLights();
        for (float w : row.weights) Add(LightType::ePoint, 0.0f, w);
        Add(LightType::eDirectional, 0.0f, 1.0f);
        Add(LightType::eDirectional, 0.0f, 3.0f);
        LightInstance* simple = Add(LightType::ePointSimple, 0.0f);
        Select();
        ASSERT_EQ(mPoint.size(), row.kept) << row.weights[3] << " " << row.legacy;
        float last = 100.0f;
        for (const LightCandidate& c : mPoint) EXPECT_LE(c.mWeight, last), last = c.mWeight;
        EXPECT_FLOAT_EQ(mPoint.begin()->mWeight, 5.0f);
        EXPECT_EQ(mDirectional.size(), row.legacy ? 1u : 2u);
        EXPECT_FLOAT_EQ(mDirectional.begin()->mWeight, 3.0f);
        EXPECT_EQ(Order(mSimple), row.legacy ? std::vector<LightInstance*>{} : std::vector<LightInstance*>{simple});
    }
}

TEST_F(LightCandidatesTest, TheNearestLocalAmbientLightFirstAmongEquals) {
    LightInstance* first = Add(LightType::eLocalAmbient, 2.0f);
    Add(LightType::eLocalAmbient, -2.0f);
    EXPECT_EQ(Select(), first);
    LightInstance* nearer = Add(LightType::eLocalAmbient, 1.0f);
    EXPECT_EQ(Select(), nearer);
    // Ambient lights are never ranked candidates, whatever their distance.
    EXPECT_TRUE(mPoint.empty() && mSimple.empty() && mDirectional.empty());
    mGroup->ClearLights();
    EXPECT_EQ(Select(), nullptr);
}

} // namespace
