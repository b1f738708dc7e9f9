// The camera module: its file's keys, attachment, key handlers, stale flags, activation,
// audio overrides and what a dying camera takes with it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meta/Set.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/support/CameraWorld.h"

namespace {

using scenetest::CameraWorld;

class CameraModule : public CameraWorld {};

TEST_F(CameraModule, TheFileHoldsTheKeysAndACameraAgentGetsOneCameraWithThem) {
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("module_camera.prop"), stored));
    Set<Symbol> keys;
    stored.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 41u);
    float f = 0;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Clip Plane - Near"), f, false) && f == 0.01f);
    Color tint;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("FX Radial Blur Tint"), tint, false) && tint == Color(1, 0, 0, 1));
    bool b = true;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Exclude from Auto Director"), b, false) && !b);
    String name("x");
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Audio Player Origin Override"), name, false) && name.empty());
    EXPECT_TRUE(stored.GetKeyValuePtr<Handle<SoundReverbDefinition>>(Symbol("Audio Reverb Override"), false));

    // An existing file keeps its values and gains the keys it lacks.
    PropertySet mine;
    mine.SetKeyValue(Symbol("Field of View"), 45.0f, true);
    mGame->Put("module_camera.prop", scenetest::StreamBytesOf(&mine, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("module_camera.prop"), merged));
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Field of View"), f, false) && f == 45.0f);
    Set<Symbol> mergedKeys;
    merged.GetKeys(mergedKeys, false);
    EXPECT_EQ(mergedKeys.size(), 41u);
    mGame->Put("module_camera.prop", scenetest::StreamBytesOf(&stored, GetMetaClassDescription<PropertySet>()));

    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Camera* camera = CameraOf(viewer);
    ASSERT_TRUE(camera);
    EXPECT_EQ(viewer->mpNode->GetObjDataCount(), 1);
    EXPECT_EQ(camera->mpAgent, viewer);
    EXPECT_EQ(camera->mpScene, room);
    EXPECT_EQ(camera->mHFOV, 60.0f);
    EXPECT_EQ(camera->mHFOVScale, 1.0f);
    EXPECT_EQ(camera->mAspectRatio, 0.0f);
    EXPECT_EQ(camera->mNearClip, 0.01f);
    EXPECT_EQ(camera->mFarClip, 200.0f);
    EXPECT_TRUE(camera->mbCullObjects);
    EXPECT_TRUE(camera->IsFXMotionBlurMovementThresholdEnabled());
    EXPECT_EQ(camera->GetFXMotionBlurMovementThreshold(), 8.0f);
    EXPECT_TRUE(camera->IsFXMotionBlurRotationThresholdEnabled());
    EXPECT_EQ(camera->GetFXMotionBlurRotationThreshold(), 12.0f);
    EXPECT_EQ(camera->mFXColor, Color(1, 0, 0, 1));
    EXPECT_FALSE(camera->mbPushed);
    viewer->ResetModules();
    EXPECT_EQ(viewer->mpNode->GetObjDataCount(), 1);

    // Neither the class set without the module file nor a missing one makes a camera.
    Agent* plain = room->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(plain->mpNode->GetObjDataCount(), 0);
}

TEST_F(CameraModule, ACameraWithoutAnAgentHasEveryMemberDefined) {
    Camera loose;
    EXPECT_FALSE(loose.mbCullObjects);
    EXPECT_EQ(loose.mFXLevelsBlack, 0.0f);
    EXPECT_EQ(loose.mFXLevelsWhite, 1.0f);
    EXPECT_EQ(loose.mFXLevelsSaturationRGB, 1.0f);
    EXPECT_EQ(loose.GetFXRadialBlurIntensity(), 1.0f);
    EXPECT_EQ(loose.GetFXRadialBlurTintIntensity(), 0.0f);
    EXPECT_EQ(loose.GetFXRadialBlurScale(), 1.0f);
    EXPECT_FALSE(loose.IsFXMotionBlurEnabled());
    EXPECT_EQ(loose.GetFXMotionBlurIntensity(), 1.0f);
    EXPECT_EQ(loose.GetFXMotionBlurMovementThreshold(), 8.0f);
    EXPECT_EQ(loose.GetFXMotionBlurRotationThreshold(), 12.0f);
    EXPECT_FALSE(loose.mFXMotionBlurDelay);
    // Culling off: a camera nobody configured shows everything.
    EXPECT_TRUE(loose.IsBoxVisible(BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Quaternion(), Vector3(),
                                   Vector3(1, 1, 1)));
}

