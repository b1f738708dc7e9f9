#include "anim/ProceduralLookAt.h"

#include <algorithm>
#include <cmath>

#include "anim/AddToChore.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/SkeletonPose.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Quaternion.h"
#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"

namespace {

constexpr float kLookAtToDegrees = 57.29578f;
constexpr float kLookAtToRadians = 0.017453292f;
constexpr float kLookAtNoDistance = 99999.0f;

const Symbol kLookAtUsePrivateNode("Use Private Node");
const Symbol kLookAtTargetAgent("Target Agent");
const Symbol kLookAtTargetAgentNode("Target Agent Node");
const Symbol kLookAtTargetOffset("Target Agent Node Offset");
const Symbol kLookAtHostAgentNode("Host Agent Node");
const Symbol kLookAtConstraints("Constraints");

SkeletonInstance* LookAtSkeletonOf(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
}

// The angle through one window: inside, it stays and the distance is 0; outside, it is
// clamped and the distance is to the nearer bound (NaN for a NaN angle, which never wins).
float LookAtWindow(float angle, float lo, float hi, float& clamped) {
    if (angle >= lo && angle <= hi) {
        clamped = angle;
        return 0.0f;
    }
    clamped = angle > hi ? hi : lo;
    return std::fmin(std::fabs(angle - lo), std::fabs(angle - hi));
}

// ---- installed operations

int LookAtSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<Procedural_LookAt*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg)) ? eMetaOp_Succeed
                                                                                                     : eMetaOp_Fail;
}

int LookAtAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<Procedural_LookAt*>(obj)->AddToChore(*static_cast<AddToChoreContext*>(arg));
}

int LookAtGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<Procedural_LookAt*>(obj)->mLength;
    return eMetaOp_Succeed;
}

