// The object parameter group: the skinning block's key and fills, and what its handler
// uploads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/ObjectParameters.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/support/GlslEffectFixture.h"
#include "scene/SkeletonInstance.h"

namespace {

using namespace glsltest;

void ObjectExpectRows(const SkinningParams& p, int32_t entry, const Matrix4& m, const char* what) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(p.mpBones[entry * 3 + c][r], m.m[r][c], 1e-5f) << what << " entry " << entry << " column " << c;
}

Matrix4 ObjectTestJoint(float seed) {
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = seed + float(r * 4 + c);
    return m;
}

Matrix4 ObjectTestScaling(float x, float y, float z) {
    Matrix4 m;
    MatrixScalingXYZ(m, x, y, z);
    return m;
}

class ObjectParametersTest : public GlslEffectFixture {
protected:
    void SetUp() override {
        GlslEffectFixture::SetUp();
        ReleaseRenderFrameHeap();
    }
    void TearDown() override {
        ReleaseRenderFrameHeap();
        GlslEffectFixture::TearDown();
    }
};

TEST_F(ObjectParametersTest, SetScaleKeysByFnv1aAndFillsTakeFreshKeys) {
    SkinningParams p;
    p.SetScale(Vector3(1.0f, 2.0f, 0.5f));
    const float values[3] = {1.0f, 2.0f, 0.5f};
    unsigned char bytes[12];
    std::memcpy(bytes, values, 12);
    uint32_t h = 0x811C9DC5u;
    for (unsigned char b : bytes) h = (h ^ b) * 16777619u; // XOR first, then multiply
    EXPECT_EQ(p.mKey, h);
    SkinningParams same;
    same.SetScale(Vector3(1.0f, 2.0f, 0.5f));
    EXPECT_EQ(same.mKey, p.mKey);

    // Fills after the scale: every block gets a key of its own.
    p.SetIdentity();
    same.SetIdentity();
    EXPECT_NE(p.mKey, h);
    EXPECT_NE(p.mKey, same.mKey);
    ASSERT_EQ(p.mBoneCount, kSkinningDefaultBoneCount);
    for (int32_t i = 0; i < p.mBoneCount; ++i) ObjectExpectRows(p, i, Matrix4(), "identity");
    EXPECT_EQ(p.mRenderScale.y, 2.0f); // the scale stays
}

TEST_F(ObjectParametersTest, FillsStoreTheFirstThreeColumnsOfTheProducts) {
    const Matrix4 joints[2] = {ObjectTestJoint(1.0f), ObjectTestJoint(20.0f)};
    const int32_t indices[4] = {1, 0, 7, -1}; // 7 and -1 lie outside the joints
    Matrix4 local;
    MatrixScalingTranslation(local, Vector3(2, 2, 2), Vector3(1, 0, 0));
    const Vector3 near(1.0f, 1.00001f, 1.0f); // within 1e-8 squared of the unit scale

    SkinningParams direct;
    direct.SetFromJoints(joints, 2, indices, 4, near, Vector3(1, 1, 1), local, false);
    ASSERT_EQ(direct.mBoneCount, 4);
    ObjectExpectRows(direct, 0, joints[1], "direct");
    ObjectExpectRows(direct, 1, joints[0], "direct");
    ObjectExpectRows(direct, 2, Matrix4(), "direct, out of range");
    ObjectExpectRows(direct, 3, Matrix4(), "direct, negative");

    SkinningParams scaled;
    scaled.SetFromJoints(joints, 2, indices, 3, Vector3(2, 1, 1), Vector3(1, 1, 3), local, true);
    ObjectExpectRows(scaled, 0, ObjectTestScaling(2, 1, 1) * local * joints[1] * ObjectTestScaling(1, 1, 3),
                     "scaled");
    ObjectExpectRows(scaled, 2, ObjectTestScaling(2, 1, 1) * local * ObjectTestScaling(1, 1, 3), "scaled, out of range");
    SkinningParams noLocal;
    noLocal.SetFromJoints(joints, 2, indices, 1, Vector3(1, 1, 1), Vector3(1, 1, 3), local, false);
    ObjectExpectRows(noLocal, 0, joints[1] * ObjectTestScaling(1, 1, 3), "without local");

    // A skeleton not posed yet has no joints: identity rows.
    SkeletonInstance skeleton;
    SkinningParams unposed;
    unposed.SetFromSkeleton(skeleton, indices, 2, Vector3(1, 1, 1), Vector3(1, 1, 1), local, false);
    ASSERT_EQ(unposed.mBoneCount, 2);
    ObjectExpectRows(unposed, 1, Matrix4(), "unposed");

    SkinningParams fromLocal, fromLocalScaled;
    fromLocal.SetFromLocalTransforms(joints, 2, near);
    ObjectExpectRows(fromLocal, 1, joints[1], "local transforms");
    fromLocalScaled.SetFromLocalTransforms(joints, 2, Vector3(1, 2, 1));
    ObjectExpectRows(fromLocalScaled, 1, ObjectTestScaling(1, 2, 1) * joints[1], "local transforms scaled");
    EXPECT_NE(fromLocal.mKey, fromLocalScaled.mKey);
}

