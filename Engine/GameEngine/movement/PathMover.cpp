#include "movement/PathMover.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "core/ComputedValueDerived.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "movement/Path.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkAnimatorPriorities.h"
#include "movement/WalkBoxPathFinder.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/PathTo.h"
#include "scene/Scene.h"
#include "script/ScriptEngineHost.h"

namespace {

const Symbol kPathMoverAbsoluteNode("absoluteNode");
const Symbol kPathMoverRelativeNode("relativeNode");
const Symbol kPathMoverWalkBoxesKey("Walk Animator - Walk Boxes");
const Symbol kPathMoverDistanceKey("Distance Traveled");
constexpr uint32_t kPathMoverValueFlag = 0x80000;
constexpr float kPathMoverDefaultTurnRate = 12.5f;

using PathMoverForwardCallback = MethodOptimizedImpl<PathMover, void (*)(Animation*)>;

float PathMoverSceneScale(Agent* agent) { return agent && agent->mpScene ? agent->mpScene->mTimeScale : 1.0f; }

} // namespace

Handle<WalkBoxes> PathAgentWalkBoxes(Agent* agent) {
    if (!agent) return Handle<WalkBoxes>();
    if (PropertySet* props = agent->mhAgentProps.GetObject())
        if (auto* named = props->GetKeyValuePtr<Handle<WalkBoxes>>(kPathMoverWalkBoxesKey, true))
            if (named->GetObject()) return *named;
    if (agent->mpScene) return agent->mpScene->mhWalkBoxes;
    return Handle<WalkBoxes>();
}

PathMover::PathMover() {
    auto* value = static_cast<SingleValue<Transform>*>(::GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
    if (!value) return;
    value->SetName(kPathMoverAbsoluteNode);
    value->SetFlagsHighByte(AnimationManager::kClassNode);
    value->SetFlags(kPathMoverValueFlag);
    if (AddValue(value)) mpTransformValue = value;
    else ::GetMetaClassDescription<SingleValue<Transform>>()->DeleteObject(value);
}

PathMover::~PathMover() {
    if (mpWalkAnimator) mpWalkAnimator->mForwardAnimCallbacks.RemoveForObject(this);
    mpWalkAnimator = nullptr;
    SetPath(nullptr);
    SetForwardAnimation(nullptr);
    mpController = nullptr;
    mpAgent = nullptr;
    mpPathTo = nullptr;
    mpTransformValue = nullptr;
}

PathMover* PathMover::Get(Agent* agent, bool make) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<PathMover>(Symbol(), make);
}

void PathMover::SetAgent(Agent* agent) {
    if (mpAgent.get() == agent) return;
    if (mpWalkAnimator) mpWalkAnimator->mForwardAnimCallbacks.RemoveForObject(this);
    mpWalkAnimator = nullptr;
    mpPathTo = nullptr;
    mpAgent = agent;
    if (!agent || !agent->mpNode) return;
    if (AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true))
        manager->mpAgent = agent;
    if (auto* walk = agent->mpNode->GetObjData<WalkAnimator>(Symbol(), false)) {
        mpWalkAnimator = walk;
        SetForwardAnimation(walk->mpForwardAnimation.get());
        walk->mForwardAnimCallbacks.Add(new PathMoverForwardCallback(this, &PathMover::OnForwardAnimation));
    }
    mpPathTo = ::PathTo::Get(agent);
}

Ptr<PlaybackController> PathMover::PathTo(const Vector3& goal) {
    const bool wasFollowing = mpPath != nullptr;
    SetPath(nullptr);
    Agent* agent = mpAgent.get();
    if (!agent || !agent->mpNode) return nullptr;
    Handle<WalkBoxes> boxes = PathAgentWalkBoxes(agent);
    WalkBoxes* box = boxes.GetObject();
    if (!box) return nullptr;

    auto* path = new Path();
    path->mhWalkBoxes = boxes;
    bool pathing = true;
    if (mpPathTo) {
        mMaxDistanceToTravel = mpPathTo->mMaxPathLength;
        pathing = mpPathTo->mEnablePathing;
    }
    if (pathing) {
        const Vector3 start = agent->mpNode->GetWorldTransform().mTrans;
        if (WalkBoxFindPath(*box, start, goal, 0.0f, *path, true) && path->GetLength() > 0.0f) {
            mpController = new PlaybackController();
            mpController->SetName(Symbol((agent->mName + " - Path mover controller").c_str()));
            mpController->SetScene(agent->mpScene);
            mpController->SetFlags(PlaybackController::eDrift);
            mpController->SetPriority(WalkAnimatorPriorities::GetForwardPriority());
            if (AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true)) {
                manager->mpAgent = agent;
                manager->ApplyAnimation(mpController.get(), this, AnimationManager::kAllTargets);
            }
            SetPath(path);
            UpdateTransform();
            mpController->SetLength(1.0f);
            mpController->SetFlags(PlaybackController::eLooping);
            mpController->Play();
            Ptr<PlaybackController> result = mpController;
            if (wasFollowing) Update();
            return result;
        }
    }
    delete path;
    return nullptr;
}

