#include "anim/ProceduralEyes.h"

#include <algorithm>
#include <cmath>

#include "anim/AddToChore.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/ComputedValueDerived.h"
#include "meta/Meta.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"

namespace {

int EyesSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int EyesAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<ProceduralEyes*>(obj)->AddToChore(*static_cast<AddToChoreContext*>(arg));
}

int EyesGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<ProceduralEyes*>(obj)->mLength;
    return eMetaOp_Succeed;
}

int EyesSetupChoreResource(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

void Procedural_Eyes_Value::ComputeValue(void* result, PlaybackController*, float, const float* contribution) {
    if (!result || !contribution || !mpOwner) return;
    const float c = *contribution;
    auto& out = *static_cast<ComputedValue<Transform>*>(result);
    out.mValue.mRot = mpOwner->ComputeEyeRotation();
    const float w = mbRampWeight ? std::min(10.0f * c, 1.0f) : mFixedWeight;
    out.mTranslationContribution = 0.0f;
    out.mRotationContribution = w * c;
}

MetaClassDescription* Procedural_Eyes_Value::GetMetaClassDescription() {
    return ::GetMetaClassDescription<Procedural_LookAt_Value>();
}

ProceduralEyes::ProceduralEyes() {
    mLength = 1.0f;
    for (int i = 0; i < 3; ++i) {
        mEyeValues[i].mpOwner = this;
        mEyeValues[i].mbRampWeight = i < 2;
        // Members of the eyes: the list (or a script clearing it) must never release them.
        mEyeValues[i].SetFlags(AnimationValueInterfaceBase::eValueNotOwned);
        AddValue(&mEyeValues[i]);
    }
}

ProceduralEyes::~ProceduralEyes() {
    // The values are members and die before the base: they leave the list now.
    ClearValues();
}

int ProceduralEyes::AddToChore(AddToChoreContext& context) {
    Ptr<PlaybackController> controller(context.mpController);
    mpAgent = context.mpAgentInst ? context.mpAgentInst->GetAgent() : nullptr;
    mEyeValues[2].mFixedWeight = mFixedWeight;
    Animation::AddToChore(context);
    return eMetaOp_Succeed;
}

Quaternion ProceduralEyes::ComputeEyeRotation() {
    Agent* agent = mpAgent.Get();
    if (!agent || !agent->mpNode) return Quaternion();
    Vector3 camera(0.0f, 0.0f, 0.0f);
    if (Scene* scene = Scene::GetFirstVisible()) {
        if (Camera* active = scene->GetActiveCamera()) {
            Ptr<Agent> cameraAgent;
            if (active->GetAgent(cameraAgent) && cameraAgent->mpNode)
                camera = cameraAgent->mpNode->GetWorldTransform().mTrans;
        }
    }
    auto* skeleton = agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    SklNodeData* data = skeleton ? SkeletonInstanceAnim::FindBoneOrExtraNode(*skeleton, mEyeValues[1].GetName()) : nullptr;
    if (!data) return Quaternion();
    Node& node = data->mNode;
    const Quaternion saved = node.mLocalXform.mRot;
    node.mLocalXform.mRot = Quaternion();
    node.InvalidateWorldTransform();
    const Transform rest = node.GetWorldTransform();
    const Vector3 l = QuaternionRotateVector(camera - rest.mTrans, rest.mRot.Conjugate());
    node.mLocalXform.mRot = saved;
    node.InvalidateWorldTransform();

    float yaw = 0.0f;
    const float c = l.z / std::sqrt(l.x * l.x + l.z * l.z);
    if (c < 1.0f) {
        yaw = std::min(std::acos(c), mMaxYaw);
        if (l.x < 0.0f) yaw = -yaw;
    }
    float pitch = std::asin(l.y / std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z));
    // Written so that a NaN pitch (the camera at the eye) ends at the lower limit.
    if (!(pitch >= -mMaxPitchDown)) pitch = -mMaxPitchDown;
    if (pitch >= mMaxPitchUp) pitch = mMaxPitchUp;
    Quaternion out;
    out.SetEuler(-pitch, yaw, 0.0f);
    return out;
}

void ProceduralEyes::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, ProceduralEyes, Animation);
    d.InstallOperation(MetaOperation_Serialize, &EyesSerialize);
    d.InstallOperation(MetaOperation_AddToChore, &EyesAddToChore);
    d.InstallOperation(MetaOperation_GetLength, &EyesGetLength);
    d.InstallOperation(MetaOperation_SetupChoreResource, &EyesSetupChoreResource);
}
