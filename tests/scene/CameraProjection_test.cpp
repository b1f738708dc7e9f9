// Camera projection, frustum and screen conversions against a 1280 x 720 render area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/support/CameraWorld.h"

namespace {

using scenetest::CameraWorld;
using scenetest::FakeWindow;

constexpr float kPi = 3.14159265f;

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A camera without an agent with the module file's lens, placed by LookAt.
struct Lens : Camera {
    Lens() {
        mHFOV = 60.0f;
        mNearClip = 0.01f;
        mFarClip = 200.0f;
    }
};

class CameraProjection : public CameraWorld {};

TEST_F(CameraProjection, FieldOfViewAndAspect) {
    struct Case {
        float aspectMember;
        float expectedAspect;
    } cases[] = {{0.0f, 1280.0f / 720.0f}, {-2.0f, 1280.0f / 720.0f}, {1.5f, 1.5f},
                 {std::numeric_limits<float>::quiet_NaN(), 1280.0f / 720.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspectMember);
        Lens camera;
        camera.mAspectRatio = c.aspectMember;
        EXPECT_FLOAT_EQ(camera.GetAspectRatio(), c.expectedAspect);
        float h = 0, v = 0;
        camera.GetFieldOfView(h, v);
        EXPECT_FLOAT_EQ(v, 0.7853982f);
        EXPECT_FLOAT_EQ(h, v * c.expectedAspect);
    }
    Lens wide;
    wide.mAspectRatio = 16.0f / 9.0f;
    float h = 0, v = 0;
    wide.GetFieldOfView(h, v);
    EXPECT_FLOAT_EQ(h, 1.3962635f);
}

// A field of view (or its scale) that is no angle is refused as a key; one held anyway (a
// stored camera, the unset -1) gives the module's 60 degrees, and a wide one stops short
// of 180, so the conversions stay finite.
TEST_F(CameraProjection, AFieldOfViewThatIsNoAngleNeverReachesTheConversions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto expectFinite = [](const Vector3& p) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
    };
    struct Case {
        float fov, scale;
        float vertical; // 0: only inside (0, pi)
    } cases[] = {
        {0, 1, 0.7853982f}, {-30, 1, 0.7853982f}, {nan, 1, 0.7853982f}, {inf, 1, 0.7853982f},
        {-1, 1, 0.7853982f}, {60, 0, 0.7853982f}, {60, nan, 0.7853982f}, {1000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " x " << c.scale);
        Lens camera;
        camera.SetHFOVKey(c.fov);
        camera.SetHFOVScaleKey(c.scale);
        if (c.vertical != 0) {
            EXPECT_EQ(camera.mHFOV * camera.mHFOVScale, 60.0f) << "refused as a key";
        }
        camera.mHFOV = c.fov;
        camera.mHFOVScale = c.scale;
        float h = 0, v = 0;
        camera.GetFieldOfView(h, v);
        if (c.vertical != 0) {
            EXPECT_FLOAT_EQ(v, c.vertical);
        }
        EXPECT_GT(v, 0.0f);
        EXPECT_LT(v, kPi);
        expectFinite(camera.WorldPosToScreenPos(Vector3(1, 2, 10)));
        expectFinite(camera.ScreenPosToWorldPos(0.25f, 0.75f, 5));
        expectFinite(camera.ScreenPixelToWorldPos(10, 700, 5));
        expectFinite(camera.ScreenPosToWorldDir(10, 700));
        Matrix4 projection;
        camera.BuildProjectionMatrix(projection, 0.01f, 200.0f);
        EXPECT_TRUE(std::isfinite(projection.m[0][0]) && std::isfinite(projection.m[1][1]));
    }
}