int LookAtSetupChoreResource(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int LookValueSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

// ---- value

MetaClassDescription* Procedural_LookAt_Value::GetValueType() {
    if (GetFlagsHighByte() == 3) return ::GetMetaClassDescription<Transform>();
    return ::GetMetaClassDescription<SkeletonPose>();
}

void Procedural_LookAt_Value::ComputeValue(void* result, PlaybackController* controller, float, const float* contribution) {
    if (!result || !contribution || !mpOwner) return;
    Procedural_LookAt_InstanceData* data =
        controller ? controller->GetObjData<Procedural_LookAt_InstanceData>(Symbol(), false) : nullptr;
    Transform look;
    mpOwner->ComputeLookAt(look, data);
    if (mpOwner->mbUsePrivateNode) {
        auto& out = *static_cast<ComputedValue<Transform>*>(result);
        out.mValue = look;
        out.mTranslationContribution = 0.0f;
        out.mRotationContribution = contribution[0];
        return;
    }
    auto& pose = *static_cast<PoseRecord*>(result);
    if (pose.mpSkeleton != mpResolvedSkeleton) {
        mpResolvedSkeleton = pose.mpSkeleton;
        mResolvedIndex = pose.mpSkeleton ? pose.mpSkeleton->FindEntryIndex(mHostNode) : -1;
    }
    if (mResolvedIndex >= 0 && uint32_t(mResolvedIndex) < pose.mBoneCount && pose.mpValue &&
        contribution[mResolvedIndex] > 1e-5f)
        PoseWriteAbsolute(pose, uint32_t(mResolvedIndex), look, contribution[mResolvedIndex]);
    pose.mContributionState = 2;
}

void Procedural_LookAt_Value::BuildMetaClass(MetaClassDescription& d) {
    using Base = AnimatedValueInterface<Transform>;
    d.AddMember("Baseclass_AnimatedValueInterface<Transform>", MetaBaseOffset<Procedural_LookAt_Value, Base>(),
                &::GetMetaClassDescription<Base>, MemberFlag_BaseClass);
    // The value is rebuilt from its look: nothing of it is stored.
    d.InstallOperation(MetaOperation_Serialize, &LookValueSerialize);
}

// ---- look

Procedural_LookAt::Procedural_LookAt() {
    mLength = 1.0f;
    mValue.mpOwner = this;
    SetHostNode(String());
    ListValue();
}

Procedural_LookAt::Procedural_LookAt(const Procedural_LookAt& other)
    : mHostNode(other.mHostNode), mTargetAgent(other.mTargetAgent), mTargetNode(other.mTargetNode),
      mTargetOffset(other.mTargetOffset), mbUsePrivateNode(other.mbUsePrivateNode),
      mMeasuringRotation(other.mMeasuringRotation), mForcedConstraint(other.mForcedConstraint),
      mConstraints(other.mConstraints) {
    mFlags = other.mFlags;
    mVersion = other.mVersion;
    mName = other.mName;
    mLength = other.mLength;
    mAdditiveMask = other.mAdditiveMask;
    mToolProps = other.mToolProps;
    mValue.mpOwner = this;
    SetNodeSymbols(other.mHostNodeSymbol);
    ListValue();
}

Procedural_LookAt::~Procedural_LookAt() {
    mResourceProperties.Release();
    // The value is a member and dies before the base: it leaves the list now (not owned,
    // so not released).
    mValue.SetFlags(AnimationValueInterfaceBase::eValueNotOwned);
    ClearValues();
}

void Procedural_LookAt::ListValue() {
    mValue.SetFlags(AnimationValueInterfaceBase::eValueNotOwned);
    if (GetNumValues() == 0 || GetValue(0) != &mValue) AddValue(&mValue);
}

bool Procedural_LookAt::Serialize(MetaStreamInterface& stream) {
    const bool ok = Animation::Serialize(stream);
    if (!stream.IsWrite()) {
        // Reading cleared the list: only the look's own value belongs in it.
        if (GetNumValues() > 0) ClearValuesKeepingLength();
        ListValue();
        mValue.mpOwner = this;
        // Read from a resource, the look is named after it until a chore sets its host
        // node; otherwise the names follow the host node it holds.
        const Symbol resource = stream.GetAddressSymbol();
        if (resource.IsEmpty()) SetHostNode(mHostNode);
        else SetNodeSymbols(resource);
    }
    return ok;
}

void Procedural_LookAt::ClearValuesKeepingLength() {
    const float length = mLength;
    ClearValues();
    mLength = length;
}

void Procedural_LookAt::SetHostNode(const String& name) {
    mHostNode = name;
    SetNodeSymbols(Symbol(name));
}

void Procedural_LookAt::SetNodeSymbols(const Symbol& host) {
    mHostNodeSymbol = host;
    mPrivateNodeSymbol = mHostNodeSymbol;
    mPrivateNodeSymbol.Concat(kPrivateNodeSuffix);
    if (mbUsePrivateNode) {
        mValue.SetName(mPrivateNodeSymbol);
        mValue.mHostNode = Symbol();
        mValue.SetFlagsHighByte(3);
        mValue.ClearFlags(AnimationValueInterfaceBase::eValueHomogenous);
    } else {
        mValue.SetName(Symbol("SkeletonPose"));
        mValue.mHostNode = mHostNodeSymbol;
        mValue.SetFlagsHighByte(8);
        mValue.SetFlags(AnimationValueInterfaceBase::eValueHomogenous);
        mValue.mpResolvedSkeleton = nullptr;
        mValue.mResolvedIndex = -1;
    }
}

int Procedural_LookAt::AddToChore(AddToChoreContext& context) {
    Ptr<PlaybackController> controller(context.mpController);
    mValue.mpOwner = this;
    if (GetResourceProperties() != context.mpResourceProperties) {
        mResourceProperties.Bind(context.mpResourceProperties, this);
        if (PropertySet* props = GetResourceProperties()) {
            props->AddKeyCallback(kLookAtUsePrivateNode, MakeMethodCallback(this, &Procedural_LookAt::SetUsePrivateNode));
            props->AddKeyCallback(kLookAtTargetAgent, MakeMethodCallback(this, &Procedural_LookAt::SetTargetAgent));
            props->AddKeyCallback(kLookAtTargetAgentNode, MakeMethodCallback(this, &Procedural_LookAt::SetTargetNode));
            props->AddKeyCallback(kLookAtTargetOffset, MakeMethodCallback(this, &Procedural_LookAt::SetTargetOffset));
            props->AddKeyCallback(kLookAtHostAgentNode, MakeMethodCallback(this, &Procedural_LookAt::SetHostNode));
            props->AddKeyCallback(kLookAtConstraints, MakeMethodCallback(this, &Procedural_LookAt::SetConstraints));
        }
    }
    Agent* agent = context.mpAgentInst ? context.mpAgentInst->GetAgent() : nullptr;
    Procedural_LookAt_InstanceData* data =
        controller ? controller->GetObjData<Procedural_LookAt_InstanceData>(Symbol(), true) : nullptr;
    if (data) data->mpHostAgent = agent;
    if (PropertySet* props = GetResourceProperties()) props->CallAllKeyCallbacksForTarget(this);
    if (data) SetupPrivateNode(*data);
    if (context.mpAgentInst) context.mpAgentInst->AddValue(context, &mValue);
    return eMetaOp_Succeed;
}

namespace {
void LookAtRefused(const Symbol& look, const char* key) {
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteLine(0, "Animation",
                           (String("Look ") + look.DisplayText() + ": \"" + key +
                            "\" holds a value that is not a finite number; the look keeps what it had")
                               .c_str());
}
}  // namespace

void Procedural_LookAt::SetTargetOffset(const Vector3& offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
        LookAtRefused(mName, "Target Agent Node Offset");
        return;
    }
    mTargetOffset = offset;
}

