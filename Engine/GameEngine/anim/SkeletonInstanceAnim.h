#pragma once
// Skeleton instances at work: building one per agent from its "skl" resource, routing
// animated values into its mixers, posing its bone nodes once per frame and computing one
// skinning matrix per bone for the renderer. The record itself (bones, root node, skeleton
// lock) is scene's SkeletonInstance; what animation adds hangs on it as a SkeletonAnimData
// (its OwnedPose), which the record deletes first when it dies.
//
// Bones hang under a root node "Skeleton Instance" attached to the agent's node; a bone
// whose parent chain (mParentIndex) leaves the entries or comes back to itself hangs under
// the root node instead, and is reported. Extra nodes are named nodes that are not bones
// (look-at targets, IK attach points), kept parents first. See docs/skeleton-instances.md.
// Main thread only.
#include <cstdint>
#include <memory>

#include "anim/InverseKinematicsBase.h"
#include "core/IntrusiveList.h"
#include "core/Matrix4.h"
#include "core/String.h"
#include "meta/Map.h"
#include "resource/Handle.h"
#include "scene/SkeletonInstance.h"

class Agent;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class PlaybackController;

// A named node of a skeleton instance that is not a bone. Starts with identity transforms,
// scale (0, 0, 0) and flags 0: the first value that reaches it chooses its mode.
struct ExtraNodeData : SklNodeData, ListNode<ExtraNodeData, 0> {
    ExtraNodeData() = default;
    ExtraNodeData(const ExtraNodeData&) = delete;
    ExtraNodeData& operator=(const ExtraNodeData&) = delete;
    // Deletes the mixer.
    ~ExtraNodeData();

    Map<String, float> mResourceGroupMembership;
    AnimationMixerBase* mpMixer = nullptr; // the Transform values aimed at this node
};

using ExtraNodeList = IntrusiveList<ExtraNodeData, 0>;

// What animation keeps on a skeleton instance; made with the instance (or on first need)
// and owned by it.
class SkeletonAnimData final : public SkeletonInstance::OwnedPose {
public:
    explicit SkeletonAnimData(SkeletonInstance& owner) : mOwner(owner) {}
    SkeletonAnimData(const SkeletonAnimData&) = delete;
    SkeletonAnimData& operator=(const SkeletonAnimData&) = delete;
    // Frees the matrices, deletes the extra nodes and the pose mixer, takes every IK
    // controller off (its completion callback removed, then Detach) and deletes the solver.
    ~SkeletonAnimData() override;

    // The completion callback of an IK controller's playback controller.
    void OnIKControllerDone(PlaybackController* controller);
    // Takes every IK controller off: its completion callback removed, unlinked, detached.
    void DetachAllInverseKinematics();

    SkeletonInstance& mOwner;
    std::unique_ptr<Matrix4[]> mpSkinning; // one per bone, after the first Update
    int32_t mSkinningCount = 0;
    ExtraNodeList mExtraNodes;
    InverseKinematicsList mIKControllers; // in order of addition
    AnimationMixerBase* mpPoseMixer = nullptr; // AnimationMixer<SkeletonPose>, "SkeletonPose"
    IKSkeleton* mpIKSkeleton = nullptr;
};

namespace SkeletonInstanceAnim {

// ---- building

// The skeleton module's set-up: an instance for an agent whose property set is or inherits
// "module_skeleton.prop" and whose "Skeleton File" (Handle<Skeleton>) loads; its derived
// data is computed first. Null (nothing made) otherwise.
SkeletonInstance* CreateForAgent(Agent* agent);
// An instance of skeleton: root node under parentNode, one bone node per entry at its bind
// pose; with an agent it is attached to parentNode under the empty Symbol (else the caller
// deletes it through its description). Null when memory is refused.
SkeletonInstance* Create(Skeleton& skeleton, Agent* agent, Node* parentNode, const Handle<Skeleton>& handle);
// Once per skeleton: rest transforms, bone lengths and vectors, scale rotations.
void ComputeDerivedData(Skeleton& skeleton);
// The animation data of an instance, made when asked and missing; null otherwise.
SkeletonAnimData* GetAnimData(SkeletonInstance& skeleton, bool create);

// ---- values

// Routes a value: class 8 (a whole pose) into the pose mixer after choosing every bone's
// mode from the value's names; class 3 (one Transform) into the pose mixer when it names a
// bone, else into the mixer of the extra node of its name. False, nothing added, for any
// other class, an unknown name, or a mode conflict (bones of a pose before the conflicting
// one keep their new mode).
bool AddValue(SkeletonInstance& skeleton, PlaybackController* controller, AnimationValueInterfaceBase* value);
// Drops controller's values from the pose mixer and every extra node's mixer.
void RemoveValues(SkeletonInstance& skeleton, PlaybackController* controller);

// ---- posing

// Once per engine frame (later calls in the frame return): the skeleton an agent hangs on
// first, the mixers, the IK pass while a solver exists, then the skinning matrices.
void Update(SkeletonInstance& skeleton);
// Evaluates the pose mixer and the extra nodes' mixers and writes the node transforms;
// nothing while the skeleton is not loaded.
void ApplyMixers(SkeletonInstance& skeleton, bool ikPass);
// One matrix per bone in bone order (row-vector, Matrix4), bone world pose relative to the
// agent times the inverse rest pose; null before the first Update.
const Matrix4* GetSkinningMatrices(SkeletonInstance& skeleton);
// Rest transforms, flags (dropping the mode bits), scales and scale rotations from the
// skeleton that handle loads; nothing when it does not load. Poses are left alone.
void ResetHomogenousInfo(SkeletonInstance& skeleton, const Handle<Skeleton>& handle);

// ---- nodes

SklNodeData* FindSklNodeData(SkeletonInstance& skeleton, Symbol name);
// A bone, else an extra node of that name; null when neither.
SklNodeData* FindBoneOrExtraNode(SkeletonInstance& skeleton, Symbol name);
// The extra node of that name (bones are not searched); a new one at the tail when absent
// and create is set; null otherwise.
ExtraNodeData* FindOrCreateNode(SkeletonInstance& skeleton, Symbol name, bool create);
// Reorders the extra nodes so that a node comes before every node of its subtree.
void SortExtraNodes(SkeletonInstance& skeleton);

// ---- inverse kinematics

// The solver, made through the IK factory and built from the skeleton on first call; null
// without a factory.
IKSkeleton* GetIKSkeleton(SkeletonInstance& skeleton);
// Appends ik, marks its bones and watches its controller's completion.
void AddInverseKinematics(SkeletonInstance& skeleton, InverseKinematicsBase* ik);
// Takes off every IK controller of controller; when any went, the IK marks are rebuilt
// from the rest, and the solver goes with the last one.
void OnInverseKinematicsControllerDone(SkeletonInstance& skeleton, PlaybackController* controller);

// Fills the skeleton module's attach slot and the agents' skeleton node lookup.
void InstallHooks();

} // namespace SkeletonInstanceAnim
