// Inverse-kinematics chore resources: their values and the frame's protocol with the
// skeleton, the chore set-up and what detaching and destroying leave behind, attach and
// target-animation goals, stored forms, module defaults and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/KeyframedValue.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/LookAtTestKit.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/support/MainSection.h"
#include "support/IKTestKit.h"

namespace {

using PC = PlaybackController;
using iktest::DistanceOf;
namespace SIA = SkeletonInstanceAnim;

// Wraps the engine's solver to count solves.
struct IKCountingSolver final : IKSkeleton {
    static inline int sSolves = 0;
    static inline IKCountingSolver* sLast = nullptr;
    IKSolverSkeleton inner;
    IKCountingSolver() { sLast = this; }
    ~IKCountingSolver() override {
        if (sLast == this) sLast = nullptr;
    }
    void Build(SkeletonInstance& s) override { inner.Build(s); }
    IKChain* CreateChain(Symbol end, int32_t count, bool match) override { return inner.CreateChain(end, count, match); }
    void Solve(SkeletonInstance& s) override {
        ++sSolves;
        inner.Solve(s);
    }
    bool GetBoneResult(Symbol node, Transform& out) override { return inner.GetBoneResult(node, out); }
};

class IKChoreWorld : public iktest::IKWorld {
protected:
    void TearDown() override {
        mObjects.clear();
        mPropertySets.clear();
        iktest::IKWorld::TearDown();
    }
    // Resource properties that outlive the objects bound to them, as a chore's do.
    PropertySet& Props() {
        mPropertySets.push_back(std::make_unique<PropertySet>());
        return *mPropertySets.back();
    }
    // Attach resource properties: the module defaults with the given keys.
    static void AttachKeys(PropertySet& props, const char* target, int32_t length, const char* agent = "default",
                           const char* node = "default") {
        PropertySet defaults;
        InverseKinematicsAttach::MakeModuleDefaults(defaults);
        props.MergeDefaults(defaults);
        props.SetKeyValue(Symbol("Target Node"), Symbol(target), true);
        props.SetKeyValue(Symbol("Chain Length"), length, true);
        props.SetKeyValue(Symbol("Attach Agent"), Symbol(agent), true);
        props.SetKeyValue(Symbol("Attach Node"), Symbol(node), true);
    }
    // Sets ik up for agent under controller; the values it hands over are routed into the
    // skeleton when route is set.
    int Add(InverseKinematicsBase& ik, Agent* agent, PropertySet& props, PC* controller, bool route = false) {
        lookattest::RecordingAgentInst inst;
        inst.agent = agent;
        AddToChoreContext context{&inst, 0, &props, controller};
        const int result = ik.AddToChore(context);
        for (AnimationValueInterfaceBase* v : inst.values) {
            if (route && agent) EXPECT_TRUE(SIA::AddValue(*SkeletonOf(agent), controller, v));
            else if (v->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer)) delete v; // the receiver's
        }
        return result;
    }
    // Names compared as Symbols (their text is whichever spelling the process met first).
    static std::vector<uint64_t> Names(const std::vector<std::string>& texts) {
        std::vector<uint64_t> names;
        for (const std::string& t : texts) names.push_back(Symbol(t.c_str()).GetCRC());
        return names;
    }
    static std::vector<uint64_t> ValueNames(const InverseKinematicsBase& ik) {
        std::vector<uint64_t> names;
        for (int32_t i = 0; i < ik.GetNumIKValues(); ++i) names.push_back(ik.GetIKValue(i)->mName.GetCRC());
        return names;
    }
    static std::vector<uint64_t> MarkedBones(SkeletonInstance* s) {
        std::vector<uint64_t> names;
        for (SklNodeData& b : s->mNodes)
            if (b.mFlags & SklNodeData::eIKDriven) names.push_back(b.mNode.mName.GetCRC());
        return names;
    }
    static const Transform& GoalOf(const InverseKinematicsBase& ik) {
        return static_cast<IKSolverChain*>(ik.GetChain())->mGoal;
    }
    static IKSkeleton* SolverOf(SkeletonInstance* s) { return SIA::GetAnimData(*s, true)->mpIKSkeleton; }
    template <class T> T* Made() {
        mObjects.push_back(std::make_unique<T>());
        return static_cast<T*>(mObjects.back().get());
    }

    std::vector<std::unique_ptr<PropertySet>> mPropertySets;
    std::vector<std::unique_ptr<InverseKinematicsBase>> mObjects;
};

