#include "anim/IKSolver.h"

#include <algorithm>
#include <cmath>

#include "anim/SkeletonInstanceAnim.h"
#include "core/Quaternion.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"

namespace {

constexpr float kIKSolverPi = 3.14159265f;
// Deeper node chains than this hang their top under the root bone (a hierarchy is never
// this deep; the bound only keeps a damaged one from recursing without end).
constexpr int32_t kIKSolverMaxDepth = 512;

bool IKSolverFinite(const Transform& t, bool withRotation) {
    const float v[7] = {t.mTrans.x, t.mTrans.y, t.mTrans.z, t.mRot.x, t.mRot.y, t.mRot.z, t.mRot.w};
    for (int i = 0; i < (withRotation ? 7 : 3); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

Quaternion IKSolverNormalized(Quaternion q) {
    const float len2 = q.LengthSquared();
    if (!(len2 > 1e-20f) || !std::isfinite(len2)) return Quaternion();
    return q * (1.0f / std::sqrt(len2));
}

// The shortest rotation turning unit vector a onto unit vector b.
Quaternion IKSolverRotationBetween(const Vector3& a, const Vector3& b) {
    const float d = Dot(a, b);
    if (d >= 1.0f - 1e-7f) return Quaternion();
    if (d <= -1.0f + 1e-6f) {
        // Opposite: half a turn about any axis across a.
        Vector3 axis = Cross(a, Vector3(1.0f, 0.0f, 0.0f));
        if (axis.LengthSquared() < 1e-6f) axis = Cross(a, Vector3(0.0f, 1.0f, 0.0f));
        axis.Normalize();
        return Quaternion(axis.x, axis.y, axis.z, 0.0f);
    }
    const Vector3 c = Cross(a, b);
    return IKSolverNormalized(Quaternion(c.x, c.y, c.z, 1.0f + d));
}

float IKSolverClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IKSolverFullRange(float lo, float hi) { return lo <= -kIKSolverPi + 1e-4f && hi >= kIKSolverPi - 1e-4f; }

constexpr float kIKSolverDamping = 1e-4f;

// Solves m x = b; false when m is (nearly) singular.
bool IKSolverSolve3(const float m[3][3], const Vector3& b, Vector3& x) {
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    const float v[3] = {b.x, b.y, b.z};
    float out[3];
    for (int c = 0; c < 3; ++c) {
        float a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = j == c ? v[i] : m[i][j];
        out[c] = inv * (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]));
    }
    x = Vector3(out[0], out[1], out[2]);
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// The rotation by the rotation vector w (axis times angle, the angle at most half a turn).
Quaternion IKSolverTurn(const Vector3& w) {
    const float angle = std::sqrt(w.LengthSquared());
    if (!(angle > 1e-9f) || !std::isfinite(angle)) return Quaternion();
    Quaternion q;
    q.SetAxisAngle(w / angle, angle > kIKSolverPi ? kIKSolverPi : angle);
    return q;
}

} // namespace

IKSolverChain::~IKSolverChain() {
    if (mpOwner) mpOwner->RemoveChain(this);
}

IKSolverSkeleton::~IKSolverSkeleton() {
    while (IKSolverChain* chain = mChains.GetHead()) {
        mChains.Remove(chain);
        chain->mpOwner = nullptr;
    }
}

IKSkeleton* CreateIKSolverSkeleton() { return new IKSolverSkeleton(); }

IKChain* IKSolverSkeleton::CreateChain(Symbol endNode, int32_t boneCount, bool matchRotation) {
    auto* chain = new IKSolverChain(this, endNode, boneCount, matchRotation);
    mChains.PushBack(chain);
    mbNeedsRebuild = true;
    return chain;
}

void IKSolverSkeleton::RemoveChain(IKSolverChain* chain) {
    if (!chain || chain->mpOwner != this) return;
    mChains.Remove(chain);
    chain->mpOwner = nullptr;
    mbNeedsRebuild = true;
}

int32_t IKSolverSkeleton::FindBone(Symbol name) const {
    for (size_t i = 0; i < mBones.size(); ++i)
        if (mBones[i].mName == name) return int32_t(i);
    return -1;
}

bool IKSolverSkeleton::GetBoneResult(Symbol node, Transform& out) {
    const int32_t i = FindBone(node);
    if (i < 0) return false;
    out = mBones[size_t(i)].mRelative;
    return true;
}

int32_t IKSolverSkeleton::AddBoneForNode(SkeletonInstance& inst, const Skeleton* resource, SklNodeData& node,
                                         int32_t depth) {
    if (const int32_t found = FindBone(node.mNode.mName); found >= 0) return found;
    int32_t parent = 0;
    if (Node* parentNode = node.mNode.GetParent(); parentNode && depth < kIKSolverMaxDepth) {
        parent = FindBone(parentNode->mName);
        if (parent < 0) {
            SklNodeData* data = SkeletonInstanceAnim::FindBoneOrExtraNode(inst, parentNode->mName);
            parent = data && &data->mNode == parentNode ? AddBoneForNode(inst, resource, *data, depth + 1) : 0;
        }
    }
    Bone bone;
    bone.mName = node.mNode.mName;
    bone.mParent = parent;
    const int32_t entry = resource ? resource->FindEntryIndex(bone.mName) : -1;
    if (entry >= 0) {
        const Skeleton::Entry& e = resource->mEntries[entry];
        bone.mBind = Transform{e.mLocalQuat, e.mLocalPos};
        const BoneContraints& c = e.mConstraints;
        if (c.mBoneType == BoneContraints::eBoneType_Hinge) bone.mJointType = eJointHinge;
        else bone.mJointType = eJointBall;
        bone.mHingeAxis = c.mHingeAxis;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const float lo = c.mAxisRange[axis].min, hi = c.mAxisRange[axis].max;
            // A range the data cannot mean (reversed, or not a number) leaves the axis free.
            if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi) {
                bone.mMin[axis] = lo;
                bone.mMax[axis] = hi;
            }
        }
    }
    bone.mRelative = node.mNode.mLocalXform;
    mBones.push_back(bone);
    return int32_t(mBones.size()) - 1;
}

