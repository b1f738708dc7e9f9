#include "anim/InverseKinematics.h"

#include <memory>

#include "anim/AddToChore.h"
#include "anim/IKSolver.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/ComputedValueDerived.h"
#include "core/Quaternion.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"

namespace {

const Symbol kIKTargetNode("Target Node");
const Symbol kIKChainLength("Chain Length");
const Symbol kIKAttachAgent("Attach Agent");
const Symbol kIKAttachNode("Attach Node");
const Symbol kIKMatchRotation("Match Rotation");
const Symbol kIKDefault("default");
constexpr uint32_t kIKValueClass = 3;

int IKAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<InverseKinematicsBase*>(obj)->AddToChore(*static_cast<AddToChoreContext*>(arg));
}

int IKAttachGetLength(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = 1.0f;
    return eMetaOp_Succeed;
}

int IKTargetGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<InverseKinematics*>(obj)->GetLength();
    return eMetaOp_Succeed;
}

SklNodeData* IKBoneAbove(SkeletonInstance& skeleton, const SklNodeData& bone) {
    Node* parent = bone.mNode.GetParent();
    return parent ? SkeletonInstanceAnim::FindSklNodeData(skeleton, parent->mName) : nullptr;
}

Vector3 IKScaled(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }

// What a chore's mixer holds of an IK value: deleted by its holder, it reads the value
// while the value lives and contributes nothing once the object let it go.
class IKHandedValue final : public AnimationValueInterfaceBase {
public:
    explicit IKHandedValue(const std::shared_ptr<IKAnimatedValue>& source) : mSource(source) {
        mName = source->mName;
        mFlags = source->mFlags | eValueOwnedByMixer;
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Transform>(); }
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override {
        if (std::shared_ptr<IKAnimatedValue> source = mSource.lock()) {
            source->ComputeValue(result, controller, time, contribution);
        } else if (result) {
            auto& out = *static_cast<ComputedValue<Transform>*>(result);
            out.mValue = Transform();
            out.mTranslationContribution = 0.0f;
            out.mRotationContribution = 0.0f;
            out.mAdditivePassThrough = 1.0f;
        }
    }

private:
    std::weak_ptr<IKAnimatedValue> mSource;
};

} // namespace

// ---- IK values

MetaClassDescription* IKAnimatedValue::GetValueType() { return ::GetMetaClassDescription<Transform>(); }

void IKAnimatedValue::ComputeValue(void* result, PlaybackController*, float, const float* contribution) {
    // Not solved yet this frame: ask the skeleton for a solve (also for -0).
    if (mWeight == 0.0f && mpOwner)
        if (SkeletonInstance* skeleton = mpOwner->GetSkeletonInstance()) skeleton->mbIKPending = true;
    if (!result) return;
    auto& out = *static_cast<ComputedValue<Transform>*>(result);
    const float c = contribution ? *contribution : 1.0f;
    out.mValue = mValue;
    out.mTranslationContribution = c * mWeight;
    out.mRotationContribution = c * mWeight;
    out.mAdditivePassThrough = 1.0f - mWeight;
}

// ---- shared part

InverseKinematicsBase::~InverseKinematicsBase() {
    LeaveSkeleton();
    Reset();
    mResourceProperties.Release();
}

void InverseKinematicsBase::LeaveSkeleton() {
    SkeletonInstance* skeleton = mpSkeletonInstance;
    if (!skeleton) return;
    // Takes off every IK controller of this controller, this one included (Detach).
    if (mpController) SkeletonInstanceAnim::OnInverseKinematicsControllerDone(*skeleton, mpController.get());
    if (!mpSkeletonInstance) return;
    if (SkeletonAnimData* data = SkeletonInstanceAnim::GetAnimData(*skeleton, false))
        if (data->mIKControllers.IsLinked(this)) data->mIKControllers.Remove(this);
    Detach();
}

IKAnimatedValue* InverseKinematicsBase::GetIKValue(int32_t index) const {
    return static_cast<IKAnimatedValue*>(mAnimation.GetValue(index));
}