void IKExpectNear(const Vector3& got, const Vector3& want, float tolerance) {
    EXPECT_LT(DistanceOf(got, want), tolerance) << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                                << want.x << ", " << want.y << ", " << want.z << ")";
}

} // namespace

TEST_F(IKChoreWorld, IKValuesAskForASolveUntilSolvedAndContributeByTheirWeight) {
    Agent* knight = Armed("knight");
    PropertySet& props = Props();
    AttachKeys(props, "hand", 1);
    auto* ik = Made<InverseKinematicsAttach>();
    ASSERT_EQ(Add(*ik, knight, props, Controller()), 1);
    ASSERT_EQ(ik->GetNumIKValues(), 1);
    IKAnimatedValue* v = ik->GetIKValue(0);
    EXPECT_EQ(v->GetValueType(), GetMetaClassDescription<Transform>());
    EXPECT_EQ(v->GetFlagsHighByte(), 3u);
    EXPECT_TRUE(v->HasFlags(AnimationValueInterfaceBase::eValueHomogenous));
    SkeletonInstance* s = SkeletonOf(knight);
    struct Case {
        float weight;
        bool asks;
    };
    for (const Case& c : {Case{0.0f, true}, Case{-0.0f, true}, Case{1.0f, false}, Case{0.25f, false}}) {
        SCOPED_TRACE(c.weight);
        s->mbIKPending = false;
        v->mWeight = c.weight;
        v->mValue = Transform{Quaternion(0, 0, 1, 0), Vector3(1, 2, 3)};
        ComputedValue<Transform> out;
        const float contribution = 0.8f;
        v->ComputeValue(&out, nullptr, 0.0f, &contribution);
        EXPECT_EQ(s->mbIKPending, c.asks);
        EXPECT_FLOAT_EQ(out.mTranslationContribution, 0.8f * c.weight);
        EXPECT_FLOAT_EQ(out.mRotationContribution, 0.8f * c.weight);
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 1.0f - c.weight);
        EXPECT_EQ(out.mValue, v->mValue);
    }
}

TEST_F(IKChoreWorld, ChainLengthPicksTheValuesAndMarksTheirBones) {
    Agent* knight = Armed("knight");
    SkeletonInstance* s = SkeletonOf(knight);
    ASSERT_TRUE(s);
    struct Case {
        const char* target;
        int32_t length;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"hand", 1, {"hand"}},
        {"hand", 3, {"hand", "elbow", "shoulder"}},
        {"finger", 9, {"finger", "hand", "elbow", "shoulder"}},
        {"nope", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + std::to_string(c.length));
        PropertySet& props = Props();
        AttachKeys(props, c.target, c.length);
        auto* ik = Made<InverseKinematicsAttach>();
        PC* controller = Controller();
        ASSERT_EQ(Add(*ik, knight, props, controller), 1);
        EXPECT_EQ(ValueNames(*ik), Names(c.values));
        std::vector<uint64_t> marked = MarkedBones(s), want = Names(c.values);
        std::sort(marked.begin(), marked.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(marked, want);
        EXPECT_NE(ik->GetChain(), nullptr) << "the solver is asked for the chain even without an end bone";
        EXPECT_EQ(ik->mChainLength, c.length);
        EXPECT_EQ(ik->GetSkeletonInstance(), s);
        for (const char* key : {"Target Node", "Chain Length", "Attach Agent", "Attach Node"})
            EXPECT_TRUE(props.HasKeyCallback(Symbol(key))) << key;
        controller->Complete();
        EXPECT_TRUE(MarkedBones(s).empty());
        EXPECT_FALSE(props.HasKeyCallback(Symbol("Target Node"))) << "detaching drops the callbacks";
    }
}

TEST_F(IKChoreWorld, WithoutAgentOrSkeletonTheSetUpOnlyClears) {
    Agent* knight = Armed("knight");
    Agent* plain = Plain("plain", Vector3());
    PropertySet& props = Props();
    AttachKeys(props, "hand", 2);
    for (Agent* agent : {static_cast<Agent*>(nullptr), plain}) {
        auto* ik = Made<InverseKinematicsAttach>();
        ASSERT_EQ(Add(*ik, knight, props, Controller()), 1);
        ASSERT_EQ(ik->GetNumIKValues(), 2);
        PC* other = Controller();
        EXPECT_EQ(Add(*ik, agent, props, other), 1);
        EXPECT_EQ(ik->GetNumIKValues(), 0);
        EXPECT_EQ(ik->GetChain(), nullptr);
        EXPECT_EQ(ik->GetSkeletonInstance(), nullptr);
        EXPECT_EQ(ik->mpController.get(), nullptr);
        EXPECT_TRUE(MarkedBones(SkeletonOf(knight)).empty()) << "the earlier play was taken off";
    }
}

