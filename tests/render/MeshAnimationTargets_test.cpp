// Animated values on a mesh render object: texture values by name and class into the slot
// mixers of the diffuse instances, applied once per frame, and vertex values into the mesh
// instances' position and normal mixers.
#include <gtest/gtest.h>

#include <vector>

#include "anim/support/MixerTestKit.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/TextureAnimatedValues.h"
#include "render/support/MeshRenderWorld.h"
#include "renderdevice/K3VertexBufferSample.h"

namespace {

using meshrendertest::MeshRenderWorld;
using mixertest::TestValue;

class MeshAnimationTargetsTest : public MeshRenderWorld {
protected:
    void SetUp() override {
        MeshRenderWorld::SetUp();
        StartAnimationSystem();
        mWall = Texture("wall.d3dtx");
        mFloor = Texture("floor.d3dtx");
        mNight = Texture("night.d3dtx");
        const Handle<D3DMesh> mesh = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mWall, "wall", 0.0f));
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mFloor, "floor", 0.0f));
            for (int i = 0; i < 2; ++i) m.mTriangleSets.PushBack(D3DMesh::TriangleSet())->mTxIndex[0] = i;
            for (const char* name : {"smile", "blink", "blink"}) m.mVertexAnimations.EmplaceBack()->mName = Symbol(name);
        });
        mObject = ObjectOf(MeshAgent("hero", mesh));
        ASSERT_TRUE(mObject);
    }
    void TearDown() override {
        MeshRenderWorld::TearDown();
        mValues.clear();
        mControllers.clear();
    }
    PlaybackController* Playing(float contribution = 1.0f) {
        Ptr<PlaybackController> c(new PlaybackController);
        c->SetLength(10.0f);
        c->SetContribution(contribution);
        c->Play();
        mControllers.push_back(c);
        return c.get();
    }
    // A value owned by the test, aimed at name with class valueClass.
    template <class T> TestValue<T>* Value(const char* name, uint32_t valueClass, const T& v, float factor = 1.0f) {
        auto* value = new TestValue<T>(v, factor);
        value->SetName(Symbol(name));
        value->SetFlagsHighByte(valueClass);
        mValues.emplace_back(value);
        return value;
    }
    RenderTextureInstance& Diffuse(int i) { return mObject->mTextureInstances[0][i]; }

    Handle<K3Texture> mWall, mFloor, mNight;
    RenderObject_Mesh* mObject = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

TEST_F(MeshAnimationTargetsTest, TextureValuesGoToTheSlotOfTheirClassOnTheNamedInstance) {
    PlaybackController* c = Playing();
    EXPECT_FALSE(MeshRenderObject::AddTextureAnimation(*mObject, c, Value("nothing.d3dtx", 17, 1.0f)));
    ASSERT_EQ(mObject->mTextureInstances[0].GetSize(), 2) << "the lookup prepared the object";
    EXPECT_EQ(Diffuse(0).mpAnimatedValues, nullptr);
    EXPECT_EQ(Diffuse(1).mpAnimatedValues, nullptr);

    const int expectedSlot[15] = {0, 1, 2, 3, 10, 13, 14, 6, 7, 8, 9, 11, 12, 4, 5}; // classes 17..31
    for (uint32_t k = 17; k <= 31; ++k) {
        SCOPED_TRACE(k);
        AnimationValueInterfaceBase* value = k == 22   ? Value("wall.d3dtx", k, String("night.d3dtx"))
                                             : k == 23 ? static_cast<AnimationValueInterfaceBase*>(Value("wall.d3dtx", k, true))
                                                       : Value("wall.d3dtx", k, 1.0f);
        EXPECT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, c, value));
        ASSERT_NE(Diffuse(0).mpAnimatedValues, nullptr);
        EXPECT_NE(Diffuse(0).mpAnimatedValues->mMixers[expectedSlot[k - 17]], nullptr);
    }
    for (uint32_t k : {16u, 15u, 32u, 65u})
        EXPECT_FALSE(MeshRenderObject::AddTextureAnimation(*mObject, c, Value("floor.d3dtx", k, 1.0f))) << k;
    EXPECT_EQ(Diffuse(1).mpAnimatedValues, nullptr);
}

