// A scene's camera layers: the active camera, re-resolution with its notifications, layer
// removal and the "Active Camera" key.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "scene/SceneInstData.h"
#include "scene/support/CameraWorld.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptManager.h"

namespace {

using scenetest::CameraWorld;
using scenetest::FakeWindow;

class SceneCameraLayers : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        SetScriptEngineHost(&mHost);
        ScriptManager::Initialize(false, false);
        L = ScriptManager::GetState();
        ASSERT_EQ(luaL_dostring(L, "seen = {}\n"
                                   "function onCamera(name) seen[#seen + 1] = name end\n"
                                   "function alsoOnCamera(name) seen[#seen + 1] = 'also ' .. name end\n"),
                  0);
        mRoom = ActiveScene("room.scene");
        for (const char* name : {"", "onCamera", "noSuchFunction", "alsoOnCamera"}) mRoom->AddCameraChangeCallback(name);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        SetScriptEngineHost(nullptr);
        CameraWorld::TearDown();
    }

    // What the callbacks saw since the last call, joined by ";".
    std::string Seen() {
        luaL_dostring(L, "local s = table.concat(seen, ';') seen = {} return s");
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }
    void Forget() {
        Seen();
        mCalls.clear();
        FakeWindow::renderDelay = 0;
    }

    ScriptEngineHostStandIn mHost;
    lua_State* L = nullptr;
    Scene* mRoom = nullptr;
};

TEST_F(SceneCameraLayers, TheLastPushedLayerWithACameraWinsAndItsRemovalHandsBack) {
    Camera* a = CameraOf(CameraAgent(mRoom, "a"));
    Camera* b = CameraOf(CameraAgent(mRoom, "b"));
    mRoom->PushCamera(a);
    EXPECT_EQ(Seen(), "a;also a");
    CameraLayer* chore = mRoom->PushCameraLayer("chore", 7);
    EXPECT_EQ(mRoom->GetActiveCamera(), a) << "a new empty layer changes nothing";
    EXPECT_EQ(mRoom->GetCameraLayer()->GetName(), "room.scene");
    chore->PushCamera(b);
    EXPECT_EQ(mRoom->GetActiveCamera(), b);
    EXPECT_TRUE(b->mbActive);
    EXPECT_FALSE(a->mbActive);
    Forget();

    mRoom->RemoveCameraLayer("chore", 8); // another owner
    mRoom->RemoveCameraLayer("Chore", 7); // names match exactly
    EXPECT_EQ(mRoom->GetCameraLayers().GetCount(), 2);
    EXPECT_EQ(FakeWindow::renderDelay, 0);
    mRoom->RemoveCameraLayer("chore", 7);
    EXPECT_EQ(mRoom->GetCameraLayers().GetCount(), 1);
    EXPECT_EQ(mRoom->GetActiveCamera(), a);
    EXPECT_TRUE(a->mbActive);
    EXPECT_FALSE(b->mbActive);
    EXPECT_EQ(Seen(), "a;also a");
    EXPECT_GE(FakeWindow::renderDelay, 1);
    EXPECT_EQ(mCalls.front(), "SetRenderDirty 5");

    // A removed layer that did not hold the active camera re-resolves nothing.
    mRoom->PushCameraLayer("empty", 1);
    Forget();
    mRoom->RemoveCameraLayer("empty", 1);
    EXPECT_EQ(Seen(), "");
    EXPECT_GE(FakeWindow::renderDelay, 1);
}

TEST_F(SceneCameraLayers, ALayerWhoseCameraDiedYieldsToTheNext) {
    Agent* a = CameraAgent(mRoom, "a");
    Agent* b = CameraAgent(mRoom, "b");
    mRoom->PushCamera(CameraOf(a));
    mRoom->PushCameraLayer("chore", 7)->PushCamera(CameraOf(b));
    ASSERT_EQ(mRoom->GetActiveCamera(), CameraOf(b));
    b->mpNode->RemoveObjData<Camera>(Symbol());
    EXPECT_EQ(mRoom->GetActiveCamera(), CameraOf(a));
    EXPECT_TRUE(mRoom->GetCameraLayers().GetHead()->mCameras.empty()) << "the dead entry is erased";
}

TEST_F(SceneCameraLayers, PushingRemovingAndReplacingCamerasOnALayer) {
    Camera* a = CameraOf(CameraAgent(mRoom, "a"));
    Camera* b = CameraOf(CameraAgent(mRoom, "b"));
    Camera* c = CameraOf(CameraAgent(mRoom, "c"));
    CameraLayer* base = mRoom->GetCameraLayer();
    mRoom->PushCamera(a);
    mRoom->PushCamera(b);
    Forget();
    mRoom->PushCamera(b); // on top already
    EXPECT_EQ(Seen(), "");
    EXPECT_TRUE(mCalls.empty());
    mRoom->PushCamera(a); // lower: a new front entry
    EXPECT_EQ(LayerCameras(base), (std::vector<Camera*>{a, b, a}));
    EXPECT_EQ(Seen(), "a;also a");
    mRoom->PopCamera(a);
    EXPECT_EQ(LayerCameras(base), (std::vector<Camera*>{b, a}));
    EXPECT_EQ(mRoom->GetActiveCamera(), b);
    EXPECT_EQ(Seen(), "b;also b");

    // Removing every entry of a camera that is not there still re-resolves and notifies.
    Forget();
    base->RemoveCameraAll(c);
    EXPECT_EQ(Seen(), "b;also b");
    EXPECT_EQ(mCalls.front(), "SetRenderDirty 5");
    base->RemoveCameraAll(a);
    EXPECT_EQ(LayerCameras(base), std::vector<Camera*>{b});

    // Setting the layer's only camera again changes nothing; another replaces every entry.
    Forget();
    mRoom->SetCamera(b);
    EXPECT_EQ(Seen(), "");
    mRoom->PushCamera(a);
    mRoom->SetCamera(c);
    EXPECT_EQ(LayerCameras(base), std::vector<Camera*>{c});
    mRoom->SetCamera(nullptr);
    EXPECT_TRUE(base->mCameras.empty());
    EXPECT_EQ(mRoom->GetActiveCamera(), nullptr);

    // A closing scene forgets its callbacks.
    mRoom->ClearCameraChangeCallbacks();
    Forget();
    mRoom->PushCamera(a);
    EXPECT_EQ(Seen(), "");
}

