// The mover's per-frame step: root motion from the relative mixer, outside moves taken
// over, then the absolute and additive values written into the node.
#include <cmath>

#include "anim/AnimationMixerBase.h"
#include "core/ComputedValueDerived.h"
#include "movement/Mover.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptEngineHost.h"

namespace {

// A missing mixer is the neutral sample: no weight, identity additive part.
ComputedValue<Transform> MoverSample(AnimationMixerBase* mixer) {
    ComputedValue<Transform> sample{ComputedValueInitial<Transform>::Value(), Transform(), 0.0f, 0.0f, 1.0f};
    if (mixer) mixer->ComputeValue(&sample, nullptr, 0.0f, nullptr);
    return sample;
}

Transform MoverApplySample(const ComputedValue<Transform>& s, const Transform& base) {
    Transform out;
    out.mTrans = base.mTrans + (s.mValue.mTrans - base.mTrans) * s.mTranslationContribution;
    base.mRot.Slerp(s.mValue.mRot, s.mRotationContribution, out.mRot);
    out.mTrans = out.mTrans + QuaternionRotateVector(s.mAdditiveValue.mTrans, out.mRot);
    out.mRot = out.mRot * s.mAdditiveValue.mRot;
    return out;
}

// Any rotation component differs, or the translations are 1e-4 apart or more.
bool MoverTransformsDiffer(const Transform& a, const Transform& b) {
    if (!(a.mRot == b.mRot)) return true;
    const Vector3 d = a.mTrans - b.mTrans;
    return d.x * d.x + d.y * d.y + d.z * d.z >= 1e-8f;
}

} // namespace

void Mover::Update(float step) {
    if (mFlags & eDisabled) return;
    Agent* agent = mpAgent.get();
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return;
    const float sceneScale = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    const float dt = step * GetScriptEngineHost().GetTimeScale() * sceneScale;
    // A stopped scene or clock moves nothing; a step of 0 only brings the node up to date.
    if (step != 0.0f && dt == 0.0f) return;
    if (sceneScale == 0.0f || !std::isfinite(dt)) return;

    if (mpRelativeMixer && dt != 0.0f) {
        const Transform velocity = MoverApplySample(MoverSample(mpRelativeMixer), Transform());
        mWorking.mTrans = mWorking.mTrans + QuaternionRotateVector(velocity.mTrans, node->mLocalXform.mRot) * dt;
    }
    if (MoverTransformsDiffer(node->mLocalXform, mLastWritten)) mWorking = node->mLocalXform;
    if (mpAbsoluteMixer) mWorking = MoverApplySample(MoverSample(mpAbsoluteMixer), mWorking);
    const Transform out = mpAdditiveMixer ? MoverApplySample(MoverSample(mpAdditiveMixer), mWorking) : mWorking;
    if (MoverTransformsDiffer(node->mLocalXform, out)) {
        node->mLocalXform = out;
        node->InvalidateWorldTransform();
    }
    mLastWritten = out;
}

void Mover::UpdateAll() {
    const float step = GetScriptEngineHost().GetFrameTime();
    List& list = GetList();
    for (Mover* m = list.GetHead(); m;) {
        Mover* next = List::Next(m);
        m->Update(step);
        m = next;
    }
}
