// The inverse-kinematics solver: reaching and straightening, joint limits, degenerate bones,
// the lazily rebuilt bone set shared by chains, kept rotations and restarts, matched
// rotation, the final snap, and chains that outlive their solver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "support/IKTestKit.h"

namespace {

using iktest::DistanceOf;
using Solver = IKSolverSkeleton;

class IKSolverWorld : public iktest::IKWorld {
protected:
    // The solver's bone of name in the root frame.
    static const Solver::Bone& SolvedBone(const Solver& solver, const char* name) {
        const int32_t i = solver.FindBone(Symbol(name));
        EXPECT_GE(i, 0) << name;
        return solver.GetBones()[size_t(i < 0 ? 0 : i)];
    }
    SkeletonInstance* ArmSkeleton(const char* file = "arm.skl") {
        SkeletonInstance* s = SkeletonOf(Armed("arm", Vector3(3, 0, -2), Quaternion(), file));
        EXPECT_TRUE(s);
        return s;
    }
};

Skeleton IKSolverLimitedArm(int32_t shoulderType, int32_t elbowType, int32_t handType) {
    Skeleton s = iktest::Arm();
    s.mEntries[0].mConstraints.mBoneType = shoulderType;
    s.mEntries[1].mConstraints.mBoneType = elbowType;
    s.mEntries[2].mConstraints.mBoneType = handType;
    return s;
}

} // namespace

TEST_F(IKSolverWorld, ReachableGoalsAreReachedAndUnreachableOnesStraightenTheChain) {
    SkeletonInstance* s = ArmSkeleton();
    ASSERT_TRUE(s);
    struct Case {
        const char* what;
        int32_t bones;
        Vector3 goal;
    };
    const Vector3 onSphere = Vector3(1, 1, 0) + Vector3(0, 1, 1) * (1.5f / std::sqrt(2.0f));
    const Case cases[] = {
        {"two bones, above", 3, {1.0f, 2.5f, 0.5f}},
        {"two bones, folded near", 3, {0.5f, 0.2f, 1.0f}},
        {"two bones, behind", 3, {-1.2f, 1.4f, -0.8f}},
        {"one bone, on its sphere", 2, onSphere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Solver solver;
        solver.Build(*s);
        std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), c.bones, false));
        chain->SetGoal(Transform{Quaternion(), c.goal});
        solver.Solve(*s);
        EXPECT_LT(DistanceOf(SolvedBone(solver, "hand").mAbsolute.mTrans, c.goal), 0.001f);
        EXPECT_NEAR(DistanceOf(SolvedBone(solver, "elbow").mAbsolute.mTrans, c.goal), 1.5f, 1e-3f)
            << "bone lengths are kept";
    }

    // Out of reach: the chain points at the goal, as long as it is.
    Solver solver;
    solver.Build(*s);
    std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, false));
    const Vector3 far(0.0f, 1.0f, 8.0f);
    chain->SetGoal(Transform{Quaternion(), far});
    solver.Solve(*s);
    EXPECT_LT(DistanceOf(SolvedBone(solver, "hand").mAbsolute.mTrans, Vector3(0, 1, 2.5f)), 0.01f);
    EXPECT_LT(DistanceOf(SolvedBone(solver, "elbow").mAbsolute.mTrans, Vector3(0, 1, 1)), 0.01f);
}