TEST_F(IKChoreWorld, ANewChoreStartRebuildsAndTheLastDetachLeavesNoIK) {
    Agent* knight = Armed("knight");
    SkeletonInstance* s = SkeletonOf(knight);
    PropertySet& props = Props();
    AttachKeys(props, "hand", 3);
    auto* ik = Made<InverseKinematicsAttach>();
    PC* first = Controller();
    const int callbacks = first->GetCompletionCallbacks().Count();
    ASSERT_EQ(Add(*ik, knight, props, first), 1);
    IKSkeleton* firstSolver = SolverOf(s);
    ASSERT_TRUE(firstSolver);

    // The next start, with a shorter chain, while the first controller still plays.
    props.SetKeyValue(Symbol("Chain Length"), 1, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(ik->mChainLength, 1) << "key callbacks follow the properties";
    EXPECT_EQ(ValueNames(*ik).size(), 3u) << "and do not rebuild";
    PC* second = Controller();
    ASSERT_EQ(Add(*ik, knight, props, second), 1);
    EXPECT_EQ(ValueNames(*ik), Names({"hand"}));
    EXPECT_EQ(MarkedBones(s), Names({"hand"}));
    EXPECT_EQ(SIA::GetAnimData(*s, false)->mIKControllers.GetCount(), 1);
    EXPECT_EQ(first->GetCompletionCallbacks().Count(), callbacks) << "the first controller lets go of it";
    first->Complete();
    EXPECT_EQ(ik->GetSkeletonInstance(), s) << "finishing the earlier play takes nothing off";

    second->Complete();
    EXPECT_TRUE(MarkedBones(s).empty());
    EXPECT_EQ(SolverOf(s), nullptr) << "the last detach deletes the IK skeleton";
    EXPECT_EQ(ik->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(ik->GetNumIKValues(), 1) << "values stay until the next set-up";

    PC* third = Controller();
    ASSERT_EQ(Add(*ik, knight, props, third), 1);
    EXPECT_TRUE(SolverOf(s)) << "a fresh IK skeleton";
    EXPECT_TRUE(ik->GetChain());
}

TEST_F(IKChoreWorld, DestroyingAnAttachedObjectTakesItsIKOffFirst) {
    Agent* knight = Armed("knight");
    SkeletonInstance* s = SkeletonOf(knight);
    PropertySet& props = Props();
    AttachKeys(props, "hand", 2);
    for (MetaClassDescription* desc :
         {GetMetaClassDescription<InverseKinematicsAttach>(), GetMetaClassDescription<InverseKinematics>()}) {
        SCOPED_TRACE(desc->mTypeName.c_str());
        void* object = desc->NewObject();
        ASSERT_TRUE(object);
        PC* controller = Controller();
        const int callbacks = controller->GetCompletionCallbacks().Count();
        lookattest::RecordingAgentInst inst;
        inst.agent = knight;
        AddToChoreContext context{&inst, 0, &props, controller};
        EXPECT_EQ(Meta::PerformOperation(object, desc, nullptr, MetaOperation_AddToChore, &context), 1);
        EXPECT_EQ(SIA::GetAnimData(*s, false)->mIKControllers.GetCount(), 1);
        for (AnimationValueInterfaceBase* v : inst.values) delete v; // the receiver's compound
        desc->DeleteObject(object);
        EXPECT_EQ(SIA::GetAnimData(*s, false)->mIKControllers.GetCount(), 0);
        EXPECT_TRUE(MarkedBones(s).empty());
        EXPECT_EQ(SolverOf(s), nullptr);
        EXPECT_EQ(controller->GetCompletionCallbacks().Count(), callbacks);
        EXPECT_FALSE(props.HasKeyCallback(Symbol("Target Node")));
    }
}

TEST_F(IKChoreWorld, AFrameSolvesOnceForAllObjectsAndBlendsTheResultsIntoTheChainBones) {
    SetIKSkeletonFactory([]() -> IKSkeleton* { return new IKCountingSolver(); });
    IKCountingSolver::sSolves = 0;
    Agent* knight = Armed("knight", Vector3(1, 0, 2));
    Agent* guard = Plain("guard", Vector3(2.0f, 2.5f, 2.5f)); // (1, 2.5, 0.5) from the knight
    SkeletonInstance* s = SkeletonOf(knight);
    PropertySet& armProps = Props();
    PropertySet& headProps = Props();
    AttachKeys(armProps, "hand", 3, "guard");
    AttachKeys(headProps, "head", 1);
    auto* arm = Made<InverseKinematicsAttach>();
    auto* head = Made<InverseKinematicsAttach>();
    PC* c1 = Controller();
    PC* c2 = Controller();
    c1->Play();
    c2->Play();
    ASSERT_EQ(Add(*arm, knight, armProps, c1, true), 1);
    ASSERT_EQ(Add(*head, knight, headProps, c2, true), 1);
    ASSERT_EQ(SIA::GetAnimData(*s, false)->mIKControllers.GetHead(), arm);

    ++iktest::gIKFrame;
    SIA::Update(*s);
    EXPECT_EQ(IKCountingSolver::sSolves, 1) << "one solve serves both";
    IKExpectNear(Bone(s, "hand")->mNode.GetWorldTransform().mTrans, guard->mpNode->GetWorldTransform().mTrans, 0.001f);
    // The result went through the bones' normalised space and came back as solved.
    for (const char* name : {"shoulder", "elbow", "hand"}) {
        SCOPED_TRACE(name);
        Transform solved;
        ASSERT_TRUE(IKCountingSolver::sLast->GetBoneResult(Symbol(name), solved));
        IKExpectNear(Bone(s, name)->mNode.mLocalXform.mTrans, solved.mTrans, 1e-4f);
        EXPECT_NEAR(std::fabs(Dot(Bone(s, name)->mNode.mLocalXform.mRot, solved.mRot)), 1.0f, 1e-5f);
    }
    EXPECT_FALSE(s->mbIKPending);
    for (InverseKinematicsBase* ik : {static_cast<InverseKinematicsBase*>(arm), static_cast<InverseKinematicsBase*>(head)})
        for (int32_t i = 0; i < ik->GetNumIKValues(); ++i) EXPECT_EQ(ik->GetIKValue(i)->mWeight, 0.0f);

    // Next frame: the values ask again and the arm stays on the goal.
    ++iktest::gIKFrame;
    SIA::Update(*s);
    EXPECT_EQ(IKCountingSolver::sSolves, 2);
    IKExpectNear(Bone(s, "hand")->mNode.GetWorldTransform().mTrans, guard->mpNode->GetWorldTransform().mTrans, 0.001f);
    SIA::RemoveValues(*s, c1);
    SIA::RemoveValues(*s, c2);
}

TEST_F(IKChoreWorld, TheChainRestartsOnlyWhenTheControllersTimeWentBack) {
    Agent* knight = Armed("knight");
    PropertySet& props = Props();
    AttachKeys(props, "hand", 2);
    auto* ik = Made<InverseKinematicsAttach>();
    PC* c = Controller();
    c->SetLength(4.0f);
    ASSERT_EQ(Add(*ik, knight, props, c), 1);
    auto* chain = static_cast<IKSolverChain*>(ik->GetChain());
    struct Step {
        float time;
        bool restarts;
    };
    for (const Step& step : {Step{0.4f, false}, Step{0.7f, false}, Step{0.7f, false}, Step{0.2f, true}, Step{0.3f, false}}) {
        SCOPED_TRACE(step.time);
        chain->mbDirty = false;
        c->SetTime(step.time);
        ik->PreSolve();
        EXPECT_EQ(chain->mbDirty, step.restarts);
        EXPECT_EQ(ik->GetLastControllerTime(), step.time);
    }
}

TEST_F(IKChoreWorld, AttachGoalsAreNodesInTheSkeletonRootFrame) {
    Quaternion turned;
    turned.SetAxisAngle(Vector3(0, 1, 0), 0.7f);
    Agent* knight = Armed("knight", Vector3(2, 0, 1), turned);
    Agent* guard = Armed("guard", Vector3(-1, 0, 3));
    SkeletonInstance* s = SkeletonOf(knight);
    s->mpRootNode->mLocalXform.mTrans = Vector3(0, 0.5f, 0);
    s->mpRootNode->InvalidateWorldTransform();
    PropertySet& props = Props();
    AttachKeys(props, "hand", 2);
    auto* ik = Made<InverseKinematicsAttach>();
    ASSERT_EQ(Add(*ik, knight, props, Controller()), 1);

    // The knight's own node seen from its root node.
    ik->PreSolve();
    IKExpectNear(GoalOf(*ik).mTrans, Vector3(0, -0.5f, 0), 1e-5f);
    EXPECT_NEAR(std::fabs(Dot(GoalOf(*ik).mRot, Quaternion())), 1.0f, 1e-6f);

    // Another agent's bone.
    props.SetKeyValue(Symbol("Attach Agent"), Symbol("guard"), true);
    props.SetKeyValue(Symbol("Attach Node"), Symbol("hand"), true);
    PropertySet::ProcessPendingChanges();
    ik->PreSolve();
    const Transform root = s->mpRootNode->GetWorldTransform();
    const Transform hand = Bone(SkeletonOf(guard), "hand")->mNode.GetWorldTransform();
    IKExpectNear(GoalOf(*ik).mTrans, root.InverseTransformPoint(hand.mTrans), 1e-4f);
    EXPECT_NEAR(std::fabs(Dot(root.mRot * GoalOf(*ik).mRot, hand.mRot)), 1.0f, 1e-5f);

    // Missing agent or node: the previous goal stays.
    const Transform kept = GoalOf(*ik);
    for (const char* agentName : {"nobody", "guard"}) {
        props.SetKeyValue(Symbol("Attach Agent"), Symbol(agentName), true);
        props.SetKeyValue(Symbol("Attach Node"), Symbol("no such node"), true);
        PropertySet::ProcessPendingChanges();
        ASSERT_EQ(ik->mAttachAgent, Symbol(agentName));
        ik->PreSolve();
        EXPECT_EQ(GoalOf(*ik), kept) << agentName;
    }
}

TEST_F(IKChoreWorld, TargetAnimationGoalsAreThePoseTheAnimationAloneGivesTheTargetBone) {
    // shoulder and elbow keyed, the hand left to its bind pose.
    KeyframedValue<Transform> shoulder, elbow;
    Quaternion a, b;
    a.SetEuler(0.2f, 0.4f, -0.3f);
    b.SetEuler(-0.5f, 0.1f, 0.6f);
    shoulder.AddSample(0.0f, Transform{a, Vector3(0, 1, 0)}, eTangentKnot);
    shoulder.AddSample(2.0f, Transform{b, Vector3(0, 1, 0)}, eTangentKnot);
    elbow.AddSample(0.0f, Transform{b, Vector3(1, 0, 0)}, eTangentKnot);
    elbow.AddSample(2.0f, Transform{a, Vector3(0.5f, 0.5f, 0)}, eTangentKnot);
    MetaClassDescription* transforms = GetMetaClassDescription<KeyframedValue<Transform>>();
    anmenc::Header header;
    header.length = 2.0f;
    mGame->Put("reach.anm",
               anmenc::EncodeAnimation(header, {{transforms, anmenc::StoredFormOf(&shoulder, transforms), {}, 0x03000200u,
                                                 Symbol("shoulder")},
                                                {transforms, anmenc::StoredFormOf(&elbow, transforms), {}, 0x03000200u,
                                                 Symbol("elbow")}}));
    Agent* knight = Armed("knight");
    Agent* mirror = Armed("mirror", Vector3(5, 0, 0));
    SkeletonInstance* s = SkeletonOf(knight);
    SkeletonInstance* m = SkeletonOf(mirror);

    PropertySet& props = Props();
    PropertySet defaults;
    InverseKinematics::MakeModuleDefaults(defaults);
    props.MergeDefaults(defaults);
    props.SetKeyValue(Symbol("Target Node"), Symbol("hand"), true);
    props.SetKeyValue(Symbol("Chain Length"), 2, true);
    props.SetKeyValue(Symbol("Match Rotation"), true, true);
    auto* ik = Made<InverseKinematics>();
    ik->mhTargetAnimation = Handle<Animation>(ResourceAddress("reach.anm"));
    PC* c = Controller();
    c->SetLength(2.0f);
    ASSERT_EQ(Add(*ik, knight, props, c), 1);
    EXPECT_FLOAT_EQ(ik->GetLength(), 2.0f);
    EXPECT_EQ(ValueNames(*ik), Names({"hand", "elbow"}));
    ASSERT_EQ(ik->GetChainEntries().size(), 3u) << "the target bone and all its ancestors";
    EXPECT_EQ(ik->GetChainEntries()[2].mpBone, Bone(s, "shoulder"));
    EXPECT_EQ(ik->GetChainEntries()[0].mpValue.get(), nullptr);
    EXPECT_TRUE(static_cast<IKSolverChain*>(ik->GetChain())->mbMatchRotation);

    // The same animation played alone on the mirror gives the goal.
    Handle<Animation> reach(ResourceAddress("reach.anm"));
    PC* play = Controller();
    play->SetLength(2.0f);
    play->Play();
    for (int32_t i = 0; i < reach->GetNumValues(); ++i) ASSERT_TRUE(SIA::AddValue(*m, play, reach->GetValue(i)));
    for (float t : {0.0f, 1.3f}) {
        SCOPED_TRACE(t);
        play->SetTime(t);
        c->SetTime(t);
        ++iktest::gIKFrame;
        SIA::Update(*m);
        ik->PreSolve();
        IKExpectNear(GoalOf(*ik).mTrans, InRoot(m, "hand"), 1e-4f);
        const Quaternion want = m->mpRootNode->GetWorldTransform().mRot.Conjugate() *
                                Bone(m, "hand")->mNode.GetWorldTransform().mRot;
        EXPECT_NEAR(std::fabs(Dot(GoalOf(*ik).mRot, want)), 1.0f, 1e-5f);
    }
    SIA::RemoveValues(*m, play);

    // No loadable target animation: no entries, no values, no chain.
    auto* lost = Made<InverseKinematics>();
    lost->mhTargetAnimation = Handle<Animation>(ResourceAddress("missing.anm"));
    ASSERT_EQ(Add(*lost, knight, props, Controller()), 1);
    EXPECT_TRUE(lost->GetChainEntries().empty());
    EXPECT_EQ(lost->GetNumIKValues(), 0);
    EXPECT_EQ(lost->GetChain(), nullptr);
    lost->PreSolve(); // no chain: the goal is skipped
    EXPECT_FLOAT_EQ(lost->GetLength(), 1.0f);
}

TEST_F(IKChoreWorld, StoredFormsLengthsAndTheInterfaceDescription) {
    MetaClassDescription* base = GetMetaClassDescription<InverseKinematicsBase>();
    EXPECT_EQ(base->NewObject(), nullptr) << "the shared part makes no objects";
    MetaClassDescription* attachDesc = GetMetaClassDescription<InverseKinematicsAttach>();
    MetaClassDescription* targetDesc = GetMetaClassDescription<InverseKinematics>();

    InverseKinematics target;
    target.mhTargetAnimation = Handle<Animation>(ResourceAddress("reach.anm"));
    target.mTargetNode = Symbol("hand");
    target.mChainLength = 4;
    HandleLock<Animation> alone;
    alone = target.mhTargetAnimation;
    // Only the target animation's handle is stored, in its block.
    const std::vector<uint8_t> section = MainSectionOf(&target, targetDesc);
    const std::vector<uint8_t> handle = MainSectionOf(&alone, GetMetaClassDescription<HandleLock<Animation>>());
    ASSERT_EQ(section.size(), handle.size() + 4);
    EXPECT_EQ(section[0], uint8_t(section.size()));
    EXPECT_EQ(std::vector<uint8_t>(section.begin() + 4, section.end()), handle);
    InverseKinematicsAttach attach;
    attach.mTargetNode = Symbol("hand");
    EXPECT_TRUE(MainSectionOf(&attach, attachDesc).empty()) << "the attach kind stores nothing";

    InverseKinematics back;
    ASSERT_EQ(scenetest::ReadStream(&back, targetDesc, scenetest::StreamBytesOf(&target, targetDesc)), eMetaOp_Succeed);
    EXPECT_EQ(back.mhTargetAnimation.GetObjectName(), target.mhTargetAnimation.GetObjectName());
    EXPECT_EQ(back.mTargetNode, Symbol());

    struct Case {
        void* object;
        MetaClassDescription* desc;
        float length;
    };
    InverseKinematics empty;
    for (const Case& c : {Case{&attach, attachDesc, 1.0f}, Case{&empty, targetDesc, 1.0f}, Case{&target, targetDesc, 1.0f}}) {
        float length = 0.0f;
        EXPECT_EQ(Meta::PerformOperation(c.object, c.desc, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
        EXPECT_FLOAT_EQ(length, c.length) << c.desc->mTypeName.c_str();
    }
}

TEST_F(IKChoreWorld, ModuleDefaults) {
    PropertySet attach, target;
    InverseKinematicsAttach::MakeModuleDefaults(attach);
    InverseKinematics::MakeModuleDefaults(target);
    struct SymbolKey {
        PropertySet* set;
        const char* key;
        const char* value;
    };
    for (const SymbolKey& k : {SymbolKey{&attach, "Target Node", "root"}, SymbolKey{&attach, "Attach Agent", "default"},
                               SymbolKey{&attach, "Attach Node", "default"}, SymbolKey{&target, "Target Node", "root"}}) {
        Symbol got;
        EXPECT_TRUE(k.set->GetKeyValue(Symbol(k.key), got, false)) << k.key;
        EXPECT_EQ(got, Symbol(k.value)) << k.key;
    }
    for (PropertySet* set : {&attach, &target}) {
        int32_t length = 0;
        EXPECT_TRUE(set->GetKeyValue(Symbol("Chain Length"), length, false));
        EXPECT_EQ(length, 1);
    }
    bool match = true;
    EXPECT_TRUE(target.GetKeyValue(Symbol("Match Rotation"), match, false));
    EXPECT_FALSE(match);
    EXPECT_FALSE(attach.GetKeyValue(Symbol("Match Rotation"), match, false));
}

TEST_F(IKChoreWorld, TheLoaderRefusesADamagedIKFileWithOneReportNamingIt) {
    MetaClassDescription* desc = GetMetaClassDescription<InverseKinematics>();
    InverseKinematics target;
    target.mhTargetAnimation = Handle<Animation>(ResourceAddress("reach.anm"));
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&target, desc);
    mGame->Put("good.ikobj", bytes);
    {
        Handle<InverseKinematics> good(ResourceAddress("good.ikobj"));
        ASSERT_NE(good.GetObject(), nullptr);
        EXPECT_EQ(good->mhTargetAnimation.GetObjectName(), target.mhTargetAnimation.GetObjectName());
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hostile = bytes;
    for (size_t i = 20; i < hostile.size(); ++i) hostile[i] = 0xFF;
    const Case cases[] = {
        {"cut.ikobj", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5)},
        {"header.ikobj", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)},
        {"hostile.ikobj", hostile},
        {"empty.ikobj", {}},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGame->Put(c.name, c.bytes);
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Handle<InverseKinematics>(ResourceAddress(c.name)).GetObject(), nullptr);
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (std::string(GetEngineConsole()->GetLine(i).mText.c_str()).find(std::string("Failed to load resource ") +
                                                                              c.name) == 0)
                ++reports;
        EXPECT_EQ(reports, 1);
    }
    DestroyEngineConsole();
}

TEST_F(IKChoreWorld, ASecondPlayWhileTheFirstStillMixesLeavesTheFirstNothingFreed) {
    Agent* knight = Armed("knight");
    Agent* other = Armed("other", Vector3(4, 0, 0));
    PropertySet& props = Props();
    AttachKeys(props, "hand", 3);
    auto* ik = Made<InverseKinematicsAttach>();
    PC* first = Controller();
    PC* second = Controller();
    first->Play();
    second->Play();
    ASSERT_EQ(Add(*ik, knight, props, first, true), 1);
    // The same object started again (the same chore played twice): the knight's pose mixer
    // still holds what the first play handed over.
    ASSERT_EQ(Add(*ik, other, props, second, true), 1);
    for (Agent* agent : {knight, other}) {
        ++iktest::gIKFrame;
        SIA::Update(*SkeletonOf(agent));
        for (const char* name : {"shoulder", "elbow", "hand"})
            EXPECT_TRUE(iktest::FiniteTransform(Bone(SkeletonOf(agent), name)->mNode.mLocalXform)) << name;
    }
    SIA::RemoveValues(*SkeletonOf(knight), first);
    SIA::RemoveValues(*SkeletonOf(other), second);
}

TEST_F(IKChoreWorld, AnObjectOutlivingItsSkeletonLetsGoOfItAndDiesCleanly) {
    Agent* knight = Armed("knight");
    PropertySet& props = Props();
    AttachKeys(props, "hand", 2);
    auto* ik = Made<InverseKinematicsAttach>();
    PC* c = Controller();
    const int callbacks = c->GetCompletionCallbacks().Count();
    ASSERT_EQ(Add(*ik, knight, props, c), 1);
    ASSERT_TRUE(ik->GetChain());
    knight->mpNode->DeleteAllObjData(); // the skeleton goes with the agent's modules
    EXPECT_EQ(ik->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(ik->mpController.get(), nullptr);
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), callbacks);
    EXPECT_EQ(static_cast<IKSolverChain*>(ik->GetChain())->mpOwner, nullptr);
    mObjects.clear(); // deletes the chain of a solver that is gone
}

