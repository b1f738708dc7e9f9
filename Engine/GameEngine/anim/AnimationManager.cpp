#include "anim/AnimationManager.h"

#include <cstddef>

#include "anim/AgentMovers.h"
#include "anim/AnimatedPropertyValue.h"
#include "anim/Animation.h"
#include "anim/AnimationMixer.h"
#include "anim/AnimationTargets.h"
#include "anim/PlaybackController.h"
#include "core/BlockPool.h"
#include "core/ComputedValueBase.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "resource/PropertyValue.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/SkeletonInstance.h"

namespace {

using Base = AnimationValueInterfaceBase;
using CompletionCallback = MethodOptimizedImpl<AnimationManager, void (*)(PlaybackController*)>;

// StopAll gives up once more rounds than this left the set as large as before.
constexpr int kStopAllMaxFailures = 10;
// Computed values of the property pass are built here when they fit.
constexpr size_t kScratchBytes = 1024;

BlockPool& RecordPool() {
    static BlockPool sPool(false, "AnimatedPropertyValue", sizeof(AnimatedPropertyValue), 256, 256, -2);
    return sPool;
}

// The class number: the high byte of the flags, read as a signed byte.
int ClassOf(const Base& value) { return static_cast<int8_t>(value.GetFlagsHighByte()); }

template <class T> T* Attached(Agent& agent) {
    return agent.mpNode ? agent.mpNode->GetObjData<T>(Symbol(), false) : nullptr;
}

// The type the property pass computes and writes in: the key's own type when its
// description has 0x200 (a script enumeration stored under its enumeration type), else
// the mixer's. A key of another type than that is not written: its bytes would be read as
// the wrong type. A 0x200 type counts as the mixer's when both build the same computed
// value.
MetaClassDescription* PropertyUpdateType(MetaClassDescription* keyType, MetaClassDescription* mixerType) {
    if (!keyType || !mixerType) return nullptr;
    if (keyType == mixerType) return keyType;
    if (!(keyType->mFlags & MetaFlag_StringLike)) return nullptr;
    MetaOperationFn own = keyType->FindOperation(MetaOperation_CreateComputedValue);
    return own && own == mixerType->FindOperation(MetaOperation_CreateComputedValue) ? keyType : nullptr;
}

bool Equivalent(void* a, const void* b, MetaClassDescription* type) {
    MetaEquivalenceArgs args;
    args.mpOther = b;
    Meta::PerformOperation(a, type, nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual;
}

bool HasNoValues(const AnimationMixerBase& mixer) {
    return mixer.GetActiveValues().IsEmpty() && mixer.GetInactiveValues().IsEmpty();
}

} // namespace

// ---- AnimatedPropertyValue

AnimatedPropertyValue::AnimatedPropertyValue(Symbol key, AnimationMixerBase* mixer, const Handle<PropertySet>& target)
    : mKey(key), mpMixer(mixer), mSetter(target, key) {}

AnimatedPropertyValue::~AnimatedPropertyValue() { delete mpMixer; }

void* AnimatedPropertyValue::operator new(size_t) noexcept { return RecordPool().Alloc(0, "AnimatedPropertyValue"); }

void AnimatedPropertyValue::operator delete(void* block) noexcept { RecordPool().Free(block); }

// ---- AnimationManager

AnimationManager::AnimationManager() { GetList().PushBack(this); }

// The links stay fresh (ListNode's copy): only construction joins the list.
AnimationManager::AnimationManager(const AnimationManager& o)
    : ListNode(o), mpAgent(o.mpAgent), mNames(o.mNames), mpControllers(o.mpControllers), mbLogsEvents(o.mbLogsEvents) {}

AnimationManager::~AnimationManager() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
    StopAll();
    // Controllers StopAll gave up on must not call a dead manager when they complete.
    for (const Ptr<PlaybackController>& c : mpControllers)
        if (c) c->GetCompletionCallbacks().RemoveForObject(this);
    DeleteRecords(mRuntimeRecords);
    DeleteRecords(mTransientRecords);
    mpAgent = nullptr;
}

AnimationManager::List& AnimationManager::GetList() {
    static List list;
    return list;
}