void Procedural_LookAt::SetConstraints(const DCArray<Constraint>& constraints) {
    for (int32_t i = 0; i < constraints.GetSize(); ++i) {
        const Constraint& c = constraints[i];
        for (float v : {c.mMaxLeftRight, c.mMinLeftRight, c.mMaxUp, c.mMinUp, c.mLeftRightFixedOffsset,
                        c.mUpDownFixedOffsset})
            if (!std::isfinite(v)) {
                LookAtRefused(mName, "Constraints");
                return;
            }
    }
    mConstraints = constraints;
}

void Procedural_LookAt::SetupPrivateNode(Procedural_LookAt_InstanceData& data) {
    Agent* agent = data.mpHostAgent.Get();
    SkeletonInstance* skeleton = LookAtSkeletonOf(agent);
    if (!skeleton || mHostNodeSymbol == Symbol()) return;
    Skeleton* resource = skeleton->mhSkeleton.GetObject();
    const int32_t bone = resource ? resource->FindEntryIndex(mHostNodeSymbol) : -1;
    if (bone < 0 || bone >= skeleton->mNodes.GetSize() || bone >= resource->mEntries.GetSize()) return;
    ExtraNodeData* node = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, mPrivateNodeSymbol, true);
    if (!node) return;
    node->mFlags &= ~uint32_t(SklNodeData::eBlendFromCache);
    if (!node->mNode.GetParent()) {
        SklNodeData& host = skeleton->mNodes[bone];
        if (Node* parent = host.mNode.GetParent()) node->mNode.AttachToParent(*parent, false);
        host.mNode.AttachToParent(node->mNode, false);
        node->mResourceGroupMembership = resource->mEntries[bone].mResourceGroupMembership;
        SkeletonInstanceAnim::SortExtraNodes(*skeleton);
    }
    mMeasuringRotation = Quaternion();
}

SklNodeData* Procedural_LookAt::GetHostNode(Procedural_LookAt_InstanceData& data) {
    SkeletonInstance* skeleton = LookAtSkeletonOf(data.mpHostAgent.Get());
    if (!skeleton) return nullptr;
    if (!mbUsePrivateNode) return SkeletonInstanceAnim::FindSklNodeData(*skeleton, mHostNodeSymbol);
    // The set-up makes the node, and only for a bone the skeleton has: a node made here for
    // an unknown bone would hang nowhere and then take the value.
    ExtraNodeData* node = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, mPrivateNodeSymbol, false);
    if (!node || !node->mNode.GetFirstChild()) {
        SetupPrivateNode(data);
        node = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, mPrivateNodeSymbol, false);
    }
    return node;
}

