#include "movement/Physics.h"

#include <algorithm>
#include <cmath>

#include "core/CallbackList.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneOpening.h"
#include "script/ScriptEngineHost.h"

namespace Physics {

namespace {

constexpr float kPhysicsGravity = 9.8f;
constexpr float kPhysicsRestDistance = 0.01f;
constexpr float kPhysicsShortBounce = 0.1f;

Manager* gPhysicsManager = nullptr;
// Held from the first state that fires in a frame's walk to the end of the manager's
// update: agents and scenes that callbacks delete go only once no state is being walked.
SceneWalkScope* gPhysicsFiringScope = nullptr;

std::vector<Agent*>& PhysicsMovingAgents() {
    static auto* sAgents = new std::vector<Agent*>();
    return *sAgents;
}

double PhysicsNow() { return GetScriptEngineHost().GetTotalGameTime(); }

// The smallest s > 1e-6 with y0 + vy * s + ay * s^2 / 2 = 0; false when there is none.
bool PhysicsFindContact(float y0, float vy, float ay, float& root) {
    if (ay == 0.0f) return false;
    const float discriminant = vy * vy - 2.0f * ay * y0;
    if (!(discriminant >= 0.0f)) return false;
    const float d = std::sqrt(discriminant);
    float a = (-vy + d) / ay, b = (-vy - d) / ay;
    if (a > b) std::swap(a, b);
    constexpr float kEpsilon = 1e-6f;
    if (a > kEpsilon) root = a;
    else if (b > kEpsilon) root = b;
    else return false;
    return std::isfinite(root);
}

bool PhysicsIsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vector3 PhysicsArcPos(const Vector3& start, const Vector3& velocity, const Vector3& acceleration, float t) {
    return start + velocity * t + acceleration * (t * t * 0.5f);
}

Vector3 PhysicsNodePos(Agent* agent) { return agent->mpNode->mLocalXform.mTrans; }

void PhysicsFire(Agent* agent) {
    // The callbacks may free the agent: they get a copy of its name.
    String name = agent->mName;
    GetDoneMovingCallbacks().CallAll(&name, GetMetaClassDescription<String>());
}

// Steps 1 and 2 of every start: the current move stops silently; null when no new one
// begins (no node, or a "to" or "through" target the node already stands on).
State* PhysicsBeginMove(const Ptr<Agent>& agent, const Vector3* target) {
    StopMovingAgent(agent, false);
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return nullptr;
    if (target && DistanceSquared(node->mLocalXform.mTrans, *target) < 1e-8f) return nullptr;
    State* state = node->GetObjData<State>(Symbol(), true);
    if (!state) return nullptr;
    std::vector<Agent*>& list = PhysicsMovingAgents();
    if (std::find(list.begin(), list.end(), agent.get()) == list.end()) list.push_back(agent.get());
    state->mpAgent = agent;
    state->mStartPos = state->mPos = node->mLocalXform.mTrans;
    state->mLastUpdateTime = PhysicsNow();
    state->mElapsed = 0.0f;
    state->mbDone = false;
    state->mbUpdated = false;
    return state;
}

// Step 5 of a start: the first ground contact, when bouncing.
void PhysicsStartContact(State& s) {
    s.mArcTime = 0.0f;
    s.mTimeToContact = -1.0f;
    if (!s.mbBounce) return;
    float root = 0.0f;
    if (!PhysicsFindContact(s.mStartPos.y, s.mVelocity.y, s.mAcceleration.y, root)) {
        s.mbBounce = false;
        return;
    }
    s.mTimeToContact = root;
    if (root < kPhysicsShortBounce) s.mRestitution = 1.0f;
}

// "To" and "through" by time. A time that is not above zero (or not finite) ends the move
// at once: the state is done, keeps the node's position and fires at its first update.
void PhysicsAimAt(State& s, const Vector3& target, float time, bool gravity) {
    s.mAcceleration = gravity ? Vector3(0.0f, -kPhysicsGravity, 0.0f) : Vector3();
    if (!(time > 0.0f) || !std::isfinite(time)) {
        s.mVelocity = Vector3();
        s.mbDone = true;
        return;
    }
    const Vector3 delta = target - s.mStartPos;
    Vector3 velocity = delta / time;
    if (gravity) velocity.y = delta.y / time + 0.5f * kPhysicsGravity * time;
    // A time too short for floats ends the move as a time of zero does.
    if (!PhysicsIsFinite(velocity)) {
        s.mVelocity = Vector3();
        s.mbDone = true;
        return;
    }
    s.mVelocity = velocity;
}

// The time to cover the distance to target at speed; false when the node stands on it.
bool PhysicsTimeForSpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, float& time) {
    if (!agent || !agent->mpNode) return false;
    const float distance = std::sqrt(DistanceSquared(PhysicsNodePos(agent.get()), target));
    if (!(distance > 0.0f)) return false;
    // A speed that is not above zero gives time 0: the move ends at once.
    time = speed > 0.0f ? distance / speed : 0.0f;
    return true;
}

} // namespace

