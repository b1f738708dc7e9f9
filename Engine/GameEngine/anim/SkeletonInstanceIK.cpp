// The IK bookkeeping of skeleton instances: the controller list, the bones' IK marks, the
// solver's life and the completion callbacks that take controllers off.
#include "anim/InverseKinematicsBase.h"
#include "anim/SkeletonInstanceAnim.h"
#include "meta/MethodOptimizedImpl.h"

namespace {

using DoneCallback = MethodOptimizedImpl<SkeletonAnimData, void (*)(PlaybackController*)>;

IKSkeletonFactory gFactory = nullptr;

void Unwatch(SkeletonAnimData& data, PlaybackController* controller) {
    if (!controller) return;
    const DoneCallback match(&data, &SkeletonAnimData::OnIKControllerDone);
    controller->GetCompletionCallbacks().Remove(match);
}

void RemarkBones(SkeletonAnimData& data) {
    for (SklNodeData& bone : data.mOwner.mNodes) bone.mFlags &= ~uint32_t(SklNodeData::eIKDriven);
    for (InverseKinematicsBase* ik = data.mIKControllers.GetHead(); ik; ik = InverseKinematicsList::Next(ik))
        ik->MarkBones(data.mOwner);
}

} // namespace

void SetIKSkeletonFactory(IKSkeletonFactory factory) { gFactory = factory; }

IKSkeletonFactory GetIKSkeletonFactory() { return gFactory; }

void SkeletonAnimData::OnIKControllerDone(PlaybackController* controller) {
    bool removed = false;
    for (InverseKinematicsBase* ik = mIKControllers.GetHead(); ik;) {
        InverseKinematicsBase* next = InverseKinematicsList::Next(ik);
        if (ik->mpController.get() == controller) {
            Unwatch(*this, controller);
            mIKControllers.Remove(ik);
            ik->Detach();
            removed = true;
        }
        ik = next;
    }
    if (!removed) return;
    RemarkBones(*this);
    if (mIKControllers.IsEmpty()) {
        delete mpIKSkeleton;
        mpIKSkeleton = nullptr;
    }
}

void SkeletonAnimData::DetachAllInverseKinematics() {
    while (InverseKinematicsBase* ik = mIKControllers.GetHead()) {
        Unwatch(*this, ik->mpController.get());
        mIKControllers.Remove(ik);
        ik->Detach();
    }
}

namespace SkeletonInstanceAnim {

IKSkeleton* GetIKSkeleton(SkeletonInstance& inst) {
    SkeletonAnimData* data = GetAnimData(inst, true);
    if (!data) return nullptr;
    if (!data->mpIKSkeleton && gFactory) {
        data->mpIKSkeleton = gFactory();
        if (data->mpIKSkeleton) data->mpIKSkeleton->Build(inst);
    }
    return data->mpIKSkeleton;
}

void AddInverseKinematics(SkeletonInstance& inst, InverseKinematicsBase* ik) {
    SkeletonAnimData* data = GetAnimData(inst, true);
    if (!data || !ik || data->mIKControllers.IsLinked(ik)) return;
    data->mIKControllers.PushBack(ik);
    ik->MarkBones(inst);
    if (PlaybackController* controller = ik->mpController.get())
        controller->GetCompletionCallbacks().Add(new DoneCallback(data, &SkeletonAnimData::OnIKControllerDone));
}

void OnInverseKinematicsControllerDone(SkeletonInstance& inst, PlaybackController* controller) {
    if (SkeletonAnimData* data = GetAnimData(inst, false)) data->OnIKControllerDone(controller);
}

} // namespace SkeletonInstanceAnim