void Procedural_LookAt::ComputeLookAt(Transform& out, Procedural_LookAt_InstanceData* data) {
    out = Transform();
    Agent* host = data ? data->mpHostAgent.Get() : nullptr;
    if (!host) return;
    SklNodeData* hostData = GetHostNode(*data);
    Node* node = hostData ? &hostData->mNode : host->mpNode;
    if (!node) return;
    const Vector3 translation = hostData ? hostData->mCachedPose.mTrans : node->mLocalXform.mTrans;

    Agent* target = nullptr;
    if (mTargetAgent == "cam") {
        Scene* scene = Scene::GetFirstVisible();
        Camera* camera = scene ? scene->GetActiveCamera() : nullptr;
        Ptr<Agent> cameraAgent;
        if (camera) target = camera->GetAgent(cameraAgent).get();
    } else {
        target = Agent::FindByName(Symbol(mTargetAgent));
    }
    if (!target || !target->mpNode) return;

    Node* targetNode = target->mpNode;
    if (!mTargetNode.empty()) {
        if (SkeletonInstance* skeleton = LookAtSkeletonOf(target)) {
            const Symbol name(mTargetNode);
            SklNodeData* found = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, name, false);
            if (!found) found = SkeletonInstanceAnim::FindSklNodeData(*skeleton, name);
            if (found) targetNode = &found->mNode;
        }
    }
    const Transform& targetWorld = targetNode->GetWorldTransform();
    const Vector3 p = QuaternionRotateVector(mTargetOffset, targetWorld.mRot) + targetWorld.mTrans;

    const Quaternion saved = node->mLocalXform.mRot;
    node->mLocalXform.mRot = mMeasuringRotation;
    node->InvalidateWorldTransform();
    const Transform world = node->GetWorldTransform();
    const Vector3 d = QuaternionRotateVector(p - world.mTrans, world.mRot.Conjugate());
    node->mLocalXform.mRot = saved;
    node->InvalidateWorldTransform();

    float yaw = 0.0f, pitch = 0.0f;
    // Scaled to a largest part of 1 before squaring: the squares of a far target (1e20) would
    // overflow and the angles would come out wrong. A target at the host, or one that is no
    // number, gives no turn; one straight above or below gives no yaw.
    const float largest = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    if (largest > 0.0f && std::isfinite(largest)) {
        const Vector3 n(d.x / largest, d.y / largest, d.z / largest);
        const float horizontal = std::sqrt(n.x * n.x + n.z * n.z);
        if (horizontal > 0.0f) {
            float c = n.z / horizontal;
            if (c > 1.0f) c = 1.0f;
            const float sign = n.x > 0.0f ? 1.0f : (n.x < 0.0f ? -1.0f : 0.0f);
            yaw = sign * std::acos(c) * kLookAtToDegrees;
        }
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        float s = n.y / length;
        s = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
        pitch = std::asin(s) * kLookAtToDegrees;
    }
    float yawOut = 0.0f, pitchOut = 0.0f;
    ConstrainAngles(yaw, pitch, yawOut, pitchOut);
    out.mRot.SetEuler(pitchOut * -kLookAtToRadians, yawOut * kLookAtToRadians, 0.0f);
    out.mTrans = translation;
}