TEST_F(CameraProjection, ProjectionMatrices) {
    Lens camera;
    Matrix4 clips, same;
    camera.BuildProjectionMatrix(clips, 0.01f, 200.0f);
    EXPECT_EQ(camera.BuildProjectionMatrix(same, 5.0f, 5.0f), clips) << "equal planes use the clip planes";
    const float q = 200.0f / (0.01f - 200.0f);
    EXPECT_FLOAT_EQ(clips.m[2][2], q);
    EXPECT_FLOAT_EQ(clips.m[3][2], q * 0.01f);
    EXPECT_EQ(clips.m[2][3], -1.0f);
    EXPECT_EQ(clips.m[3][3], 0.0f);
    EXPECT_FLOAT_EQ(clips.m[1][1], 1.0f / std::tan(0.7853982f / 2));
    EXPECT_FLOAT_EQ(clips.m[0][0], clips.m[1][1] / (1280.0f / 720.0f));
    EXPECT_EQ(camera.GetProjectionMatrix(), clips);
    EXPECT_NEAR(camera.GetProjectedDepth(0.01f), 0.0f, 1e-6f);
    EXPECT_NEAR(camera.GetProjectedDepth(200.0f), 1.0f, 1e-6f);

    camera.SetOrthographic(-10, 10, 10, -10, 1, 100);
    const Matrix4& ortho = camera.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(ortho.m[0][0], 0.1f);
    EXPECT_FLOAT_EQ(ortho.m[1][1], 0.1f) << "top 10, bottom -10";
    EXPECT_FLOAT_EQ(ortho.m[2][2], 1.0f / (1.0f - 100.0f));
    EXPECT_FLOAT_EQ(ortho.m[3][2], 1.0f / (1.0f - 100.0f));
    EXPECT_EQ(ortho.m[3][0], 0.0f);
    EXPECT_EQ(ortho.m[3][3], 1.0f);
    // The frustum keeps the clip planes: near (0, 0, 1, -0.01), far (0, 0, -1, 200).
    const float(&planes)[6][4] = camera.GetFrustumPlanes();
    EXPECT_FLOAT_EQ(planes[0][2], 1.0f);
    EXPECT_FLOAT_EQ(planes[0][3], -0.01f);
    EXPECT_FLOAT_EQ(planes[5][2], -1.0f);
    EXPECT_FLOAT_EQ(planes[5][3], 200.0f);
    EXPECT_FLOAT_EQ(planes[1][3], 10.0f) << "left at |left|";
}