void IKSolverSkeleton::Rebuild(SkeletonInstance& inst) {
    const Skeleton* resource = inst.mhSkeleton.GetObject();
    mBones.clear();
    Bone root;
    root.mName = inst.mpRootNode ? inst.mpRootNode->mName : Symbol("Skeleton Instance");
    mBones.push_back(root);
    for (IKSolverChain* chain = mChains.GetHead(); chain; chain = IntrusiveList<IKSolverChain, 0>::Next(chain))
        if (SklNodeData* end = SkeletonInstanceAnim::FindBoneOrExtraNode(inst, chain->mEndNode))
            AddBoneForNode(inst, resource, *end, 0);
    for (IKSolverChain* chain = mChains.GetHead(); chain; chain = IntrusiveList<IKSolverChain, 0>::Next(chain)) {
        chain->mBones.clear();
        const int32_t end = chain->mEndNode == mBones[0].mName ? -1 : FindBone(chain->mEndNode);
        if (end < 0) continue;
        std::vector<int32_t> path{end};
        for (int32_t i = 1, at = end; i < chain->mBoneCount; ++i) {
            at = mBones[size_t(at)].mParent;
            if (at < 0) break; // past the top: the chain starts at the root bone
            path.push_back(at);
        }
        chain->mBones.assign(path.rbegin(), path.rend());
    }
    mbNeedsRebuild = false;
}

void IKSolverSkeleton::ComputeAbsolute() {
    for (Bone& bone : mBones)
        bone.mAbsolute = bone.mParent < 0 ? bone.mRelative
                                          : mBones[size_t(bone.mParent)].mAbsolute.Compose(bone.mRelative);
}

void IKSolverSkeleton::ApplyLimits(Bone& bone) const {
    Quaternion& q = bone.mRelative.mRot;
    if (bone.mJointType == eJointHinge) {
        Vector3 axis = bone.mHingeAxis;
        if (!(axis.LengthSquared() > 1e-12f) || !std::isfinite(axis.LengthSquared())) axis = Vector3(0.0f, 0.0f, 1.0f);
        axis.Normalize();
        // The twist about the axis, its angle limited by the first range.
        const float p = Dot(Vector3(q.x, q.y, q.z), axis);
        float angle = 2.0f * std::atan2(p, q.w);
        if (angle > kIKSolverPi) angle -= 2.0f * kIKSolverPi;
        if (angle < -kIKSolverPi) angle += 2.0f * kIKSolverPi;
        q.SetAxisAngle(axis, IKSolverClamp(angle, bone.mMin[0], bone.mMax[0]));
        return;
    }
    bool free = true;
    for (int32_t i = 0; i < 3; ++i) free = free && IKSolverFullRange(bone.mMin[i], bone.mMax[i]);
    if (free) return;
    float e[3];
    q.GetEuler(e[0], e[1], e[2]);
    for (int32_t i = 0; i < 3; ++i) e[i] = IKSolverClamp(e[i], bone.mMin[i], bone.mMax[i]);
    q.SetEuler(e[0], e[1], e[2]);
}

