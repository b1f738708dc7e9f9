#include "chore/ChoreAgentInst.h"

#include <cctype>

#include "anim/AnimationMixer.h"
#include "anim/AnimationValueInterface.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/SkeletonPose.h"
#include "chore/BlockingValue.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "core/ComputedValueDerived.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "movement/WalkAnimator.h"
#include "scene/Agent.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SkeletonInstance.h"

namespace {

using ChoreAgentInstCallback = MethodOptimizedImpl<ChoreAgentInst, void (*)(PlaybackController*)>;

bool sGroupFilterIncludesNonskeleton = false;
ChoreAgentInst::MovieHook sMovieHook = nullptr;
// Owner ids of the camera layers agent instances push: one per instance.
int32_t sNextCameraLayerOwner = 0;

// Value classes routing tells apart.
constexpr uint32_t kChoreBoneClass = 3;
constexpr uint32_t kChoreNodeClass = 4;
constexpr uint32_t kChoreControlClass = 7;
constexpr uint32_t kChorePoseClass = 8;
constexpr uint32_t kChoreMeshClassFirst = 64;
constexpr uint32_t kChoreMeshClassLast = 96;

template <class T> T* ChoreNodeData(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<T>(Symbol(), false);
}

const String& ChoreNameOf(ChoreAgent* choreAgent) {
    static const String kNone;
    Chore* chore = choreAgent ? choreAgent->GetChore() : nullptr;
    return chore ? chore->mName : kNone;
}

// The sum over the resource's group includes of weight x membership (absent groups add
// nothing); K is the membership key type.
template <class K> float ChoreGroupSum(const Map<String, float>& include, const Map<K, float>& membership) {
    float sum = 0.0f;
    for (const auto& [group, weight] : include) {
        auto it = membership.find(K(group));
        if (it != membership.end()) sum += weight * it->second;
    }
    return sum;
}

} // namespace

// ---- life

ChoreAgentInst::ChoreAgentInst(const ChoreAgentInst& other)
    : ChoreAgentInstInterface(other), mResourceLoads(other.mResourceLoads),
      mpChoreAgent(other.mpChoreAgent), mpAgent(other.mpAgent), mhSkeleton(other.mhSkeleton) {
    mAnimation.mLength = other.mAnimation.mLength;
}

ChoreAgentInst::~ChoreAgentInst() {
    ClearSyncs();
    SetController(nullptr);
    RemoveCameraLayer();
    // The mixers (and the values they own) go before the group entries whose weights they
    // point at.
    mAnimation.ClearValues();
    mGroupEntries.clear();
    mResourceLoads.ClearElements();
    mpChoreInst = nullptr;
}

void ChoreAgentInst::SetGroupFilterIncludesNonskeleton(bool on) { sGroupFilterIncludesNonskeleton = on; }
bool ChoreAgentInst::GetGroupFilterIncludesNonskeleton() { return sGroupFilterIncludesNonskeleton; }
void ChoreAgentInst::SetMovieHook(MovieHook hook) { sMovieHook = hook; }

void ChoreAgentInst::SetAgent(ChoreAgent* choreAgent, Agent* agent) {
    mpChoreAgent = choreAgent;
    mpAgent = agent;
    if (!agent) return;
    if (ChoreNodeData<SceneInstData>(agent) && agent->mpScene && !mbHasCameraLayer) {
        mCameraLayerOwner = ++sNextCameraLayerOwner;
        if (agent->mpScene->PushCameraLayer(ChoreNameOf(choreAgent), mCameraLayerOwner)) {
            mbHasCameraLayer = true;
            mpLayerScene = agent->mpScene;
        }
    }
    if (SkeletonInstance* skeleton = ChoreNodeData<SkeletonInstance>(agent)) mhSkeleton = skeleton->mhSkeleton;
}

void ChoreAgentInst::RemoveCameraLayer() {
    if (!mbHasCameraLayer) return;
    mbHasCameraLayer = false;
    if (Scene* scene = mpLayerScene.Get()) scene->RemoveCameraLayer(ChoreNameOf(mpChoreAgent), mCameraLayerOwner);
    mpLayerScene = nullptr;
}

void ChoreAgentInst::SetController(PlaybackController* controller) {
    if (PlaybackController* old = mpController.get()) {
        old->GetCompletionCallbacks().Remove(ChoreAgentInstCallback(this, &ChoreAgentInst::OnControllerComplete));
        old->GetPlayStateCallbacks().Remove(ChoreAgentInstCallback(this, &ChoreAgentInst::OnControllerPlayState));
    }
    mpController = controller;
    if (!controller) return;
    controller->GetCompletionCallbacks().Add(new ChoreAgentInstCallback(this, &ChoreAgentInst::OnControllerComplete));
    controller->GetPlayStateCallbacks().Add(new ChoreAgentInstCallback(this, &ChoreAgentInst::OnControllerPlayState));
    UpdateSyncs(controller->GetEffectiveTime());
}

