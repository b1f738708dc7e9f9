#pragma once
// What a resource's add-to-chore operation (meta operation 3) is handed: the chore agent
// instance its values go to, the chore resource's flags and properties, and the controller
// that plays them. Chores implement ChoreAgentInstInterface; anim only calls it.
//
// AddToChoreGatherer is the work of an animation's operation over its values: values of
// class 3 that are not mixers (single bones) are gathered into one SkeletonPoseCompoundValue
// named "SkeletonPose" (class 8, owned by its holder) handed over after the others; the
// others go at once, in order. With the controller's eNoPose constant values are left out;
// with the resource's flag 0x1 values of class 4. Main thread only.
#include <cstdint>

#include "anim/ChoreDialogInstance.h"
#include "core/Ptr.h"

class Agent;
class AnimationValueInterfaceBase;
class ChoreResource;
class HandleObjectInfo;
class PlaybackController;
class PropertySet;
class SkeletonPoseCompoundValue;
struct AddToChoreContext;

class ChoreAgentInstInterface {
public:
    virtual ~ChoreAgentInstInterface() = default;
    // Takes value for the agent under context's controller and routes it to its targets;
    // a value carrying eValueOwnedByMixer becomes the receiver's to delete.
    virtual void AddValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) = 0;
    // The scene agent the values play on; null when none.
    virtual Agent* GetAgent() { return nullptr; }
};

struct AddToChoreContext {
    // The chore resource's flags word: 0x1 leaves values of class 4 out of an animation.
    static constexpr uint32_t eResourceNoClass4 = 0x1;

    ChoreAgentInstInterface* mpAgentInst = nullptr;
    uint32_t mResourceFlags = 0;
    PropertySet* mpResourceProperties = nullptr;
    PlaybackController* mpController = nullptr;
    // Set by a nested chore handing the context on: its own agent instance.
    ChoreAgentInstInterface* mpNestedAgentInst = nullptr;
    // The chore resource being added (chore layer), or null.
    ChoreResource* mpResource = nullptr;
    // The resource's "time" curve and its "absoluteNode" Transform curve, or null.
    AnimationValueInterfaceBase* mpTimeValue = nullptr;
    AnimationValueInterfaceBase* mpAbsoluteNodeValue = nullptr;
    // The dialog instance the chore is built for; its spoken lines are tagged with it.
    ChoreDialogInstance mDialogInstance{};
};

class AddToChoreGatherer {
public:
    // Holds a reference on the controller until Finish; locks handle (when given) on the
    // controller for the controller's lifetime.
    AddToChoreGatherer(AddToChoreContext& context, HandleObjectInfo* handle);
    // Deletes a compound never handed over.
    ~AddToChoreGatherer();
    AddToChoreGatherer(const AddToChoreGatherer&) = delete;
    AddToChoreGatherer& operator=(const AddToChoreGatherer&) = delete;

    void Add(AnimationValueInterfaceBase* value);
    // Hands the compound over (when one was made) and answers 1 (done).
    int Finish();

private:
    AddToChoreContext& mContext;
    Ptr<PlaybackController> mpController;
    SkeletonPoseCompoundValue* mpCompound = nullptr;
};
