#include "chore/BlockingValue.h"

#include "anim/AnimationMixerBase.h"
#include "core/ComputedValueDerived.h"
#include "core/Transform.h"
#include "meta/MethodOptimizedImpl.h"

namespace {
using BlockingCallback = MethodOptimizedImpl<BlockingValue, void (*)(PlaybackController*)>;
} // namespace

BlockingValue::BlockingValue(const BlockingValue& other)
    : AnimationValueInterfaceBase(other), mpValue(other.mpValue), mpControlValue(other.mpControlValue),
      mpRootController(other.mpRootController) {}

BlockingValue::~BlockingValue() {
    Unwatch();
    mpRootController = nullptr;
}

void BlockingValue::Unwatch() {
    if (!mpWatched) return;
    mpWatched->GetCompletionCallbacks().Remove(BlockingCallback(this, &BlockingValue::OnControllerComplete));
    mpWatched = nullptr;
}

void BlockingValue::Init(AnimationValueInterfaceBase* value, AnimationValueInterfaceBase* control,
                         PlaybackController* controller) {
    Unwatch();
    mpValue = value;
    mpControlValue = control;
    mpRootController = controller ? controller->GetRoot() : Ptr<PlaybackController>();
    if (controller) {
        controller->GetCompletionCallbacks().Add(new BlockingCallback(this, &BlockingValue::OnControllerComplete));
        mpWatched = controller;
    }
    if (value) {
        mName = value->mName;
        mFlags |= value->GetFlags() & ~uint32_t(eValueOwnedByMixer | eValueListDirty);
    }
}

void BlockingValue::OnControllerComplete(PlaybackController*) {
    mpControlValue = nullptr;
    mpValue = nullptr;
    mpRootController = nullptr;
    Unwatch();
}

MetaClassDescription* BlockingValue::GetValueType() { return ::GetMetaClassDescription<Transform>(); }

MetaClassDescription* BlockingValue::GetMetaClassDescription() { return ::GetMetaClassDescription<BlockingValue>(); }

void BlockingValue::ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) {
    if (!result) return;
    if (mpValue) mpValue->ComputeValue(result, controller, time, contribution);
    if (!mpControlValue || mpControlValue->HasFlags(eValueDisabled) || mpControlValue->IsEmptyValue()) return;
    ComputedValue<Transform> control{Transform(Quaternion(0.0f, 0.0f, 0.0f, 0.0f), Vector3()), Transform(), 0.0f,
                                     0.0f, 1.0f};
    PlaybackController* root = mpRootController.get();
    mpControlValue->ComputeValue(&control, root, root ? root->GetEffectiveTime() : 0.0f, kFullWeights);
    auto& out = *static_cast<ComputedValue<Transform>*>(result);
    const Transform& a = control.mAdditiveValue;
    out.mValue.mTrans = QuaternionRotateVector(out.mValue.mTrans, a.mRot) + a.mTrans;
    out.mValue.mRot = a.mRot * out.mValue.mRot;
}

void BlockingValue::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, BlockingValue, AnimationValueInterfaceBase); }
