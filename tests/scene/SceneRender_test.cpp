// The scene's shadow layers and channel masks, its render dirty bits and its per-frame
// preparation (post effects, prepared objects, viewports).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/Scene.h"
#include "scene/SceneRenderSeam.h"

namespace {

// Lights without an agent: only their kind and switch matter to the shadow layers.
struct LightDeleter {
    void operator()(LightInstance* l) const { delete l; }
};
using LightHolder = std::unique_ptr<LightInstance, LightDeleter>;

LightHolder Caster(bool on = true) {
    LightHolder light(new LightInstance(nullptr));
    light->mLightType.mLightType = LightType::eDirectionalShadows;
    light->mbTurnedOn = on;
    return light;
}

std::vector<uint32_t> Masks(Scene& scene) {
    std::vector<uint32_t> out;
    for (LightGroup* g = scene.GetLightGroups().GetHead(); g; g = Scene::LightGroupList::Next(g))
        out.push_back(g->mShadowChannelMask);
    return out;
}

TEST(ShadowLayers, GroupsWithTheSameCastersShareALayer) {
    Scene scene;
    LightHolder sun = Caster(), spot = Caster(), off = Caster(false);
    LightHolder point(new LightInstance(nullptr));
    LightGroup* a = scene.CreateLightGroup(Symbol("a"));
    LightGroup* b = scene.CreateLightGroup(Symbol("b"));
    LightGroup* c = scene.CreateLightGroup(Symbol("c"));
    LightGroup* none = scene.CreateLightGroup(Symbol("none"));
    a->AddLight(sun.get());
    b->AddLight(point.get()); // not a caster
    b->AddLight(sun.get());
    b->AddLight(off.get()); // a caster switched off
    c->AddLight(sun.get());
    c->AddLight(spot.get());
    none->AddLight(point.get());
    ASSERT_TRUE(scene.HasShadowLayers());
    EXPECT_FALSE(scene.mbLightsDirty);
    EXPECT_EQ(scene.GetShadowLayers().size(), 2u);
    EXPECT_EQ(a->mShadowLayerIndex, 0);
    EXPECT_EQ(b->mShadowLayerIndex, 0);
    EXPECT_EQ(c->mShadowLayerIndex, 1);
    EXPECT_EQ(none->mShadowLayerIndex, -1);
    EXPECT_EQ(Masks(scene), (std::vector<uint32_t>{1, 1, 2, 0}));
    EXPECT_EQ(scene.GetShadowChannelBits(), 6);

    // A change marks the lights dirty; the next question rebuilds.
    off->mbTurnedOn = true;
    scene.SetLightsDirty();
    ASSERT_TRUE(scene.HasShadowLayers());
    EXPECT_EQ(scene.GetShadowLayers().size(), 3u);
    EXPECT_EQ(b->mShadowLayerIndex, 1);
    EXPECT_EQ(c->mShadowLayerIndex, 2);
    scene.DeleteLightGroups();
}

TEST(ShadowLayers, WithoutCastersThereAreNoLayers) {
    Scene scene;
    LightHolder point(new LightInstance(nullptr));
    scene.CreateLightGroup(Symbol("a"))->AddLight(point.get());
    scene.CreateLightGroup(Symbol("b"));
    EXPECT_FALSE(scene.HasShadowLayers());
    EXPECT_EQ(Masks(scene), (std::vector<uint32_t>{0, 0}));
    scene.DeleteLightGroups();
}

TEST(ShadowLayers, MasksUseSingleBitsThenSharedHighBits) {
    struct {
        int layers;
        std::vector<uint32_t> tail; // the last masks, in group order
        int bits;
    } cases[] = {
        {6, {1, 2, 4, 8, 16, 32}, 6},
        {7, {1, 2, 4, 8, 16, 32, 48}, 4},
        {10, {4, 8, 16, 24, 32, 40, 48, 56}, 3},
        {32, {58, 60, 62}, 1},
        {33, {31, 32, 33}, 0},
        // No single bits are left from 33 layers on, and from 64 on the masks need more
        // than six bits.
        {63, {62, 63}, 0},
        {64, {63, 64}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.layers);
        Scene scene;
        std::vector<LightHolder> lights;
        for (int i = 0; i < c.layers; ++i) {
            lights.push_back(Caster());
            scene.CreateLightGroup(Symbol(("g" + std::to_string(i)).c_str()))->AddLight(lights.back().get());
        }
        ASSERT_TRUE(scene.HasShadowLayers());
        EXPECT_EQ(int(scene.GetShadowLayers().size()), c.layers);
        EXPECT_EQ(scene.GetShadowChannelBits(), c.bits);
        std::vector<uint32_t> masks = Masks(scene);
        masks.erase(masks.begin(), masks.end() - long(c.tail.size()));
        EXPECT_EQ(masks, c.tail);
        scene.DeleteLightGroups();
    }
}

// A render object that records what the scene asks of it.
class RecordingObject : public RenderObjectInterface {
public:
    explicit RecordingObject(Scene* scene) : RenderObjectInterface(scene) { mRenderDirty.mFlags = 0; }
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
    void PrepareToRender(Camera* camera) override { mCameraPrepares.push_back(camera); }
    void PrepareForFrame(const RenderFrameParams& p) override { mFrames.push_back(p); }

