#pragma once
// Shared by the look-at and eye tests: the angles a rotation turns +Z to, and a chore agent
// instance that plays on one agent and records the values it is given.
#include <cmath>
#include <vector>

#include "anim/AddToChore.h"
#include "core/Quaternion.h"
#include "core/Vector.h"

namespace lookattest {

// The yaw and pitch (degrees) rotation q turns +Z to.
inline void AnglesOf(const Quaternion& q, float& yaw, float& pitch) {
    constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;
    const Vector3 z = QuaternionRotateVector(Vector3(0, 0, 1), q);
    yaw = std::atan2(z.x, z.z) * kDegreesPerRadian;
    pitch = std::asin(z.y) * kDegreesPerRadian;
}

struct RecordingAgentInst final : ChoreAgentInstInterface {
    Agent* agent = nullptr;
    std::vector<AnimationValueInterfaceBase*> values;
    void AddValue(AddToChoreContext&, AnimationValueInterfaceBase* value) override { values.push_back(value); }
    Agent* GetAgent() override { return agent; }
};

} // namespace lookattest