TEST_F(CameraProjection, BoxTests) {
    Lens camera;
    camera.mNearClip = 1.0f;
    camera.mbCullObjects = true;
    const Quaternion none;
    const Vector3 at, unit(1, 1, 1);
    // One corner exactly on the near plane, the rest behind it: culled.
    const BoundingBox touching(Vector3(-0.1f, -0.1f, -1.0f), Vector3(0.1f, 0.1f, 1.0f));
    EXPECT_FALSE(camera.IsBoxVisible(touching, none, at, unit));
    const BoundingBox ahead(Vector3(-1, -1, 9), Vector3(1, 1, 11));
    EXPECT_TRUE(camera.IsBoxVisible(ahead, none, at, unit));
    EXPECT_FALSE(camera.IsBoxVisible(ahead, none, Vector3(0, 0, -30), unit)) << "placed behind";
    camera.mbCullObjects = false;
    EXPECT_TRUE(camera.IsBoxVisible(touching, none, at, unit));

    // A fixed-projection camera never computed its planes: zero planes cull every box.
    Camera pass;
    pass.SetFixedProjection(Matrix4());
    pass.mbCullObjects = true;
    EXPECT_FALSE(pass.IsBoxVisible(ahead, none, at, unit));
    EXPECT_TRUE(pass.IsBoxInsideFrustum(ahead, none, at, unit)) << "every point is inside zero planes";

    // Inside the frustum, against the planes' own definition in the camera's frame: depth
    // within the clips, |x| and |y| within depth x tan of half the horizontal and vertical
    // field of view.
    camera.LookAt(Vector3(2, 1, -3), Vector3(0, 0, 5));
    float h = 0, v = 0;
    camera.GetFieldOfView(h, v);
    const float th = std::tan(h / 2), tv = std::tan(v / 2);
    const Transform placed = camera.GetTransform();
    int inside = 0, outside = 0;
    for (int i = 0; i < 200; ++i) {
        const Vector3 centre(float(i % 7) * 3.0f - 9.0f, float(i % 5) * 2.0f - 4.0f, float(i % 11) * 4.0f - 6.0f);
        const float half = 0.25f + float(i % 3);
        const BoundingBox box(centre - Vector3(half, half, half), centre + Vector3(half, half, half));
        bool all = true, nearEdge = false;
        for (int c = 0; c < 8; ++c) {
            const Vector3 corner(c & 1 ? box.mMax.x : box.mMin.x, c & 2 ? box.mMax.y : box.mMin.y,
                                 c & 4 ? box.mMax.z : box.mMin.z);
            const Vector3 l = placed.InverseTransformPoint(corner);
            const float margins[] = {l.z - 1.0f, 200.0f - l.z, l.z * th - std::fabs(l.x), l.z * tv - std::fabs(l.y)};
            for (float m : margins) {
                all &= m >= 0.0f;
                nearEdge |= std::fabs(m) < 1e-3f;
            }
        }
        if (nearEdge) continue;
        (all ? inside : outside)++;
        EXPECT_EQ(camera.IsBoxInsideFrustum(box, none, at, unit), all) << i;
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

TEST_F(CameraProjection, CornersDepthAndViewScale) {
    Lens camera;
    camera.LookAt(Vector3(1, 2, 3), Vector3(4, 2, 7));
    Vector3 world[8], view[8];
    camera.GetWorldFrustumCorners(world, 1.0f, 50.0f);
    camera.GetViewFrustumCorners(view, 1.0f, 50.0f);
    const Matrix4 viewToWorld = camera.GetViewMatrix().Inverse();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(world[i], TransformPoint(viewToWorld, view[i]), 1e-2f);
    }
    // The near corners lie one unit ahead.
    const Vector3 forward = Vector3(3, 0, 4) / 5.0f;
    EXPECT_NEAR(Dot(world[0] - Vector3(1, 2, 3), forward), 1.0f, 1e-4f);

    const Vector3 ahead = Vector3(1, 2, 3) + forward * 30.0f;
    const Vector3 behind = Vector3(1, 2, 3) - forward * 50.0f;
    float h = 0, v = 0;
    camera.GetFieldOfView(h, v);
    EXPECT_FLOAT_EQ(camera.GetViewScaleAtClamped(ahead, 0, 0), camera.GetViewScaleAt(ahead));
    EXPECT_NEAR(camera.GetViewScaleAt(ahead), std::tan(h / 2) * 30.0f * 0.2f, 1e-4f);
    EXPECT_NEAR(camera.GetViewScaleAtClamped(behind, 10, 0), -std::tan(h / 2) * 10.0f * 0.2f, 1e-4f);
    EXPECT_NEAR(camera.GetViewScaleAtClamped(ahead, 0, 40), std::tan(h / 2) * 40.0f * 0.2f, 1e-4f);
}

// The screen scale reads the depth along the view axis only, and its clamps keep the sign.
TEST_F(CameraProjection, ViewScaleFollowsTheDepthWithinItsLimits) {
    Lens camera;
    const Vector3 eye(1, 2, 3);
    camera.LookAt(eye, Vector3(4, 2, 7));
    const Vector3 forward = Vector3(3, 0, 4) / 5.0f, side = Vector3(4, 0, -3) / 5.0f, up(0, 1, 0);
    float h = 0, v = 0;
    camera.GetFieldOfView(h, v);
    const struct {
        float depth, sideways, upwards, maximum, minimum, expectedDepth;
    } rows[] = {
        {30, 0, 0, 0, 0, 30},    {30, 7, -4, 0, 0, 30},  // off the axis: the depth counts, not the distance
        {-50, 0, 0, 0, 0, -50},  {30, 0, 0, 10, 0, 10},  {10, 0, 0, 10, 0, 10}, // at the maximum
        {-50, 3, 0, 10, 0, -10}, {5, 0, 0, 0, 8, 8},     {-2, 0, 0, 0, 8, -8},
        {20, 0, 0, 30, 10, 20},  {50, 0, 0, 10, 40, 40}, // the minimum applies after the maximum
        {-50, 0, 0, 10, 40, -40},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.depth << " max " << r.maximum << " min " << r.minimum);
        const Vector3 p = eye + forward * r.depth + side * r.sideways + up * r.upwards;
        const float expected = std::tan(h / 2) * r.expectedDepth * 0.2f;
        EXPECT_NEAR(camera.GetViewScaleAtClamped(p, r.maximum, r.minimum), expected, 1e-4f);
        if (r.maximum == 0 && r.minimum == 0) {
            EXPECT_NEAR(camera.GetViewScaleAt(p), expected, 1e-4f);
        }
    }
}