TEST_F(MeshAnimationTargetsTest, MixedFloatsApplyOncePerFrameAndMarkTheTextures) {
    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(1.0f), Value("wall.d3dtx", 17, 0.8f)));
    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(0.5f), Value("wall.d3dtx", 17, 0.2f)));
    AnimationValueInterfaceBase* mixer = Diffuse(0).mpAnimatedValues->mMixers[0];
    ComputedValue<float> mixed{0.0f, 0.0f, 0.0f, 1.0f};
    mixer->ComputeValue(&mixed, nullptr, 0.0f, nullptr);

    Diffuse(0).mMoveU = 0.1f;
    mObject->ClearAllDirtyFlags();
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_FLOAT_EQ(Diffuse(0).mMoveU, 0.1f + (mixed.mValue - 0.1f) * mixed.mContribution + mixed.mAdditiveValue);
    EXPECT_NE(Diffuse(0).mMoveU, 0.1f);
    EXPECT_EQ(mObject->GetDirtyFlags(), uint32_t(RenderObject_Mesh::eDirtyTextures));
    EXPECT_EQ(Diffuse(0).mMoveV, 0.0f) << "only the animated slot";
}

TEST_F(MeshAnimationTargetsTest, VisibilityAndTextureSlotsNeedHalfAContributionAndALoadingName) {
    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(), Value("wall.d3dtx", 23, false, 0.4f)));
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_FALSE(Diffuse(0).mbHidden) << "contribution 0.4";
    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(), Value("floor.d3dtx", 23, false, 0.6f)));
    mObject->ClearAllDirtyFlags();
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_TRUE(Diffuse(1).mbHidden) << "contribution 0.6";
    EXPECT_EQ(mObject->GetDirtyFlags(), 0u) << "no float slot";

    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(), Value("wall.d3dtx", 22, String("gone.d3dtx"))));
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_EQ(Diffuse(0).mhTexture, mWall) << "a name that does not load";
    Diffuse(0).mpAnimatedValues->mMixers[TextureAnimatedValues::kTextureSlot]->RemoveValues(mControllers.back().get());
    ASSERT_TRUE(MeshRenderObject::AddTextureAnimation(*mObject, Playing(), Value("wall.d3dtx", 22, String("night.d3dtx"))));
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_EQ(Diffuse(0).mhTexture, mNight);

    // Removing a controller's values leaves the slot without contribution.
    MeshRenderObject::RemoveAnimationValues(*mObject, mControllers.back().get());
    MeshRenderObject::SetTextureHandle(Diffuse(0), mWall);
    MeshRenderObject::ApplyTextureAnimations(*mObject);
    EXPECT_EQ(Diffuse(0).mhTexture, mWall);
}

TEST_F(MeshAnimationTargetsTest, VertexValuesFeedTheFirstMatchingAnimation) {
    PlaybackController* c = Playing();
    EXPECT_TRUE(MeshRenderObject::AddVertexAnimation(*mObject, c, Value("blink", 65, K3PositionBufferSample())));
    EXPECT_TRUE(MeshRenderObject::AddVertexAnimation(*mObject, c, Value("smile", 66, K3NormalBufferSample())));
    EXPECT_FALSE(MeshRenderObject::AddVertexAnimation(*mObject, c, Value("blink", 67, K3PositionBufferSample())));
    EXPECT_FALSE(MeshRenderObject::AddVertexAnimation(*mObject, c, Value("frown", 65, K3PositionBufferSample())));
    const DCArray<RenderVertexAnimationInstance>& v = mObject->mBaseMeshInstance.mVertexAnimationInstances;
    ASSERT_EQ(v.GetSize(), 3);
    EXPECT_EQ(v[0].mpPositionValue, nullptr);
    EXPECT_NE(v[0].mpNormalValue, nullptr);
    EXPECT_NE(v[1].mpPositionValue, nullptr);
    EXPECT_EQ(v[1].mpNormalValue, nullptr);
    EXPECT_EQ(v[2].mpPositionValue, nullptr) << "the first matching animation wins";
}

} // namespace
