#include "movement/Mover.h"

#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerBase.h"
#include "anim/PlaybackController.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "scene/Agent.h"

namespace {

using MoverKillCallback = MethodOptimizedImpl<Mover, void (*)(PlaybackController*)>;

const Symbol kMoverAbsoluteNode("absoluteNode");
const Symbol kMoverRelativeNode("relativeNode");

AnimationMixerBase* NewTransformMixer() { return CreateAnimationMixer(GetMetaClassDescription<Transform>()); }

} // namespace

Mover::Mover() { GetList().PushBack(this); }

// Fresh links (ListNode's copy): only construction joins the list. The mixers hold
// records of the source's controllers, so the copy starts without any.
Mover::Mover(const Mover& o)
    : ListNode(o), mFlags(o.mFlags), mpAgent(o.mpAgent), mLastWritten(o.mLastWritten), mWorking(o.mWorking),
      mControllers(o.mControllers) {}

Mover::~Mover() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
    // A copy of the set: each drop erases from the original.
    const ControllerSet controllers(mControllers);
    for (const Ptr<PlaybackController>& c : controllers)
        if (c) OnControllerKilled(c.get());
    mControllers.clear();
    delete mpAbsoluteMixer;
    delete mpAdditiveMixer;
    delete mpRelativeMixer;
    mpAbsoluteMixer = mpAdditiveMixer = mpRelativeMixer = nullptr;
    mpAgent = nullptr;
}

Mover::List& Mover::GetList() {
    static List list;
    return list;
}

void Mover::SetAgent(Agent* agent) {
    if (!mpAgent) mpAgent = agent;
}

void Mover::AddController(PlaybackController* controller) {
    if (!controller || mControllers.Contains(Ptr<PlaybackController>(controller))) return;
    controller->GetKillCallbacks().Add(new MoverKillCallback(this, &Mover::OnControllerKilled));
    mControllers.insert(Ptr<PlaybackController>(controller));
}

bool Mover::AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value) {
    if (!controller || !value || value->GetValueType() != GetMetaClassDescription<Transform>()) return true;
    const Symbol name = value->GetName();
    if (name == kMoverAbsoluteNode) {
        if (!mpAbsoluteMixer) mpAbsoluteMixer = NewTransformMixer();
        if (!mpAdditiveMixer) mpAdditiveMixer = NewTransformMixer();
        AnimationMixerBase* mixer = value->HasFlags(kAdditiveValueFlag) ? mpAdditiveMixer : mpAbsoluteMixer;
        if (mixer) mixer->AddValue(controller, value, kFullWeights, 0);
    } else if (name == kMoverRelativeNode) {
        if (!mpRelativeMixer) {
            mpRelativeMixer = NewTransformMixer();
            if (mpRelativeMixer) mpRelativeMixer->SetFlags(AnimationValueInterfaceBase::eMixerSkipPaused);
        }
        if (mpRelativeMixer) mpRelativeMixer->AddValue(controller, value, kFullWeights, 0);
    }
    return true;
}

void Mover::OnControllerKilled(PlaybackController* controller) {
    if (!controller) return;
    for (AnimationMixerBase* mixer : {mpAbsoluteMixer, mpAdditiveMixer, mpRelativeMixer})
        if (mixer) mixer->RemoveValues(controller);
    controller->GetKillCallbacks().Remove(MoverKillCallback(this, &Mover::OnControllerKilled));
    mControllers.erase(Ptr<PlaybackController>(controller));
}

void Mover::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER_AS(d, Mover, mpAgent, Ptr<PtrBase>, 0); }