void Procedural_LookAt::ConstrainAngles(float yaw, float pitch, float& yawOut, float& pitchOut) const {
    float bestLR = kLookAtNoDistance, bestUD = kLookAtNoDistance;
    yawOut = 0.0f;
    pitchOut = 0.0f;
    int32_t chosen = mForcedConstraint;
    for (int32_t i = 0; i < mConstraints.GetSize(); ++i) {
        if (mForcedConstraint != -1 && i != mForcedConstraint) continue;
        const Constraint& c = mConstraints[i];
        float clamped = 0.0f;
        if (bestLR > 0.0f && c.mMinLeftRight != c.mMaxLeftRight) {
            const float dist = LookAtWindow(yaw, c.mMinLeftRight, c.mMaxLeftRight, clamped);
            if (dist < bestLR) {
                yawOut = clamped;
                bestLR = dist;
                chosen = i;
            }
        }
        if (bestUD > 0.0f && c.mMinUp != c.mMaxUp) {
            const float dist = LookAtWindow(pitch, c.mMinUp, c.mMaxUp, clamped);
            if (dist < bestUD) {
                pitchOut = clamped;
                bestUD = dist;
                chosen = i;
            }
        }
    }
    // A forced index outside the list names no constraint: no offset.
    if (chosen >= 0 && chosen < mConstraints.GetSize()) {
        yawOut += mConstraints[chosen].mLeftRightFixedOffsset;
        pitchOut += mConstraints[chosen].mUpDownFixedOffsset;
    }
}

// ---- module and description

void Procedural_LookAt::MakeModuleDefaults(PropertySet& defaults) {
    defaults.SetKeyValue(kLookAtTargetAgent, String(), true);
    defaults.SetKeyValue(kLookAtTargetAgentNode, String("LookHere"), true);
    defaults.SetKeyValue(kLookAtTargetOffset, Vector3(0.0f, 0.0f, 0.0f), true);
    defaults.SetKeyValue(kLookAtUsePrivateNode, true, true);
    DCArray<Constraint> constraints;
    Constraint c;
    c.mMaxLeftRight = 30.0f;
    c.mMinLeftRight = -30.0f;
    c.mMaxUp = 35.0f;
    c.mMinUp = -20.0f;
    constraints.PushBack(c);
    defaults.SetKeyValue(kLookAtConstraints, constraints, true);
    String host;
    if (PropertySet* prefs = ResourcePreferences::Get()) prefs->GetKeyValue(Symbol(kDefaultHostNodePreference), host, true);
    defaults.SetKeyValue(kLookAtHostAgentNode, host, true);
}

bool Procedural_LookAt::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, defaults);
}

void Procedural_LookAt::Register() {
    ::GetMetaClassDescription<Procedural_LookAt>();
    ::GetMetaClassDescription<Procedural_LookAt_InstanceData>();
    SetModuleDefaultsHook(kModuleFile, &Procedural_LookAt::RegisterModuleProperties);
}

void Procedural_LookAt::Constraint::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Constraint, mMaxLeftRight, 0);
    GE_META_MEMBER(d, Constraint, mMinLeftRight, 0);
    GE_META_MEMBER(d, Constraint, mMaxUp, 0);
    GE_META_MEMBER(d, Constraint, mMinUp, 0);
    GE_META_MEMBER(d, Constraint, mLeftRightFixedOffsset, 0);
    GE_META_MEMBER(d, Constraint, mUpDownFixedOffsset, 0);
}

void Procedural_LookAt_InstanceData::BuildMetaClass(MetaClassDescription&) {}

void Procedural_LookAt::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Procedural_LookAt, Animation);
    GE_META_MEMBER(d, Procedural_LookAt, mHostNode, 0);
    GE_META_MEMBER(d, Procedural_LookAt, mTargetAgent, 0);
    GE_META_MEMBER(d, Procedural_LookAt, mTargetNode, 0);
    GE_META_MEMBER(d, Procedural_LookAt, mTargetOffset, 0);
    GE_META_MEMBER(d, Procedural_LookAt, mbUsePrivateNode, 0);
    d.InstallOperation(MetaOperation_Serialize, &LookAtSerialize);
    d.InstallOperation(MetaOperation_AddToChore, &LookAtAddToChore);
    d.InstallOperation(MetaOperation_GetLength, &LookAtGetLength);
    d.InstallOperation(MetaOperation_SetupChoreResource, &LookAtSetupChoreResource);
}
