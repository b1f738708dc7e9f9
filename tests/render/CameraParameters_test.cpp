// The camera parameter group: what its handler writes on each kind of change, the values of
// the less obvious entries, the block's variance and key, and the facing matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/ObjectId.h"
#include "render/CameraParameters.h"
#include "render/support/GlslEffectFixture.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"

namespace {

using namespace glsltest;

// Every id of the camera group.
const std::vector<uint8_t> kCameraGroupIds = {36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48,
                                              49, 55, 56, 57, 58, 59, 60, 121, 160};
constexpr float kCameraSentinel = 12345.0f;

void CameraTestRenderSize(int32_t& w, int32_t& h) {
    w = 800;
    h = 400;
}

class CameraParametersTest : public GlslEffectFixture {
protected:
    void SetUp() override {
        GlslEffectFixture::SetUp();
        CameraHost host;
        host.getRenderSize = &CameraTestRenderSize;
        SetCameraHost(&host);
        RenderDevice::SetViewport(plat::d3d9::Viewport{100, 50, 400, 200, 0.0f, 1.0f});
        for (Camera* c : {&mCamera, &mOtherCamera}) {
            c->mHFOV = 60.0f;
            c->mNearClip = 0.5f;
            c->mFarClip = 100.0f;
            c->mAspectRatio = 2.0f;
        }
        mOtherCamera.mTransform.mTrans = Vector3(0, 0, -5);
        mOtherCamera.mbViewDirty = true;
        mEffect = Make(NewGlslEntry({GlslPass(kCameraGroupIds, {}, 0x1)}));
        mEffect->BeginPass(0);
        for (uint8_t id : kCameraGroupIds) mUsed.Set(id);
        mBlock.mpCamera = &mCamera;
        MatrixTranslation(mBlock.mWorldMatrix, Vector3(1, 2, 3));
        mBlock.SetFog(2.0f, 10.0f, Color(0.25f, 0.5f, 0.75f, 1.0f));
        mBlock.mClipPlane[1] = 1.0f;
    }
    void TearDown() override {
        SetCameraHost(nullptr);
        mEffect.reset();
        GlslEffectFixture::TearDown();
    }
    const float* Register(int32_t id) const { return GetEffectConstantBanks().mVertex[EffectFixedRegister(id)]; }
    // Fills every register of the group with a value no handler writes.
    void FillSentinel() {
        float fill[192][4];
        for (auto& r : fill) r[0] = r[1] = r[2] = r[3] = kCameraSentinel;
        for (uint8_t id : kCameraGroupIds)
            mEffect->SetVectorArrayParameter(id, GetEffectParameterRegisterCount(id, ePlatform_PC), fill);
    }
    // The ids the handler wrote.
    std::set<int> Apply(const CameraParams& block, const CameraParams* previous) {
        FillSentinel();
        SetCameraParameters(*mEffect, mUsed, &block, previous);
        std::set<int> written;
        for (uint8_t id : kCameraGroupIds)
            if (Register(id)[0] != kCameraSentinel) written.insert(id);
        return written;
    }
    void ExpectVector(int32_t id, float x, float y, float z, float w, float tolerance = 1e-5f) {
        const float* r = Register(id);
        EXPECT_NEAR(r[0], x, tolerance) << id;
        EXPECT_NEAR(r[1], y, tolerance) << id;
        EXPECT_NEAR(r[2], z, tolerance) << id;
        EXPECT_NEAR(r[3], w, tolerance) << id;
    }