void IKSolverSkeleton::Sweep(const IKSolverChain& chain) {
    const size_t n = chain.mBones.size();
    if (n < 2) return;
    const Vector3 goal = chain.mGoal.mTrans;
    const int32_t endIndex = chain.mBones[n - 1];
    for (size_t k = n - 1; k-- > 0;) {
        ComputeAbsolute();
        Bone& bone = mBones[size_t(chain.mBones[k])];
        const Vector3 at = bone.mAbsolute.mTrans;
        Vector3 toEnd = mBones[size_t(endIndex)].mAbsolute.mTrans - at;
        Vector3 toGoal = goal - at;
        // A zero-length reach has no direction to turn.
        if (toEnd.LengthSquared() < 1e-14f || toGoal.LengthSquared() < 1e-14f) continue;
        toEnd = toEnd / std::sqrt(toEnd.LengthSquared());
        toGoal = toGoal / std::sqrt(toGoal.LengthSquared());
        const Quaternion turn = IKSolverRotationBetween(toEnd, toGoal);
        const Quaternion parent = bone.mParent < 0 ? Quaternion() : mBones[size_t(bone.mParent)].mAbsolute.mRot;
        bone.mRelative.mRot = IKSolverNormalized(parent.Conjugate() * turn * bone.mAbsolute.mRot);
        ApplyLimits(bone);
    }
}

void IKSolverSkeleton::Refine(const IKSolverChain& chain) {
    const size_t n = chain.mBones.size();
    if (n < 2) return;
    ComputeAbsolute();
    const Vector3 goal = chain.mGoal.mTrans;
    auto reach = [&]() { return goal - mBones[size_t(chain.mBones.back())].mAbsolute.mTrans; };
    const Vector3 e = reach();
    const float before = e.LengthSquared();
    if (before <= kTolerance * kTolerance) return;
    // Damped least squares on small turns of every joint: for a joint at P turning by w the
    // end moves by w x (end - P), so J J^T sums |r|^2 I - r r^T over the joints.
    float m[3][3] = {{kIKSolverDamping, 0, 0}, {0, kIKSolverDamping, 0}, {0, 0, kIKSolverDamping}};
    std::vector<Vector3> arms(n - 1);
    const Vector3 end = mBones[size_t(chain.mBones.back())].mAbsolute.mTrans;
    for (size_t k = 0; k + 1 < n; ++k) {
        const Vector3 r = end - mBones[size_t(chain.mBones[k])].mAbsolute.mTrans;
        arms[k] = r;
        const float rr = r.LengthSquared();
        const float v[3] = {r.x, r.y, r.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] += (i == j ? rr : 0.0f) - v[i] * v[j];
    }
    Vector3 y;
    if (!IKSolverSolve3(m, e, y)) return;
    std::vector<Quaternion> saved(n);
    for (size_t k = 0; k < n; ++k) saved[k] = mBones[size_t(chain.mBones[k])].mRelative.mRot;
    // Back-tracking: halve the step until the end comes closer.
    for (float step = 1.0f; step > 0.05f; step *= 0.5f) {
        for (size_t k = 0; k + 1 < n; ++k) {
            Bone& bone = mBones[size_t(chain.mBones[k])];
            const Quaternion parent = bone.mParent < 0 ? Quaternion() : mBones[size_t(bone.mParent)].mAbsolute.mRot;
            const Vector3 turn = QuaternionRotateVector(Cross(arms[k], y) * step, parent.Conjugate());
            bone.mRelative.mRot = IKSolverNormalized(IKSolverTurn(turn) * saved[k]);
            ApplyLimits(bone);
        }
        ComputeAbsolute();
        if (reach().LengthSquared() < before) return;
        for (size_t k = 0; k < n; ++k) mBones[size_t(chain.mBones[k])].mRelative.mRot = saved[k];
        ComputeAbsolute();
    }
}