TEST_F(CameraModule, KeyHandlersStoreClampRefuseAndNotify) {
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Camera* camera = CameraOf(viewer);
    ASSERT_TRUE(camera);
    SetKey(viewer, "Camera Push", true);
    ASSERT_TRUE(camera->mbActive);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* key;
        float value;
        float (*member)(const Camera&);
        float expected;
    };
    auto inner = [](const Camera& c) { return c.mFXRadialBlurInnerRadius; };
    auto intensity = [](const Camera& c) { return c.mFXRadialBlurIntensity; };
    auto tintIntensity = [](const Camera& c) { return c.mFXRadialBlurTintIntensity; };
    auto scale = [](const Camera& c) { return c.mFXRadialBlurScale; };
    const Case cases[] = {
        {"FX Radial Blur In Radius", 0.5f, inner, 0.5f},
        {"FX Radial Blur In Radius", 1.5f, inner, 0.5f}, // clamped to 1, not below the outer 1: refused
        {"FX Radial Blur In Radius", -3.0f, inner, 0.0f},
        {"FX Radial Blur Intensity", 5.0f, intensity, 2.0f},
        {"FX Radial Blur Intensity", -1.0f, intensity, 0.0f},
        {"FX Radial Blur Intensity", 1.5f, intensity, 1.5f},
        {"FX Radial Blur Intensity", nan, intensity, 0.0f},
        {"FX Radial Blur Tint Intensity", 3.0f, tintIntensity, 2.0f},
        {"FX Radial Blur Scale", -1.0f, scale, 0.0f},
        {"FX Radial Blur Scale", 7.0f, scale, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        SetKey(viewer, c.key, c.value);
        EXPECT_EQ(c.member(*camera), c.expected);
    }
    // The refused value stays in the key.
    SetKey(viewer, "FX Radial Blur Out Radius", 0.0f);
    EXPECT_EQ(camera->mFXRadialBlurOuterRadius, 1.0f);
    float kept = 0;
    EXPECT_TRUE(Props(viewer)->GetKeyValue(Symbol("FX Radial Blur Out Radius"), kept, true) && kept == 0.0f);

    // The field of view at its value: no flag, no word to the scene; a new one: both.
    camera->mbFrustumDirty = camera->mbProjectionDirty = false;
    mCalls.clear();
    SetKey(viewer, "Field of View", 60.0f);
    EXPECT_FALSE(camera->mbFrustumDirty);
    EXPECT_FALSE(camera->mbProjectionDirty);
    EXPECT_TRUE(mCalls.empty());
    SetKey(viewer, "Field of View", 70.0f);
    EXPECT_EQ(camera->mHFOV, 70.0f);
    EXPECT_TRUE(camera->mbFrustumDirty);
    EXPECT_TRUE(camera->mbProjectionDirty);
    EXPECT_EQ(mCalls, std::vector<std::string>{"SetRenderDirty 1"});
    // The clip planes stale the same caches but tell no scene.
    mCalls.clear();
    SetKey(viewer, "Clip Plane - Far", 500.0f);
    EXPECT_EQ(camera->mFarClip, 500.0f);
    EXPECT_TRUE(mCalls.empty());

    // The motion-blur delay is cleared through its key.
    SetKey(viewer, "FX Delay Motion Blur", true);
    EXPECT_TRUE(camera->mFXMotionBlurDelay);
    camera->ConsumeMotionBlurDelay();
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(camera->mFXMotionBlurDelay);
    bool delay = true;
    EXPECT_TRUE(Props(viewer)->GetKeyValue(Symbol("FX Delay Motion Blur"), delay, true) && !delay);
}

TEST_F(CameraModule, CameraPushPushesOnceAndPopsOnlyWhatIsThere) {
    Scene* room = ActiveScene("room.scene");
    Agent* a = CameraAgent(room, "a");
    Agent* b = CameraAgent(room, "b");
    CameraLayer* base = room->GetCameraLayer();
    SetKey(a, "Camera Push", true);
    SetKey(a, "Camera Push", true);
    EXPECT_EQ(LayerCameras(base), std::vector<Camera*>{CameraOf(a)});
    SetKey(b, "Camera Push", true);
    EXPECT_EQ(LayerCameras(base), (std::vector<Camera*>{CameraOf(b), CameraOf(a)}));
    EXPECT_EQ(room->GetActiveCamera(), CameraOf(b));
    // b becomes the layer's only camera: a still counts itself pushed but is not there.
    base->SetCamera(CameraOf(b));
    mCalls.clear();
    SetKey(a, "Camera Push", false);
    EXPECT_FALSE(CameraOf(a)->mbPushed);
    EXPECT_EQ(LayerCameras(base), std::vector<Camera*>{CameraOf(b)});
    EXPECT_TRUE(mCalls.empty());
    SetKey(b, "Camera Push", false);
    EXPECT_TRUE(base->mCameras.empty());
    EXPECT_EQ(room->GetActiveCamera(), nullptr);
}