    Camera mCamera, mOtherCamera;
    std::unique_ptr<K3GlslEffect> mEffect;
    K3EffectParameters mUsed;
    CameraParams mBlock;
};

TEST_F(CameraParametersTest, EachChangeWritesOnlyWhatDependsOnIt) {
    const std::set<int> all(kCameraGroupIds.begin(), kCameraGroupIds.end());
    EXPECT_EQ(Apply(mBlock, nullptr), all);

    const std::set<int> always = {44, 60}, fog = {59, 121};
    const std::set<int> worldAndCamera = {37, 42, 43, 46, 55}, world = {36, 48, 49},
                        camera = {38, 39, 40, 41, 47, 57, 160};
    auto join = [](std::initializer_list<std::set<int>> parts) {
        std::set<int> out;
        for (const auto& p : parts) out.insert(p.begin(), p.end());
        return out;
    };
    const struct {
        const char* what;
        void (*change)(CameraParams&, Camera* other);
        std::set<int> written;
    } rows[] = {
        {"nothing", [](CameraParams&, Camera*) {}, always},
        {"fog colour", [](CameraParams& p, Camera*) { p.mFogColor.g = 0.0f; }, join({always, fog})},
        {"fog end", [](CameraParams& p, Camera*) { p.mFogEnd = 11.0f; }, join({always, fog})},
        {"clip plane and previous matrix",
         [](CameraParams& p, Camera*) {
             p.mClipPlane[0] = 3.0f;
             p.mPreviousWorldViewProjection.m[0][0] = 2.0f;
         },
         always},
        {"world", [](CameraParams& p, Camera*) { p.mWorldMatrix.m[3][0] = 9.0f; }, join({always, worldAndCamera, world})},
        {"camera", [](CameraParams& p, Camera* other) { p.mpCamera = other; }, join({always, worldAndCamera, camera})},
    };
    for (const auto& row : rows) {
        CameraParams next = mBlock;
        row.change(next, &mOtherCamera);
        EXPECT_EQ(Apply(next, &mBlock), row.written) << row.what;
    }
}

TEST_F(CameraParametersTest, ValuesOfTheScreenDepthFogAndFrustumEntries) {
    Apply(mBlock, nullptr);
    // Viewport (100, 50, 400 x 200) on a render area of 800 x 400.
    ExpectVector(58, 0.5f, 0.5f, 0.125f, 0.125f);
    ExpectVector(56, 1.0f / 800, 1.0f / 400, 1.0f / 800, -1.0f / 400);
    const float n = 0.5f, f = 100.0f;
    ExpectVector(47, f / (f - n), -n / (f - n), 0.0f, 0.0f);
    ExpectVector(59, 2.0f, 1.0f / 8.0f, 0.0f, 0.0f);
    ExpectVector(121, 0.25f, 0.5f, 0.75f, 1.0f);
    ExpectVector(60, 0.0f, 1.0f, 0.0f, 0.0f);
    // The camera at the origin seen from an object at (1, 2, 3).
    ExpectVector(55, -1.0f, -2.0f, -3.0f, 1.0f);

    float h = 0.0f, v = 0.0f;
    mCamera.GetFieldOfView(h, v);
    ExpectVector(57, 2.0f * std::tan(h / 2.0f), 2.0f * std::tan(v / 2.0f), 2.0f, f);
    const float yf = std::tan(v / 2.0f) * f, xf = yf * 2.0f;
    const float* corners = GetEffectConstantBanks().mVertex[EffectFixedRegister(160)];
    const float expected[4][4] = {{-xf, -yf, -f, 0}, {-xf, yf, -f, 0}, {xf, yf, -f, 0}, {xf, -yf, -f, 0}};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(corners[i], expected[i / 4][i % 4], 1e-3f) << i;

    // Fog that ends where it starts divides by 1e-6.
    CameraParams flat = mBlock;
    flat.SetFog(5.0f, 5.0f, Color(0, 0, 0, 1));
    Apply(flat, &mBlock);
    ExpectVector(59, 5.0f, 1e6f, 0.0f, 0.0f, 1.0f);
}

TEST_F(CameraParametersTest, VarianceBitsAndFreshKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float fogStart, fogEnd;
        float clip[4];
        uint32_t variance;
    } rows[] = {
        {"default block", 1.0f, 0.0f, {0, 0, 0, 0}, 0},
        {"fog ending where it starts", 5.0f, 5.0f, {0, 0, 0, 0}, kEffectVarianceFog},
        {"fog", 1.0f, 9.0f, {0, 0, 0, 0}, kEffectVarianceFog},
        {"clip plane", 1.0f, 0.0f, {0, 0, 0, -2}, kEffectVarianceClipPlane},
        {"NaN clip component", 1.0f, 0.0f, {nan, 0, 0, 0}, kEffectVarianceClipPlane},
        {"both", 0.0f, 1.0f, {1, 0, 0, 0}, kEffectVarianceFog | kEffectVarianceClipPlane},
    };
    std::set<uint64_t> keys;
    for (const auto& row : rows) {
        CameraParams p;
        p.mFogStart = row.fogStart;
        p.mFogEnd = row.fogEnd;
        for (int i = 0; i < 4; ++i) p.mClipPlane[i] = row.clip[i];
        p.UpdateVariance();
        EXPECT_EQ(p.mVariance, row.variance) << row.what;
        EXPECT_NE(p.mKey, 0u);
        EXPECT_LE(p.mKey, 0xFFFFFFFFu);
        keys.insert(p.mKey);
    }
    EXPECT_EQ(keys.size(), std::size(rows));
}