void AnimationManager::ApplyAnimation(PlaybackController* controller, Animation* animation, uint32_t mask) {
    Agent* agent = mpAgent.get();
    if (!agent || !controller || !animation) return;
    if (!controller->GetScene()) controller->SetScene(agent->mpScene);

    AnimationTargets& targets = GetAnimationTargets();
    SkeletonInstance* skeleton = (mask & eTargetSkeleton) ? Attached<SkeletonInstance>(*agent) : nullptr;
    AgentMovers& movers = GetAgentMovers();
    const bool mover = (mask & eTargetMover) && agent->mpNode && movers.Bind(*agent, *controller);
    RenderObject_Mesh* mesh = (mask & eTargetMesh) ? Attached<RenderObject_Mesh>(*agent) : nullptr;
    Style* style = nullptr;
    bool styleLookedUp = false;

    mpControllers.insert(Ptr<PlaybackController>(controller));
    if (HandleObjectInfo* record = animation->GetHandle()) controller->AddHandleLock(record);

    for (int32_t i = 0; i < animation->GetNumValues(); ++i) {
        Base* value = animation->GetValue(i);
        if (!value) continue;
        const int k = ClassOf(*value);
        if (skeleton && (k == kClassBoneTransform || k == kClassSkeletonPose))
            targets.SkeletonAddValue(*skeleton, *controller, *value);
        if (mover && k == kClassNode) movers.AddValue(*agent, *controller, *value);
        if (mesh && k >= 16 && k <= 31) targets.MeshAddValue(*mesh, 1, *controller, *value);
        if (mesh && k >= 64 && k <= 96) targets.MeshAddValue(*mesh, 2, *controller, *value);
        if (value->HasFlags(Base::eValueStyle)) {
            if (!styleLookedUp) {
                style = targets.FindStyleModule(*agent);
                styleLookedUp = true;
            }
            if (style) targets.StyleAddValue(*style, *controller, *value);
        }
        if ((mask & eTargetProperties) && k == kClassProperty) BindProperty(controller, value, mesh);
    }

    const CompletionCallback callback(this, &AnimationManager::OnControllerComplete);
    CallbackList& completion = controller->GetCompletionCallbacks();
    if (!completion.Contains(callback)) completion.Add(new CompletionCallback(this, &AnimationManager::OnControllerComplete));
}

void AnimationManager::BindProperty(PlaybackController* controller, Base* value, RenderObject_Mesh* mesh) {
    Agent& agent = *mpAgent;
    const Symbol key = value->GetName();
    PropertySet* props = agent.mhAgentProps.GetObject();
    if (!props) return;
    if (!props->HasKey(key, true)) {
        if (!mesh) return;
        GetAnimationTargets().MeshCompleteSetup(*mesh, agent);
        if (!props->HasKey(key, true)) return;
    }
    const bool transient = value->HasFlags(Base::eValueTransientProperty);
    Handle<PropertySet> target;
    if (transient) agent.GetTransientProperties(target);
    else target = agent.mhRuntimeProps;
    PropertySet* set = target.GetObject();
    // A key the target set cannot make its own would never be written.
    if (!set || !set->MakeKeyLocal(key)) return;

    PropertyRecords& records = transient ? mTransientRecords : mRuntimeRecords;
    AnimatedPropertyValue*& record = records[key];
    if (!record) {
        AnimationMixerBase* mixer = CreateAnimationMixer(value->GetValueType());
        if (mixer) {
            mixer->SetName(key);
            record = new AnimatedPropertyValue(key, mixer, target);
            if (!record) delete mixer;
        }
        if (!record) {
            records.erase(key);
            return;
        }
    }
    AnimationMixerBase* mixer = record->GetMixer();
    mixer->AddValue(controller, value, kFullWeights, 1);
    mixer->SetFlags(Base::eValueMixerChanged);
}

void AnimationManager::StopAll() {
    int failures = 0;
    while (!mpControllers.empty()) {
        const size_t before = mpControllers.size();
        Ptr<PlaybackController> controller = *mpControllers.begin();
        if (controller) {
            controller->Stop();
            controller->Kill();
            controller->GetCompletionCallbacks().RemoveForObject(this);
        } else {
            mpControllers.erase(mpControllers.begin()); // a null entry (a read set) plays nothing
        }
        if (mpControllers.size() >= before && ++failures > kStopAllMaxFailures) break;
    }
}

PlaybackController* AnimationManager::FindController(Symbol name) const {
    for (const Ptr<PlaybackController>& c : mpControllers)
        if (c && c->GetName() == name) return c.get();
    return nullptr;
}