// A straight chain with its goal on its own line has no turn that helps at first (every
// joint already points at the goal, folded or not): the solver must still bend or unfold it.
TEST_F(IKSolverWorld, GoalsOnTheLineOfAStraightChainAreReachedOrStraightenedToward) {
    struct Arm {
        const char* what;
        Vector3 along; // the arm's direction at rest
    };
    const Arm arms[] = {{"along +x", {1, 0, 0}}, {"along -x (mirrored)", {-1, 0, 0}}, {"along +z", {0, 0, 1}}};
    struct Case {
        float at;     // the goal: shoulder + along x at,
        float offset; // moved this far beside the line (0: on it)
    };
    // 2 and 2.45 lie short of the reach (2.5), -2 behind the shoulder, -9 out of reach.
    const Case cases[] = {{2.0f, 0.0f}, {2.45f, 0.0f}, {-2.0f, 0.0f}, {-9.0f, 0.0f}, {9.0f, 0.0f}, {2.0f, 0.01f}};
    const Vector3 shoulder(0, 1, 0);
    for (const Arm& arm : arms) {
        Skeleton skeleton = iktest::Arm();
        skeleton.mEntries[1].mLocalPos = arm.along * 1.0f;
        skeleton.mEntries[2].mLocalPos = arm.along * 1.5f;
        const std::string file = std::string(arm.what) + ".skl";
        PutSkeleton(file.c_str(), skeleton);
        SkeletonInstance* s = ArmSkeleton(file.c_str());
        ASSERT_TRUE(s);
        // A sideways direction for the off-line goal.
        const Vector3 side = std::fabs(arm.along.z) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 0, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(arm.what) + " at " + std::to_string(c.at) + " off " + std::to_string(c.offset));
            const Vector3 goal = shoulder + arm.along * c.at + side * c.offset;
            Solver solver;
            solver.Build(*s);
            std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, false));
            chain->SetGoal(Transform{Quaternion(), goal});
            solver.Solve(*s);
            const Vector3 hand = SolvedBone(solver, "hand").mAbsolute.mTrans;
            const Vector3 elbow = SolvedBone(solver, "elbow").mAbsolute.mTrans;
            EXPECT_NEAR(DistanceOf(elbow, shoulder), 1.0f, 1e-3f) << "bone lengths are kept";
            EXPECT_NEAR(DistanceOf(hand, elbow), 1.5f, 1e-3f);
            const float reach = DistanceOf(goal, shoulder);
            if (reach <= 2.5f) {
                EXPECT_LT(DistanceOf(hand, goal), 0.001f);
            } else {
                // The best the chain can do: straight, pointing at the goal.
                const Vector3 toward = (goal - shoulder) / reach;
                EXPECT_LT(DistanceOf(hand, shoulder + toward * 2.5f), 0.01f);
                EXPECT_LT(DistanceOf(elbow, shoulder + toward * 1.0f), 0.01f);
            }
        }
    }
}

TEST_F(IKSolverWorld, HingeAndBallLimitsHoldAndNonsenseRangesLeaveAJointFree) {
    Skeleton limited = IKSolverLimitedArm(BoneContraints::eBoneType_Ball, BoneContraints::eBoneType_Hinge, 1);
    // Elbow: a hinge about z, 0 to 0.5. Shoulder: a ball within 0.3 of the pose on each angle.
    limited.mEntries[1].mConstraints.mHingeAxis = Vector3(0, 0, 1);
    limited.mEntries[1].mConstraints.mAxisRange[0] = TRange<float>(0.0f, 0.5f);
    for (int32_t axis = 0; axis < 3; ++axis) limited.mEntries[0].mConstraints.mAxisRange[axis] = TRange<float>(-0.3f, 0.3f);
    // Hand: a reversed range, an infinite bound and a NaN bound.
    limited.mEntries[2].mConstraints.mAxisRange[0] = TRange<float>(0.5f, -0.5f);
    limited.mEntries[2].mConstraints.mAxisRange[1] = TRange<float>(-std::numeric_limits<float>::infinity(), 1.0f);
    limited.mEntries[2].mConstraints.mAxisRange[2] = TRange<float>(std::nanf(""), 1.0f);
    PutSkeleton("limited.skl", limited);
    SkeletonInstance* s = ArmSkeleton("limited.skl");
    ASSERT_TRUE(s);

    for (const Vector3& goal : {Vector3(1.5f, -0.5f, 0.0f), Vector3(-1.0f, 3.0f, 1.0f), Vector3(0.2f, 1.2f, -2.0f)}) {
        SCOPED_TRACE(goal.x);
        Solver solver;
        solver.Build(*s);
        std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, false));
        chain->SetGoal(Transform{Quaternion(), goal});
        solver.Solve(*s);
        const Quaternion elbow = SolvedBone(solver, "elbow").mRelative.mRot;
        EXPECT_NEAR(elbow.x, 0.0f, 1e-5f) << "a hinge turns about its axis only";
        EXPECT_NEAR(elbow.y, 0.0f, 1e-5f);
        const float bend = 2.0f * std::atan2(elbow.z, elbow.w);
        EXPECT_GE(bend, -1e-4f);
        EXPECT_LE(bend, 0.5f + 1e-4f);
        float e[3];
        SolvedBone(solver, "shoulder").mRelative.mRot.GetEuler(e[0], e[1], e[2]);
        for (float angle : e) EXPECT_LE(std::fabs(angle), 0.3f + 1e-3f);
        EXPECT_TRUE(iktest::FiniteTransform(SolvedBone(solver, "hand").mRelative));
    }

    Solver solver;
    solver.Build(*s);
    std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 1, false));
    solver.Solve(*s);
    const Solver::Bone& hand = SolvedBone(solver, "hand");
    for (int32_t axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(hand.mMin[axis], -3.14159265f) << axis;
        EXPECT_FLOAT_EQ(hand.mMax[axis], 3.14159265f) << axis;
    }
}

