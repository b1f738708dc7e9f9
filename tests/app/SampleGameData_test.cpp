// The committed sample scene as a game reads it: its name, its records without the
// transient one, and its camera once the scene is active.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/support/GameFolderCache.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "anim/NavCam.h"
#include "app/ModuleHooks.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/CameraHost.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/support/SceneFixture.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SceneMetaClasses.h"
#include "scene/SceneModules.h"
#include "stream/DataStreamFile.h"

namespace {

TEST(SampleGameData, TheSampleSceneReadsWithoutItsTransientRecord) {
    const std::string path = std::string(GE_SOURCE_DIR) + "/data/sample_room.scene";
    ASSERT_TRUE(std::filesystem::exists(path));
    auto* cache = new ObjCacheMgr;
    {
        Scene scene;
        Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
        MetaStream s;
        ASSERT_TRUE(file && s.Open(file, MetaStream::eMode_Read, 0));
        ASSERT_NE(Meta::PerformOperation(&scene, GetMetaClassDescription<Scene>(), nullptr, MetaOperation_Serialize, &s),
                  eMetaOp_Fail);
        EXPECT_EQ(scene.mName, "sample_room.scene");
        std::string names;
        for (Scene::AgentInfo* i = scene.mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            names += std::string(i->mAgentName.c_str()) + ";";
        EXPECT_EQ(names, "sample_room.scene;crate;light_key;light_sun;cam_main;hero;cam_nav;");
        Scene::AgentInfo* crate = scene.FindAgentEntry(Symbol("crate"));
        ASSERT_TRUE(crate);
        ASSERT_EQ(crate->mAgentSceneProps.GetParentList().size(), 1u);
        EXPECT_EQ(crate->mAgentSceneProps.GetParentList()[0].GetObjectName(), Symbol("cls_prop.prop"));
        Vector3 start;
        EXPECT_TRUE(crate->mAgentSceneProps.GetKeyValue(Symbol("Scene: Start Position"), start, false));
        EXPECT_EQ(start, Vector3(1.0f, 0.0f, 2.0f));
        scene.ClearAgentInfos();
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

// The committed data folder mounted beside the fixture's memory location.
class SampleRoom : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Ptr<ResourceConcreteLocation> data = ResourceConcreteLocation_Directory::FindOrCreate(
            Symbol("<SampleData>/"), String(GE_SOURCE_DIR) + "/data/", false);
        ASSERT_TRUE(data);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SampleData"), 0, Ptr<ResourceLogicalLocation>(data)));
        InstallEngineModuleHooks();
        InitModulePropertyHandles(nullptr);
    }
    void TearDown() override {
        SetModuleAttachHook(eAttach_Camera, nullptr);
        SetModuleAttachHook(eAttach_NavCam, nullptr);
        SetCameraHost(nullptr);
        ShutdownModulePropertyHandles();
        SceneFixture::TearDown();
    }
};

TEST_F(SampleRoom, ActivatedItIsSeenThroughItsPushedCamera) {
    Handle<Scene> handle{ResourceAddress("sample_room.scene")};
    Scene* scene = handle.GetObject();
    ASSERT_TRUE(scene);
    // Activation as far as cameras go: the base layer, every record's agent, the set-up pass.
    ASSERT_TRUE(scene->EnterSceneList());
    scene->PushCameraLayer(scene->mName, 0);
    for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
        ASSERT_TRUE(scene->CreateAgentFromInfo(info));
    Agent::ProcessPendingSetups();

    Agent* cam = Agent::FindByName(Symbol("cam_main"));
    ASSERT_TRUE(cam);
    Camera* camera = cam->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_TRUE(camera);
    EXPECT_EQ(scene->GetActiveCamera(), camera);
    EXPECT_TRUE(camera->mbActive);
    EXPECT_EQ(camera->mHFOV, 60.0f);
    EXPECT_EQ(camera->GetTransform().mTrans, Vector3(0.0f, 1.6f, -6.0f));

    scene->DestroyAgents();
    scene->DestroyCameraLayers();
    scene->LeaveSceneList();
}

// The committed data mounted as a game folder, its sample scene opened with the scene
// folder's modules.
class SampleSceneActivated : public test::GameFolderCache {
protected:
    void SetUp() override {
        mMountAtSetUp = false;
        GameFolderCache::SetUp();
        // As the engine does at start: stored keys of the scene types read from the first file.
        RegisterSceneMetaClasses();
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GE_SOURCE_DIR) + "/data"))
            std::filesystem::copy(entry.path(), mFolder / entry.path().filename());
        MountFolder();
        InitModulePropertyHandles(nullptr);
        InstallSceneModules();
        mScene = Handle<Scene>(ResourceAddress("sample_room.scene"));
        Scene* scene = mScene.GetObject();
        ASSERT_TRUE(scene);
        for (Scene::AgentInfo* i = scene->mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            scene->CreateAgentFromInfo(i);
        scene->EnterSceneList();
        Agent::ProcessPendingSetups();
    }
    void TearDown() override {
        if (Scene* scene = mScene.GetObject()) {
            scene->DestroyAgents();
            scene->LeaveSceneList();
        }
        mScene.Clear();
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        ShutdownModulePropertyHandles();
        GameFolderCache::TearDown();
    }

