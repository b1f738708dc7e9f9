#pragma once
// Timed physics moves: scripts move an agent's node along a ballistic arc, to a target in
// a given time or at a given speed, through a target until it comes to rest, or from a
// velocity and an acceleration; optionally under gravity and bouncing on the plane y = 0
// of the node's parent space. Each moving agent carries one Physics::State on its root
// node (a Periodic, updated once per frame); the manager, updated after every state,
// deletes the states whose move ended. When a move ends every done-moving callback is
// called with the agent's name. See docs/movement.md. Main thread only.
#include <cstdint>
#include <vector>

#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"

class Agent;
class CallbackList;

namespace Physics {

enum Mode : int32_t {
    eMode_Time = 0,    // ends once the duration has passed
    eMode_Stopped = 1, // ends when an update moves the agent by at most 0.01
};

class State : public Periodic {
public:
    State() = default;
    // A copy keeps the fields but is inert: it neither updates, fires callbacks nor
    // touches the moving-agent list, so the source's move goes on alone.
    State(const State& other);
    State& operator=(const State&) = delete;
    // Takes the agent off the moving-agent list (an inert copy does not).
    ~State() override;

    void Update() override;

    Ptr<Agent> mpAgent; // not owned
    Vector3 mStartPos;
    Vector3 mPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    int32_t mMode = eMode_Time;
    float mRestitution = 0.0f;
    float mDuration = 0.0f;
    double mLastUpdateTime = 0.0; // total game time of the last update
    float mElapsed = 0.0f;
    float mTimeToContact = -1.0f;
    float mArcTime = 0.0f;
    bool mbMoveNode = false;
    bool mbBounce = false;
    bool mbDone = false;
    // Set by the first update: a state that ended before it ever ran still fires once.
    bool mbUpdated = false;
    bool mbInert = false;

    GE_META_CLASS("Physics::State", 0);

private:
    void Bounce();
};

class Manager : public Periodic {
public:
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ~Manager() override;
    // Deletes the states whose move ended, newest agent first.
    void Update() override;
};

// Movement's start-up install: makes the manager (once; restarts keep it) and hooks the
// removal of every scene to StopAllMovingAgents(false).
void Install();
// Program end: the manager leaves the Periodic list.
void Uninstall();
bool IsInstalled();

void MoveAgentToByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity);
void MoveAgentToBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode, bool gravity);
void MoveAgentThroughByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity,
                            int32_t mode, bool bounce, float restitution);
void MoveAgentThroughBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode,
                             bool gravity, int32_t mode, bool bounce, float restitution);
void MoveAgent(const Ptr<Agent>& agent, const Vector3& velocity, const Vector3& acceleration, bool moveNode,
               int32_t mode, float duration, bool bounce, float restitution);
void StopMovingAgent(const Ptr<Agent>& agent, bool fireCallbacks);
void StopAllMovingAgents(bool fireCallbacks);
// The last computed position, also once the move ended until its state goes; (0, 0, 0)
// for an agent without a state.
Vector3 GetMovingAgentPos(const Ptr<Agent>& agent);

// The agent's state, or null.
State* GetState(Agent* agent);
// The agents carrying a state, in order of starting.
const std::vector<Agent*>& GetMovingAgents();
// The done-moving callbacks; they live as long as the program.
CallbackList& GetDoneMovingCallbacks();

} // namespace Physics
