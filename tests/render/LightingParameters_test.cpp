// The lighting block: slots, options, SH colours and ambient from a light-group instance,
// and what its handler sends (packing, distance terms, what a repeated block skips, the SH
// bands) and the CPU export.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Geometry.h"
#include "core/Matrix4.h"
#include "render/LightingParameters.h"
#include "render/ParamBlocks.h"
#include "render/support/LitEffectWorld.h"
#include "scene/LightGroupInstance.h"
#include "renderdevice/ShaderParams.h"

namespace {

struct LightingTestMaterial : ShaderParams {
    bool lightmap = false, selfLit = false, toon = false, specularTexture = false;
    float reflectivity = 0.0f;
    Color specular{0.0f, 0.0f, 0.0f, 1.0f};
    Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
    bool HasLightmap() const override { return lightmap; }
    bool IsSelfIlluminated() const override { return selfLit; }
    bool IsToonRendering() const override { return toon; }
    bool HasSpecularTexture() const override { return specularTexture; }
    float GetReflectivity() const override { return reflectivity; }
    Color GetSpecularColor() const override { return specular; }
    Color GetAmbientColor() const override { return ambient; }
};

using LightingSH = Color[9];

void LightingExpectSH(const ShadingParams& b, const LightingSH& want, const char* what) {
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(b.mSH[i].r, want[i].r, 1e-5f) << what << " c" << i;
        EXPECT_NEAR(b.mSH[i].g, want[i].g, 1e-5f) << what << " c" << i;
        EXPECT_NEAR(b.mSH[i].b, want[i].b, 1e-5f) << what << " c" << i;
        EXPECT_NEAR(b.mSH[i].a, want[i].a, 1e-5f) << what << " c" << i;
    }
}

void LightingZero(LightingSH& sh) {
    for (Color& c : sh) c = Color(0.0f, 0.0f, 0.0f, 0.0f);
}

const Color kLightingNoColour(0.0f, 0.0f, 0.0f, 0.0f);

class LightingSetupTest : public littest::LitEffectWorld {
protected:
    void SetUp() override {
        LitEffectWorld::SetUp();
        mInstance.mBoundingSphere = Sphere(Vector3(), 1.0f);
    }
    // The block from mInstance with unit scales, as the mesh draw fills it.
    ShadingParams Fill(const ShaderParams* material, bool ao = false, Agent* agent = nullptr,
                       const Matrix4& world = Matrix4(), bool flag = false) {
        ShadingParams b;
        b.SetupLighting(agent, world, mInstance, kLightingNoColour, 1.0f, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0f,
                        ao, flag, material);
        return b;
    }
    LightGroupInstance mInstance;
};

Quaternion LightingTurn(const Vector3& axis, float angle) {
    Quaternion q;
    q.SetAxisAngle(axis, angle);
    return q;
}

// Q of a range 1..5 light at distance 3 from an object of size 1: near 0.625, far 0.375.
constexpr float kLightingQAt3 = (0.625f * 0.625f + 0.375f * 0.375f) * 0.5f;

TEST_F(LightingSetupTest, ABakedLightSendsNoDiffuseAndDoesNotAskForDiffuseLighting) {
    for (bool dynamic : {false, true}) {
        LightInstance* l = Light(LightType::ePoint, Vector3(2.0f, 0.0f, 0.0f));
        l->mbDynamicOnLightMap = dynamic;
        mInstance.mDirectLights[0] = {l, 1.0f, 2.0f, false};
        LightingTestMaterial m;
        m.lightmap = true;
        const ShadingParams b = Fill(&m);
        EXPECT_TRUE(b.mOptions & ShadingParams::eOption_Lightmapped);
        EXPECT_EQ((b.mOptions & ShadingParams::eOption_DiffuseLight) != 0, dynamic) << dynamic;

        K3GlslEffect& e = Effect({12, 20});
        SetLightingParameters(e, Used(e), &b, nullptr);
        const float d = dynamic ? 1.0f : 0.0f;
        EXPECT_EQ(Reg(12), (std::vector<float>{d, d, d, 0.0f})) << dynamic;
        EXPECT_EQ(Reg(20), (std::vector<float>{0.0f, 0.0f, 0.0f, d})) << dynamic;
        LightConstantsRecord record;
        b.ExportLightConstants(record);
        EXPECT_EQ(record.mDiffuse[0].r, d);
    }
}