    std::vector<Camera*> mCameraPrepares;
    std::vector<RenderFrameParams> mFrames;
};

// A render object that keeps the dirty bits it was made with.
class PlainRenderObject : public RenderObjectInterface {
public:
    explicit PlainRenderObject(Scene* scene) : RenderObjectInterface(scene) {}
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
};

// A render texture that counts the scene's resets.
class SceneRenderTextureProbe final : public RenderToTexture {
public:
    void ResetRenderState() override { ++mResetCount; }
    int32_t mResetCount = 0;
};

std::vector<RenderObjectInterface*> SceneRenderObjectOrder(const Scene& scene) {
    std::vector<RenderObjectInterface*> out;
    for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o; o = Scene::RenderObjectList::Next(o))
        out.push_back(o);
    return out;
}

TEST(RenderObjectLifecycle, JoinsItsSceneAtTheTailAndLeavesOnDestruction) {
    Scene scene;
    EXPECT_FALSE(scene.mbRenderObjectsChanged);
    PlainRenderObject first(&scene);
    EXPECT_TRUE(scene.mbRenderObjectsChanged);
    EXPECT_EQ(first.GetDirtyFlags(), 0x3Fu);
    EXPECT_EQ(first.mpScene, &scene);
    scene.mbRenderObjectsChanged = false;
    {
        PlainRenderObject second(&scene);
        PlainRenderObject third(&scene);
        EXPECT_TRUE(scene.mbRenderObjectsChanged);
        EXPECT_EQ(scene.GetRenderObjects().GetCount(), 3);
        EXPECT_EQ(SceneRenderObjectOrder(scene),
                  (std::vector<RenderObjectInterface*>{&first, &second, &third}));
    }
    EXPECT_EQ(SceneRenderObjectOrder(scene), std::vector<RenderObjectInterface*>{&first});

    // Without a scene the object is in no list and marks nothing.
    PlainRenderObject loose(nullptr);
    EXPECT_EQ(scene.GetRenderObjects().GetCount(), 1);
    EXPECT_EQ(loose.GetDirtyFlags(), 0x3Fu);
    EXPECT_EQ(loose.GetMeshObject(), nullptr);
}

