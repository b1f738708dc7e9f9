#pragma once
// The two inverse-kinematics chore resources. Both bend a chain of bones of the playing
// agent's skeleton so that its end bone ("Target Node") reaches a goal, the chain being the
// end bone and "Chain Length" - 1 of its ancestors:
// - InverseKinematicsAttach: the goal is a node of an agent ("Attach Agent", "Attach Node";
//   "default" names the skeleton's own agent, and that agent's own node).
// - InverseKinematics: the goal is the pose its target animation alone gives the end bone,
//   composed down from the top of the skeleton with this skeleton's bone scales; "Match
//   Rotation" also turns the end bone to the goal's orientation.
// Settings live in the chore resource's properties ("module_inversekinematicsattach.prop",
// "module_inversekinematics.prop") and are read through key callbacks each time a chore
// sets the object up. Stored form: InverseKinematics stores mhTargetAnimation alone (a
// HandleLock<Animation>), the attach kind nothing. See docs/inverse-kinematics.md. Main
// thread only.
#include <cstdint>
#include <vector>

#include "anim/InverseKinematicsBase.h"
#include "resource/Handle.h"

class Agent;
class Node;
class ResourceConcreteLocation;
struct SklNodeData;

class InverseKinematicsAttach final : public InverseKinematicsBase {
public:
    static constexpr const char* kModuleFile = "module_inversekinematicsattach.prop";

    void UpdateGoal() override;
    void Setup(ChoreAgentInstInterface* agentInst) override;
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<InverseKinematicsAttach>();
    }
    void* GetObjectPtr() override { return this; }

    // The goal node; null when the agent or node does not exist.
    Node* ResolveAttachNode();
    void BuildChain();

    // Key callbacks.
    void SetTargetNode(const Symbol& name) { mTargetNode = name; }
    void SetAttachAgent(const Symbol& name) { mAttachAgent = name; }
    void SetAttachNode(const Symbol& name) { mAttachNode = name; }
    void SetChainLength(const int32_t& length) { mChainLength = length; }

    static void MakeModuleDefaults(PropertySet& defaults);
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);

    Symbol mTargetNode;
    Symbol mAttachAgent;
    Symbol mAttachNode;
    int32_t mChainLength = 0;

    GE_META_CLASS("InverseKinematicsAttach", 0);
};

class InverseKinematics final : public InverseKinematicsBase {
public:
    static constexpr const char* kModuleFile = "module_inversekinematics.prop";

    // One bone from the end bone up: its value in the target animation (null when none),
    // the bone and its bind local transform.
    struct ChainEntry {
        Ptr<AnimationValueInterfaceBase> mpValue;
        SklNodeData* mpBone = nullptr;
        Transform mBindLocal;
    };

    void UpdateGoal() override;
    void OnDetach() override { mChainEntries.clear(); }
    void Setup(ChoreAgentInstInterface* agentInst) override;
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<InverseKinematics>();
    }
    void* GetObjectPtr() override { return this; }

    void BuildChain();
    // The target animation's pose of the end bone in the skeleton root's frame at time.
    Transform ComputeTargetGoal(float time) const;
    // The target animation's length; 1.0 when it is empty or does not load.
    float GetLength();

    void SetTargetNode(const Symbol& name) { mTargetNode = name; }
    void SetChainLength(const int32_t& length) { mChainLength = length; }
    void SetMatchRotation(const bool& match) { mbMatchRotation = match; }

    const std::vector<ChainEntry>& GetChainEntries() const { return mChainEntries; }

    static void MakeModuleDefaults(PropertySet& defaults);
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);

    HandleLock<Animation> mhTargetAnimation;
    Symbol mTargetNode;
    int32_t mChainLength = 0;
    bool mbMatchRotation = false;

    GE_META_CLASS("InverseKinematics", 0);

private:
    std::vector<ChainEntry> mChainEntries;
};

namespace InverseKinematicsSetup {
// The descriptions, the module defaults writers and the solver factory.
void Register();
} // namespace InverseKinematicsSetup