IKAnimatedValue* InverseKinematicsBase::AddIKValue(Symbol name) {
    // One value per bone: the chore's pose compound takes one per name.
    for (const std::shared_ptr<IKAnimatedValue>& value : mValues)
        if (value->mName == name) return value.get();
    auto value = std::make_shared<IKAnimatedValue>();
    value->mpOwner = this;
    value->mName = name;
    value->SetFlagsHighByte(kIKValueClass);
    // Listed, not owned by the list.
    value->SetFlags(AnimationValueInterfaceBase::eValueHomogenous | AnimationValueInterfaceBase::eValueNotOwned);
    if (!mAnimation.AddValue(value.get())) return nullptr;
    mValues.push_back(value);
    return value.get();
}

void InverseKinematicsBase::HandValuesTo(AddToChoreContext& context) {
    AddToChoreGatherer gatherer(context, nullptr);
    // Each one is accepted (a bone value, 0x200, its own name): the compound deletes it.
    for (const std::shared_ptr<IKAnimatedValue>& value : mValues) gatherer.Add(new IKHandedValue(value));
    gatherer.Finish();
}

void InverseKinematicsBase::Reset() {
    mAnimation.ClearValues();
    mValues.clear();
    delete mpChain; // leaves its solver, which rebuilds
    mpChain = nullptr;
}

void InverseKinematicsBase::MarkBones(SkeletonInstance& skeleton) {
    for (int32_t i = 0; i < mAnimation.GetNumValues(); ++i)
        if (SklNodeData* bone = SkeletonInstanceAnim::FindSklNodeData(skeleton, mAnimation.GetValue(i)->mName))
            bone->mFlags |= SklNodeData::eIKDriven;
}

void InverseKinematicsBase::PreSolve() {
    UpdateGoal();
    const float time = mpController ? mpController->GetTime() : 0.0f;
    // Time went back (a loop or a restart): the chain starts again from the pose.
    if (mLastControllerTime > time && mpChain) mpChain->MarkDirty();
    mLastControllerTime = time;
}

void InverseKinematicsBase::PostSolve(IKSkeleton& solver) {
    for (int32_t i = 0; i < mAnimation.GetNumValues(); ++i) {
        IKAnimatedValue* value = GetIKValue(i);
        Transform result;
        if (!solver.GetBoneResult(value->mName, result)) continue;
        value->mWeight = 1.0f;
        // The skeleton applies a translation t as r . (s (x) t): store it in that space.
        SklNodeData* bone =
            mpSkeletonInstance ? SkeletonInstanceAnim::FindSklNodeData(*mpSkeletonInstance, value->mName) : nullptr;
        if (bone)
            result.mTrans = QuaternionRotateVector(SklNodeData::DivideByScale(result.mTrans, bone->mScale),
                                                   bone->mScaleRotation.Conjugate());
        value->mValue = result;
    }
}

void InverseKinematicsBase::ClearResults() {
    for (int32_t i = 0; i < mAnimation.GetNumValues(); ++i) GetIKValue(i)->mWeight = 0.0f;
}

void InverseKinematicsBase::Detach() {
    OnDetach();
    mResourceProperties.Release();
    mpSkeletonInstance = nullptr;
    mpController = nullptr;
}

MetaClassDescription* InverseKinematicsBase::GetMetaClassDescription() {
    return ::GetMetaClassDescription<InverseKinematicsBase>();
}

int InverseKinematicsBase::AddToChore(AddToChoreContext& context) {
    Ptr<PlaybackController> hold(context.mpController);
    // Still on a skeleton from an earlier play: off it first, so that neither list nor
    // callbacks keep this object twice.
    LeaveSkeleton();
    Reset();
    Agent* agent = context.mpAgentInst ? context.mpAgentInst->GetAgent() : nullptr;
    SkeletonInstance* skeleton =
        agent && agent->mpNode ? agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
    if (!skeleton) return eMetaOp_Succeed;
    mpSkeletonInstance = skeleton;
    mpController = context.mpController;
    mResourceProperties.Bind(context.mpResourceProperties, GetObjectPtr());
    Setup(context.mpAgentInst);
    HandValuesTo(context);
    SkeletonInstanceAnim::AddInverseKinematics(*skeleton, this);
    return eMetaOp_Succeed;
}

void InverseKinematicsBase::BuildMetaClass(MetaClassDescription& d) {
    // An interface: reflection makes no objects of it.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
}

