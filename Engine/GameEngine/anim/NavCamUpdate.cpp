// The navigation camera's per-frame pass and its one step: a goal position and rotation by
// mode, a dampened step toward them written into the NavCam's own values, the field of view
// likewise, and the settle state.
#include <cmath>

#include "anim/AgentMovers.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "anim/NavCam.h"
#include "anim/NavCamServices.h"
#include "anim/PlaybackController.h"
#include "core/ComputedValueDerived.h"
#include "core/EngineConsole.h"
#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

constexpr float kDegreesPerRadian = 57.295776f;

bool IsSceneActiveCamera(Camera* camera) {
    Agent* agent = camera ? camera->mpAgent.get() : nullptr;
    Scene* scene = agent ? agent->mpScene : nullptr;
    return scene && scene->GetActiveCamera() == camera;
}

// Holds a node for the rest of a step; the reference goes back on every exit.
class NodeHold {
public:
    explicit NodeHold(Node* node) : mpNode(node) {
        if (mpNode) mpNode->AdjustRefCount(1);
    }
    ~NodeHold() {
        if (mpNode) mpNode->AdjustRefCount(-1);
    }
    NodeHold(const NodeHold&) = delete;
    NodeHold& operator=(const NodeHold&) = delete;

private:
    Node* mpNode;
};

// Brings an agent's animated state and node up to date within the frame.
void ApplyAgentNow(Agent* agent, int bits) {
    Node* root = agent ? agent->mpNode : nullptr;
    if (!root) return;
    NavCamServices& services = GetNavCamServices();
    if (AnimationManager* manager = root->GetObjData<AnimationManager>(Symbol(), false)) services.ApplyNow(*manager, bits);
    GetAgentMovers().Update(*agent, 0.0f);
}

// The world rotation node would have standing at position and facing target; the node is
// left as it was.
Quaternion LookRotation(Node& node, const Vector3& position, const Vector3& target) {
    const Transform remembered = node.GetWorldTransform();
    Node* parent = node.GetParent();
    const Transform parentWorld = parent ? parent->GetWorldTransform() : Transform();
    node.mLocalXform.mTrans = parent ? parentWorld.InverseTransformPoint(position) : position;
    node.InvalidateWorldTransform();
    node.FaceWorldPos(target);
    const Quaternion result = node.GetWorldTransform().mRot;
    node.mLocalXform.mRot = parent ? parentWorld.mRot.Conjugate() * remembered.mRot : remembered.mRot;
    node.InvalidateWorldTransform();
    node.mLocalXform.mTrans = parent ? parentWorld.InverseTransformPoint(remembered.mTrans) : remembered.mTrans;
    node.InvalidateWorldTransform();
    return result;
}

} // namespace

Vector3 NavCam::OrbitGoal(Agent* target) const {
    Node* root = target ? target->mpNode : nullptr;
    if (!root) return Vector3();
    const Transform& world = root->GetWorldTransform();
    const Vector3 o = mOrbitPos.ToVector3();
    if (mbOrbitRelative) return world.mTrans + QuaternionRotateVector(o + mTargetOffset, world.mRot);
    return world.mTrans + o;
}

void NavCam::UpdateAll() {
    for (NavCam* navCam = GetList().GetHead(); navCam;) {
        NavCam* next = List::Next(navCam);
        Camera* camera = navCam->GetCamera();
        if (!camera) {
            navCam = next;
            continue;
        }
        if (!navCam->mbAlwaysActive && !IsSceneActiveCamera(camera)) {
            if (navCam->mpController) navCam->mpController->Stop();
            if (navCam->mbResetOnActivate) navCam->mbResetPending = true;
            navCam = next;
            continue;
        }
        constexpr uint32_t kLimits = eOrbitMinReceived | eOrbitMaxReceived;
        if (!(navCam->mOrbitFlags & eOrbitPosApplied) && (navCam->mOrbitFlags & kLimits) == kLimits) {
            navCam->mOrbitPos = navCam->ClampOrbit(navCam->mPendingOrbitPos);
            navCam->mOrbitFlags |= eOrbitPosApplied;
        }
        navCam->Update();
        navCam->mbResetPending = false;
        navCam = next;
    }
}

