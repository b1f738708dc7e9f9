// Skeleton instances: building, value routing, posing and skinning. The IK bookkeeping is
// in SkeletonInstanceIK.cpp, the derived skeleton data in SkeletonDerivedData.cpp.
#include "anim/SkeletonInstanceAnim.h"

#include <algorithm>
#include <cstdio>

#include "anim/AnimationMixer.h"
#include "anim/SkeletonPose.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/ThreadScratch.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"

namespace {

const Symbol kSkeletonFile("Skeleton File");
const Symbol kRootNodeName("Skeleton Instance");
const Symbol kPoseMixerName("SkeletonPose");
constexpr float kMinBoneLength = 1e-6f;

void Report(const char* text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(1, "Animation", text);
}

// The parent bone of entry i, or -1 for the root node. A chain that leaves the entries or
// comes back to i would index past the nodes or loop the hierarchy: such a bone goes under
// the root node. A chain that loops without i ends at a bone that is itself re-hung.
int32_t ParentBone(const DCArray<Skeleton::Entry>& entries, int32_t i) {
    const int32_t n = entries.GetSize();
    const int32_t parent = entries[i].mParentIndex;
    for (int32_t j = parent, steps = 0; j >= 0 && steps <= n; j = entries[j].mParentIndex, ++steps) {
        if (j < n && j != i) continue;
        char text[160];
        std::snprintf(text, sizeof(text), "skeleton bone %d: parent chain %s; hung under the root node\n", int(i),
                      j == i ? "loops back to the bone" : "leaves the skeleton");
        Report(text);
        return -1;
    }
    return parent;
}

// Scale and scale rotation of a bone from its entry.
void SetBoneScale(SklNodeData& bone, const Skeleton::Entry& entry) {
    if (entry.mBoneLength > kMinBoneLength) {
        bone.mScale = Vector3(entry.mBoneLength, entry.mBoneLength, entry.mBoneLength);
        bone.mScaleRotation = entry.mScaleRotation;
    } else {
        bone.mScale = Vector3(1.0f, 1.0f, 1.0f);
        bone.mScaleRotation = Quaternion::Identity;
    }
}

void SetLocal(Node& node, const Transform& local) {
    node.mLocalXform = local;
    node.InvalidateWorldTransform();
}

// Builds the bone nodes; false when the heap refuses the array.
bool BuildBones(SkeletonInstance& inst, const Skeleton& skeleton, Agent* nodeAgent) {
    const DCArray<Skeleton::Entry>& entries = skeleton.mEntries;
    const int32_t n = entries.GetSize();
    if (!inst.mNodes.Reserve(inst.mNodes.GetSize() + n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        SklNodeData* bone = inst.mNodes.EmplaceBack();
        bone->mNode.AdjustRefCount(1); // embedded: never deleted through its count
        bone->mNode.SetAgent(nodeAgent);
        bone->mFlags = SklNodeData::eBlendFromCache;
    }
    for (int32_t i = 0; i < n; ++i) {
        const Skeleton::Entry& e = entries[i];
        SklNodeData& bone = inst.mNodes[i];
        bone.mNode.mName = e.mJointName;
        SetLocal(bone.mNode, Transform{e.mLocalQuat, e.mLocalPos});
        bone.mRestXform = e.mRestXform;
        SetBoneScale(bone, e);
        const Vector3 t = SklNodeData::DivideByScale(e.mLocalPos, bone.mScale);
        bone.mCachedPose = Transform{e.mLocalQuat, QuaternionRotateVector(t, bone.mScaleRotation.Conjugate())};
        const int32_t parent = ParentBone(entries, i);
        Node& parentNode = parent < 0 ? *inst.mpRootNode : inst.mNodes[parent].mNode;
        bone.mNode.AttachToParent(parentNode, false);
    }
    return true;
}

Skeleton* LoadedSkeleton(SkeletonInstance& inst) { return inst.mhSkeleton.GetObject(); }

// The number of bones both the nodes and the skeleton have.
int32_t BoneCount(SkeletonInstance& inst, const Skeleton* skeleton) {
    return skeleton ? std::min(inst.mNodes.GetSize(), skeleton->mEntries.GetSize()) : 0;
}

void ApplyPoseMixer(SkeletonInstance& inst, Skeleton& skeleton, AnimationMixerBase& mixer, bool ikPass) {
    ThreadScratch::ScopedMark mark;
    PoseRecord pose;
    if (!pose.Init(&skeleton) || pose.mBoneCount == 0) return;
    const int32_t n = BoneCount(inst, &skeleton);
    pose.mpJoints = inst.mNodes.begin();
    pose.mJointCount = uint32_t(n);
    if (!pose.AllocValueAndAdditive()) {
        Report("skeleton pose skipped: the thread scratch cannot hold it\n");
        return;
    }
    mixer.ComputeValue(&pose, nullptr, 0.0f, kFullWeights);
    mixer.SortIfDirty();
    const bool additive = mixer.HasFlags(AnimationValueInterfaceBase::eValueAdditive);
    for (int32_t i = 0; i < n; ++i) {
        const float w = pose.mpContributions[i];
        const Transform sample = pose.GetBoneTransform(uint32_t(i));
        if (additive)
            inst.mNodes[i].ApplySampleAdditive(sample, pose.GetAdditiveBoneTransform(uint32_t(i)), w, w, ikPass);
        else
            inst.mNodes[i].ApplySample(sample, w, w, ikPass);
    }
}

void ApplyExtraNode(ExtraNodeData& node, bool ikPass) {
    ComputedValue<Transform> r{Transform{Quaternion(0.0f, 0.0f, 0.0f, 0.0f), Vector3()}, Transform()};
    node.mpMixer->ComputeValue(&r, nullptr, 0.0f, kFullWeights);
    node.ApplySampleAdditive(r.mValue, r.mAdditiveValue, r.mTranslationContribution, r.mRotationContribution, ikPass);
}

void RunIKPass(SkeletonInstance& inst, SkeletonAnimData& data) {
    const bool pending = inst.mbIKPending;
    if (pending) {
        for (InverseKinematicsBase* ik = data.mIKControllers.GetHead(); ik; ik = InverseKinematicsList::Next(ik))
            ik->PreSolve();
        data.mpIKSkeleton->Solve(inst);
        for (InverseKinematicsBase* ik = data.mIKControllers.GetHead(); ik; ik = InverseKinematicsList::Next(ik))
            ik->PostSolve(*data.mpIKSkeleton);
    }
    SkeletonInstanceAnim::ApplyMixers(inst, true);
    if (pending)
        for (InverseKinematicsBase* ik = data.mIKControllers.GetHead(); ik; ik = InverseKinematicsList::Next(ik))
            ik->ClearResults();
    inst.mbIKPending = false;
}

void ComputeSkinning(SkeletonInstance& inst, SkeletonAnimData& data) {
    const int32_t n = inst.mNodes.GetSize();
    if (!data.mpSkinning || data.mSkinningCount != n) {
        data.mpSkinning.reset(n > 0 ? new Matrix4[size_t(n)] : nullptr);
        data.mSkinningCount = n;
    }
    const Transform agent = inst.mpAgent ? inst.mpAgent->GetWorldTransform() : Transform();
    const Quaternion toAgent = agent.mRot.Conjugate();
    for (int32_t i = 0; i < n; ++i) {
        SklNodeData& bone = inst.mNodes[i];
        const Transform& w = bone.mNode.GetWorldTransform();
        const Quaternion restInv = bone.mRestXform.mRot.Conjugate();
        const Vector3 restInvTrans = QuaternionRotateVector(-bone.mRestXform.mTrans, restInv);
        const Quaternion relRot = toAgent * w.mRot;
        const Vector3 relTrans = QuaternionRotateVector(w.mTrans - agent.mTrans, toAgent);
        MatrixRotationTranslation(data.mpSkinning[i], relRot * restInv,
                                  relTrans + QuaternionRotateVector(restInvTrans, relRot));
    }
}

// The skeleton of the agent whose bone (or node) agent's root hangs under, if another.
SkeletonInstance* HostSkeleton(SkeletonInstance& inst) {
    Agent* agent = inst.mpAgent.get();
    Node* parent = agent && agent->mpNode ? agent->mpNode->GetParent() : nullptr;
    Agent* host = parent ? parent->mpAgent : nullptr;
    if (!host || host == agent || !host->mpNode) return nullptr;
    SkeletonInstance* other = host->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    return other != &inst ? other : nullptr;
}

void AttachSkeleton(Agent* agent, const Handle<PropertySet>&) { SkeletonInstanceAnim::CreateForAgent(agent); }

Node* FindNodeHook(SkeletonInstance* skeleton, Symbol name) {
    SklNodeData* node = skeleton ? SkeletonInstanceAnim::FindBoneOrExtraNode(*skeleton, name) : nullptr;
    return node ? &node->mNode : nullptr;
}

} // namespace

ExtraNodeData::~ExtraNodeData() { delete mpMixer; }

SkeletonAnimData::~SkeletonAnimData() {
    mpSkinning.reset();
    while (ExtraNodeData* node = mExtraNodes.GetHead()) {
        mExtraNodes.Remove(node);
        delete node;
    }
    delete mpPoseMixer;
    mpPoseMixer = nullptr;
    DetachAllInverseKinematics();
    delete mpIKSkeleton;
    mpIKSkeleton = nullptr;
}

namespace SkeletonInstanceAnim {

SkeletonAnimData* GetAnimData(SkeletonInstance& inst, bool create) {
    if (auto* data = dynamic_cast<SkeletonAnimData*>(inst.mpOwnedPose)) return data;
    if (!create || inst.mpOwnedPose) return nullptr;
    auto* data = new SkeletonAnimData(inst);
    inst.mpOwnedPose = data;
    return data;
}

SkeletonInstance* CreateForAgent(Agent* agent) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, GetModulePropertyHandle(eModuleFile_Skeleton)))
        return nullptr;
    Handle<PropertySet> props;
    PropertySet* set = agent->GetProperties(props).GetObject();
    Handle<Skeleton> handle;
    if (!set || !set->GetKeyValue(kSkeletonFile, handle, true)) return nullptr;
    Skeleton* skeleton = handle.GetObject();
    if (!skeleton) return nullptr;
    ComputeDerivedData(*skeleton);
    return Create(*skeleton, agent, agent->mpNode, handle);
}