void AnimationManager::Update(uint32_t mask) {
    Agent* agent = mpAgent.get();
    if (!agent) return;
    AnimationTargets& targets = GetAnimationTargets();
    if ((mask & eTargetSkeleton) && !agent->mbHidden)
        if (SkeletonInstance* skeleton = Attached<SkeletonInstance>(*agent)) targets.SkeletonUpdate(*skeleton);
    if (mask & eTargetMesh)
        if (RenderObject_Mesh* mesh = Attached<RenderObject_Mesh>(*agent)) targets.MeshApplyValues(*mesh);
    if (mask & eTargetProperties) {
        UpdateRecords(mRuntimeRecords, false);
        UpdateRecords(mTransientRecords, true);
    }
}

void AnimationManager::UpdateAll(uint32_t mask) {
    for (AnimationManager* m = GetList().GetHead(); m; m = List::Next(m)) m->Update(mask);
}

// Both kinds read the key from the runtime set (with its parents): the transient set sits
// above it, so a transient key mixes from the value the agent would have without it.
void AnimationManager::UpdateRecords(PropertyRecords& records, bool transient) {
    PropertySet* source = mpAgent->mhRuntimeProps.GetObject();
    if (!source) return;
    for (auto& [key, record] : records) {
        PropertySet::KeyInfo* info = source->GetKeyInfo(key, PropertySet::eKeyMode_WithParents);
        if (!info) continue;
        AnimationMixerBase* mixer = record->GetMixer();
        MetaClassDescription* type = PropertyUpdateType(info->mValue.GetDescription(), mixer->GetValueType());
        PropertyValue result;
        if (!type || !result.SetValue(type, info->mValue.GetData())) continue;

        alignas(16) unsigned char scratch[kScratchBytes];
        ComputedValueBase* computed = CreateComputedValue(type, nullptr, scratch, sizeof(scratch));
        if (!computed) continue;
        mixer->ComputeValue(computed->GetComputedValue(), nullptr, 0.0f, kFullWeights);
        const float c = computed->GetContribution();
        if (c > 0.0f) {
            if (c < 1.0f) computed->ApplyToValue(result.GetData(), c);
            else result.SetValue(type, computed->GetComputedValue()); // mValue leads the record
        }
        ComputedValueBase::Release(computed);

        if (!mixer->HasFlags(Base::eValueMixerChanged)) {
            PropertySet* target = transient ? record->GetTarget() : source;
            PropertySet::KeyInfo* current = target ? target->GetKeyInfo(key, PropertySet::eKeyMode_Own) : nullptr;
            if (current && current->mValue.GetDescription() == type &&
                Equivalent(current->mValue.GetData(), result.GetData(), type))
                continue;
        }
        record->GetSetter().Call1(result.GetData(), type);
        mixer->ClearFlags(Base::eValueMixerChanged);
    }
}

void AnimationManager::OnControllerComplete(PlaybackController* controller) {
    if (!controller) return;
    // Held until the end: leaving the set may drop the last reference.
    Ptr<PlaybackController> hold(controller);
    mpControllers.erase(hold);
    AnimationTargets& targets = GetAnimationTargets();
    if (Agent* agent = mpAgent.get()) {
        if (SkeletonInstance* skeleton = Attached<SkeletonInstance>(*agent))
            targets.SkeletonRemoveValues(*skeleton, *controller);
        if (RenderObject_Mesh* mesh = Attached<RenderObject_Mesh>(*agent)) targets.MeshRemoveValues(*mesh, *controller);
        if (Style* style = targets.FindStyleModule(*agent)) targets.StyleRemoveValues(*style, *controller);
    }
    for (auto& [key, record] : mRuntimeRecords) record->GetMixer()->RemoveValues(controller);
    for (auto& [key, record] : mTransientRecords) {
        AnimationMixerBase* mixer = record->GetMixer();
        mixer->RemoveValues(controller);
        if (HasNoValues(*mixer))
            if (PropertySet* transient = record->GetTarget()) transient->RemoveKey(key);
    }
    controller->GetCompletionCallbacks().Remove(CompletionCallback(this, &AnimationManager::OnControllerComplete));
}

void AnimationManager::DeleteRecords(PropertyRecords& records) {
    for (auto& [key, record] : records) delete record;
    records.clear();
}

void AnimationManager::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, AnimationManager, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, AnimationManager, mpControllers, 0);
    GE_META_MEMBER(d, AnimationManager, mbLogsEvents, 0);
}
