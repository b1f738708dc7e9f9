#pragma once
// BlockingValue: an agent's "absoluteNode" value of a chore resource that carries an
// "absoluteNode" control curve (stage blocking). It evaluates the wrapped value, then moves
// the result by the control curve's additive transform, sampled at the time of the chore's
// root controller (so a resource with its own time scale still follows the chore's clock).
// Once the resource controller completes it computes nothing and holds nothing.
//
// Owned by the mixer it is added to (eValueOwnedByMixer); the wrapped and control values
// are not owned. Description "BlockingValue": base "Baseclass_AnimationValueInterfaceBase";
// a copy shares both values and counts the root controller again. Main thread only.
#include "anim/AnimationValueInterface.h"
#include "anim/PlaybackController.h"
#include "core/Ptr.h"

class BlockingValue final : public AnimationValueInterfaceBase {
public:
    BlockingValue() = default;
    BlockingValue(const BlockingValue& other);
    BlockingValue& operator=(const BlockingValue&) = delete;
    // Releases the root controller and leaves the completion list of the controller it
    // watches (a value deleted before its controller completes leaves no callback behind).
    ~BlockingValue() override;

    // Wraps value under controller: the root is held, a completion callback added, the
    // name and flags (without 0x4000 and 0x8000) taken from value.
    void Init(AnimationValueInterfaceBase* value, AnimationValueInterfaceBase* control, PlaybackController* controller);
    void OnControllerComplete(PlaybackController* controller);

    MetaClassDescription* GetValueType() override;
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    MetaClassDescription* GetMetaClassDescription() override;

    AnimationValueInterfaceBase* GetWrappedValue() const { return mpValue; }
    PlaybackController* GetRootController() const { return mpRootController.get(); }

    GE_META_CLASS("BlockingValue", 0);

private:
    void Unwatch();

    AnimationValueInterfaceBase* mpValue = nullptr;
    AnimationValueInterfaceBase* mpControlValue = nullptr;
    Ptr<PlaybackController> mpRootController;
    // The controller whose completion list holds this value's callback; held until the
    // callback is removed, so the removal never reaches a dead controller.
    Ptr<PlaybackController> mpWatched;
};