// ---- State

State::State(const State& o)
    : Periodic(o),
      mpAgent(o.mpAgent),
      mStartPos(o.mStartPos),
      mPos(o.mPos),
      mVelocity(o.mVelocity),
      mAcceleration(o.mAcceleration),
      mMode(o.mMode),
      mRestitution(o.mRestitution),
      mDuration(o.mDuration),
      mLastUpdateTime(o.mLastUpdateTime),
      mElapsed(o.mElapsed),
      mTimeToContact(o.mTimeToContact),
      mArcTime(o.mArcTime),
      mbMoveNode(o.mbMoveNode),
      mbBounce(o.mbBounce),
      mbDone(o.mbDone),
      mbUpdated(o.mbUpdated),
      mbInert(true) {}

State::~State() {
    if (mbInert || !mpAgent) return;
    std::vector<Agent*>& list = PhysicsMovingAgents();
    auto it = std::find(list.begin(), list.end(), mpAgent.get());
    if (it != list.end()) list.erase(it);
}

void State::BuildMetaClass(MetaClassDescription&) {}

void State::Bounce() {
    const float past = mTimeToContact; // <= 0: the time spent past the contact
    const float s = mArcTime + past;
    const Vector3 contact = PhysicsArcPos(mStartPos, mVelocity, mAcceleration, s);
    if (!PhysicsIsFinite(contact)) {
        mbBounce = false;
        return;
    }
    mStartPos = mPos = contact;
    mVelocity = Vector3(mVelocity.x + mAcceleration.x * s, -mRestitution * (mVelocity.y + mAcceleration.y * s),
                        mVelocity.z + mAcceleration.z * s);
    mArcTime = -past;
    float root = 0.0f;
    if (PhysicsFindContact(mStartPos.y, mVelocity.y, mAcceleration.y, root)) {
        mTimeToContact = root + past;
        if (root < kPhysicsShortBounce) mRestitution = 1.0f;
    } else {
        mbBounce = false;
        mTimeToContact = -1.0f;
    }
}

void State::Update() {
    Agent* agent = mpAgent.get();
    if (mbInert || !agent || !agent->mpNode) return;
    const double now = PhysicsNow();
    const float scale = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    const float dt = static_cast<float>(now - mLastUpdateTime) * scale;
    mArcTime += dt;
    mElapsed += dt;
    mTimeToContact -= dt;
    if (mMode == eMode_Time && mElapsed >= mDuration) {
        // The ending update writes nothing: the node keeps the previous position.
        mElapsed = mDuration;
        mbDone = true;
    }
    if (!mbDone) {
        if (mbBounce && mTimeToContact <= 0.0f) Bounce();
        const Vector3 before = mPos;
        const Vector3 next = PhysicsArcPos(mStartPos, mVelocity, mAcceleration, mArcTime);
        // An arc that leaves the float range ends where it last was.
        if (PhysicsIsFinite(next)) mPos = next;
        else mbDone = true;
        if (mbMoveNode && !mbDone) {
            agent->mpNode->mLocalXform.mTrans = mPos;
            agent->mpNode->InvalidateWorldTransform();
        }
        // A move started this frame has had no time to move yet: it is not at rest.
        if (mMode != eMode_Time && now > mLastUpdateTime &&
            DistanceSquared(before, mPos) <= kPhysicsRestDistance * kPhysicsRestDistance)
            mbDone = true;
    }
    mLastUpdateTime = now;
    mbUpdated = true;
    if (!mbDone) return;
    // Nothing of this state is touched once the callbacks ran: they may delete it.
    if (gPhysicsManager) {
        if (!gPhysicsFiringScope) gPhysicsFiringScope = new SceneWalkScope();
        PhysicsFire(agent);
    } else {
        SceneWalkScope walk;
        PhysicsFire(agent);
    }
}

// ---- Manager

Manager::~Manager() {
    delete gPhysicsFiringScope;
    gPhysicsFiringScope = nullptr;
}