TEST_F(ObjectParametersTest, TheHandlerWritesBonesWhenThereAreAndTheScaleWhenItMoved) {
    auto effect = Make(NewGlslEntry({GlslPass({108, 158}, {}, 0x2)}));
    effect->BeginPass(0);
    const K3EffectParameters& used = effect->GetPass(0)->mUsedParameters;
    const float* scaleRegister = GetEffectConstantBanks().mVertex[EffectFixedRegister(108)];
    const float* boneRegisters = GetEffectConstantBanks().mVertex[EffectFixedRegister(158)];
    const float sentinel[4] = {-7, -7, -7, -7};

    // No bones: id 158 is left alone; a first block always writes its scale.
    SkinningParams plain;
    plain.SetScale(Vector3(2, 3, 4));
    effect->SetVectorParameter(158, sentinel);
    SetObjectParameters(*effect, used, &plain, nullptr);
    EXPECT_EQ(std::vector<float>(scaleRegister, scaleRegister + 4), (std::vector<float>{2, 3, 4, 1}));
    EXPECT_EQ(boneRegisters[0], -7.0f);

    // A scale within 1e-8 squared of the previous block's is not written again.
    SkinningParams close = plain, moved = plain;
    close.mRenderScale.x += 1e-5f;
    effect->SetVectorParameter(108, sentinel);
    SetObjectParameters(*effect, used, &close, &plain);
    EXPECT_EQ(scaleRegister[0], -7.0f);
    moved.mRenderScale.x += 2e-4f;
    SetObjectParameters(*effect, used, &moved, &plain);
    EXPECT_FLOAT_EQ(scaleRegister[0], 2.0002f);

    // More bones than id 158 holds: 64 go up, the rest of the bank is untouched.
    std::vector<Matrix4> joints(70);
    std::vector<int32_t> indices(70);
    for (int32_t i = 0; i < 70; ++i) joints[size_t(i)] = ObjectTestJoint(float(i)), indices[size_t(i)] = i;
    SkinningParams many;
    many.SetFromJoints(joints.data(), 70, indices.data(), 70, Vector3(1, 1, 1), Vector3(1, 1, 1), Matrix4(), false);
    ASSERT_EQ(many.mBoneCount, 70);
    const int32_t after = EffectFixedRegister(158) + 192;
    effect->SetVectorParameter(158, sentinel);
    const float beyond = GetEffectConstantBanks().mVertex[after][0];
    SetObjectParameters(*effect, used, &many, &moved);
    EXPECT_EQ(std::memcmp(boneRegisters, many.mpBones, 192 * 16), 0);
    EXPECT_EQ(GetEffectConstantBanks().mVertex[after][0], beyond);

    // Not-a-number scales upload as given.
    SkinningParams odd;
    odd.SetScale(Vector3(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1));
    SetObjectParameters(*effect, used, &odd, nullptr);
    EXPECT_TRUE(std::isnan(scaleRegister[0]));
    EXPECT_TRUE(std::isinf(scaleRegister[1]));
}

TEST_F(ObjectParametersTest, TwoSkinnedDrawsInARowEachUploadTheirOwnBones) {
    K3VertexBuffer_D3D vb;
    MakeVertexBuffer(vb, 12, {{0, 0, 3, K3VertexComponent::eVTypeFloat}});
    K3VertexArray array;
    array.SetVertexBuffer(&vb);
    auto effect = Make(NewGlslEntry({GlslPass({108, 158}, {}, 0x2)}));

    const Matrix4 joints[2] = {ObjectTestJoint(1.0f), ObjectTestJoint(50.0f)};
    const int32_t firstBone = 0, secondBone = 1;
    std::vector<std::vector<float>> uploaded;
    RenderInstanceLists lists;
    SkinningParams* blocks[2] = {GetRenderFrameHeap().New<SkinningParams>(), GetRenderFrameHeap().New<SkinningParams>()};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(blocks[i], nullptr);
        blocks[i]->SetScale(Vector3(1, 1, 1)); // equal scales: equal keys until filled
        blocks[i]->SetFromJoints(joints, 2, i == 0 ? &firstBone : &secondBone, 1, Vector3(1, 1, 1),
                                 Vector3(1, 1, 1), Matrix4(), false);
        RenderInstance* r = NewRenderInstance();
        r->mpEffect = effect.get();
        r->mSortKey = uint64_t(i);
        r->mpVertexArray = &array;
        r->mpParamBlocks[eEffectParameterGroup_Object] = blocks[i];
        r->GatherParamBlocks();
        ASSERT_TRUE(r->AddDrawRange(4, 0, 1));
        lists.Push(0, r);
    }
    EXPECT_NE(blocks[0]->mKey, blocks[1]->mKey);
    lists.SortPasses(1u);
    ClearCalls();
    lists.DrawPasses(1u);
    // Each draw sent its own bones: two uploads of the object group's registers.
    EXPECT_EQ(Calls("SetVertexShaderConstantF " + std::to_string(EffectFixedRegister(108))).size(), 2u);
    EXPECT_EQ(std::memcmp(GetEffectConstantBanks().mVertex[EffectFixedRegister(158)], blocks[1]->mpBones, 3 * 16), 0);
}

TEST_F(ObjectParametersTest, TheEffectDispatchesGroupOneToTheHandler) {
    EXPECT_EQ(GetEffectParameterGroupHandler(eEffectParameterGroup_Object), &SetObjectParameters);
}

} // namespace
