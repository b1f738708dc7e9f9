#include "app/Cursor.h"

#include <memory>
#include <vector>

#include "app/EnginePreferences.h"
#include "app/GameWindow.h"
#include "scene/Rollover.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "scene/Agent.h"
#include "script/ScriptLoader.h"

namespace {

// The game's script function of that name, with the agent's script object; a name that is
// no function is reported by the call.
void CallGameScript(const String& function, Agent* agent) {
    ScriptCallWithObjects(function, agent ? agent->GetScriptObject() : Ptr<ScriptObject>(), Ptr<ScriptObject>());
}

} // namespace

struct CursorArray {
    std::vector<std::unique_ptr<Cursor>> cursors;
    bool multipleMode = false;
    Cursor::ScriptCall scriptCall = &CallGameScript;

    static CursorArray& Get() {
        static CursorArray array;
        return array;
    }
    static Cursor* Make(int32_t index) { return new Cursor(index); }
};

namespace {

CursorArray& Array() { return CursorArray::Get(); }

Vector2 RenderOffset() {
    const IntPoint o = GameWindow::GetRenderOffset();
    return {float(o.x), float(o.y)};
}

} // namespace

void Cursor::MakeModuleDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Cursor Size"), 32.0f, true);
    set.SetKeyValue(Symbol("Cursor Offset X"), 0.0f, true);
    set.SetKeyValue(Symbol("Cursor Offset Y"), 0.0f, true);
    set.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue(Symbol("Cursor Texture"), Handle<K3Texture>(), true);
}

bool Cursor::RegisterModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModulePropsName, defaults);
}

Handle<PropertySet> Cursor::GetModuleProperties() {
    return Handle<PropertySet>(ResourceAddress(Symbol(kModulePropsName)));
}

void Cursor::Initialise() {
    if (Array().cursors.empty()) Create();
}

Cursor* Cursor::Create() {
    CursorArray& a = Array();
    if (a.cursors.size() >= size_t(kMaxCursors)) return nullptr;
    a.cursors.emplace_back(CursorArray::Make(int32_t(a.cursors.size())));
    return a.cursors.back().get();
}

void Cursor::DestroyAll() { Array().cursors.clear(); }

int32_t Cursor::GetCount() { return int32_t(Array().cursors.size()); }

Cursor* Cursor::GetByIndex(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return Array().cursors[size_t(index)].get();
}

void Cursor::SetMultipleMode(bool multiple) { Array().multipleMode = multiple; }

bool Cursor::IsMultipleMode() { return Array().multipleMode; }

Vector2 Cursor::GetRenderPositionByIndex(int32_t index) {
    const Cursor* c = GetByIndex(index);
    return c ? c->GetRenderPosition() : Vector2();
}

Vector2 Cursor::GetNormalisedPositionByIndex(int32_t index) {
    const Cursor* c = GetByIndex(index);
    if (!c || !GameWindow::Get()) return Vector2();
    return GameWindow::PixelsToNormalized(c->GetRenderPosition());
}

void Cursor::UpdatePositions() {
    GameWindow* window = GameWindow::Get();
    if (!window) return;
    const IntPoint offset = GameWindow::GetRenderOffset();
    const int32_t count = window->GetPointerCount();
    for (int32_t i = 0; i < count; ++i) {
        Cursor* c = GetByIndex(window->GetPointerId(i));
        if (!c || !c->mbEnabled) continue;
        const IntPoint p = window->GetPointerPosition(i);
        c->mX = p.x + offset.x;
        c->mY = p.y + offset.y;
    }
}

void Cursor::ReleaseAllHandles() {
    for (auto& c : Array().cursors) c->ReleaseHandles();
}

void Cursor::ResetRolloverStatus() {
    for (auto& c : Array().cursors) c->mRolloverAgent = nullptr;
}

void Cursor::ClearRolloverCallbacks() {
    for (auto& c : Array().cursors) {
        c->mRolledOnCallback.clear();
        c->mRolledOffCallback.clear();
    }
}

void Cursor::UpdateRollover() {
    // By index: a callback may create cursors.
    for (int32_t i = 0; i < GetCount(); ++i) {
        Cursor* c = GetByIndex(i);
        if (!c->mbVisible) continue;
        const Vector2 p = c->GetRenderPosition();
        Agent* agent = GameWindow::PickAgentAt({int32_t(p.x), int32_t(p.y)});
        if (agent) {
            if (agent != c->mRolloverAgent.Get()) {
                c->RollOff();
                c->RollOn(agent);
            }
        } else {
            c->RollOff();
        }
    }
}

Vector2 Cursor::GetRenderPosition() const { return Vector2(float(mX), float(mY)) - RenderOffset(); }

void Cursor::SetPosition(int32_t x, int32_t y) {
    const IntPoint offset = GameWindow::GetRenderOffset();
    if (x + offset.x == mX && y + offset.y == mY) return;
    mX = x + offset.x;
    mY = y + offset.y;
    if (GameWindow* window = GameWindow::Get()) window->SetPointerPosition(mIndex, x, y);
}

void Cursor::SetProperties(const Handle<PropertySet>& props) {
    mhDefaultProps = props;
    mhCurrentProps = mhDefaultProps;
    ApplyProperties();
}

void Cursor::ApplyProperties() {
    PropertySet* props = mhCurrentProps.GetObject();
    if (!props) return;
    props->GetKeyValue(Symbol("Cursor Size"), mSize, true);
    props->GetKeyValue(Symbol("Cursor Offset X"), mOffsetX, true);
    props->GetKeyValue(Symbol("Cursor Offset Y"), mOffsetY, true);
    props->GetKeyValue(Symbol("Cursor Color"), mColor, true);
    Handle<K3Texture> texture;
    props->GetKeyValue(Symbol("Cursor Texture"), texture, true);
    mhTexture = texture;
}

void Cursor::ReleaseHandles() {
    mhDefaultProps.Clear();
    mhCurrentProps.Clear();
    mhTexture.Clear();
}

void Cursor::RollOn(Agent* agent) {
    Rollover* rollover = Rollover::Get(agent, false);
    if (!rollover) return;
    mRolloverAgent = agent;
    ScriptCall call = Array().scriptCall;
    if (!mRolledOnCallback.empty()) {
        if (call) call(mRolledOnCallback, agent);
        return;
    }
    mhCurrentProps = rollover->mhCursorProps;
    if (mhCurrentProps.GetObject()) ApplyProperties();
    else mhCurrentProps = mhDefaultProps;
}

void Cursor::RollOff() {
    Agent* agent = mRolloverAgent.Get();
    if (!agent) return;
    if (!mRolledOffCallback.empty()) {
        if (ScriptCall call = Array().scriptCall) call(mRolledOffCallback, agent);
    } else {
        mhCurrentProps = mhDefaultProps;
        ApplyProperties();
    }
    mRolloverAgent = nullptr;
}

void Cursor::SetScriptCall(ScriptCall call) { Array().scriptCall = call ? call : &CallGameScript; }