// ---- syncs

void ChoreAgentInst::PushSync(SyncKind kind, PlaybackController* controller, AnimationValueInterfaceBase* value) {
    std::vector<SyncValue>& list = mSyncs[kind];
    list.insert(list.begin(), SyncValue{Ptr<PlaybackController>(controller), value});
}

void ChoreAgentInst::ClearSyncs() {
    for (std::vector<SyncValue>& list : mSyncs) list.clear();
}

void ChoreAgentInst::Update() { UpdateSyncs(mpController ? mpController->GetEffectiveTime() : 0.0f); }

void ChoreAgentInst::UpdateSyncs(float time) {
    // One buffer for every curve, as each curve leaves it: value, additive, contribution,
    // pass-through.
    ComputedValue<float> result{0.0f, 0.0f, 0.0f, 1.0f};
    for (int kind = 0; kind < 3; ++kind) {
        // By index, the size read each time: a controller's change may reach listeners that
        // clear this instance's links.
        for (size_t i = 0; i < mSyncs[kind].size(); ++i) {
            const SyncValue& sync = mSyncs[kind][i];
            if (!sync.mpValue || !sync.mpController) continue;
            sync.mpValue->ComputeValue(&result, nullptr, time, kFullWeights);
            const float r = result.mValue;
            // Held across the change, which may drop the link.
            Ptr<PlaybackController> hold = sync.mpController;
            PlaybackController* target = hold.get();
            switch (kind) {
            case eSyncTime: target->SetTime(r * target->GetLength()); break;
            case eSyncContribution: target->SetContribution(r); break;
            default: target->SetAdditiveMix(1.0f - r); break;
            }
        }
    }
}

// ---- play state and completion

void ChoreAgentInst::OnControllerPlayState(PlaybackController* controller) {
    Agent* agent = mpAgent.Get();
    if (!agent || !controller) return;
    const bool active = controller->HasFlags(PlaybackController::eActive);
    if (active && mAnimation.FindValue(Symbol("absoluteNode"), nullptr, 0)) {
        // The chore places the agent: its walk animator takes the move as a jump.
        if (WalkAnimator* walker = ChoreNodeData<WalkAnimator>(agent)) walker->mbSkipUpdate = true;
    }
    if (!mpChoreAgent) return;
    const ChoreAgent::Attachment& attach = mpChoreAgent->mAttachment;
    if (!attach.mbDoAttach || !agent->mpNode) return;
    Node* node = agent->mpNode;
    if (!active) {
        if (!attach.mbLeaveAttachedWhenComplete) node->Detach(true);
        return;
    }
    if (attach.mAttachTo.IsEqualNoCase("nothing")) {
        node->Detach(true);
        return;
    }
    const String targetName = mpChoreInst ? mpChoreInst->GetRemappedAgentName(attach.mAttachTo) : attach.mAttachTo;
    Agent* target = Agent::FindByName(Symbol(targetName));
    if (!target || !target->mpNode) return;
    Node* parent = target->mpNode;
    if (!attach.mAttachToNode.empty()) {
        if (SkeletonInstance* skeleton = ChoreNodeData<SkeletonInstance>(target)) {
            if (SklNodeData* joint = SkeletonInstanceAnim::FindSklNodeData(*skeleton, Symbol(attach.mAttachToNode)))
                parent = &joint->mNode;
        }
    }
    if (!node->AttachToParent(*parent, attach.mbAttachPreserveWorldPos)) return;
    if (!attach.mbAttachPreserveWorldPos) {
        node->mLocalXform.mTrans = attach.mAttachPos;
        node->mLocalXform.mRot = attach.mAttachQuat;
        node->InvalidateWorldTransform();
    }
}

void ChoreAgentInst::OnControllerComplete(PlaybackController*) {
    SetController(nullptr);
    RemoveCameraLayer();
    mpAgent = nullptr;
    ClearSyncs();
}

// ---- routing

Agent* ChoreAgentInst::GetAgent() { return mpAgent.Get(); }

void ChoreAgentInst::AddValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) {
    if (!AddAnimatedValue(context, value) && value && value->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer))
        ReleaseOwnedValue(value);
}

ChoreAgentInst::ResourceGroupEntry* ChoreAgentInst::NewGroupEntry() {
    mGroupEntries.push_back(std::make_unique<ResourceGroupEntry>());
    return mGroupEntries.back().get();
}