TEST_F(LightingSetupTest, SpecularLightingFollowsQualityAndTheSlotsLights) {
    LightingTestMaterial m;
    m.reflectivity = 1.0f;
    m.specular = Color(0.5f, 0.5f, 0.5f, 1.0f);
    const struct {
        int32_t quality;
        float specular0, specular1;
        bool asked;
    } rows[] = {
        {eEffectQuality_High, 0.0f, 1.0f, true},
        {eEffectQuality_Low, 0.0f, 1.0f, false},
        {eEffectQuality_Low, 1.0f, 0.0f, true},
        {eEffectQuality_High, 0.0f, 0.0f, false},
    };
    for (const auto& row : rows) {
        SetEffectQuality(row.quality);
        LightInstance* a = Light(LightType::ePoint, Vector3(2.0f, 0.0f, 0.0f));
        LightInstance* b = Light(LightType::ePoint, Vector3(0.0f, 2.0f, 0.0f));
        a->mSpecularIntensity = row.specular0;
        b->mSpecularIntensity = row.specular1;
        mInstance.mDirectLights[0] = {a, 1.0f, 2.0f, false};
        mInstance.mDirectLights[1] = {b, 1.0f, 2.0f, false};
        const ShadingParams block = Fill(&m);
        EXPECT_EQ((block.mOptions & ShadingParams::eOption_SpecularLight) != 0, row.asked) << row.quality;
        EXPECT_EQ(block.mLights[1].mpLight, b);
    }
    // No specular colour on the material: no specular lighting at all.
    SetEffectQuality(eEffectQuality_High);
    m.specular = Color(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(Fill(&m).mOptions & ShadingParams::eOption_SpecularLight);
}

TEST_F(LightingSetupTest, APartlyWeightedSlotFoldsTheRestOfItsLightIntoSH) {
    // Material ambient 0 and no scene: SH holds the slot's share only.
    LightingTestMaterial m;
    for (float weight : {0.25f, 1.0f}) {
        LightInstance* l = Light(LightType::ePoint, Vector3(3.0f, 0.0f, 0.0f), Color(1.0f, 0.5f, 0.25f, 1.0f));
        l->mDiffuseIntensity = 2.0f;
        l->mWrapAround = 0.5f;
        l->mAmbientOcclusion = 0.5f;
        mInstance.mDirectLights[0] = {l, weight, 2.0f, false};
        const ShadingParams b = Fill(&m, true);
        LightingSH want;
        LightingZero(want);
        if (weight < 1.0f)
            SHAddDirectionalLight(want, Vector3(1.0f, 0.0f, 0.0f),
                                  Color(1.0f, 0.5f, 0.25f, 0.0f) * (kLightingQAt3 * 0.75f * 2.0f), 0.5f);
        LightingExpectSH(b, want, weight < 1.0f ? "0.25" : "1");
        EXPECT_EQ((b.mOptions & ShadingParams::eOption_DirectionalSH) != 0, weight < 1.0f);
        EXPECT_EQ(b.mLights[0].mWeight, weight);
        // The occluded share is half of all light: the ratio asked for by the occluding light.
        EXPECT_TRUE(b.mOptions & ShadingParams::eOption_AmbientRatio);
        EXPECT_FLOAT_EQ(b.mAmbientRatio, weight < 1.0f ? 0.5f : 0.0f);
    }
}

TEST_F(LightingSetupTest, VertexAndDirectionalListsAndTheFlagTheyMustCarry) {
    LightingTestMaterial m;
    LightInstance* point = Light(LightType::ePoint, Vector3(0.0f, 3.0f, 0.0f));
    LightInstance* falloff = Light(LightType::eLocalAmbientFalloff, Vector3(0.0f, 0.0f, 3.0f), Color(0.5f, 0.5f, 0.5f));
    LightInstance* other = Light(LightType::ePoint, Vector3(0.0f, 3.0f, 0.0f), Color(9.0f, 9.0f, 9.0f));
    const Quaternion sunTurn = LightingTurn(Vector3(0.0f, 1.0f, 0.0f), 0.7f);
    Agent* sunAgent = mRoom->CreateAgent("sun", ModuleClass("cls_sun.prop", eModuleFile_Light), Vector3(), sunTurn, false);
    LightInstance* sun = sunAgent->mpNode->GetObjData<LightInstance>(Symbol(), false);
    ASSERT_NE(sun, nullptr);
    sun->mLightType.mLightType = LightType::eDirectional;
    sun->mColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
    sun->mIntensity = 1.0f, sun->mDimmer = 1.0f, sun->mColorCorrection = 0.0f;
    sun->mColorDark = Color(0.0f, 0.0f, 0.0f, 1.0f);
    sun->mDiffuseIntensity = 1.0f, sun->mWrapAround = 0.0f;
    sun->UpdateFinalColor();
    // Entries flagged for the other caller are not this block's.
    mInstance.mSHPointLights.SetSize(3);
    mInstance.mSHPointLights[0] = {point, 2.0f, false};
    mInstance.mSHPointLights[1] = {falloff, 2.0f, false};
    mInstance.mSHPointLights[2] = {other, 2.0f, true};
    mInstance.mSHDirectionalLights.SetSize(1);
    mInstance.mSHDirectionalLights[0] = {sun, 2.0f, false};

    // The object turned and scaled: directions reach SH in object space, unit length.
    const Quaternion objectTurn = LightingTurn(Vector3(1.0f, 0.0f, 0.0f), 1.2f);
    Matrix4 world;
    MatrixTransformationUniform(world, 2.0f, objectTurn, Vector3());
    ShadingParams b;
    b.SetupLighting(nullptr, world, mInstance, kLightingNoColour, 1.0f, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0f,
                    false, false, &m);

    LightingSH want;
    LightingZero(want);
    // The point light at world (0, 3, 0) is at 1.5 in object space.
    const Vector3 pointDir = QuaternionRotateVector(Vector3(0.0f, 1.0f, 0.0f), objectTurn.Conjugate());
    const float q15 = (1.0f + 0.75f * 0.75f) * 0.5f; // near 1 (clamped), far 1 - 1 / 4
    SHAddDirectionalLight(want, pointDir, Color(1.0f, 1.0f, 1.0f, 0.0f) * q15, 0.0f);
    want[0] += Color(0.5f, 0.5f, 0.5f, 0.0f) * q15;
    const Vector3 sunDir = QuaternionRotateVector(QuaternionRotateVector(Vector3(0.0f, 0.0f, 1.0f), sunTurn),
                                                  objectTurn.Conjugate());
    SHAddDirectionalLight(want, sunDir, Color(0.0f, 1.0f, 0.0f, 0.0f), 0.0f);
    LightingExpectSH(b, want, "lists");
    EXPECT_TRUE(b.mOptions & ShadingParams::eOption_DirectionalSH);
    EXPECT_EQ(b.mLights[0].mpLight, nullptr);

    // The other caller sees only its entry, and no ambient.
    b.SetupLighting(nullptr, world, mInstance, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, Color(1.0f, 1.0f, 1.0f, 1.0f),
                    1.0f, 1.0f, false, true, &m);
    EXPECT_GT(b.mSH[0].r, 1.0f);
    EXPECT_FLOAT_EQ(b.mSH[0].r, b.mSH[0].g);
    EXPECT_FLOAT_EQ(b.mSH[0].a, 0.0f);
}

TEST_F(LightingSetupTest, AmbientOfEachKindOfMaterial) {
    Agent* agent = mRoom->CreateAgent("thing", StoredSet("cls_thing.prop"), Vector3(), Quaternion(), false);
    mRoom->mAmbientColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
    LightInstance* ambientLight = Light(LightType::eLocalAmbient, Vector3(), Color(0.5f, 0.25f, 1.0f, 1.0f));
    ambientLight->mColorCorrection = 0.5f;
    ambientLight->UpdateFinalColor();
    const Color add(0.01f, 0.02f, 0.03f, 0.04f);
    // Diffuse scale (1, 2, 1, 2); the material ambient is (0.1, 0.1, 0.1).
    const Color scene(0.2f, 0.8f, 0.6f, 0.0f), material(0.1f, 0.2f, 0.1f, 0.0f), light(0.5f, 0.5f, 1.0f, 1.0f);
    const struct {
        const char* what;
        bool selfLit, toon, lightmap, withLight, dynamic;
        Color c0;
    } rows[] = {
        {"plain", false, false, false, false, false, material + scene + add},
        {"plain with an ambient light", false, false, false, true, false, light + scene + add},
        {"self-illuminated", true, false, false, true, false, Color(1.0f, 2.0f, 1.0f, 0.0f) + add},
        {"toon", false, true, false, false, false, scene + add},
        {"toon with an ambient light", false, true, false, true, false, scene + add},
        {"lightmapped", false, false, true, false, false, add},
        {"lightmapped, baked ambient light", false, false, true, true, false, add},
        {"lightmapped, dynamic ambient light", false, false, true, true, true, light + add},
    };
    for (const auto& row : rows) {
        LightingTestMaterial m;
        m.selfLit = row.selfLit, m.toon = row.toon, m.lightmap = row.lightmap;
        m.ambient = Color(0.1f, 0.1f, 0.1f, 1.0f);
        ambientLight->mbDynamicOnLightMap = row.dynamic;
        mInstance.mpAmbientLight = row.withLight ? ambientLight : nullptr;
        ShadingParams b;
        b.SetupLighting(agent, Matrix4(), mInstance, add, 2.0f, Color(0.5f, 1.0f, 0.5f, 1.0f), 1.0f, 1.0f, false,
                        false, &m);
        LightingSH want;
        LightingZero(want);
        want[0] = row.c0;
        LightingExpectSH(b, want, row.what);
        EXPECT_EQ(b.mAmbientRatio, 0.0f) << row.what;
    }
}

TEST_F(LightingSetupTest, TheAmbientRatioOnlyWhenOcclusionIsAskedAndSomethingOccludes) {
    Agent* agent = mRoom->CreateAgent("thing", StoredSet("cls_thing.prop"), Vector3(), Quaternion(), false);
    LightInstance* occluding = Light(LightType::ePoint, Vector3(2.0f, 0.0f, 0.0f));
    occluding->mAmbientOcclusion = 1.0f;
    const struct {
        const char* what;
        bool asked, occludingSlot;
        Color sceneAmbient;
        bool option;
        float ratio;
    } rows[] = {
        {"not asked", false, true, Color(1.0f, 1.0f, 1.0f), false, 0.0f},
        {"asked, nothing occludes", true, false, Color(0.0f, 0.0f, 0.0f), false, 0.0f},
        // A full-weight occluding slot adds nothing to the sums: Z = 0, ratio 0.
        {"asked, an occluding light", true, true, Color(0.0f, 0.0f, 0.0f), true, 0.0f},
        // Scene ambient counts fully in both sums, the ambient add only in Y.
        {"asked, scene ambient", true, false, Color(1.0f, 1.0f, 1.0f), true, 1.0f / 1.5f},
    };
    for (const auto& row : rows) {
        mRoom->mAmbientColor = row.sceneAmbient;
        mInstance.mDirectLights[0] = {row.occludingSlot ? occluding : nullptr, 1.0f, 2.0f, false};
        LightingTestMaterial m;
        ShadingParams b;
        b.SetupLighting(agent, Matrix4(), mInstance, Color(0.5f, 0.5f, 0.5f, 0.0f), 1.0f,
                        Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0f, row.asked, false, &m);
        EXPECT_EQ((b.mOptions & ShadingParams::eOption_AmbientRatio) != 0, row.option) << row.what;
        EXPECT_FLOAT_EQ(b.mAmbientRatio, row.ratio) << row.what;
    }
}

TEST_F(LightingSetupTest, ALightAtTheObjectsCentreLightsThroughC0Alone) {
    LightingTestMaterial m;
    LightInstance* centre = Light(LightType::ePoint, Vector3());
    LightInstance* vertex = Light(LightType::ePoint, Vector3());
    mInstance.mDirectLights[0] = {centre, 0.5f, 2.0f, false};
    mInstance.mSHPointLights.SetSize(1);
    mInstance.mSHPointLights[0] = {vertex, 2.0f, false};
    const ShadingParams b = Fill(&m);
    // Both at distance 0: Q 1; half of the slot's light and all of the vertex light.
    LightingSH want;
    LightingZero(want);
    want[0] = Color(1.5f, 1.5f, 1.5f, 0.0f);
    LightingExpectSH(b, want, "centre");

    K3GlslEffect& e = Effect({0, 1, 3, 4, 7, 8, 9, 10, 12, 16, 20, 27, 28, 126, 127, 156, 157});
    SetLightingParameters(e, Used(e), &b, nullptr);
    EXPECT_TRUE(AllFinite());
}

// ---- the handler

class LightingHandlerTest : public LightingSetupTest {
protected:
    // Four lights in the slots, min distances 0.5, 1, 1.5, 2 and x positions 1 to 4.
    ShadingParams FourLights() {
        for (int32_t i = 0; i < 4; ++i) {
            LightInstance* l = Light(LightType::ePoint, Vector3(float(i + 1), 0.0f, 0.0f));
            l->mMinDistance = 0.5f * float(i + 1);
            l->mMaxDistance = 5.0f;
            mInstance.mDirectLights[i] = {l, 1.0f, 2.0f, false};
        }
        LightingTestMaterial m;
        return Fill(&m);
    }
};

TEST_F(LightingHandlerTest, DistanceTermsOfALight) {
    const struct {
        float min, max, a, b;
    } rows[] = {
        {0.0f, 0.01f, 0.0f, 0.0f},
        {0.0f, -3.0f, 0.0f, 0.0f},
        {5.0f, 5.0f, 256.0f, -51.2f},
        {6.0f, 5.0f, 256.0f, -51.2f},
        {1.0f, 5.0f, 1.25f, -0.25f},
    };
    for (const auto& row : rows) {
        LightInstance* l = Light(LightType::ePoint, Vector3(1.0f, 0.0f, 0.0f));
        l->mMinDistance = row.min, l->mMaxDistance = row.max;
        mInstance.mDirectLights[0] = {l, 1.0f, 2.0f, false};
        LightingTestMaterial m;
        const ShadingParams b = Fill(&m);
        K3GlslEffect& e = Effect({0, 1});
        SetLightingParameters(e, Used(e), &b, nullptr);
        EXPECT_FLOAT_EQ(Reg(0)[3], row.a) << row.min << " " << row.max;
        EXPECT_FLOAT_EQ(Reg(1)[3], row.b) << row.min << " " << row.max;
    }
}

TEST_F(LightingHandlerTest, SlotsArePackedBackwardsAndOnlyTheFirstTwoHavePositions) {
    const ShadingParams b = FourLights();
    K3GlslEffect& e = Effect({0, 7, 10, 11, 12, 15, 20});
    SetLightingParameters(e, Used(e), &b, nullptr);
    // A = 1 + min / (max - min), slot 3 first.
    EXPECT_EQ(Reg(0), (std::vector<float>{1.0f + 2.0f / 3.0f, 1.0f + 1.5f / 3.5f, 1.25f, 1.0f + 0.5f / 4.5f}));
    EXPECT_EQ(Reg(7), (std::vector<float>{4.0f, 3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(Reg(10), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Reg(11), (std::vector<float>{2.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Reg(15), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Reg(20), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    // Ids 12..15 are the slots' colours; nothing else carries a third or fourth position.
    EXPECT_STREQ(GetEffectParameterName(12), "sLight0Color");
}

TEST_F(LightingHandlerTest, ARepeatedBlockSendsOnlyTheAmbientParameter) {
    const ShadingParams first = FourLights();
    ShadingParams second = first;
    std::vector<uint8_t> ids;
    for (uint8_t id = 0; id <= 28; ++id) ids.push_back(id);
    ids.insert(ids.end(), {126, 127, 156, 157});
    K3GlslEffect& e = Effect(ids);
    Poison(e);
    SetLightingParameters(e, Used(e), &first, nullptr);
    for (uint8_t id : ids) EXPECT_TRUE(Sent(id)) << int(id);
    Poison(e);
    SetLightingParameters(e, Used(e), &second, &first);
    for (uint8_t id : ids) EXPECT_EQ(Sent(id), id == 28) << int(id);

    // A moved object: the positions again, not the other light terms.
    Poison(e);
    MatrixTranslation(second.mWorldToObject, Vector3(0.0f, 1.0f, 0.0f));
    SetLightingParameters(e, Used(e), &second, &first);
    for (uint8_t id : ids)
        EXPECT_EQ(Sent(id), id == 28 || id == 7 || id == 8 || id == 9 || id == 10 || id == 11) << int(id);
    EXPECT_EQ(Reg(8), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(LightingHandlerTest, SHBandsAndTheExport) {
    ShadingParams b = FourLights();
    for (int32_t i = 0; i < 9; ++i) b.mSH[i] = Color(float(i + 1), 0.0f, 0.0f, 0.5f);
    // With the second band: c0 - c6 and 3 c6.
    K3GlslEffect& full = Effect({27, 156, 157});
    SetLightingParameters(full, Used(full), &b, nullptr);
    EXPECT_EQ(Reg(27), (std::vector<float>{1.0f - 7.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Reg(156, 2), (std::vector<float>{4.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(Reg(157, 2), (std::vector<float>{21.0f, 0.0f, 0.0f, 1.5f}));
    EXPECT_EQ(Reg(157, 4), (std::vector<float>{9.0f, 0.0f, 0.0f, 0.5f}));
    // Without it: c0 as it is.
    K3GlslEffect& low = Effect({27, 156});
    SetLightingParameters(low, Used(low), &b, nullptr);
    EXPECT_EQ(Reg(27), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
    // A changed c7 does not reach an effect without the second band.
    Poison(low);
    ShadingParams c = b;
    c.mSH[7].r = 99.0f;
    SetLightingParameters(low, Used(low), &c, &b);
    EXPECT_FALSE(Sent(27) || Sent(156));

    LightConstantsRecord record;
    b.ExportLightConstants(record);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(record.mSH[i], b.mSH[i]) << i;
    EXPECT_EQ(record.mRows[0][0], 0.5f);
    EXPECT_EQ(record.mRows[0][3], 2.0f);
    EXPECT_FLOAT_EQ(record.mRows[1][1], 1.0f / 4.0f);
    EXPECT_EQ(record.mRows[2][2], 1.0f);
    EXPECT_EQ(record.mRows[4][3], 4.0f);
    EXPECT_EQ(record.mDiffuse[2], Color(1.0f, 1.0f, 1.0f, 0.0f));
    // An empty slot exports zeros.
    b.mLights[3] = {};
    b.ExportLightConstants(record);
    EXPECT_EQ(record.mRows[0][3], 0.0f);
    EXPECT_EQ(record.mDiffuse[3], Color(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(LightingHandlerTest, LightmapAndVertexColourParameters) {
    ShadingParams b;
    b.mDiffuseScale = Color(4.0f, -1.0f, 0.25f, 1.0f);
    b.mLightmapScale = 2.0f;
    b.mVertexColorScale = Color(0.5f, 2.0f, 4.0f, 0.75f);
    b.mAmbientRatio = 0.3f;
    K3GlslEffect& e = Effect({28, 126, 127});
    SetLightingParameters(e, Used(e), &b, nullptr);
    EXPECT_EQ(Reg(126), (std::vector<float>{4.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Reg(127), (std::vector<float>{2.0f, -2.0f, 1.0f, 0.75f}));
    EXPECT_EQ(Reg(28), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.3f}));
    // Only the vertex colour changed: the light-map values stay unsent.
    Poison(e);
    ShadingParams c = b;
    c.mVertexColorScale.a = 1.0f;
    SetLightingParameters(e, Used(e), &c, &b);
    EXPECT_FALSE(Sent(126));
    EXPECT_EQ(Reg(127)[3], 1.0f);
}

} // namespace
