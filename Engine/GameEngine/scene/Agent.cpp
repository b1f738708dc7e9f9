#include "scene/Agent.h"

#include "scene/Scene.h"
#include "script/ScriptObject.h"

Agent::~Agent() {
    if (mScriptLockCount > 0) {
        if (Ptr<ScriptObject> proxy = ScriptObject::Find(this)) proxy->SetObject(nullptr, nullptr);
    }
}

Handle<PropertySet>& Agent::GetProperties(Handle<PropertySet>& out) const {
    out.SetObjectInfo(mhAgentProps.GetHandleObjectInfo());
    return out;
}

Handle<PropertySet>& Agent::GetTransientProperties(Handle<PropertySet>& out) {
    out = mTransientProps.GetOwnerHandle();
    return out;
}

Camera* Agent::GetActiveCamera() const { return mpScene ? mpScene->GetActiveCamera() : nullptr; }