SkeletonInstance* Create(Skeleton& skeleton, Agent* agent, Node* parentNode, const Handle<Skeleton>& handle) {
    MetaClassDescription* desc = GetMetaClassDescription<SkeletonInstance>();
    auto* inst = static_cast<SkeletonInstance*>(desc->NewObject());
    if (!inst) return nullptr;
    inst->mpAgent = agent;
    inst->mhSkeleton = handle;
    if (agent) {
        Handle<PropertySet> props;
        if (PropertySet* set = agent->GetProperties(props).GetObject()) set->CallAllKeyCallbacksForTarget(inst);
    }
    Agent* nodeAgent = parentNode ? parentNode->mpAgent : nullptr;
    Ptr<Node> root = Node::Create();
    if (!root) {
        desc->DeleteObject(inst);
        return nullptr;
    }
    root->mName = kRootNodeName;
    root->SetAgent(nodeAgent);
    if (parentNode) root->AttachToParent(*parentNode, false);
    inst->mpRootNode = root;
    if (!BuildBones(*inst, skeleton, nodeAgent) || !GetAnimData(*inst, true)) {
        desc->DeleteObject(inst);
        return nullptr;
    }
    if (agent && parentNode) parentNode->AddObjData(inst, Symbol());
    return inst;
}

bool AddValue(SkeletonInstance& inst, PlaybackController* controller, AnimationValueInterfaceBase* value) {
    if (!value) return false;
    SkeletonAnimData* data = GetAnimData(inst, true);
    if (!data) return false;
    Skeleton* skeleton = LoadedSkeleton(inst);
    const int32_t bones = BoneCount(inst, skeleton);
    switch (value->GetFlagsHighByte()) {
    case 8: {
        if (!skeleton) return false;
        Set<Symbol> names;
        value->CollectNames(names);
        for (int32_t i = 0; i < bones; ++i) {
            const bool homogenous = !names.Contains(inst.mNodes[i].mNode.mName);
            if (!inst.mNodes[i].SetHomogenousMode(homogenous, skeleton->mEntries[i].mAnimTranslationScale))
                return false;
        }
        break;
    }
    case 3: {
        const bool homogenous = value->HasFlags(AnimationValueInterfaceBase::eValueHomogenous);
        const int32_t index = skeleton ? skeleton->FindEntryIndex(value->GetName()) : -1;
        if (index >= 0 && index < bones) {
            if (!inst.mNodes[index].SetHomogenousMode(homogenous, skeleton->mEntries[index].mAnimTranslationScale))
                return false;
            break;
        }
        ExtraNodeData* node = FindOrCreateNode(inst, value->GetName(), false);
        if (!node || !node->SetHomogenousMode(homogenous, Vector3(1.0f, 1.0f, 1.0f))) return false;
        if (!node->mpMixer) {
            node->mpMixer = CreateAnimationMixer(value->GetValueType());
            if (!node->mpMixer) return false;
            node->mpMixer->SetName(value->GetName());
        }
        node->mpMixer->AddValue(controller, value, kFullWeights, 1);
        return true;
    }
    default:
        return false;
    }
    if (!data->mpPoseMixer) {
        data->mpPoseMixer = CreateAnimationMixer(GetMetaClassDescription<SkeletonPose>());
        if (!data->mpPoseMixer) return false;
        data->mpPoseMixer->SetName(kPoseMixerName);
    }
    data->mpPoseMixer->AddValue(controller, value, kFullWeights, 1);
    return true;
}

