#include "movement/LuaPathAgent.h"

#include <cfloat>
#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "anim/PlaybackController.h"
#include "core/String.h"
#include "movement/Path.h"
#include "movement/PathMover.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/PathTo.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

using PathAgentPC = PlaybackController;

const Symbol kPathAgentMaxPathLength("Max Path Length");

// The agent's path mover, made when missing; null without an agent or node.
PathMover* PathAgentMover(Agent* agent) { return PathMover::Get(agent, true); }

// The mover bound to agent, for the functions that start or wait for a move.
PathMover* PathAgentBoundMover(Agent* agent) {
    PathMover* mover = PathAgentMover(agent);
    if (mover) mover->SetAgent(agent);
    return mover;
}

Path* PathAgentPath(Agent* agent) {
    PathMover* mover = PathAgentMover(agent);
    return mover ? mover->GetPath() : nullptr;
}

// Turns agent toward target within its own horizontal plane; the position stays.
void PathAgentFace(Agent* agent, const Vector3& target) {
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return;
    const Transform world = node->GetWorldTransform();
    Vector3 local = QuaternionRotateVector(target - world.mTrans, world.mRot.Conjugate());
    local.y = 0.0f;
    node->LookAtWorldPoint(QuaternionRotateVector(local, world.mRot) + world.mTrans);
}

Vector3 PathAgentWorldPos(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetWorldTransform().mTrans : Vector3();
}

int PathAgentPushController(lua_State* L, PathAgentPC* controller) {
    Ptr<ScriptObject> proxy;
    if (controller) proxy = ScriptObject::FindOrCreate(controller, GetMetaClassDescription<PathAgentPC>());
    if (proxy) proxy->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

int luaPathAgentTo(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 goal;
    // No position (reported): no walk, rather than one to the origin.
    const bool given = ScriptArgToPosition(L, 2, goal);
    lua_settop(L, 0);
    PathMover* mover = given ? PathAgentBoundMover(agent.get()) : nullptr;
    Ptr<PathAgentPC> controller = mover ? mover->PathTo(goal) : nullptr;
    return PathAgentPushController(L, controller.get());
}

// Waits on controller when one was given and a thread calls; otherwise returns at once.
int PathAgentWaitFor(lua_State* L, ScriptObject* thread, bool wait) {
    if (!wait || !thread) return 0;
    // Nothing with a destructor is left on this frame when it yields.
    return ScriptYield(L);
}

int luaPathAgentToAndWait(lua_State* L) {
    ScriptObject* thread = ScriptThreadForWait(L, "PathAgentToAndWait");
    bool wait = false;
    {
        Ptr<Agent> agent = ScriptArgToAgent(L, 1);
        Vector3 goal;
        const bool given = ScriptArgToPosition(L, 2, goal);
        lua_settop(L, 0);
        PathMover* mover = given ? PathAgentBoundMover(agent.get()) : nullptr;
        Ptr<PathAgentPC> controller = mover ? mover->PathTo(goal) : nullptr;
        if (controller && thread) {
            ScriptThreadWaitForController(thread, controller.get());
            wait = true;
        }
    }
    return PathAgentWaitFor(L, thread, wait);
}

int luaPathAgentWait(lua_State* L) {
    ScriptObject* thread = ScriptThreadForWait(L, "PathAgentWait");
    bool wait = false;
    {
        Ptr<Agent> agent = ScriptArgToAgent(L, 1);
        lua_settop(L, 0);
        PathMover* mover = PathAgentBoundMover(agent.get());
        if (mover && mover->IsPathing() && thread) {
            ScriptThreadWaitForController(thread, mover->mpController.get());
            wait = true;
        }
    }
    return PathAgentWaitFor(L, thread, wait);
}

int luaPathAgentFacePos(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 target;
    const bool given = ScriptArgToPosition(L, 2, target);
    lua_settop(L, 0);
    if (given) PathAgentFace(agent.get(), target);
    return 0;
}

int luaPathAgentFaceAgent(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> other = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (agent && other && other->mpNode) PathAgentFace(agent.get(), PathAgentWorldPos(other.get()));
    return 0;
}

// Without an active camera in the agent's scene nothing turns.
int luaPathAgentFaceCamera(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = agent && agent->mpScene ? agent->mpScene->GetActiveCamera() : nullptr;
    Agent* viewer = camera ? camera->mpAgent.get() : nullptr;
    if (viewer && viewer->mpNode) PathAgentFace(agent.get(), PathAgentWorldPos(viewer));
    return 0;
}

int luaPathAgentMatchAgent(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> other = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node || !other || !other->mpNode) return 0;
    const Transform target = other->mpNode->GetWorldTransform();
    if (Node* parent = node->GetParent()) {
        const Transform frame = parent->GetWorldTransform();
        const Quaternion back = frame.mRot.Conjugate();
        node->mLocalXform.mRot = back * target.mRot;
        node->mLocalXform.mTrans = QuaternionRotateVector(target.mTrans - frame.mTrans, back);
    } else {
        node->mLocalXform.mRot = target.mRot;
        node->mLocalXform.mTrans = target.mTrans;
    }
    node->InvalidateWorldTransform();
    return 0;
}

int luaPathAgentIsPathing(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = PathAgentMover(agent.get());
    lua_pushboolean(L, mover && mover->IsPathing());
    return 1;
}

