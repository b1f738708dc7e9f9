#include "scene/SceneScriptServices.h"

extern "C" {
#include <lua.h>
}

#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

SceneScriptServices gServices;

bool IsAgentType(const MetaClassDescription* desc) {
    static const Symbol kAgent("Agent");
    return desc && desc->GetNameSymbol() == kAgent;
}

} // namespace

void SetSceneScriptServices(const SceneScriptServices* services) {
    gServices = services ? *services : SceneScriptServices();
}

const SceneScriptServices& GetSceneScriptServices() { return gServices; }

Agent* FindAgentByName(Symbol name) {
    return gServices.findAgentByName ? gServices.findAgentByName(name) : Agent::FindByName(name);
}

Scene* GetFirstVisibleScene() {
    return gServices.firstVisibleScene ? gServices.firstVisibleScene() : Scene::GetFirstVisible();
}

Vector3 CameraScreenPosToWorldDir(Camera* camera, Vector2 renderPixel) {
    if (!camera) return Vector3();
    if (!gServices.screenPosToWorldDir)
        return camera->ScreenPosToWorldDir(int32_t(renderPixel.x), int32_t(renderPixel.y));
    Vector3 out;
    if (!gServices.screenPosToWorldDir(camera, renderPixel, out)) return Vector3();
    return out;
}

bool GetGameSelectableBox(Agent* agent, BoundingBox& out) {
    if (!agent) return false;
    if (gServices.gameSelectableBox) return gServices.gameSelectableBox(agent, out);
    Selectable* selectable = Selectable::Get(agent);
    if (!selectable || !selectable->mbGameSelectable) return false;
    out = selectable->mBoundingBox;
    return true;
}

Ptr<Agent> ScriptArgToAgent(lua_State* L, int index, bool quiet) {
    if (lua_isstring(L, index)) {
        const String name = ScriptToString(L, index);
        Agent* agent = FindAgentByName(Symbol(name.c_str()));
        if (!agent && !quiet) ReportScriptArgument(L, index, "no agent " + ScriptQuotedName(name));
        return Ptr<Agent>(agent);
    }
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (!proxy || proxy->GetKind() != ScriptObject::kKindObject || !proxy->GetObject()) return Ptr<Agent>();
    if (IsAgentType(proxy->GetDescription())) return Ptr<Agent>(static_cast<Agent*>(proxy->GetObject()));
    if (proxy->GetDescription() != GetMetaClassDescription<HandleObjectInfo>()) return Ptr<Agent>();
    auto* record = static_cast<HandleObjectInfo*>(proxy->GetObject());
    if (!IsAgentType(record->GetObjectDescription())) {
        ReportScriptArgument(L, index, "expected an agent, got the record of another resource");
        return Ptr<Agent>();
    }
    const HandleBase handle(record);
    return Ptr<Agent>(static_cast<Agent*>(handle.GetObject()));
}

Scene* ScriptArgToScene(lua_State* L, int index) {
    // An agent's proxy stands for the agent's scene.
    if (lua_istable(L, index)) {
        if (ScriptObject* proxy = ScriptProxyObject(L, index))
            if (proxy->GetKind() == ScriptObject::kKindObject && IsAgentType(proxy->GetDescription()) && proxy->GetObject())
                return static_cast<Agent*>(proxy->GetObject())->mpScene;
    }
    // The proxy of another resource's record gives no scene (the typed access); that, nil
    // and the empty name have had their say.
    const Handle<Scene> handle = ScriptArgToHandle<Scene>(L, index);
    if (handle.IsEmpty()) return nullptr;
    Scene* scene = handle.GetObject();
    if (!scene) ReportScriptArgument(L, index, "no scene " + ScriptQuotedName(handle.GetObjectName().DisplayText()));
    return scene;
}