void NavCam::Update() {
    if (mbLocked) return;
    if (mMode == eNone) {
        if (mpController) mpController->Stop();
        return;
    }
    if (!mbTargetResolved) {
        mpTarget = nullptr;
        if (!mTargetAgentName.empty()) {
            mpTarget = Agent::FindByName(Symbol(mTargetAgentName));
            if (!mpTarget.Get()) ConsolePrintf("%s\n", mTargetAgentName.c_str());
        }
        mbTargetResolved = true;
        if (mbResetOnActivate) mbResetPending = true;
    }
    Agent* agent = mpAgent.get();
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return;
    const float timeScale = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    if (timeScale <= 0.0f) return;

    const NodeHold hold(node);
    Camera* camera = GetCamera();
    if (!camera) return;
    if (!mbAlwaysActive && !IsSceneActiveCamera(camera)) return;
    NavCamServices& services = GetNavCamServices();
    PlaybackController* controller = mpController.get();

    Agent* target = mpTarget.Get();
    Node* targetNode = nullptr;
    if (target) {
        if (!mTargetNodeName.empty()) targetNode = target->FindNode(Symbol(mTargetNodeName));
        if (!targetNode) targetNode = target->mpNode;
    }
    bool blend = mbResetOnActivate ? !mbResetPending : true;

    Vector3 P;
    if (target) {
        ApplyAgentNow(target, 0x1);
        if (targetNode) {
            const Transform& world = targetNode->GetWorldTransform();
            P = world.mTrans + QuaternionRotateVector(mTargetOffset, world.mRot);
        }
    }

    const Vector3 s = camera->WorldPosToScreenPos(P);
    bool outside = mbResetPending;
    if (s.x < mHorizontalTriggerPercentage || s.x > 1.0f - mHorizontalTriggerPercentage ||
        s.y < mVerticalTriggerPercentage || s.y > 1.0f - mVerticalTriggerPercentage)
        outside = true;

    auto storeTime = [&] {
        if (PropertySet* props = agent->mhAgentProps.GetObject())
            props->SetKeyValue(NavCamKey::kAnimationTime, mAnimationTime, true);
        if (controller) controller->SetTime(mAnimationTime);
    };
    bool skipZoneTest = false;
    switch (mMode) {
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        if (controller) controller->Play();
        mAnimationTime = FindBestTrackTime(P);
        storeTime();
        break;
    case eAnimation_Time:
        if (!mpNavAnimation) return;
        mAnimationTime = ClampFloat(mAnimationTime, mAnimationMinTime, mAnimationMaxTime);
        if (controller) controller->Play();
        storeTime();
        skipZoneTest = true;
        break;
    default:
        if (controller) controller->Play();
        break;
    }
    if (!skipZoneTest && !outside && !mbMoving) return;

    // The field-of-view base: the camera's own, else the one GetCamera answered.
    Camera* fovCamera = mpCamera ? mpCamera : camera;
    float Fg = CameraFieldOfView(fovCamera);
    if (mpAnimFOVValue && controller && controller->HasFlags(PlaybackController::eActive)) {
        ComputedValue<float> sample;
        sample.mValue = sample.mAdditiveValue = 0.0f; // a value writes only its own part
        mpAnimFOVValue->ComputeValue(&sample, controller, controller->GetEffectiveTime(), kFullWeights);
        Fg = sample.mAdditiveValue + Fg +
             (sample.mValue - Fg) * (controller->GetEffectiveContribution() * sample.mContribution);
    }

    const Transform& nodeWorld = node->GetWorldTransform();
    Vector3 G = mHomePos.LengthSquared() > 0.0001f ? mHomePos : nodeWorld.mTrans;
    Transform A;
    bool sampled = false;
    auto sampleAnimation = [&] {
        ComputedValue<Transform> r;
        mpAnimTransformValue->ComputeValue(&r, nullptr, controller ? controller->GetEffectiveTime() : 0.0f, kFullWeights);
        A = Transform(r.mValue.mRot * r.mAdditiveValue.mRot,
                      r.mValue.mTrans + QuaternionRotateVector(r.mAdditiveValue.mTrans, r.mValue.mRot));
        sampled = true;
    };
    switch (mMode) {
    case eLookAt:
        G = node->mLocalXform.mTrans;
        break;
    case eOrbit:
        if (target) G = OrbitGoal(target);
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        if (mpNavAnimation && mpAnimTransformValue && target) sampleAnimation(), G = A.mTrans;
        break;
    case eAnimation_Time:
        if (mpNavAnimation && mpAnimTransformValue) sampleAnimation(), G = A.mTrans;
        break;
    case eScenePosition: {
        Handle<PropertySet> sceneProps = agent->GetSceneProperties();
        if (PropertySet* set = sceneProps.GetObject()) set->GetKeyValue(Symbol("Scene: Start Position"), G, true);
        break;
    }
    case eDynamicConversationCamera:
        if (Agent* reference = Agent::FindByName(Symbol(mDynamicConversationReferenceAgent))) {
            const Vector3 d = reference->GetWorldPos() - P;
            const float L = d.LengthSquared() < 1e-20f ? 1.0f : d.Length();
            G = P + d * (mDynamicConversationDistance / L);
        }
        break;
    default:
        break;
    }

    float t = mDampenValue * timeScale * services.GetAverageFrameTime();
    if (t <= 0.0f) blend = false;
    if (t > 1.0f) t = 1.0f;

    bool settledPos = true;
    if (blend) {
        const Vector3 X = node->mLocalXform.mTrans;
        const Vector3 stepped = X + (G - X) * t;
        settledPos = mMinMoveAmount > (G - stepped).Length();
        G = stepped;
    }

    Quaternion Q;
    switch (mMode) {
    case eScenePosition: {
        Handle<PropertySet> sceneProps = agent->GetSceneProperties();
        if (PropertySet* set = sceneProps.GetObject()) set->GetKeyValue(Symbol("Scene: Start Quaterion"), Q, true);
        break;
    }
    case eLookAt:
        if (controller) controller->Play();
        Q = LookRotation(*node, G, P);
        break;
    case eDynamicConversationCamera:
        Q = LookRotation(*node, G, P);
        break;
    case eOrbit:
        if (target) {
            G = OrbitGoal(target);
            Q = LookRotation(*node, G, P);
        }
        break;
    case eAnimation_Track:
        if (mpNavAnimation && sampled) Q = A.mRot;
        break;
    case eAnimation_Time:
        if (mpNavAnimation && mpAnimTransformValue && sampled) Q = A.mRot;
        break;
    default:
        break;
    }

    const float F = CameraFieldOfView(camera);
    bool settledRot = true;
    if (blend) {
        Quaternion stepped;
        node->mLocalXform.mRot.Slerp(Q, t, stepped);
        // A dot product a rounding step above 1 would make the angle NaN and never settle.
        const float dot = ClampFloat(Dot(stepped, Q), -1.0f, 1.0f);
        const float angle = std::acos(dot) * 2.0f * kDegreesPerRadian;
        settledRot = angle < mMinRotateAmount || angle > 360.0f - mMinRotateAmount;
        Q = stepped;
        if (mpAnimFOVValue && mpFOVValue) mpFOVValue->mValue = Fg;
        Fg = F + (Fg - F) * t;
        if (mpFOVValue) mpFOVValue->mValue = Fg;
    }
    if (mpTransformValue) mpTransformValue->SetValue(Transform(Q, G));

    bool settledFov = true;
    if (mpFOVValue) {
        if (mpAnimFOVValue && blend) {
            const float f = F + (Fg - F) * 0.9f;
            mpFOVValue->mValue = f;
            settledFov = std::fabs(F - f) < 0.6f;
        } else {
            mpFOVValue->mValue = Fg;
        }
    }
    mbMoving = !(settledRot && settledPos && settledFov);

    if (mbResetPending) ApplyAgentNow(agent, -1);
}