TEST_F(CameraProjection, LookAtMovesTheAgentsNodeOrTheCachedPlacement) {
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Agent* rig = room->CreateAgent("rig", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    rig->mpNode->mLocalXform.mTrans = Vector3(10, 0, 0);
    rig->mpNode->InvalidateWorldTransform();
    viewer->mpNode->AttachToParent(*rig->mpNode, false);
    Camera* camera = CameraOf(viewer);
    camera->GetViewMatrix();
    camera->LookAt(Vector3(1, 2, 3), Vector3(1, 2, 10));
    EXPECT_EQ(viewer->mpNode->mLocalXform.mTrans, Vector3(-9, 2, 3)) << "in the parent's frame";
    EXPECT_TRUE(camera->mbViewDirty);
    ExpectNear(camera->GetTransform().mTrans, Vector3(1, 2, 3));
    ExpectNear(QuaternionRotateVector(Vector3(0, 0, 1), camera->GetTransform().mRot), Vector3(0, 0, 1));

    Lens loose;
    loose.GetViewMatrix();
    loose.GetFrustumPlanes();
    loose.LookAt(Vector3(0, 0, 0), Vector3(5, 0, 0));
    EXPECT_TRUE(loose.mbViewDirty && loose.mbFrustumDirty);
    ExpectNear(QuaternionRotateVector(Vector3(0, 0, 1), loose.mTransform.mRot), Vector3(1, 0, 0));
    const Quaternion turned = loose.mTransform.mRot;
    loose.LookAt(Vector3(5, 0, 0), Vector3(5, 0, 0)); // no direction: the rotation stays
    EXPECT_EQ(loose.mTransform.mRot, turned);
    EXPECT_EQ(loose.mTransform.mTrans, Vector3(5, 0, 0));
}

TEST_F(CameraProjection, ScreenAndWorldConversions) {
    Lens camera;
    camera.LookAt(Vector3(1, 2, 3), Vector3(1, 2, 3) + Vector3(0, 0.6f, 0.8f));
    const Vector3 forward = QuaternionRotateVector(Vector3(0, 0, 1), camera.GetTransform().mRot);
    const Vector3 target = Vector3(1, 2, 3) + forward * 10.0f;
    ExpectNear(camera.WorldPosToScreenPos(target), Vector3(0.5f, 0.5f, 10.0f));
    ExpectNear(camera.ScreenPosToWorldPos(0.5f, 0.5f, 10.0f), target);
    const Vector3 corner = camera.ScreenPosToWorldPos(0.1f, 0.8f, 7.0f);
    ExpectNear(camera.WorldPosToScreenPos(corner), Vector3(0.1f, 0.8f, 7.0f));
    ExpectNear(camera.ScreenPixelToWorldPos(128, 576, 7.0f), corner, 1e-3f);

    // A quarter-turn vertical view: the left edge at depth 10.
    Lens straight;
    const float x = 10.0f * std::tan(kPi / 8) * 1280.0f / 720.0f;
    EXPECT_NEAR(straight.WorldPosToScreenPos(Vector3(x, 0, 10)).x, 0.0f, 1e-5f);
    EXPECT_EQ(straight.WorldPosToScreenPos(Vector3(1, 1, 0)).z, -1e-6f) << "depth 0 is taken as -1e-6";

    ExpectNear(camera.ScreenPosToWorldDir(-50, 5000), camera.ScreenPosToWorldDir(0, 720), 0.0f);
    ExpectNear(camera.ScreenPosToWorldDir(640, 360), forward);
    FakeWindow::offsetX = 56;
    ExpectNear(camera.WindowPixelToWorldDir(156, 40), camera.ScreenPosToWorldDir(100, 40), 0.0f);
    EXPECT_EQ(WindowPosToRenderPos(Vector2(100.5f, 3)), Vector2(44.5f, 3));

    struct Normalised {
        Vector2 in, out;
    } table[] = {{{1.5f, -0.2f}, {1280, 0}},
                 {{0.5f, 0.25f}, {640, 180}},
                 {{std::numeric_limits<float>::quiet_NaN(), 1.0f}, {0, 720}}};
    for (const Normalised& n : table) EXPECT_EQ(NormalisedToRenderPixels(n.in), n.out);

    // An empty render area: positions (0, 0, 0), a pixel's point (0, 0, 1), directions (0, 0, 1).
    FakeWindow::width = FakeWindow::height = 0;
    EXPECT_EQ(camera.WorldPosToScreenPos(target), Vector3());
    EXPECT_EQ(camera.ScreenPosToWorldPos(0.5f, 0.5f, 3), Vector3());
    EXPECT_EQ(camera.ScreenPixelToWorldPos(1, 1, 3), Vector3(0, 0, 1));
    EXPECT_EQ(camera.ScreenPosToWorldDir(1, 1), Vector3(0, 0, 1));
    // No window: the pixel operations give fixed answers.
    FakeWindow::width = 1280, FakeWindow::height = 720;
    FakeWindow::present = false;
    EXPECT_EQ(camera.ScreenPixelToWorldPos(1, 1, 3), Vector3());
    EXPECT_EQ(camera.ScreenPosToWorldDir(1, 1), Vector3(0, 0, 1));
    EXPECT_EQ(camera.WorldPosToScreenPosIfWindow(target), Vector3());
    ExpectNear(camera.WorldPosToScreenPos(target), Vector3(0.5f, 0.5f, 10.0f));
}

// Edges with numbers worked out by hand: 45 degrees vertically, focal length in pixels
// halfH / tan(22.5 degrees) (869.1169 for 720 rows, 927.0580 for 768).
TEST_F(CameraProjection, EdgesOfTheConversionsAndTheCulling) {
    Lens straight; // at the origin, looking along +z
    // Behind the camera a point is mirrored: its depth is negative, its x on the other side.
    ExpectNear(straight.WorldPosToScreenPos(Vector3(1, 0, -10)), Vector3(0.5679001f, 0.5f, -10.0f));
    ExpectNear(straight.WorldPosToScreenPos(Vector3(1, 0, 10)), Vector3(0.4320999f, 0.5f, 10.0f));

    // A 4:3 area: the focal length follows the height, x and y share it.
    FakeWindow::width = 1024, FakeWindow::height = 768;
    ExpectNear(straight.WorldPosToScreenPos(Vector3(1, 1, 10)), Vector3(0.4094670f, 0.3792893f, 10.0f));
    ExpectNear(straight.ScreenPosToWorldPos(0.4094670f, 0.3792893f, 10.0f), Vector3(1, 1, 10), 1e-3f);
    FakeWindow::width = 1280, FakeWindow::height = 720;

    // A render area lower in the window: window rows are the render rows plus the offset.
    FakeWindow::offsetY = 40;
    EXPECT_EQ(WindowPosToRenderPos(Vector2(100, 50)), Vector2(100, 10));
    ExpectNear(straight.WindowPixelToWorldDir(300, 140), straight.ScreenPosToWorldDir(300, 100), 0.0f);
    FakeWindow::offsetY = 0;

    const Quaternion none;
    const Vector3 unit(1, 1, 1);
    auto cube = [](const Vector3& c) { return BoundingBox(c - Vector3(0.1f, 0.1f, 0.1f), c + Vector3(0.1f, 0.1f, 0.1f)); };
    struct Case {
        const char* what;
        bool orthographic;
        Vector3 eye, target, at;
        bool visible;
    } cases[] = {
        {"before the far plane", false, {0, 0, 0}, {0, 0, 1}, {0, 0, 199}, true},
        {"past the far plane", false, {0, 0, 0}, {0, 0, 1}, {0, 0, 201}, false},
        {"turned: ahead", false, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, true},
        {"turned: inside the side plane", false, {0, 0, 0}, {1, 0, 0}, {10, 0, 8}, true},
        {"turned: outside the side plane", false, {0, 0, 0}, {1, 0, 0}, {10, 0, 9}, false},
        {"turned: behind", false, {0, 0, 0}, {1, 0, 0}, {-10, 0, 0}, false},
        {"orthographic: inside", true, {0, 0, 0}, {0, 0, 1}, {9, -9, 50}, true},
        {"orthographic: beside", true, {0, 0, 0}, {0, 0, 1}, {11, 0, 50}, false},
        {"orthographic: past the far clip", true, {0, 0, 0}, {0, 0, 1}, {0, 0, 201}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lens camera;
        camera.mbCullObjects = true;
        if (c.orthographic) camera.SetOrthographic(-10, 10, 10, -10, 1, 100);
        camera.LookAt(c.eye, c.target);
        EXPECT_EQ(camera.IsBoxVisible(cube(c.at), none, Vector3(), unit), c.visible);
    }
}

} // namespace