TEST_F(IKSolverWorld, ZeroLengthBonesAndGoalsOnAJointStayFinite) {
    Skeleton folded = iktest::Arm();
    folded.mEntries[1].mLocalPos = Vector3();
    folded.mEntries[2].mLocalPos = Vector3();
    PutSkeleton("folded.skl", folded);
    SkeletonInstance* s = ArmSkeleton("folded.skl");
    ASSERT_TRUE(s);
    for (const Vector3& goal : {Vector3(0, 1, 0), Vector3(2, 2, 2)}) {
        Solver solver;
        solver.Build(*s);
        std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, false));
        chain->SetGoal(Transform{Quaternion(), goal});
        solver.Solve(*s);
        for (const Solver::Bone& bone : solver.GetBones()) {
            EXPECT_TRUE(iktest::FiniteTransform(bone.mRelative)) << bone.mName.DisplayText().c_str();
            EXPECT_TRUE(iktest::FiniteTransform(bone.mAbsolute)) << bone.mName.DisplayText().c_str();
        }
    }
}

TEST_F(IKSolverWorld, TheRebuildHoldsTheRootAndThePathsFromChainEndsOnly) {
    PutSkeleton("typed.skl", IKSolverLimitedArm(BoneContraints::eBoneType_Ball, BoneContraints::eBoneType_Hinge, 7));
    SkeletonInstance* s = ArmSkeleton("typed.skl");
    ASSERT_TRUE(s);
    Solver solver;
    solver.Build(*s);
    std::unique_ptr<IKChain> hand(solver.CreateChain(Symbol("hand"), 2, false));
    std::unique_ptr<IKChain> head(solver.CreateChain(Symbol("head"), 1, false));
    std::unique_ptr<IKChain> longer(solver.CreateChain(Symbol("hand"), 10, false));
    std::unique_ptr<IKChain> missing(solver.CreateChain(Symbol("nope"), 2, false));
    EXPECT_TRUE(solver.NeedsRebuild());
    EXPECT_TRUE(solver.GetBones().empty()) << "nothing is built before the solve";
    solver.Solve(*s);
    EXPECT_FALSE(solver.NeedsRebuild());

    std::multiset<uint64_t> names, want;
    for (const Solver::Bone& bone : solver.GetBones()) names.insert(bone.mName.GetCRC());
    for (const char* name : {"Skeleton Instance", "shoulder", "elbow", "hand", "head"}) want.insert(Symbol(name).GetCRC());
    EXPECT_EQ(names, want)
        << "one bone each, shared by the chains; no leg, no finger";
    EXPECT_EQ(solver.GetBones()[0].mName, s->mpRootNode->mName);
    EXPECT_EQ(solver.GetBones()[size_t(solver.FindBone(Symbol("head")))].mParent, solver.FindBone(Symbol("shoulder")));

    struct Joint {
        const char* bone;
        int32_t type;
    };
    for (const Joint& j : {Joint{"shoulder", 2}, Joint{"elbow", 0}, Joint{"hand", 2}, Joint{"head", 2}})
        EXPECT_EQ(SolvedBone(solver, j.bone).mJointType, j.type) << j.bone;
    EXPECT_EQ(SolvedBone(solver, "elbow").mBind.mTrans, Vector3(1, 0, 0));

    auto bonesOf = [&](IKChain* chain) { return static_cast<IKSolverChain*>(chain)->mBones; };
    EXPECT_EQ(bonesOf(hand.get()), (std::vector<int32_t>{solver.FindBone(Symbol("elbow")), solver.FindBone(Symbol("hand"))}));
    EXPECT_EQ(bonesOf(longer.get()).front(), 0) << "a chain past the top starts at the root bone";
    EXPECT_EQ(bonesOf(longer.get()).size(), 4u);
    EXPECT_TRUE(bonesOf(missing.get()).empty());
    Transform out;
    EXPECT_FALSE(solver.GetBoneResult(Symbol("nope"), out)) << "a missing end gives no result";
    EXPECT_FALSE(solver.GetBoneResult(Symbol("leg"), out));
    EXPECT_TRUE(solver.GetBoneResult(Symbol("hand"), out));

    // Chains made or deleted only mark the solver; the next solve rebuilds.
    head.reset();
    EXPECT_TRUE(solver.NeedsRebuild());
    EXPECT_EQ(solver.GetChainCount(), 3);
    solver.Solve(*s);
    EXPECT_EQ(solver.FindBone(Symbol("head")), -1);
}