    Handle<Scene> mScene;
};

TEST_F(SampleSceneActivated, ItsLightsShareTheDefaultGroupAndOneShadowLayer) {
    Scene* scene = mScene.GetObject();
    ASSERT_TRUE(scene);
    Agent* sceneAgent = scene->GetSceneAgent();
    ASSERT_TRUE(sceneAgent);
    EXPECT_TRUE(sceneAgent->mpNode->GetObjData<SceneInstData>(Symbol(), false));

    Agent* key = Agent::FindByName(Symbol("light_key"));
    Agent* sun = Agent::FindByName(Symbol("light_sun"));
    ASSERT_TRUE(key && sun);
    LightInstance* keyLight = key->mpNode->GetObjData<LightInstance>(Symbol(), false);
    LightInstance* sunLight = sun->mpNode->GetObjData<LightInstance>(Symbol(), false);
    ASSERT_TRUE(keyLight && sunLight);
    EXPECT_EQ(keyLight->mLightType.mLightType, LightType::ePoint);
    EXPECT_EQ(sunLight->mLightType.mLightType, LightType::eDirectionalShadows);
    EXPECT_EQ(scene->GetLightInstances().GetCount(), 2);

    LightGroup* group = scene->GetLightGroup(Symbol("default"), false);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->mLights.size(), 2u);
    EXPECT_TRUE(group->HasLight(keyLight));
    EXPECT_TRUE(group->HasLight(sunLight));
    ASSERT_TRUE(scene->HasShadowLayers());
    EXPECT_EQ(scene->GetShadowLayers().size(), 1u);
    EXPECT_EQ(group->mShadowChannelMask, 1u);
}

// The navigation camera of the sample scene looks at "hero" once it is the scene's camera.
TEST_F(SampleRoom, TheNavigationCameraFacesTheHeroOnceActive) {
    Handle<Scene> handle{ResourceAddress("sample_room.scene")};
    Scene* scene = handle.GetObject();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->EnterSceneList());
    scene->PushCameraLayer(scene->mName, 0);
    for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
        ASSERT_TRUE(scene->CreateAgentFromInfo(info));
    Agent::ProcessPendingSetups();

    Agent* nav = Agent::FindByName(Symbol("cam_nav"));
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(nav && hero);
    NavCam* navCam = nav->mpNode->GetObjData<NavCam>(Symbol(), false);
    Camera* camera = nav->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_TRUE(navCam && camera);
    // What CameraActivate("cam_nav") does to the scene.
    scene->SetCamera(camera);
    ASSERT_EQ(scene->GetActiveCamera(), camera);
    NavCam::UpdateAll();
    EXPECT_FALSE(navCam->mbResetPending) << "the step jumped";
    const Transform& goal = navCam->mpTransformValue->mValue;
    EXPECT_EQ(goal.mTrans, Vector3(3.0f, 1.6f, -4.0f));
    const Vector3 toHero = hero->GetWorldPos() + Vector3(0, 0, 0.5f) - goal.mTrans;
    const Vector3 facing = QuaternionRotateVector(Vector3(0, 0, 1), goal.mRot);
    EXPECT_NEAR(Dot(facing, toHero / toHero.Length()), 1.0f, 1e-5f);

    scene->DestroyAgents();
    scene->DestroyCameraLayers();
    scene->LeaveSceneList();
}

} // namespace
