// The animation source of the navigation camera's animated modes and the search for the
// time at which the camera animation frames the target best.
#include <algorithm>
#include <cmath>

#include "anim/NavCam.h"
#include "anim/NavCamServices.h"
#include "anim/PlaybackController.h"
#include "core/EngineConsole.h"
#include "core/Geometry.h"
#include "core/Quaternion.h"
#include "meta/IntrinsicTypes.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace {

constexpr float kNone = 9999999.0f;

// The camera-space view volume: near, left, right, top, bottom, far (n . p + d >= 0 inside).
struct ViewPlanes {
    Vector3 n[6];
    float d[6];

    explicit ViewPlanes(Camera& camera) {
        float h = 0.0f, v = 0.0f;
        camera.GetFieldOfView(h, v);
        Quaternion q;
        n[0] = Vector3(0, 0, 1), d[0] = -camera.mNearClip;
        q.SetAxisAngle(Vector3(0, 1, 0), h * 0.5f), n[1] = QuaternionRotateVector(Vector3(-1, 0, 0), q);
        q.SetAxisAngle(Vector3(0, 1, 0), -h * 0.5f), n[2] = QuaternionRotateVector(Vector3(1, 0, 0), q);
        q.SetAxisAngle(Vector3(-1, 0, 0), v * 0.5f), n[3] = QuaternionRotateVector(Vector3(0, -1, 0), q);
        q.SetAxisAngle(Vector3(-1, 0, 0), -v * 0.5f), n[4] = QuaternionRotateVector(Vector3(0, 1, 0), q);
        n[5] = Vector3(0, 0, -1), d[5] = camera.mFarClip;
        d[1] = d[2] = d[3] = d[4] = 0.0f;
    }
    bool Inside(const Vector3& p) const {
        for (int i = 0; i < 6; ++i)
            if (Dot(n[i], p) + d[i] < 0.0f) return false;
        return true;
    }
};

} // namespace

void NavCam::SetAnimation(AnimOrChore source) {
    NavCamServices& services = GetNavCamServices();
    mpNavAnimation = nullptr;
    mpAnimTransformValue = nullptr;
    mpAnimFOVValue = nullptr;
    services.RemoveChoreAgentInstance(*this);
    if (mpFOVValue) mpFOVValue->mContribution = 0.0f;
    mhNavCamAnim.Clear();
    mhNavCamAnim = source;
    if (mhNavCamAnim.IsEmpty()) return;
    mhNavCamAnim.Lock();

    if (Animation* animation = mhNavCamAnim.mhAnim.GetObject()) {
        mpNavAnimation = animation;
    } else if (Chore* chore = mhNavCamAnim.mhChore.GetObject()) {
        Agent* agent = mpAgent.get();
        int index = services.ChoreFindAgentIndex(chore, agent ? agent->mName : String());
        if (index == -1) index = services.ChoreFindAgentIndex(chore, String("default"));
        if (index == -1 && services.ChoreGetNumAgents(chore) >= 1) index = 0;
        if (index != -1) mpNavAnimation = services.AttachChoreAgentInstance(*this, chore, index, agent, mpController.get());
    }

    if (Animation* animation = mpNavAnimation) {
        if (mpController) mpController->SetLength(animation->mLength);
        mpAnimTransformValue = animation->FindValue(Symbol("absoluteNode"), ::GetMetaClassDescription<Transform>()).get();
        mpAnimFOVValue = animation->FindValue(Symbol("Field of View"), ::GetMetaClassDescription<float>()).get();
        if (!mpAnimTransformValue) ConsolePrintf("%s\n", mhNavCamAnim.GetName().DisplayText().c_str());
        if (mpAnimFOVValue && mpCamera && mpFOVValue) {
            mpFOVValue->mValue = CameraFieldOfView(mpCamera);
            mpFOVValue->mContribution = 1.0f;
        }
    }
    mbMoving = true;
}

float NavCam::FindBestTrackTime(const Vector3& targetPos) {
    // Without an "absoluteNode" value there is nothing to sample: 0, like no animation.
    if (!mpTarget.Get() || !mpNavAnimation || !mpAnimTransformValue) return 0.0f;
    Camera* camera = GetCamera();
    if (!camera) return 0.0f;
    const float length = mpNavAnimation->mLength;
    float start = 0.0f, end = length, step = 0.1f;
    float bestTime = kNone, bestDistance = kNone, closestTime = kNone, closestDistance = kNone;

    Node* parent = nullptr;
    Ptr<Agent> cameraAgent;
    camera->GetAgent(cameraAgent);
    if (cameraAgent && cameraAgent->mpNode) parent = cameraAgent->mpNode->GetParent();
    const ViewPlanes planes(*camera);

    for (;;) {
        for (float t = start; t < end; t += step) {
            if (mpController) mpController->SetTime(t);
            ComputedValue<Transform> sample;
            const float weight = mpController ? mpController->GetEffectiveContribution() : 1.0f;
            mpAnimTransformValue->ComputeValue(&sample, nullptr, t, &weight);
            Transform world = sample.mValue;
            if (parent) {
                const Transform& p = parent->GetWorldTransform();
                world = Transform(p.mRot * world.mRot, p.TransformPoint(world.mTrans));
            }
            const Vector3 q = QuaternionRotateVector(targetPos - world.mTrans, world.mRot.Conjugate());
            // Behind the camera counts as infinitely far off axis.
            const float z = q.z > 0.0f ? 0.0f : -1000000.0f;
            const float distance = std::sqrt(q.x * q.x + q.y * q.y + z * z);
            if (distance < closestDistance) closestTime = t, closestDistance = distance;
            if (planes.Inside(q) && distance < bestDistance) bestTime = t, bestDistance = distance;
        }
        if (bestTime == kNone) return ClampFloat(closestTime, mAnimationMinTime, mAnimationMaxTime);
        start = std::max(bestTime - step, 0.0f);
        end = std::min(bestTime + step, length);
        step *= 0.1f;
        if (!(step > 0.0001f)) return ClampFloat(bestTime, mAnimationMinTime, mAnimationMaxTime);
    }
}