TEST_F(IKSolverWorld, ChainBonesKeepTheirSolvedRotationUntilTheChainRestarts) {
    SkeletonInstance* s = ArmSkeleton();
    ASSERT_TRUE(s);
    for (const char* name : {"shoulder", "elbow", "hand"}) Bone(s, name)->mFlags |= SklNodeData::eIKDriven;
    Solver solver;
    solver.Build(*s);
    std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, false));
    std::unique_ptr<IKChain> head(solver.CreateChain(Symbol("head"), 1, false));
    chain->SetGoal(Transform{Quaternion(), Vector3(1.0f, 2.5f, 0.5f)});
    solver.Solve(*s);
    const Quaternion solved = SolvedBone(solver, "elbow").mRelative.mRot;
    ASSERT_GT(std::fabs(solved.w - 1.0f), 1e-3f) << "the solve turned the elbow";

    // The pose moves; a goal that is no place leaves the chain as it was.
    Quaternion posed;
    posed.SetAxisAngle(Vector3(0, 0, 1), 1.0f);
    Bone(s, "elbow")->mNode.mLocalXform = Transform{posed, Vector3(1.2f, 0, 0)};
    Bone(s, "head")->mNode.mLocalXform = Transform{posed, Vector3(0, 2, 0)};
    chain->SetGoal(Transform{Quaternion(), Vector3(std::nanf(""), 0, 0)});
    solver.Solve(*s);
    const Solver::Bone& elbow = SolvedBone(solver, "elbow");
    EXPECT_EQ(elbow.mRelative.mRot, solved) << "a chain bone keeps the last solve's rotation";
    EXPECT_EQ(elbow.mRelative.mTrans, Vector3(1.2f, 0, 0)) << "its translation follows the pose";
    EXPECT_EQ(SolvedBone(solver, "head").mRelative.mRot, posed) << "a bone outside the IK takes the pose";

    chain->MarkDirty();
    solver.Solve(*s);
    EXPECT_EQ(SolvedBone(solver, "elbow").mRelative.mRot, posed) << "a restart starts from the pose";
    EXPECT_FALSE(static_cast<IKSolverChain*>(chain.get())->mbDirty);
}

TEST_F(IKSolverWorld, MatchedRotationAndTheFinalSnapPlaceTheEndOnTheGoal) {
    SkeletonInstance* s = ArmSkeleton();
    ASSERT_TRUE(s);
    {
        Solver solver;
        solver.Build(*s);
        std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 3, true));
        Quaternion turn;
        turn.SetEuler(0.3f, -0.5f, 0.2f);
        chain->SetGoal(Transform{turn, Vector3(1.0f, 2.5f, 0.5f)});
        solver.Solve(*s);
        const Quaternion got = SolvedBone(solver, "hand").mAbsolute.mRot;
        EXPECT_NEAR(std::fabs(Dot(got, turn)), 1.0f, 1e-4f);
        EXPECT_LT(DistanceOf(SolvedBone(solver, "hand").mAbsolute.mTrans, Vector3(1.0f, 2.5f, 0.5f)), 0.001f);
    }

    // A one-bone chain cannot move: only the snap can close the gap, and only a small one,
    // whatever the parent's turn.
    Quaternion bent;
    bent.SetAxisAngle(Vector3(0, 0, 1), 1.2f);
    Bone(s, "elbow")->mNode.mLocalXform.mRot = bent;
    struct Case {
        float gap;
        bool snaps;
    };
    for (const Case& c : {Case{0.002f, true}, Case{0.004f, false}}) {
        SCOPED_TRACE(c.gap);
        Solver solver;
        solver.Build(*s);
        std::unique_ptr<IKChain> chain(solver.CreateChain(Symbol("hand"), 1, false));
        solver.Solve(*s);
        const Vector3 before = SolvedBone(solver, "hand").mAbsolute.mTrans;
        const Vector3 goal = before + Vector3(0, 0, c.gap);
        chain->SetGoal(Transform{Quaternion(), goal});
        solver.Solve(*s);
        const Vector3 after = SolvedBone(solver, "hand").mAbsolute.mTrans;
        EXPECT_LT(DistanceOf(after, c.snaps ? goal : before), 1e-5f);
    }
}

TEST_F(IKSolverWorld, AChainDeletedAfterItsSolverTouchesNothing) {
    SkeletonInstance* s = ArmSkeleton();
    ASSERT_TRUE(s);
    auto* solver = new Solver();
    solver->Build(*s);
    IKChain* first = solver->CreateChain(Symbol("hand"), 2, false);
    IKChain* second = solver->CreateChain(Symbol("head"), 1, false);
    solver->Solve(*s);
    delete first;
    EXPECT_EQ(solver->GetChainCount(), 1);
    delete solver;
    EXPECT_EQ(static_cast<IKSolverChain*>(second)->mpOwner, nullptr);
    delete second; // would reach into the freed solver otherwise (the sanitizer sees it)
}