bool ChoreAgentInst::AddAnimatedValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) {
    if (!value) return false;
    const uint32_t kind = value->GetFlagsHighByte();
    const Symbol name = value->mName;
    const uint32_t agentFlags = mpChoreAgent ? mpChoreAgent->mFlags.mFlags : 0;
    if ((agentFlags & eAgentDropsNodeValues) && kind == kChoreNodeClass) return false;
    // Control curves drive the resource controllers through the syncs.
    if (name == Symbol("time") || name == Symbol("contribution") || name == Symbol("additive") ||
        kind == kChoreControlClass)
        return false;
    Agent* agent = mpAgent.Get();
    if (agent && sMovieHook && context.mpController &&
        (name == Symbol("Movie name") || name == Symbol("Movie playing")))
        sMovieHook(agent, context.mpController->GetRoot().get());

    bool include = true;
    ResourceGroupEntry* entry = nullptr;
    const float* weights = kFullWeights;
    int count = 1;
    ChoreResource* resource = context.mpResource;
    if (resource && !resource->mResourceGroupInclude.empty()) {
        const Map<String, float>& groups = resource->mResourceGroupInclude;
        RenderObject_Mesh* mesh = ChoreNodeData<RenderObject_Mesh>(agent);
        Skeleton* skeleton = mhSkeleton.GetObject();
        include = false;
        auto single = [&](float sum) {
            if (sum <= 0.0f) return;
            include = true;
            if (sum < 1.0f) {
                entry = NewGroupEntry();
                entry->mWeight = sum;
            }
        };
        if (mesh && kind >= kChoreMeshClassFirst && kind <= kChoreMeshClassLast) {
            if (D3DMesh* d3d = mesh->GetResourceHandle().GetObject()) {
                for (const D3DMesh::VertexAnimation& va : d3d->mVertexAnimations) {
                    if (va.mName != name) continue;
                    single(ChoreGroupSum(groups, va.mResourceGroupMembership));
                    break;
                }
            }
        } else if (skeleton && kind == kChoreBoneClass) {
            const int32_t index = skeleton->FindEntryIndex(name);
            if (index >= 0) {
                single(ChoreGroupSum(groups, skeleton->mEntries[index].mResourceGroupMembership));
            } else if (SkeletonInstance* instance = ChoreNodeData<SkeletonInstance>(agent)) {
                if (ExtraNodeData* extra = SkeletonInstanceAnim::FindOrCreateNode(*instance, name, false))
                    single(ChoreGroupSum(groups, extra->mResourceGroupMembership));
            }
        } else if (skeleton && kind == kChorePoseClass) {
            const int32_t n = skeleton->mEntries.GetSize();
            // Poses past kMaxPoseBones are refused by the pose code; the weights would not fit.
            if (n > int32_t(kMaxPoseBones)) return false;
            std::vector<float> perEntry(size_t((n + 3) & ~3), 0.0f);
            bool partial = false;
            for (int32_t i = 0; i < n; ++i) {
                const float sum = ChoreGroupSum(groups, skeleton->mEntries[i].mResourceGroupMembership);
                if (sum > 0.0f) include = true;
                if (sum < 1.0f) partial = true;
                perEntry[size_t(i)] = sum < 0.0f ? 0.0f : (sum >= 1.0f ? 1.0f : sum);
            }
            if (include && partial) {
                entry = NewGroupEntry();
                entry->mWeights = std::move(perEntry);
            }
            count = n;
        } else {
            include = sGroupFilterIncludesNonskeleton || (agentFlags & eAgentGroupsIncludeOthers) != 0;
        }
    }
    if (entry) weights = entry->GetWeights();
    if (!include) return false;

    AnimationValueInterfaceBase* const incoming = value;
    if (kind == kChoreNodeClass && name == Symbol("absoluteNode") && context.mpAbsoluteNodeValue) {
        auto* blocking = new BlockingValue();
        blocking->Init(value, context.mpAbsoluteNodeValue, context.mpController);
        blocking->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
        value = blocking;
    }

    MetaClassDescription* type = value->GetValueType();
    Ptr<AnimationValueInterfaceBase> found = mAnimation.FindValue(name, type, kind);
    AnimationValueInterfaceBase* mixer = found.get();
    if (!mixer) {
        MetaCreateAnimationMixerArgs args;
        if (type) Meta::PerformOperation(nullptr, type, nullptr, MetaOperation_CreateAnimationMixer, &args);
        if (!args.mpMixer) {
            // No mixer for this type: the value cannot play here (a wrapper made here goes).
            if (value != incoming) ReleaseOwnedValue(value);
            return false;
        }
        mixer = args.mpMixer;
        // The mixer belongs to this instance's animation whoever owns the value: a value kept
        // as a member of its resource must not make the mixer outlive the animation.
        mixer->mFlags |= value->GetFlags() & ~uint32_t(AnimationValueInterfaceBase::eValueOwnedByMixer |
                                                       AnimationValueInterfaceBase::eValueNotOwned);
        mixer->mName = name;
        if (!mAnimation.AddValue(mixer)) {
            delete args.mpMixer;
            if (value != incoming) ReleaseOwnedValue(value);
            return false;
        }
    }
    mixer->AddValue(context.mpController, value, weights, count);
    return true;
}
