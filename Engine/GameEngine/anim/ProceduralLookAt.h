#pragma once
// Procedural_LookAt ("look"): an animation with one value that turns a host node of an
// agent toward a target (an agent, one of its bones or extra nodes, or with the target name
// "cam" the active camera's agent) within a list of angle windows. A chore resource's
// property set carries its settings ("module_procedual_look_at.prop"); each time a chore
// adds it for an agent the settings are read again through key callbacks.
//
// With a private node (the default) an extra node "<host>:procedural look" is inserted
// between the host bone and its parent and only its rotation moves; without one the value
// is a whole-skeleton pose value writing the host bone's slot. See docs/procedural-look-at.md.
//
// Stored form: the Animation part alone; every other setting comes from the chore
// resource's properties. Main thread only.
#include <cstdint>

#include "anim/Animation.h"
#include "anim/AnimationValueInterface.h"
#include "anim/BoundResourceProperties.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "core/WeakPtr.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Skeleton;
struct SklNodeData;
class Procedural_LookAt;

// Per playback: the agent whose host node turns. Hangs on the chore's controller under the
// empty Symbol.
struct Procedural_LookAt_InstanceData {
    WeakPtr<Agent> mpHostAgent;

    GE_META_CLASS("Procedural_LookAt_InstanceData", 0);
};

// The look's value. Class 3 (a Transform for the private node) or class 8 with 0x200 (a
// whole pose writing the host bone), as SetHostNode chooses.
class Procedural_LookAt_Value final : public AnimatedValueInterface<Transform> {
public:
    // Transform for class 3, SkeletonPose otherwise.
    MetaClassDescription* GetValueType() override;
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<Procedural_LookAt_Value>();
    }

    Procedural_LookAt* mpOwner = nullptr;
    Symbol mHostNode;               // set for the pose form only
    Skeleton* mpResolvedSkeleton = nullptr;
    int32_t mResolvedIndex = -1;

    GE_META_CLASS("Procedural_LookAt_Value", 0);
};

class Procedural_LookAt : public Animation {
public:
    // An angle window in degrees; a window whose bounds are equal is ignored for its axis.
    struct Constraint {
        float mMaxLeftRight = 30.0f;
        float mMinLeftRight = -30.0f;
        float mMaxUp = 35.0f;
        float mMinUp = -20.0f;
        float mLeftRightFixedOffsset = 0.0f;
        float mUpDownFixedOffsset = 0.0f;

        GE_META_CLASS("Procedural_LookAt::Constraint", 0);
    };

    static constexpr const char* kModuleFile = "module_procedual_look_at.prop";
    static constexpr const char* kPrivateNodeSuffix = ":procedural look";
    // The preferences key naming the default host node.
    static constexpr const char* kDefaultHostNodePreference = "Default LookAt Host Node";

    // Length 1, its value listed (not owned by the list: it is a member).
    Procedural_LookAt();
    // The Animation part's own data, the settings, the names and the constraints (in
    // storage of its own); the copy lists its own value and is bound to no property set
    // until a chore sets it up (it has no callbacks of its own there yet).
    Procedural_LookAt(const Procedural_LookAt& other);
    Procedural_LookAt& operator=(const Procedural_LookAt&) = delete;
    // Lets go of the resource properties' callbacks bound to it.
    ~Procedural_LookAt() override;

    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<Procedural_LookAt>();
    }
    void* GetObjectPtr() override { return this; }

    // Meta operation 3 (see docs/procedural-look-at.md). Answers 1.
    int AddToChore(AddToChoreContext& context);
    // Reads or writes the Animation part; after reading the value is listed again, owned by
    // this look, and the host symbols are rebuilt from mHostNode.
    bool Serialize(MetaStreamInterface& stream);

    // Key callbacks.
    void SetHostNode(const String& name);
    void SetTargetAgent(const String& name) { mTargetAgent = name; }
    void SetTargetNode(const String& name) { mTargetNode = name; }
    // An offset, or a constraint with a bound or offset, that is no finite number is refused
    // with one report naming the look: the look keeps what it had.
    void SetTargetOffset(const Vector3& offset);
    void SetUsePrivateNode(const bool& use) { mbUsePrivateNode = use; }
    void SetConstraints(const DCArray<Constraint>& constraints);

    // Inserts the private node between the host bone and its parent once.
    void SetupPrivateNode(Procedural_LookAt_InstanceData& data);
    // The node the look turns, or null.
    SklNodeData* GetHostNode(Procedural_LookAt_InstanceData& data);
    // The look rotation and the host's translation; identity and zero without host agent
    // or target.
    void ComputeLookAt(Transform& out, Procedural_LookAt_InstanceData* data);
    // yaw and pitch (degrees) through the constraint windows, offsets added.
    void ConstrainAngles(float yaw, float pitch, float& yawOut, float& pitchOut) const;

    // -1 considers every constraint; an index outside the list matches none.
    void SetForcedConstraint(int32_t index) { mForcedConstraint = index; }
    int32_t GetForcedConstraint() const { return mForcedConstraint; }

    Procedural_LookAt_Value& GetLookValue() { return mValue; }
    // The resource set the callbacks are bound to; null once it has died.
    PropertySet* GetResourceProperties() const { return mResourceProperties.Get(); }
    Symbol GetHostNodeSymbol() const { return mHostNodeSymbol; }
    Symbol GetPrivateNodeSymbol() const { return mPrivateNodeSymbol; }
    const Quaternion& GetMeasuringRotation() const { return mMeasuringRotation; }
    void SetMeasuringRotation(const Quaternion& q) { mMeasuringRotation = q; }
    const DCArray<Constraint>& GetConstraints() const { return mConstraints; }

    // The module file's defaults (the host node from the preferences when set).
    static void MakeModuleDefaults(PropertySet& defaults);
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);
    // The description, the module defaults writer.
    static void Register();

    GE_META_CLASS("Procedural_LookAt", 0);
    static constexpr const char* kMetaExtension = "look";

    String mHostNode;
    String mTargetAgent;
    String mTargetNode;
    Vector3 mTargetOffset;
    bool mbUsePrivateNode = true;

private:
    void ListValue();
    void ClearValuesKeepingLength();
    // The host and private node names from host, and the value's form from them.
    void SetNodeSymbols(const Symbol& host);

    // Its callbacks bound to this look are removed with the look.
    BoundResourceProperties mResourceProperties;
    Symbol mHostNodeSymbol;
    Symbol mPrivateNodeSymbol;
    Quaternion mMeasuringRotation;
    int32_t mForcedConstraint = -1;
    DCArray<Constraint> mConstraints;
    Procedural_LookAt_Value mValue;
};