TEST_F(IKChoreWorld, AnObjectOutlivingItsResourcePropertiesLetsThemGo) {
    // The chore owning the set may die before the IK object, which another holder keeps.
    Agent* knight = Armed("knight");
    enum class End { Destroyed, ControllerDone, NextSetUp };
    for (End end : {End::Destroyed, End::ControllerDone, End::NextSetUp}) {
        SCOPED_TRACE(int(end));
        PropertySet again;
        AttachKeys(again, "hand", 1);
        auto props = std::make_unique<PropertySet>();
        AttachKeys(*props, "hand", 2);
        auto ik = std::make_unique<InverseKinematicsAttach>();
        PC* c = Controller();
        ASSERT_EQ(Add(*ik, knight, *props, c), 1);
        EXPECT_EQ(ik->GetProperties(), props.get());
        props.reset();
        EXPECT_EQ(ik->GetProperties(), nullptr);
        if (end == End::ControllerDone) c->Complete();
        if (end == End::NextSetUp) {
            ASSERT_EQ(Add(*ik, knight, again, Controller()), 1);
            EXPECT_EQ(ik->mChainLength, 1) << "bound to the fresh set";
            EXPECT_EQ(ik->GetProperties(), &again);
        }
        ik.reset();
        EXPECT_FALSE(again.HasKeyCallback(Symbol("Target Node"))) << "the object's callbacks leave with it";
    }
}

