#pragma once
// Agents that physics moves: an active scene "yard.scene", the physics manager installed, a
// script state with the movement families, a stand-in host whose total game time Frame
// advances before it walks the Periodic list (as the frame loop does), and done-moving
// callbacks written in C++ that the test supplies.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CallbackList.h"
#include "core/FunctionBase.h"
#include "core/Periodic.h"
#include "core/String.h"
#include "movement/Physics.h"
#include "movement/support/MovementScriptFamilies.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneScriptWorldOf.h"

namespace movetest {

// A done-moving callback that hands the agent's name to a C++ function.
class PhysicsProbe final : public FunctionBase {
public:
    explicit PhysicsProbe(std::function<void(const std::string&)> call) : mCall(std::move(call)) {}
    bool Equals(const FunctionBase& other) const override { return this == &other; }
    void Call1(void* value, const MetaClassDescription*) override {
        mCall(value ? std::string(static_cast<String*>(value)->c_str()) : std::string());
    }

private:
    std::function<void(const std::string&)> mCall;
};

class PhysicsWorld : public scenetest::SceneScriptWorldOf<scenetest::AgentWorld> {
protected:
    void SetUp() override {
        movementtest::InstallMovementScriptFamilies();
        SceneScriptWorldOf::SetUp();
        Physics::Install();
        mScene = MakeScene("yard.scene");
        StartScripts();
    }
    void TearDown() override {
        Physics::StopAllMovingAgents(false);
        Physics::GetDoneMovingCallbacks().Clear();
        SceneScriptWorldOf::TearDown();
    }

    Agent* Make(const char* name, const Vector3& position = Vector3()) {
        return mScene->CreateAgent(name, Handle<PropertySet>(), position, Quaternion(), false);
    }
    static Vector3 Pos(Agent* agent) { return agent->mpNode->mLocalXform.mTrans; }
    // One frame of step seconds of game time.
    void Frame(double step) {
        mHost.mTotalGameTime += step;
        Periodic::UpdateAll();
    }
    // Adds a C++ callback; the names it was called with gather in mDone.
    void RecordDone() {
        Physics::GetDoneMovingCallbacks().Add(new PhysicsProbe([this](const std::string& n) { mDone.push_back(n); }));
    }
    void OnDone(std::function<void(const std::string&)> call) {
        Physics::GetDoneMovingCallbacks().Add(new PhysicsProbe(std::move(call)));
    }
    static size_t Moving() { return Physics::GetMovingAgents().size(); }

    Scene* mScene = nullptr;
    std::vector<std::string> mDone;
};

} // namespace movetest