TEST(RenderObjectLifecycle, ARenderTextureIsInOneSceneAtATimeAndNeverOutlivesItsLink) {
    auto first = std::make_unique<Scene>();
    Scene second;
    SceneRenderTextureProbe a, b;
    first->AddRenderTexture(&a);
    first->AddRenderTexture(&a); // again: still once
    first->AddRenderTexture(&b);
    EXPECT_EQ(first->GetRenderTextures().GetCount(), 2);
    EXPECT_EQ(a.GetLinkedScene(), first.get());
    // Another scene takes it over; removing from one that does not hold it does nothing.
    second.AddRenderTexture(&a);
    second.RemoveRenderTexture(&b);
    EXPECT_EQ(first->GetRenderTextures().GetCount(), 1);
    EXPECT_EQ(second.GetRenderTextures().GetHead(), &a);
    EXPECT_EQ(a.GetLinkedScene(), &second);
    EXPECT_EQ(b.GetLinkedScene(), first.get());
    // A dying scene lets go of what it holds, which can then join another.
    first.reset();
    EXPECT_EQ(b.GetLinkedScene(), nullptr);
    second.AddRenderTexture(&b);
    EXPECT_EQ(second.GetRenderTextures().GetCount(), 2);
    {
        SceneRenderTextureProbe brief;
        second.AddRenderTexture(&brief);
    }
    EXPECT_EQ(second.GetRenderTextures().GetCount(), 2);
    second.ResetRenderState();
    EXPECT_EQ(a.mResetCount, 1);
    EXPECT_EQ(b.mResetCount, 1);
}

TEST(RenderObjectLifecycle, DirtyBitsAndAgent) {
    PlainRenderObject object(nullptr);
    object.ClearDirtyFlags(0x24);
    EXPECT_EQ(object.GetDirtyFlags(), 0x1Bu);
    object.SetDirtyFlags(0x104);
    EXPECT_EQ(object.GetDirtyFlags(), 0x11Fu);
    object.ClearDirtyFlags(0x100);
    EXPECT_EQ(object.GetDirtyFlags(), 0x1Fu);
    object.ClearAllDirtyFlags();
    EXPECT_EQ(object.GetDirtyFlags(), 0u);

    EXPECT_EQ(object.GetAgentName(), String());
    Agent agent("lamp");
    object.SetAgent(&agent);
    EXPECT_EQ(object.GetAgentName(), String("lamp"));
    object.SetAgent(nullptr);
    EXPECT_EQ(object.GetAgentName(), String());
}

TEST(SceneRenderDirty, EachBitReachesEachObjectOncePerFrame) {
    Scene scene;
    RecordingObject object(&scene);
    EXPECT_EQ(scene.GetRenderObjects().GetCount(), 1);
    EXPECT_TRUE(scene.mbLightsDirty);

    scene.SetRenderDirty(0x1);
    EXPECT_EQ(object.mRenderDirty.mFlags, 0x1u);
    object.mRenderDirty.mFlags = 0;
    scene.SetRenderDirty(0x1); // the scene holds it: the object is not told again
    EXPECT_EQ(object.mRenderDirty.mFlags, 0u);
    scene.SetRenderDirty(0x5); // a new bit: the whole mask goes out
    EXPECT_EQ(object.mRenderDirty.mFlags, 0x5u);
    EXPECT_EQ(scene.mRenderDirtyMask, 0x5u);

    // Cleared once a frame (the frame driver's, for shown scenes).
    scene.ClearRenderDirty();
    EXPECT_EQ(scene.mRenderDirtyMask, 0u);
    object.mRenderDirty.mFlags = 0;
    scene.SetRenderDirty(0x1);
    EXPECT_EQ(object.mRenderDirty.mFlags, 0x1u);
}