TEST_F(IKChoreWorld, AnObjectDestroyedWhileItsChoreStillMixesLeavesTheMixersNothingFreed) {
    // Destroyed while attached, or after the same object was set up elsewhere while the
    // first play still mixes: the knight's pose mixer holds what the first play handed over.
    for (bool setUpElsewhere : {false, true}) {
        SCOPED_TRACE(setUpElsewhere);
        Agent* knight = Armed(setUpElsewhere ? "knight2" : "knight");
        Agent* other = Armed(setUpElsewhere ? "other2" : "other", Vector3(4, 0, 0));
        SkeletonInstance* s = SkeletonOf(knight);
        PropertySet& props = Props();
        AttachKeys(props, "hand", 3);
        auto ik = std::make_unique<InverseKinematicsAttach>();
        PC* first = Controller();
        PC* second = Controller();
        first->Play();
        second->Play();
        ASSERT_EQ(Add(*ik, knight, props, first, true), 1);
        const char* const kArm[] = {"shoulder", "elbow", "hand"};
        struct Straight {
            Transform mLocalXform;
            Transform mCachedPose;
        } straight[3];
        for (size_t i = 0; i < 3; ++i)
            straight[i] = {Bone(s, kArm[i])->mNode.mLocalXform, Bone(s, kArm[i])->mCachedPose};
        ++iktest::gIKFrame;
        SIA::Update(*s);
        ASSERT_LT(DistanceOf(InRoot(s, "hand"), Vector3()), 0.001f) << "the hand reaches the knight's own node";
        if (setUpElsewhere) {
            ASSERT_EQ(Add(*ik, other, props, second, true), 1);
        }
        ik.reset();
        // The arm put back straight: what the mixer still holds no longer bends it.
        for (size_t i = 0; i < 3; ++i) {
            SklNodeData* bone = Bone(s, kArm[i]);
            bone->mNode.mLocalXform = straight[i].mLocalXform;
            bone->mCachedPose = straight[i].mCachedPose;
            bone->mNode.InvalidateWorldTransform();
        }
        ++iktest::gIKFrame;
        SIA::Update(*s);
        IKExpectNear(InRoot(s, "hand"), Vector3(2.5f, 1, 0), 1e-4f);
        SIA::RemoveValues(*s, first);
        SIA::RemoveValues(*SkeletonOf(other), second);
    }
}