void RemoveValues(SkeletonInstance& inst, PlaybackController* controller) {
    SkeletonAnimData* data = GetAnimData(inst, false);
    if (!data) return;
    if (data->mpPoseMixer) data->mpPoseMixer->RemoveValues(controller);
    for (ExtraNodeData* node = data->mExtraNodes.GetHead(); node; node = ExtraNodeList::Next(node))
        if (node->mpMixer) node->mpMixer->RemoveValues(controller);
}

void Update(SkeletonInstance& inst) {
    const int32_t frame = ResourceRuntimeHooks::FrameNumber();
    if (inst.mLastUpdateFrame == frame) return;
    // Marked first, so that nothing reached from here poses this skeleton twice.
    inst.mLastUpdateFrame = frame;
    if (SkeletonInstance* host = HostSkeleton(inst)) Update(*host);
    SkeletonAnimData* data = GetAnimData(inst, true);
    ApplyMixers(inst, false);
    if (!data) return;
    if (data->mpIKSkeleton) RunIKPass(inst, *data);
    ComputeSkinning(inst, *data);
}

void ApplyMixers(SkeletonInstance& inst, bool ikPass) {
    Skeleton* skeleton = LoadedSkeleton(inst);
    SkeletonAnimData* data = GetAnimData(inst, false);
    if (!skeleton || !data) return;
    if (data->mpPoseMixer) ApplyPoseMixer(inst, *skeleton, *data->mpPoseMixer, ikPass);
    for (ExtraNodeData* node = data->mExtraNodes.GetHead(); node; node = ExtraNodeList::Next(node))
        if (node->mpMixer) ApplyExtraNode(*node, ikPass);
}