float IKSolverSkeleton::GapSquared(const IKSolverChain& chain) const {
    return (chain.mGoal.mTrans - mBones[size_t(chain.mBones.back())].mAbsolute.mTrans).LengthSquared();
}

bool IKSolverSkeleton::OutOfReach(const IKSolverChain& chain) const {
    const Vector3 start = mBones[size_t(chain.mBones[0])].mAbsolute.mTrans;
    float reach = 0.0f;
    for (size_t k = 0; k + 1 < chain.mBones.size(); ++k)
        reach += std::sqrt(DistanceSquared(mBones[size_t(chain.mBones[k + 1])].mAbsolute.mTrans,
                                           mBones[size_t(chain.mBones[k])].mAbsolute.mTrans));
    return DistanceSquared(chain.mGoal.mTrans, start) >= reach * reach;
}

void IKSolverSkeleton::Straighten(const IKSolverChain& chain) {
    const Vector3 goal = chain.mGoal.mTrans;
    for (size_t k = 0; k + 1 < chain.mBones.size(); ++k) {
        ComputeAbsolute();
        Bone& bone = mBones[size_t(chain.mBones[k])];
        Vector3 toNext = mBones[size_t(chain.mBones[k + 1])].mAbsolute.mTrans - bone.mAbsolute.mTrans;
        Vector3 toGoal = goal - bone.mAbsolute.mTrans;
        if (toNext.LengthSquared() < 1e-14f || toGoal.LengthSquared() < 1e-14f) continue;
        toNext = toNext / std::sqrt(toNext.LengthSquared());
        toGoal = toGoal / std::sqrt(toGoal.LengthSquared());
        const Quaternion parent = bone.mParent < 0 ? Quaternion() : mBones[size_t(bone.mParent)].mAbsolute.mRot;
        bone.mRelative.mRot =
            IKSolverNormalized(parent.Conjugate() * IKSolverRotationBetween(toNext, toGoal) * bone.mAbsolute.mRot);
        ApplyLimits(bone);
    }
    ComputeAbsolute();
}

bool IKSolverSkeleton::OnGoalLine(const IKSolverChain& chain) const {
    const size_t n = chain.mBones.size();
    // One bone only turns: pointing at the goal is the best it can do.
    if (n < 3) return false;
    const Vector3 start = mBones[size_t(chain.mBones[0])].mAbsolute.mTrans;
    Vector3 line = chain.mGoal.mTrans - start;
    const float length2 = line.LengthSquared();
    if (!(length2 > 1e-12f)) return false;
    line = line / std::sqrt(length2);
    for (size_t k = 1; k < n; ++k) {
        const Vector3 r = mBones[size_t(chain.mBones[k])].mAbsolute.mTrans - start;
        if (Cross(r, line).LengthSquared() > kOnLineSine * kOnLineSine * r.LengthSquared()) return false;
    }
    return true;
}

void IKSolverSkeleton::TurnOffLine(const IKSolverChain& chain) {
    const Vector3 start = mBones[size_t(chain.mBones[0])].mAbsolute.mTrans;
    const Vector3 line = (chain.mGoal.mTrans - start).Normalized();
    // Any direction across the line; the world axis least along it gives a clean one.
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    Vector3 across = axes[0];
    for (const Vector3& axis : axes)
        if (std::fabs(Dot(axis, line)) < std::fabs(Dot(across, line))) across = axis;
    across = Cross(line, across).Normalized();
    // The first joint, from the start, that its limits let leave the line.
    for (size_t k = 0; k + 1 < chain.mBones.size(); ++k) {
        Bone& bone = mBones[size_t(chain.mBones[k])];
        const Quaternion parent = bone.mParent < 0 ? Quaternion() : mBones[size_t(bone.mParent)].mAbsolute.mRot;
        const Quaternion saved = bone.mRelative.mRot;
        Vector3 axis = across;
        if (bone.mJointType == eJointHinge) axis = QuaternionRotateVector(bone.mHingeAxis, parent);
        const Quaternion turn = IKSolverTurn(axis.Normalized() * kOffLineTurn);
        bone.mRelative.mRot = IKSolverNormalized(parent.Conjugate() * turn * bone.mAbsolute.mRot);
        ApplyLimits(bone);
        ComputeAbsolute();
        if (!OnGoalLine(chain)) return;
        bone.mRelative.mRot = saved;
        ComputeAbsolute();
    }
}