void PathMover::SetPath(Path* path) {
    if (mpPath) {
        if (mpPathTo && mDistanceAlongPath > 0.0f && mpAgent)
            if (PropertySet* props = mpAgent->mhAgentProps.GetObject())
                props->SetKeyValue(kPathMoverDistanceKey, mpPathTo->mDistanceTraveled + mDistanceAlongPath, true);
        delete mpPath;
        mpPath = nullptr;
        if (mpController) mpController->Stop();
    }
    mpPath = path;
    if (path) {
        mDistanceAlongPath = 0.0f;
    } else if (mpController) {
        Ptr<PlaybackController> ending = std::move(mpController);
        ending->Kill();
    }
}

void PathMover::SetForwardAnimation(Animation* animation) {
    if (mpForwardAnimation.get() == animation) return;
    if (mpForwardController) {
        Ptr<PlaybackController> ending = std::move(mpForwardController);
        ending->Kill();
    }
    mpForwardValue = nullptr;
    mpForwardAnimation = animation;
    if (!animation) return;
    Agent* agent = mpAgent.get();
    mpForwardController = new PlaybackController();
    if (agent) mpForwardController->SetName(Symbol((agent->mName + " - Path mover forward velocity controller").c_str()));
    mpForwardController->SetFlags(PlaybackController::eLooping);
    mpForwardController->SetLength(animation->mLength);
    mpForwardController->Play();
    if (agent) mpForwardController->SetScene(agent->mpScene);
    mpForwardValue = animation->FindValue(kPathMoverRelativeNode, ::GetMetaClassDescription<Transform>());
}

void PathMover::Update() {
    const float dt = GetScriptEngineHost().GetFrameTime() * PathMoverSceneScale(mpAgent.get());
    if (!mpPath) return;
    if (mDistanceAlongPath >= mpPath->GetLength() || mDistanceAlongPath >= mMaxDistanceToTravel) {
        SetPath(nullptr);
        return;
    }
    if (mpForwardValue && mpForwardController) {
        PlaybackController& forward = *mpForwardController;
        forward.SetTime(forward.GetTime() + dt);
        if (mpWalkAnimator) mpWalkAnimator->SetForwardSampling(true);
        Vector3 velocity;
        if (forward.HasFlags(PlaybackController::eActive)) {
            ComputedValue<Transform> s{ComputedValueInitial<Transform>::Value(), Transform(), 0.0f, 0.0f, 1.0f};
            mpForwardValue->ComputeValue(&s, &forward, forward.GetTime(), kFullWeights);
            // Applied to the identity: only the weighted translation counts for the speed.
            velocity = s.mValue.mTrans * (s.mTranslationContribution * forward.GetContribution());
        }
        mSpeed = (mpController ? mpController->GetEffectiveTimeScale() : 1.0f) * velocity.z;
        if (mpWalkAnimator) mpWalkAnimator->SetForwardSampling(false);
    } else {
        mSpeed = 1.0f;
    }
    mDistanceAlongPath = std::max(std::min(mDistanceAlongPath + dt * mSpeed * mScale, mMaxDistanceToTravel), 0.0f);
    UpdateTransform();
}

void PathMover::UpdateTransform() {
    if (!mpPath || !mpTransformValue) return;
    const Vector3 p0 = mpPath->GetPointAtDistance(mDistanceAlongPath);
    const Vector3 p1 = mpPath->GetPointAtDistance(mDistanceAlongPath + 0.01f);
    Vector3 direction = p1 - p0;
    direction.y = 0.0f;
    direction.Normalize();
    if (direction.Length() > 0.01f) {
        Quaternion facing;
        facing.SetDirection(direction);
        mTargetFacing = facing;
    }
    const float rate = mpWalkAnimator ? mpWalkAnimator->mTurnDampen : kPathMoverDefaultTurnRate;
    const float t = std::min(GetScriptEngineHost().GetFrameTime() * rate, 1.0f);
    Quaternion current;
    if (Agent* agent = mpAgent.get(); agent && agent->mpNode) current = agent->mpNode->GetWorldTransform().mRot;
    Transform value;
    current.Slerp(mTargetFacing, t, value.mRot);
    value.mTrans = p0;
    mpTransformValue->SetValue(value);
}

bool PathMover::IsPathing() const { return mpController && mpController->HasFlags(PlaybackController::eActive); }

float PathMover::GetDistanceRemaining() const { return mpPath ? mpPath->GetLength() - mDistanceAlongPath : 0.0f; }

void PathMover::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, PathMover, Animation);
    GE_META_MEMBER_AS(d, PathMover, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER_AS(d, PathMover, mpPath, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, PathMover, mpController, 0);
    GE_META_MEMBER(d, PathMover, mbRun, 0);
    GE_META_MEMBER(d, PathMover, mScale, 0);
    GE_META_MEMBER(d, PathMover, mSpeed, 0);
    GE_META_MEMBER(d, PathMover, mDistanceAlongPath, 0);
    GE_META_MEMBER(d, PathMover, mMaxDistanceToTravel, 0);
}