// ---- attach

Node* InverseKinematicsAttach::ResolveAttachNode() {
    Agent* agent = nullptr;
    if (mAttachAgent == kIKDefault && mpSkeletonInstance) agent = mpSkeletonInstance->mpAgent.get();
    else agent = Agent::FindByName(mAttachAgent);
    if (!agent) return nullptr;
    if (mAttachNode == kIKDefault) return agent->mpNode;
    return agent->FindNode(mAttachNode);
}

void InverseKinematicsAttach::UpdateGoal() {
    if (!mpChain || !mpSkeletonInstance || !mpSkeletonInstance->mpRootNode) return;
    Node* node = ResolveAttachNode();
    if (!node) return; // the previous goal stays
    const Transform root = mpSkeletonInstance->mpRootNode->GetWorldTransform();
    const Transform world = node->GetWorldTransform();
    const Quaternion toRoot = root.mRot.Conjugate();
    mpChain->SetGoal(Transform{toRoot * world.mRot, QuaternionRotateVector(world.mTrans - root.mTrans, toRoot)});
}

void InverseKinematicsAttach::Setup(ChoreAgentInstInterface*) {
    if (PropertySet* props = mResourceProperties.Get()) {
        props->AddKeyCallback(kIKTargetNode, MakeMethodCallback(this, &InverseKinematicsAttach::SetTargetNode));
        props->AddKeyCallback(kIKChainLength, MakeMethodCallback(this, &InverseKinematicsAttach::SetChainLength));
        props->AddKeyCallback(kIKAttachAgent, MakeMethodCallback(this, &InverseKinematicsAttach::SetAttachAgent));
        props->AddKeyCallback(kIKAttachNode, MakeMethodCallback(this, &InverseKinematicsAttach::SetAttachNode));
        props->CallAllKeyCallbacksForTarget(this);
    }
    BuildChain();
}

void InverseKinematicsAttach::BuildChain() {
    if (!mpSkeletonInstance) return;
    SkeletonInstance& skeleton = *mpSkeletonInstance;
    SklNodeData* bone = SkeletonInstanceAnim::FindSklNodeData(skeleton, mTargetNode);
    IKSkeleton* solver = SkeletonInstanceAnim::GetIKSkeleton(skeleton);
    for (int32_t i = 0; bone && i < mChainLength; ++i, bone = IKBoneAbove(skeleton, *bone)) AddIKValue(bone->mNode.mName);
    if (solver) mpChain = solver->CreateChain(mTargetNode, mChainLength, false);
}

void InverseKinematicsAttach::MakeModuleDefaults(PropertySet& defaults) {
    defaults.SetKeyValue(kIKTargetNode, Symbol("root"), true);
    defaults.SetKeyValue(kIKChainLength, int32_t(1), true);
    defaults.SetKeyValue(kIKAttachAgent, Symbol("default"), true);
    defaults.SetKeyValue(kIKAttachNode, Symbol("default"), true);
}

bool InverseKinematicsAttach::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, defaults);
}

void InverseKinematicsAttach::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, InverseKinematicsAttach, InverseKinematicsBase);
    d.InstallOperation(MetaOperation_GetLength, &IKAttachGetLength);
    d.InstallOperation(MetaOperation_AddToChore, &IKAddToChore);
}

// ---- target animation

float InverseKinematics::GetLength() {
    Animation* target = mhTargetAnimation.GetObject();
    return target ? target->mLength : 1.0f;
}

void InverseKinematics::Setup(ChoreAgentInstInterface*) {
    if (PropertySet* props = mResourceProperties.Get()) {
        props->AddKeyCallback(kIKTargetNode, MakeMethodCallback(this, &InverseKinematics::SetTargetNode));
        props->AddKeyCallback(kIKChainLength, MakeMethodCallback(this, &InverseKinematics::SetChainLength));
        props->AddKeyCallback(kIKMatchRotation, MakeMethodCallback(this, &InverseKinematics::SetMatchRotation));
        props->CallAllKeyCallbacksForTarget(this);
    }
    BuildChain();
}