int luaPathAgentStop(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (PathMover* mover = PathAgentMover(agent.get())) mover->SetPath(nullptr);
    return 0;
}

int luaPathAgentGetSpeedScale(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = PathAgentMover(agent.get());
    return ScriptPushNumber(L, mover ? mover->mScale : 0.0f);
}

int luaPathAgentSetSpeedScale(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float scale = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    if (PathMover* mover = PathAgentMover(agent.get()); mover && scale != 0.0f) mover->mScale = scale;
    return 0;
}

// A zero "Use Direction" counts as the default (0, 0, 1).
int luaPathAgentGetUsePosition(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> other = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !other || !other->mpNode) return ScriptPushVector3(L, Vector3());
    const PathTo* mine = PathTo::Get(agent.get());
    const PathTo* theirs = PathTo::Get(other.get());
    const float r = (mine ? mine->mRadius : 0.0f) + (theirs ? theirs->mRadius : 0.0f);
    Vector3 direction = theirs ? theirs->mUseDir : Vector3(0.0f, 0.0f, 1.0f);
    if (!(direction.LengthSquared() > 0.0f)) direction = Vector3(0.0f, 0.0f, 1.0f);
    const Transform world = other->mpNode->GetWorldTransform();
    const Vector3 d = QuaternionRotateVector(direction, world.mRot);
    return ScriptPushVector3(L, world.mTrans + d * (r / d.Length()));
}

// A number past the float range (math.huge) asks for no limit and stores the largest float;
// one that is no number, or minus infinity, would stop the agent: reported, nothing changes.
int luaPathAgentSetMaxPathLength(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const double number = lua_isnumber(L, 2) ? lua_tonumber(L, 2) : std::nan("");
    lua_settop(L, 0);
    if (!(number >= -double(FLT_MAX))) {
        ReportScriptError(String::Format("PathAgentSetMaxPathLength: %.9g is no length", number));
        return 0;
    }
    const float length = number > double(FLT_MAX) ? FLT_MAX : float(number);
    if (PropertySet* props = agent ? agent->mhAgentProps.GetObject() : nullptr)
        props->SetKeyValue(kPathAgentMaxPathLength, length, true);
    return 0;
}

int luaPathAgentGetWalkBoxes(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return ScriptReturnNil(L);
    ScriptPushHandle(L, PathAgentWalkBoxes(agent.get()));
    return 1;
}

int luaPathAgentDoesPathReachDestination(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Path* path = PathAgentPath(agent.get());
    lua_pushboolean(L, path && path->ReachesDestination());
    return 1;
}

int luaPathAgentIsBlocked(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    bool blocked = false;
    Path* path = PathAgentPath(agent.get());
    if (WalkBoxes* boxes = path ? path->mhWalkBoxes.GetObject() : nullptr) {
        constexpr uint32_t kOff = WalkBoxes::Tri::eDisabled | WalkBoxes::Tri::eDegenerate;
        for (int tri : path->mTriangles)
            if (tri >= 0 && tri < boxes->mTris.GetSize() && (boxes->mTris[tri].mFlags.mFlags & kOff)) blocked = true;
    }
    lua_pushboolean(L, blocked);
    return 1;
}

int luaPathAgentGetPathDistanceRemaining(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = PathAgentMover(agent.get());
    return ScriptPushNumber(L, mover ? mover->GetDistanceRemaining() : 0.0f);
}

int luaPathAgentSamplePath(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float distance = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    Path* path = PathAgentPath(agent.get());
    return ScriptPushVector3(L, path ? path->GetPointAtDistance(distance) : Vector3());
}

constexpr ScriptFunctionEntry kPathAgentFunctions[] = {
    {"PathAgentTo", &luaPathAgentTo},
    {"PathAgentToAndWait", &luaPathAgentToAndWait},
    {"PathAgentWait", &luaPathAgentWait},
    {"PathAgentFacePos", &luaPathAgentFacePos},
    {"PathAgentFaceAgent", &luaPathAgentFaceAgent},
    {"PathAgentFaceCamera", &luaPathAgentFaceCamera},
    {"PathAgentMatchAgent", &luaPathAgentMatchAgent},
    {"PathAgentIsPathing", &luaPathAgentIsPathing},
    {"PathAgentStop", &luaPathAgentStop},
    {"PathAgentGetSpeedScale", &luaPathAgentGetSpeedScale},
    {"PathAgentSetSpeedScale", &luaPathAgentSetSpeedScale},
    {"PathAgentGetUsePosition", &luaPathAgentGetUsePosition},
    {"PathAgentSetMaxPathLength", &luaPathAgentSetMaxPathLength},
    {"PathAgentGetWalkBoxes", &luaPathAgentGetWalkBoxes},
    {"PathAgentDoesPathReachDestination", &luaPathAgentDoesPathReachDestination},
    {"PathAgentIsBlocked", &luaPathAgentIsBlocked},
    {"PathAgentGetPathDistanceRemaining", &luaPathAgentGetPathDistanceRemaining},
    {"PathAgentSamplePath", &luaPathAgentSamplePath},
};

} // namespace

void AddPathAgentScriptFunctions() {
    AddScriptFunctions(kFamilyPathMovement, kPathAgentFunctions, std::size(kPathAgentFunctions));
}