TEST_F(SceneCameraLayers, TheActiveCameraKey) {
    Camera* cam = CameraOf(CameraAgent(mRoom, "cam"));
    Camera* mainCam = CameraOf(CameraAgent(mRoom, "main"));
    mRoom->CreateAgent("prop", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    CameraLayer* base = mRoom->GetCameraLayer();
    CameraLayer* main = mRoom->PushCameraLayer("main", 3);
    struct Row {
        const char* value;
        std::vector<Camera*> main, base;
    } rows[] = {
        {"main:cam", {cam}, {cam}},
        {"main", {mainCam}, {cam}},
        {"main:", {}, {cam}},
        {"room.scene:", {nullptr}, {cam}},
        {"room.scene:main", {nullptr}, {mainCam}},
        {"", {nullptr}, {cam}},
        {":cam", {nullptr}, {cam}},
        {"main:prop", {}, {cam}},
        {"main:nobody", {}, {cam}},
        {"nolayer:cam", {nullptr}, {cam}},
    };
    Camera* sentinel = CameraOf(CameraAgent(mRoom, "sentinel"));
    for (Row& r : rows) {
        SCOPED_TRACE(r.value);
        main->SetCamera(sentinel);
        base->SetCamera(cam);
        for (Camera*& c : r.main)
            if (!c) c = sentinel; // unchanged
        mRoom->SetActiveCameraKey(r.value);
        EXPECT_EQ(LayerCameras(main), r.main);
        EXPECT_EQ(LayerCameras(base), r.base);
    }
}

// A camera-change callback that removes a layer the key still has to set (through a test
// function standing in for any script that pops a layer): the key skips the gone layer.
Scene* gSceneCameraLayersRoom = nullptr;
int SceneCameraLayersRemoveLayer(lua_State* L) {
    gSceneCameraLayersRoom->RemoveCameraLayer(lua_tostring(L, 1), int32_t(lua_tointeger(L, 2)));
    return 0;
}

TEST_F(SceneCameraLayers, TheActiveCameraKeySurvivesACallbackThatRemovesALayer) {
    Camera* cam = CameraOf(CameraAgent(mRoom, "cam"));
    gSceneCameraLayersRoom = mRoom;
    lua_register(L, "RemoveLayer", &SceneCameraLayersRemoveLayer);
    ASSERT_EQ(luaL_dostring(L, "function onCamera(name) RemoveLayer('main', 3) RemoveLayer('main', 5) end"), 0);
    mRoom->PushCameraLayer("main", 3);
    mRoom->PushCameraLayer("main", 4);
    mRoom->PushCameraLayer("main", 5); // the head: set first, its callback removes the others
    mRoom->SetActiveCameraKey("main:cam");
    std::vector<int32_t> owners;
    for (CameraLayer* layer = mRoom->GetCameraLayers().GetHead(); layer; layer = Scene::CameraLayerList::Next(layer))
        owners.push_back(layer->GetOwnerId());
    EXPECT_EQ(owners, (std::vector<int32_t>{4, 0}));
    EXPECT_EQ(LayerCameras(mRoom->GetCameraLayers().GetHead()), std::vector<Camera*>{cam});
    EXPECT_EQ(mRoom->GetActiveCamera(), cam);
    gSceneCameraLayersRoom = nullptr;
}

// The scene agent's settings apply the key at set-up, before the camera agent has its camera.
TEST_F(SceneCameraLayers, TheKeyInSceneDataFindsNoCameraYetAndWorksWhenSetLater) {
    SetModuleAttachHook(eAttach_SceneInstData, &SceneInstData::Attach);
    StoredSet("module_scene.prop");
    Handle<PropertySet> sceneClass = StoredSet("cls_hall.prop");
    sceneClass->AddParent(GetModulePropertyHandle(eModuleFile_Scene), false);
    Scene* hall = ActiveScene("hall.scene");
    Scene::AgentInfo* self = hall->AddAgent("hall.scene", sceneClass);
    self->mAgentSceneProps.SetKeyValue(Symbol("Active Camera"), String("hall.scene:cam"), true);
    hall->AddAgent("cam", mViewer);
    // Activation: every record gets its agent, then the set-up pass, the scene agent first.
    for (Scene::AgentInfo* info = hall->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
        ASSERT_TRUE(hall->CreateAgentFromInfo(info));
    Agent::ProcessPendingSetups();
    SetModuleAttachHook(eAttach_SceneInstData, nullptr);
    Agent* cam = Agent::FindByName(Symbol("cam"));
    ASSERT_TRUE(CameraOf(cam));
    EXPECT_TRUE(hall->GetCameraLayer()->mCameras.empty());
    EXPECT_EQ(hall->GetActiveCamera(), nullptr);

    hall->SetActiveCameraKey("hall.scene:cam");
    EXPECT_EQ(hall->GetActiveCamera(), CameraOf(cam));
}

} // namespace