void InverseKinematics::BuildChain() {
    mChainEntries.clear();
    if (!mpSkeletonInstance) return;
    Animation* target = mhTargetAnimation.GetObject();
    if (!target) return;
    SkeletonInstance& skeleton = *mpSkeletonInstance;
    const Skeleton* resource = skeleton.mhSkeleton.GetObject();
    SklNodeData* bone = SkeletonInstanceAnim::FindSklNodeData(skeleton, mTargetNode);
    IKSkeleton* solver = SkeletonInstanceAnim::GetIKSkeleton(skeleton);
    for (int32_t i = 0; bone; ++i, bone = IKBoneAbove(skeleton, *bone)) {
        ChainEntry entry;
        entry.mpValue = target->FindValue(bone->mNode.mName, ::GetMetaClassDescription<Transform>());
        entry.mpBone = bone;
        const int32_t index = resource ? resource->FindEntryIndex(bone->mNode.mName) : -1;
        if (index >= 0)
            entry.mBindLocal = Transform{resource->mEntries[index].mLocalQuat, resource->mEntries[index].mLocalPos};
        mChainEntries.push_back(entry);
        if (i < mChainLength) AddIKValue(bone->mNode.mName);
    }
    if (solver) mpChain = solver->CreateChain(mTargetNode, mChainLength, mbMatchRotation);
}

Transform InverseKinematics::ComputeTargetGoal(float time) const {
    Transform goal;
    for (auto it = mChainEntries.rbegin(); it != mChainEntries.rend(); ++it) {
        Transform local = it->mBindLocal;
        if (it->mpValue && it->mpBone) {
            ComputedValue<Transform> r;
            r.mValue = Transform{Quaternion(0.0f, 0.0f, 0.0f, 0.0f), Vector3()};
            r.mAdditiveValue = Transform();
            r.mTranslationContribution = 0.0f;
            r.mRotationContribution = 0.0f;
            r.mAdditivePassThrough = 1.0f;
            const float full = 1.0f;
            it->mpValue->ComputeValue(&r, nullptr, time, &full);
            const Quaternion rot = r.mValue.mRot * r.mAdditiveValue.mRot;
            const Vector3 trans = r.mValue.mTrans + QuaternionRotateVector(r.mAdditiveValue.mTrans, r.mValue.mRot);
            // The animation's normalised translation in this skeleton's proportions.
            local = Transform{rot, QuaternionRotateVector(IKScaled(it->mpBone->mScale, trans), it->mpBone->mScaleRotation)};
        }
        goal = goal.Compose(local);
    }
    return goal;
}

void InverseKinematics::UpdateGoal() {
    // Without a chain (no target animation) there is nowhere to put a goal.
    if (!mpChain) return;
    mpChain->SetGoal(ComputeTargetGoal(mpController ? mpController->GetTime() : 0.0f));
}

void InverseKinematics::MakeModuleDefaults(PropertySet& defaults) {
    defaults.SetKeyValue(kIKTargetNode, Symbol("root"), true);
    defaults.SetKeyValue(kIKChainLength, int32_t(1), true);
    defaults.SetKeyValue(kIKMatchRotation, false, true);
}

bool InverseKinematics::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, defaults);
}

void InverseKinematics::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, InverseKinematics, InverseKinematicsBase);
    GE_META_MEMBER(d, InverseKinematics, mhTargetAnimation, 0);
    // Member-wise: the base is never stored, so only the target handle is. A failed read
    // is reported, not passed off as a loaded object.
    d.InstallOperation(::MetaOperation_Serialize, &Meta::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_GetLength, &IKTargetGetLength);
    d.InstallOperation(MetaOperation_AddToChore, &IKAddToChore);
}

namespace InverseKinematicsSetup {

void Register() {
    ::GetMetaClassDescription<InverseKinematicsBase>();
    ::GetMetaClassDescription<InverseKinematicsAttach>();
    ::GetMetaClassDescription<InverseKinematics>();
    SetModuleDefaultsHook(InverseKinematicsAttach::kModuleFile, &InverseKinematicsAttach::RegisterModuleProperties);
    SetModuleDefaultsHook(InverseKinematics::kModuleFile, &InverseKinematics::RegisterModuleProperties);
    SetIKSkeletonFactory(&CreateIKSolverSkeleton);
}

} // namespace InverseKinematicsSetup