TEST_F(CameraModule, StaleFlagsFollowWhatChanged) {
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Camera* camera = CameraOf(viewer);
    struct Row {
        const char* event;
        void (*act)(Camera&, Agent*);
        bool transform, frustum, view, projection;
    };
    const Row rows[] = {
        {"SetAgent", [](Camera& c, Agent* a) { c.SetAgent(a); }, true, true, true, true},
        {"node moved",
         [](Camera&, Agent* a) {
             a->mpNode->mLocalXform.mTrans = Vector3(1, 2, 3);
             a->mpNode->InvalidateWorldTransform();
         },
         true, true, true, false},
        {"Field of View Scale", [](Camera&, Agent* a) { SetKey(a, "Field of View Scale", 2.0f); }, false, true, false, true},
        {"Aspect Ratio", [](Camera&, Agent* a) { SetKey(a, "Aspect Ratio", 1.5f); }, false, true, false, true},
        {"Clip Plane - Near", [](Camera&, Agent* a) { SetKey(a, "Clip Plane - Near", 0.5f); }, false, true, false, true},
        {"InvalidateAll", [](Camera&, Agent*) { Camera::InvalidateAll(); }, false, true, false, true},
        {"orthographic", [](Camera& c, Agent*) { c.SetOrthographic(-1, 1, 1, -1, 1, 10); }, false, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.event);
        camera->GetProjectionMatrix();
        camera->GetViewMatrix();
        camera->GetFrustumPlanes();
        ASSERT_FALSE(camera->mbTransformDirty || camera->mbFrustumDirty || camera->mbViewDirty ||
                     camera->mbProjectionDirty);
        r.act(*camera, viewer);
        EXPECT_EQ(camera->mbTransformDirty, r.transform);
        EXPECT_EQ(camera->mbFrustumDirty, r.frustum);
        EXPECT_EQ(camera->mbViewDirty, r.view);
        EXPECT_EQ(camera->mbProjectionDirty, r.projection);
    }
    Camera fresh;
    EXPECT_FALSE(fresh.mbTransformDirty);
    EXPECT_TRUE(fresh.mbFrustumDirty && fresh.mbViewDirty && fresh.mbProjectionDirty);
}

TEST_F(CameraModule, AnInactiveCameraKeepsItsTintUntilActivationHandsItOver) {
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Camera* camera = CameraOf(viewer);
    mCalls.clear();
    SetKey(viewer, "FX Color Tint", Color(0, 1, 0, 1));
    EXPECT_EQ(camera->mFXColor, Color(0, 1, 0, 1));
    EXPECT_TRUE(mCalls.empty());
    EXPECT_EQ(room->mCameraFXColor, Color(0, 0, 0, 1));
    SetKey(viewer, "Camera Push", true);
    EXPECT_EQ(mCalls, (std::vector<std::string>{"SetRenderDirty 5", "SetFXColorEnabled 0", "SetFXColorOpacity 0.5",
                                                "SetFXColor 0 1 0 1"}));
    EXPECT_EQ(room->mCameraFXColor, Color(0, 1, 0, 1));
    // Active, a change goes straight to the scene.
    mCalls.clear();
    SetKey(viewer, "FX Color Enabled", true);
    EXPECT_EQ(mCalls, std::vector<std::string>{"SetFXColorEnabled 1"});
    EXPECT_TRUE(room->mbCameraFXColorEnabled);
}

TEST_F(CameraModule, AudioOverridesNameAgentsOfTheCamerasSceneAndForgetDeadOnes) {
    Scene* room = ActiveScene("room.scene");
    Scene* hall = ActiveScene("hall.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    Agent* ear = room->CreateAgent("ear", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    hall->CreateAgent("stranger", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Camera* camera = CameraOf(viewer);

    SetKey(viewer, "Audio Listener Override", String("stranger"));
    EXPECT_EQ(camera->GetAudioListenerOverride(), nullptr);
    SetKey(viewer, "Audio Listener Override", String("ear"));
    EXPECT_EQ(camera->GetAudioListenerOverride(), ear);
    SetKey(viewer, "Audio Player Origin Override", String("EAR")); // names match without regard to case
    EXPECT_EQ(camera->GetAudioPlayerOriginOverride(), ear);
    SetKey(viewer, "Audio Listener Override", String());
    EXPECT_EQ(camera->GetAudioListenerOverride(), nullptr);

    room->QueueAgentDelete(ear);
    room->ProcessPendingAgentDeletes();
    ASSERT_EQ(Agent::FindByName(Symbol("ear")), nullptr);
    EXPECT_EQ(camera->GetAudioPlayerOriginOverride(), nullptr);
}

TEST_F(CameraModule, ADyingPushedCameraLeavesItsLayerAndItsKeys) {
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    SetKey(viewer, "Camera Push", true);
    ASSERT_EQ(room->GetActiveCamera(), CameraOf(viewer));
    ASSERT_TRUE(Props(viewer)->HasKeyCallback(Symbol("Field of View")));

    EXPECT_TRUE(viewer->mpNode->RemoveObjData<Camera>(Symbol()));
    EXPECT_TRUE(room->GetCameraLayer()->mCameras.empty());
    EXPECT_EQ(room->GetActiveCamera(), nullptr);
    EXPECT_FALSE(Props(viewer)->HasKeyCallback(Symbol("Field of View")));
    EXPECT_FALSE(Props(viewer)->HasKeyCallback(Symbol("Audio Reverb Override")));
    SetKey(viewer, "Field of View", 20.0f); // reaches no camera (the sanitizer build watches)
}

} // namespace
