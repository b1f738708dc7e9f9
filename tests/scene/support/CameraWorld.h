#pragma once
// Cameras over AgentWorld: the camera module registered and its file written into the game
// location, a 1280 x 720 render area at offset (0, 0) with a window, the render delay and
// the scene's render stand-ins recorded, and helpers to make camera agents and set keys.
#include <string>
#include <vector>

#include "resource/PropertyResourceFile.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/CameraLayer.h"
#include "scene/support/AgentWorld.h"

namespace scenetest {

struct FakeWindow {
    static inline bool present = true;
    static inline int32_t width = 1280, height = 720, offsetX = 0, offsetY = 0;
    static inline int renderDelay = 0;
    // Cursor 0 only, at a render-area pixel; cursorPresent false: no cursor.
    static inline bool cursorPresent = true;
    static inline float cursorX = 0.0f, cursorY = 0.0f;

    static void Install() {
        present = true;
        width = 1280, height = 720, offsetX = 0, offsetY = 0;
        renderDelay = 0;
        cursorPresent = true, cursorX = 0.0f, cursorY = 0.0f;
        CameraHost host;
        host.hasWindow = [] { return present; };
        host.getRenderSize = [](int32_t& w, int32_t& h) { w = width, h = height; };
        host.getRenderOffset = [](int32_t& x, int32_t& y) { x = offsetX, y = offsetY; };
        host.getAspectRatio = [] { return height > 0 ? float(width) / float(height) : 0.0f; };
        host.raiseRenderDelay = [](int frames) { renderDelay = frames > renderDelay ? frames : renderDelay; };
        host.getCursorRenderPosition = [](int32_t index, float& x, float& y) {
            if (index != 0 || !cursorPresent) return false;
            x = cursorX, y = cursorY;
            return true;
        };
        SetCameraHost(&host);
    }
};

class CameraWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        FakeWindow::Install();
        SetSceneRenderRecorder(&mCalls);
        InitModulePropertyHandles(nullptr);
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        mViewer = StoredSet("viewer.prop");
        mViewer->AddParent(GetModulePropertyHandle(eModuleFile_Camera), false); // a grandparent of the scene set
    }
    void TearDown() override {
        mViewer.Clear();
        SetModuleAttachHook(eAttach_Camera, nullptr);
        ShutdownModulePropertyHandles();
        AgentWorld::TearDown();
        SetSceneRenderRecorder(nullptr);
        SetCameraHost(nullptr);
    }

    // An active scene with its base layer (named as the scene, owner 0).
    Scene* ActiveScene(const char* name) {
        Scene* scene = MakeScene(name);
        scene->PushCameraLayer(scene->mName, 0);
        return scene;
    }
    Agent* CameraAgent(Scene* scene, const char* name) {
        return scene->CreateAgent(name, mViewer, Vector3(), Quaternion(), false);
    }
    static Camera* CameraOf(Agent* agent) {
        return agent && agent->mpNode ? agent->mpNode->GetObjData<Camera>(Symbol(), false) : nullptr;
    }
    // Stores the key in the agent's set and delivers the change.
    template <class T> static void SetKey(Agent* agent, const char* key, const T& value) {
        Props(agent)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    static std::vector<Camera*> LayerCameras(CameraLayer* layer) {
        std::vector<Camera*> out;
        for (const WeakPtr<Camera>& c : layer->mCameras) out.push_back(c.Get());
        return out;
    }

    Handle<PropertySet> mViewer;
    std::vector<std::string> mCalls;
};

} // namespace scenetest