TEST(SceneRenderDirty, AllScenesSkipThoseHoldingEveryBit) {
    Scene holding, lacking, outside;
    holding.mName = "holding";
    lacking.mName = "lacking";
    ASSERT_TRUE(holding.EnterSceneList());
    ASSERT_TRUE(lacking.EnterSceneList());
    RecordingObject a(&holding), b(&lacking), c(&outside);
    holding.mRenderDirtyMask = 0x5;
    Scene::SetAllScenesRenderDirty(0x1);
    EXPECT_EQ(a.mRenderDirty.mFlags, 0u);
    EXPECT_EQ(b.mRenderDirty.mFlags, 0x1u);
    EXPECT_EQ(c.mRenderDirty.mFlags, 0u); // not in the scene list
    EXPECT_EQ(lacking.mRenderDirtyMask, 0x1u);
    holding.LeaveSceneList();
    lacking.LeaveSceneList();
}

TEST(ScenePublishPostEffects, PostEffectsComeFromTheCameraOnlyWhereItsSwitchesAreOn) {
    Scene scene;
    SceneRenderSettings& s = scene.mRenderSettings;
    s.mLevelsBlack = 0.1f, s.mLevelsWhite = 0.9f, s.mLevelsIntensity = 1.5f;
    Camera camera;
    camera.mFXLevelsBlack = 0.3f, camera.mFXLevelsWhite = 0.7f, camera.mFXLevelsIntensity = 2.0f;
    camera.mFXRadialBlurIntensity = 0.8f, camera.mFXRadialBlurScale = 3.0f;
    camera.mFXMotionBlurIntensity = 0.6f;
    RenderPostEffectGlobals& g = RenderPostEffectGlobals::Get();
    struct {
        bool withCamera, levels, radial, motion;
        float black, radialIntensity, radialScale, motionBlur;
    } cases[] = {
        {false, true, true, true, 0.1f, 0.0f, 0.5f, 0.0f},
        {true, false, false, false, 0.1f, 0.0f, 0.5f, 0.0f},
        {true, true, false, false, 0.3f, 0.0f, 0.5f, 0.0f},
        {true, false, true, true, 0.1f, 0.8f, 3.0f, 0.6f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withCamera << c.levels << c.radial << c.motion);
        camera.mFXLevelsActive = c.levels;
        camera.mFXRadialBlurActive = c.radial;
        camera.mFXMotionBlurActive = c.motion;
        g = RenderPostEffectGlobals{};
        scene.SetActiveCamera(c.withCamera ? &camera : nullptr);
        scene.PublishPostEffects();
        EXPECT_EQ(g.mPublishCount, 1);
        EXPECT_EQ(g.mLevels[0], c.black);
        EXPECT_EQ(g.mRadialBlurIntensity, c.radialIntensity);
        EXPECT_EQ(g.mRadialBlurScale, c.radialScale);
        EXPECT_EQ(g.mMotionBlurIntensity, c.motionBlur);
        if (!c.radial || !c.withCamera) {
            EXPECT_EQ(g.mRadialBlurOuterRadius, 1.0f);
            EXPECT_EQ(g.mRadialBlurTint, Color(0.0f, 0.0f, 0.0f, 1.0f));
        }
    }
    scene.SetActiveCamera(nullptr);
}

TEST(ScenePrepareRender, ObjectsOfHiddenAgentsAreSkipped) {
    Scene scene;
    Agent shown("shown"), hidden("hidden");
    hidden.mbHidden = true;
    RecordingObject a(&scene), b(&scene);
    a.mpAgent = &shown;
    b.mpAgent = &hidden;
    RenderObject_Viewport viewport(&scene);
    Camera camera;

    scene.SetActiveCamera(&camera);
    scene.PrepareRenderObjects();
    EXPECT_EQ(a.mCameraPrepares, std::vector<Camera*>{&camera});
    EXPECT_TRUE(b.mCameraPrepares.empty());

    scene.ResetRenderState();
    EXPECT_EQ(scene.mRenderData.mResetCount, 1);
    EXPECT_EQ(viewport.mRenderData.mResetCount, 1);
    SceneRenderTextureProbe target;
    scene.AddRenderTexture(&target);
    scene.ResetRenderState();
    EXPECT_EQ(target.mResetCount, 1);
}

} // namespace