TEST_F(CameraParametersTest, KeysAreObjectIdsAndTheBlockGathersByItsHeader) {
    // One counter for every id: the key is the next one handed out.
    const uint32_t before = NewObjectId();
    CameraParams p;
    p.mFogEnd = 2.0f;
    p.UpdateVariance();
    EXPECT_EQ(p.mKey, before + 1);
    EXPECT_EQ(NewObjectId(), before + 2);

    // Handlers get the block at its header's address; the instance reads key and variance.
    EXPECT_EQ(static_cast<const void*>(static_cast<const RenderParamBlockHeader*>(&p)), static_cast<const void*>(&p));
    RenderInstance instance;
    instance.mpParamBlocks[eEffectParameterGroup_Camera] = &p;
    EXPECT_EQ(instance.GatherParamBlocks(), kEffectVarianceFog);
    EXPECT_EQ(instance.mParamKeys[eEffectParameterGroup_Camera], p.mKey);
}

TEST_F(CameraParametersTest, FacingMatricesTurnTheObjectsZToTheCamera) {
    // The camera looks along world +x, tipped 30 degrees down.
    const float pi = 3.14159265f;
    Quaternion yaw, pitch;
    yaw.SetAxisAngle(Vector3(0, 1, 0), pi / 2);
    pitch.SetAxisAngle(Vector3(1, 0, 0), pi / 6);
    mCamera.mTransform.mRot = pitch * yaw;
    const Vector3 forward = QuaternionRotateVector(Vector3(0, 0, 1), mCamera.mTransform.mRot);
    const Vector3 up = QuaternionRotateVector(Vector3(0, 1, 0), mCamera.mTransform.mRot);
    Quaternion roll;
    roll.SetAxisAngle(Vector3(0, 0, 1), pi / 4);
    const Transform placed(roll, Vector3(4, 5, 6));
    auto row = [](const Matrix4& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); };
    auto near = [](const Vector3& a, const Vector3& b) { return DistanceSquared(a, b) < 1e-8f; };
    Vector3 flatBack = Vector3(-forward.x, 0, -forward.z).Normalized();

    Matrix4 m;
    ComputeFacingWorldMatrix(m, placed, &mCamera, true, 0);
    EXPECT_TRUE(near(row(m, 2), Vector3(-forward.x, -forward.y, -forward.z)));
    EXPECT_TRUE(near(row(m, 1), up));
    EXPECT_TRUE(near(row(m, 3), Vector3(4, 5, 6)));
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

    ComputeFacingWorldMatrix(m, placed, &mCamera, true, 1);
    EXPECT_TRUE(near(row(m, 1), Vector3(0, 1, 0)));
    EXPECT_TRUE(near(row(m, 2), flatBack));
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

    ComputeFacingWorldMatrix(m, placed, &mCamera, true, 2);
    EXPECT_TRUE(near(row(m, 1), QuaternionRotateVector(Vector3(0, 1, 0), placed.mRot)));
    EXPECT_NEAR(Dot(row(m, 0), row(m, 2)), 0.0f, 1e-6f);
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

    Matrix4 untouched;
    untouched.m[0][1] = 7.0f;
    Matrix4 out = untouched;
    ComputeFacingWorldMatrix(out, placed, &mCamera, true, 3);
    EXPECT_EQ(out, untouched);

    Matrix4 plain;
    MatrixRotationTranslation(plain, placed.mRot, placed.mTrans);
    ComputeFacingWorldMatrix(out, placed, &mCamera, false, 0);
    EXPECT_EQ(out, plain);
}

TEST_F(CameraParametersTest, ADeviceResetMakesEveryCameraRebuildItsMatrices) {
    mCamera.GetProjectionMatrix();
    mCamera.GetFrustumPlanes();
    ASSERT_FALSE(mCamera.mbProjectionDirty);
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    EXPECT_TRUE(mCamera.mbProjectionDirty);
    EXPECT_TRUE(mCamera.mbFrustumDirty);
}

} // namespace