void IKSolverSkeleton::Solve(SkeletonInstance& inst) {
    mpSkeletonInstance = &inst;
    if (mbNeedsRebuild) Rebuild(inst);
    if (inst.mpRootNode) inst.mpRootNode->GetWorldTransform();
    // Chain bones keep the previous solve's rotation; every translation follows the pose.
    for (size_t i = 1; i < mBones.size(); ++i) {
        SklNodeData* node = SkeletonInstanceAnim::FindBoneOrExtraNode(inst, mBones[i].mName);
        if (!node) continue;
        if (node->mFlags & SklNodeData::eIKDriven) mBones[i].mRelative.mTrans = node->mNode.mLocalXform.mTrans;
        else mBones[i].mRelative = node->mNode.mLocalXform;
    }
    for (IKSolverChain* chain = mChains.GetHead(); chain; chain = IntrusiveList<IKSolverChain, 0>::Next(chain)) {
        if (!chain->mbDirty) continue;
        for (int32_t b : chain->mBones)
            if (SklNodeData* node = SkeletonInstanceAnim::FindBoneOrExtraNode(inst, mBones[size_t(b)].mName))
                mBones[size_t(b)].mRelative = node->mNode.mLocalXform;
        chain->mbDirty = false;
    }
    // Chains turned off their goal's line, with the best rotations they had before.
    std::vector<Unstuck> unstuck;
    for (int32_t iteration = 0; iteration < kMaxIterations; ++iteration) {
        bool done = true;
        for (IKSolverChain* chain = mChains.GetHead(); chain; chain = IntrusiveList<IKSolverChain, 0>::Next(chain)) {
            // A goal that is not a place leaves the chain as it was.
            if (chain->mBones.size() < 2 || !IKSolverFinite(chain->mGoal, false)) continue;
            ComputeAbsolute();
            const float before = GapSquared(*chain);
            if (before <= kTolerance * kTolerance) continue;
            done = false;
            if (OutOfReach(*chain)) {
                // Straight toward the goal is the answer; the least-squares step has no gap
                // it can close there and only wanders.
                Straighten(*chain);
                Sweep(*chain);
                continue;
            }
            Sweep(*chain);
            Refine(*chain);
            ComputeAbsolute();
            const float after = GapSquared(*chain);
            if (after < before || !OnGoalLine(*chain)) continue;
            auto kept = std::find_if(unstuck.begin(), unstuck.end(), [&](const Unstuck& u) { return u.mpChain == chain; });
            if (kept == unstuck.end()) kept = unstuck.insert(unstuck.end(), Unstuck{chain, after, {}});
            if (kept->mRotations.empty() || after < kept->mGapSquared) {
                kept->mGapSquared = after;
                kept->mRotations.clear();
                for (int32_t b : chain->mBones) kept->mRotations.push_back(mBones[size_t(b)].mRelative.mRot);
            }
            TurnOffLine(*chain);
        }
        if (done) break;
    }
    // A turn off the line that led nowhere better is taken back.
    for (const Unstuck& u : unstuck) {
        ComputeAbsolute();
        if (!(GapSquared(*u.mpChain) > u.mGapSquared)) continue;
        for (size_t k = 0; k < u.mRotations.size(); ++k) mBones[size_t(u.mpChain->mBones[k])].mRelative.mRot = u.mRotations[k];
    }
    ComputeAbsolute();
    for (IKSolverChain* chain = mChains.GetHead(); chain; chain = IntrusiveList<IKSolverChain, 0>::Next(chain)) {
        if (chain->mBones.empty() || !IKSolverFinite(chain->mGoal, chain->mbMatchRotation)) continue;
        Bone& end = mBones[size_t(chain->mBones.back())];
        const Quaternion parent = end.mParent < 0 ? Quaternion() : mBones[size_t(end.mParent)].mAbsolute.mRot;
        if (chain->mbMatchRotation)
            end.mRelative.mRot = IKSolverNormalized(end.mRelative.mRot * end.mAbsolute.mRot.Conjugate() *
                                                    IKSolverNormalized(chain->mGoal.mRot));
        const Vector3 d = chain->mGoal.mTrans - end.mAbsolute.mTrans;
        // Close enough: the end is put onto the goal (d turned into the parent's frame).
        if (d.LengthSquared() < kSnapDistanceSquared) end.mRelative.mTrans += QuaternionRotateVector(d, parent.Conjugate());
    }
    ComputeAbsolute();
}
