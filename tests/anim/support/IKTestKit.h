#pragma once
// Shared by the inverse-kinematics tests: an arm skeleton (shoulder, elbow, hand, with a head
// and a leg beside it), a world whose agents get it, a frame counter the tests advance, and
// small checks on positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/AnimationMixerInstall.h"
#include "anim/IKSolver.h"
#include "anim/InverseKinematics.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/ThreadScratch.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Skeleton.h"
#include "scene/support/AgentWorld.h"
#include "anim/support/KnightRoom.h"

namespace iktest {

// root -> shoulder (0, 1, 0) -> elbow (1, 0, 0) -> hand (1.5, 0, 0); head (0, 1, 0) and
// finger (0.2, 0, 0) under the hand; leg under the root.
inline Skeleton Arm() {
    Skeleton s;
    animtest::AddBone(s, "shoulder", -1, {0, 1, 0});
    animtest::AddBone(s, "elbow", 0, {1, 0, 0});
    animtest::AddBone(s, "hand", 1, {1.5f, 0, 0});
    animtest::AddBone(s, "head", 0, {0, 1, 0});
    animtest::AddBone(s, "leg", -1, {0, -1, 0});
    animtest::AddBone(s, "finger", 2, {0.2f, 0, 0});
    return s;
}

inline float DistanceOf(const Vector3& a, const Vector3& b) { return std::sqrt(DistanceSquared(a, b)); }

inline bool FiniteTransform(const Transform& t) {
    for (float v : {t.mTrans.x, t.mTrans.y, t.mTrans.z, t.mRot.x, t.mRot.y, t.mRot.z, t.mRot.w})
        if (!std::isfinite(v)) return false;
    return true;
}

inline int32_t gIKFrame = 1;
inline int32_t IKFrame() { return gIKFrame; }

class IKWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        InitModulePropertyHandles(nullptr);
        SkeletonInstanceAnim::InstallHooks();
        InverseKinematicsSetup::Register();
        gIKFrame = 1;
        ResourceRuntimeHooks::SetFrameCounter(&IKFrame);
        PlaybackController::CollectReleased();
        StoredSet("module_skeleton.prop");
        PutSkeleton("arm.skl", Arm());
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        mControllers.clear();
        AgentWorld::TearDown();
        PlaybackController::CollectReleased();
        animtest::RemoveSkeletonHooks();
        SetIKSkeletonFactory(nullptr);
        ShutdownModulePropertyHandles();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
    }

    void PutSkeleton(const char* name, Skeleton skeleton) {
        mGame->Put(name, scenetest::StreamBytesOf(&skeleton, GetMetaClassDescription<Skeleton>()));
    }
    // An agent named name whose class gives it the skeleton of file.
    Agent* Armed(const char* name, const Vector3& pos = Vector3(), const Quaternion& rot = Quaternion(),
                 const char* file = "arm.skl") {
        const std::string cls = std::string(file) + ".prop";
        Handle<PropertySet> set = StoredSet(cls.c_str(), [&](PropertySet& s) {
            s.AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
            s.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress(file)), true);
        });
        return mRoom->CreateAgent(name, set, pos, rot, false);
    }
    Agent* Plain(const char* name, const Vector3& pos) {
        return mRoom->CreateAgent(name, StoredSet("plain.prop"), pos, Quaternion(), false);
    }
    static SkeletonInstance* SkeletonOf(Agent* agent) {
        return agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    }
    static SklNodeData* Bone(SkeletonInstance* s, const char* name) {
        return SkeletonInstanceAnim::FindSklNodeData(*s, Symbol(name));
    }
    PlaybackController* Controller() {
        Ptr<PlaybackController> c(new PlaybackController);
        c->SetLength(1.0f);
        mControllers.push_back(c);
        return c.get();
    }
    // Bone name's world position relative to the skeleton's root node.
    static Vector3 InRoot(SkeletonInstance* s, const char* name) {
        const Transform root = s->mpRootNode->GetWorldTransform();
        const Transform w = Bone(s, name)->mNode.GetWorldTransform();
        return QuaternionRotateVector(w.mTrans - root.mTrans, root.mRot.Conjugate());
    }

    Scene* mRoom = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
};

} // namespace iktest