void Manager::Update() {
    std::vector<Agent*>& list = PhysicsMovingAgents();
    // Deleting a state calls no script: only its own entry leaves the list.
    for (size_t i = list.size(); i-- > 0;) {
        Agent* agent = list[i];
        State* state = GetState(agent);
        if (state && state->mbDone && state->mbUpdated) agent->mpNode->RemoveObjData<State>(Symbol());
    }
    // Deletions the callbacks asked for run now (they may call scripts again).
    if (SceneWalkScope* scope = gPhysicsFiringScope) {
        gPhysicsFiringScope = nullptr;
        delete scope;
    }
}

// ---- installation

void Install() {
    if (!gPhysicsManager) gPhysicsManager = new Manager();
    SceneOpenHooks hooks = GetSceneOpenHooks();
    hooks.clearPhysicsStates = [] { StopAllMovingAgents(false); };
    SetSceneOpenHooks(&hooks);
}

void Uninstall() {
    delete gPhysicsManager;
    gPhysicsManager = nullptr;
}

bool IsInstalled() { return gPhysicsManager != nullptr; }

// ---- operations

State* GetState(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<State>(Symbol(), false) : nullptr;
}

const std::vector<Agent*>& GetMovingAgents() { return PhysicsMovingAgents(); }

CallbackList& GetDoneMovingCallbacks() {
    static auto* sCallbacks = new CallbackList();
    return *sCallbacks;
}

void MoveAgentToByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity) {
    MoveAgentThroughByTime(agent, target, time, moveNode, gravity, eMode_Time, false, 0.0f);
}

void MoveAgentToBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode, bool gravity) {
    float time = 0.0f;
    if (PhysicsTimeForSpeed(agent, target, speed, time)) MoveAgentToByTime(agent, target, time, moveNode, gravity);
}

void MoveAgentThroughByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity,
                            int32_t mode, bool bounce, float restitution) {
    State* s = PhysicsBeginMove(agent, &target);
    if (!s) return;
    s->mbMoveNode = moveNode;
    s->mMode = mode;
    s->mDuration = time;
    s->mRestitution = restitution;
    s->mbBounce = bounce;
    PhysicsAimAt(*s, target, time, gravity);
    if (s->mbDone) s->mbBounce = false;
    PhysicsStartContact(*s);
}

void MoveAgentThroughBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode,
                             bool gravity, int32_t mode, bool bounce, float restitution) {
    float time = 0.0f;
    if (PhysicsTimeForSpeed(agent, target, speed, time))
        MoveAgentThroughByTime(agent, target, time, moveNode, gravity, mode, bounce, restitution);
}

void MoveAgent(const Ptr<Agent>& agent, const Vector3& velocity, const Vector3& acceleration, bool moveNode,
               int32_t mode, float duration, bool bounce, float restitution) {
    State* s = PhysicsBeginMove(agent, nullptr);
    if (!s) return;
    s->mbMoveNode = moveNode;
    s->mMode = mode;
    s->mDuration = mode == eMode_Time ? duration : 0.0f;
    s->mRestitution = restitution;
    s->mbBounce = bounce;
    s->mVelocity = velocity;
    s->mAcceleration = acceleration;
    PhysicsStartContact(*s);
}

void StopMovingAgent(const Ptr<Agent>& agent, bool fireCallbacks) {
    if (!agent) return;
    const std::vector<Agent*>& list = PhysicsMovingAgents();
    if (std::find(list.begin(), list.end(), agent.get()) == list.end()) return;
    if (GetState(agent.get())) {
        if (fireCallbacks) PhysicsFire(agent.get());
        // The callbacks may have stopped, restarted or deleted the agent.
        if (std::find(list.begin(), list.end(), agent.get()) == list.end()) return;
        if (agent->mpNode) agent->mpNode->RemoveObjData<State>(Symbol());
    }
    std::vector<Agent*>& entries = PhysicsMovingAgents();
    auto it = std::find(entries.begin(), entries.end(), agent.get());
    if (it != entries.end()) entries.erase(it);
}

void StopAllMovingAgents(bool fireCallbacks) {
    std::vector<Agent*>& list = PhysicsMovingAgents();
    if (fireCallbacks) {
        // Callbacks may change the list: each index is checked again before use.
        for (size_t i = list.size(); i-- > 0;) {
            if (i >= list.size()) continue;
            if (GetState(list[i])) PhysicsFire(list[i]);
        }
    }
    while (!list.empty()) {
        Agent* agent = list.back();
        if (GetState(agent)) agent->mpNode->RemoveObjData<State>(Symbol()); // takes the entry out
        else list.pop_back();
    }
}

Vector3 GetMovingAgentPos(const Ptr<Agent>& agent) {
    const State* s = GetState(agent.get());
    return s ? s->mPos : Vector3();
}

} // namespace Physics