const Matrix4* GetSkinningMatrices(SkeletonInstance& inst) {
    SkeletonAnimData* data = GetAnimData(inst, false);
    return data ? data->mpSkinning.get() : nullptr;
}

void ResetHomogenousInfo(SkeletonInstance& inst, const Handle<Skeleton>& handle) {
    Skeleton* skeleton = handle.GetObject();
    if (!skeleton) return;
    ComputeDerivedData(*skeleton);
    for (const Skeleton::Entry& e : skeleton->mEntries) {
        SklNodeData* bone = FindSklNodeData(inst, e.mJointName);
        if (!bone) continue;
        bone->mRestXform = e.mRestXform;
        bone->mFlags = e.mFlags.mFlags;
        SetBoneScale(*bone, e);
    }
}

SklNodeData* FindSklNodeData(SkeletonInstance& inst, Symbol name) {
    for (SklNodeData& bone : inst.mNodes)
        if (bone.mNode.mName == name) return &bone;
    return nullptr;
}

SklNodeData* FindBoneOrExtraNode(SkeletonInstance& inst, Symbol name) {
    if (SklNodeData* bone = FindSklNodeData(inst, name)) return bone;
    return FindOrCreateNode(inst, name, false);
}

ExtraNodeData* FindOrCreateNode(SkeletonInstance& inst, Symbol name, bool create) {
    SkeletonAnimData* data = GetAnimData(inst, create);
    if (!data) return nullptr;
    for (ExtraNodeData* node = data->mExtraNodes.GetHead(); node; node = ExtraNodeList::Next(node))
        if (node->mNode.mName == name) return node;
    if (!create) return nullptr;
    auto* node = new ExtraNodeData();
    node->mNode.AdjustRefCount(1); // embedded: never deleted through its count
    node->mNode.SetAgent(inst.mpAgent.get());
    node->mNode.mName = name;
    data->mExtraNodes.PushBack(node);
    return node;
}

void SortExtraNodes(SkeletonInstance& inst) {
    SkeletonAnimData* data = GetAnimData(inst, false);
    if (!data) return;
    ExtraNodeList& list = data->mExtraNodes;
    // Each move puts a node before one of its walk, an order without cycles; the bound
    // only guards against a hierarchy changed under the sort.
    const int64_t limit = int64_t(list.GetCount()) * list.GetCount() + 1;
    for (int64_t moves = 0; moves < limit; ++moves) {
        ExtraNodeData* move = nullptr;
        for (ExtraNodeData* p = list.GetHead(); p && !move; p = ExtraNodeList::Next(p))
            for (ExtraNodeData* q = ExtraNodeList::Next(p); q && !move; q = ExtraNodeList::Next(q))
                if (q->mNode.Contains(p->mNode)) move = q;
        if (!move) return;
        list.Remove(move);
        list.PushFront(move);
    }
}

void InstallHooks() {
    SetModuleAttachHook(eAttach_Skeleton, &AttachSkeleton);
    AgentHooks hooks = GetAgentHooks();
    hooks.skeletonFindNode = &FindNodeHook;
    SetAgentHooks(&hooks);
}

} // namespace SkeletonInstanceAnim
