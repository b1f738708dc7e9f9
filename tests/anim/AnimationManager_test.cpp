// The animation manager on real agents: routing of an animation's values to the agent's
// targets (recorded), property records and their per-frame writes, completion, StopAll,
// FindController and the manager's death with the agent's node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/AgentMovers.h"
#include "anim/AnimatedPropertyValue.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationTargets.h"
#include "anim/support/MixerTestKit.h"
#include "meta/MetaHooks.h"
#include "meta/MethodOptimizedImpl.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/AgentWorld.h"

namespace {

using Base = AnimationValueInterfaceBase;
using PC = PlaybackController;
using mixertest::TestTransform;
using mixertest::TestValue;

const Symbol kGlow("Glow");
const Symbol kPose("Pose");
const Symbol kTemp("Temp");

// Records what reaches each target, the mover included, as "target value-name" lines.
struct RecordingTargets final : AnimationTargets, AgentMovers {
    std::vector<std::string> lines;
    int skeletonUpdates = 0;
    int meshApplies = 0;
    bool hasStyle = true;
    bool hasMover = true;
    Agent* boundAgent = nullptr;
    PC* boundController = nullptr;
    // The style module is the chore layer's; this address only stands for one and is
    // never used as a Style.
    int styleModule = 0;
    Style* StyleModule() { return reinterpret_cast<Style*>(&styleModule); }

    void Add(const char* target, const Base& value) { lines.push_back(std::string(target) + " " + Name(value)); }
    static std::string Name(const Base& value) { return std::to_string(value.GetName().GetCRC() & 0xFFFF); }

    bool SkeletonAddValue(SkeletonInstance&, PC&, Base& value) override {
        Add("skeleton", value);
        return true;
    }
    void SkeletonRemoveValues(SkeletonInstance&, PC&) override { lines.push_back("skeleton drop"); }
    void SkeletonUpdate(SkeletonInstance&) override { ++skeletonUpdates; }
    bool Bind(Agent& agent, PC& controller) override {
        boundAgent = &agent;
        boundController = &controller;
        lines.push_back("mover bind");
        return hasMover;
    }
    void AddValue(Agent& agent, PC&, Base& value) override {
        EXPECT_EQ(&agent, boundAgent);
        Add("mover", value);
    }
    bool MeshAddValue(RenderObject_Mesh&, int family, PC&, Base& value) override {
        Add(family == 1 ? "mesh1" : "mesh2", value);
        return true;
    }
    void MeshRemoveValues(RenderObject_Mesh&, PC&) override { lines.push_back("mesh drop"); }
    void MeshApplyValues(RenderObject_Mesh&) override { ++meshApplies; }
    Style* FindStyleModule(Agent&) override { return hasStyle ? StyleModule() : nullptr; }
    void StyleAddValue(Style& style, PC&, Base& value) override {
        EXPECT_EQ(&style, StyleModule());
        Add("style", value);
    }
    void StyleRemoveValues(Style&, PC&) override { lines.push_back("style drop"); }
};

class AnimationManagerTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        StartAnimationSystem();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        SetAnimationTargets(&mTargets);
        SetAgentMovers(&mTargets);
        mClass = StoredSet("hero.prop", [](PropertySet& s) {
            s.SetKeyValue(kGlow, 0.0f, true);
            s.SetKeyValue(kTemp, 2.0f, true);
            s.SetKeyValue(kPose, Transform(), true);
        });
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        Meta::SetEnableCallbacksForUnchangedKeys(false);
        mControllers.clear();
        AgentWorld::TearDown(); // the agents, and with them their managers, go
        SetAnimationTargets(nullptr);
        SetAgentMovers(nullptr);
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
    }

    Agent* MakeAgent(const char* name) { return mRoom->CreateAgent(name, mClass, Vector3(), Quaternion(), false); }
    AnimationManager* ManagerOf(Agent* agent) {
        AnimationManager* m = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
        m->mpAgent = agent;
        return m;
    }
    // A value the test owns (the animation does not), of class k, named name.
    template <class V = TestValue<float>> V* Value(const char* name, int k, uint32_t flags = 0) {
        auto* v = new V();
        v->SetName(Symbol(name));
        v->SetFlagsHighByte(uint32_t(uint8_t(k)));
        v->SetFlags(flags | Base::eValueNotOwned);
        mValues.emplace_back(v);
        return v;
    }
    Animation* MakeAnimation(std::initializer_list<Base*> values) {
        auto& a = mAnimations.emplace_back(std::make_unique<Animation>());
        for (Base* v : values) a->AddValue(v);
        return a.get();
    }
    PC* Playing(const char* name = "c", float contribution = 1.0f) {
        Ptr<PC> c(new PC);
        c->SetLength(10.0f);
        c->SetName(Symbol(name));
        c->SetContribution(contribution);
        c->Play();
        mControllers.push_back(c);
        return c.get();
    }
    static std::string Line(const char* target, const char* value) {
        return std::string(target) + " " + std::to_string(Symbol(value).GetCRC() & 0xFFFF);
    }
    static float FloatKey(PropertySet* set, Symbol key, bool searchParents = false) {
        float f = -1.0f;
        set->GetKeyValue(key, f, searchParents);
        return f;
    }

    RecordingTargets mTargets;
    Handle<PropertySet> mClass;
    Scene* mRoom = nullptr;
    std::vector<Ptr<PC>> mControllers;
    int32_t mBaseline = 0;
    // Declared before the agents die (TearDown) and destroyed after: mixers point at them.
    std::vector<std::unique_ptr<Base>> mValues;
    std::vector<std::unique_ptr<Animation>> mAnimations;
};

TEST_F(AnimationManagerTest, EachValueReachesItsTargetsAndMissingTargetsDropTheirBits) {
    struct Row {
        const char* agent;
        uint32_t mask;
        bool skeleton;
        bool mesh;
        std::vector<std::string> expected;
    } rows[] = {
        {"all",
         AnimationManager::kAllTargets,
         true,
         true,
         {"mover bind", Line("skeleton", "bone"), Line("skeleton", "pose"), Line("mover", "node"),
          Line("style", "node"), Line("mesh1", "m16"), Line("mesh1", "m31"), Line("mesh2", "m64"),
          Line("mesh2", "m96"), Line("style", "Glow")}},
        {"bare", 0xF, false, false, {"mover bind", Line("mover", "node"), Line("style", "node"), Line("style", "Glow")}},
        {"moveronly", AnimationManager::eTargetMover, true, true,
         {"mover bind", Line("mover", "node"), Line("style", "node"), Line("style", "Glow")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.agent);
        mTargets.lines.clear();
        Agent* agent = MakeAgent(row.agent);
        if (row.skeleton) {
            ASSERT_TRUE(agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), true));
        }
        if (row.mesh) agent->mpNode->AddObjData(RenderObject_Mesh::Create(), Symbol());
        Animation* a = MakeAnimation({Value("bone", 3), Value("pose", 8), Value("node", 4, Base::eValueStyle),
                                      Value("m15", 15), Value("m16", 16), Value("m31", 31), Value("m32", 32),
                                      Value("m64", 64), Value("m96", 96), Value("m97", 97), Value("neg", -3),
                                      Value("Glow", 5, Base::eValueStyle)});
        PC* c = Playing();
        AnimationManager* m = ManagerOf(agent);
        m->ApplyAnimation(c, a, row.mask);
        EXPECT_EQ(mTargets.lines, row.expected);
        EXPECT_EQ(mTargets.boundAgent, agent);
        EXPECT_EQ(mTargets.boundController, c);
        // The property value reached a record only with bit 8.
        EXPECT_EQ(m->GetRuntimeRecords().size(), (row.mask & AnimationManager::eTargetProperties) ? 1u : 0u);
    }

    // Without the mover's bit no mover is asked for; an agent left without one takes no node value.
    mTargets.lines.clear();
    AnimationManager* m = ManagerOf(MakeAgent("nomover"));
    const uint32_t allButMover = AnimationManager::kAllTargets & ~uint32_t(AnimationManager::eTargetMover);
    m->ApplyAnimation(Playing(), MakeAnimation({Value("node", 4)}), allButMover);
    EXPECT_EQ(mTargets.lines, std::vector<std::string>{});
    mTargets.hasMover = false;
    m->ApplyAnimation(Playing(), MakeAnimation({Value("node", 4)}), AnimationManager::eTargetMover);
    EXPECT_EQ(mTargets.lines, std::vector<std::string>{"mover bind"});
}

TEST_F(AnimationManagerTest, TheControllerTakesTheSceneALockAndOnePlaceInTheSet) {
    Agent* hero = MakeAgent("hero");
    auto* anim = static_cast<Animation*>(GetMetaClassDescription<Animation>()->NewObject());
    anim->mName = Symbol("walk");
    Ptr<HandleObjectInfo> record =
        mCache->CreateHandleObjectInfo(ResourceAddress("walk.anm"), anim, GetMetaClassDescription<Animation>());
    anim->AttachToHandle(record.get());
    PC* c = Playing("walk");
    PC* other = Playing("walk");
    PC* run = Playing("run");
    AnimationManager* m = ManagerOf(hero);
    EXPECT_EQ(m->FindController(Symbol("walk")), nullptr);
    m->ApplyAnimation(c, anim, AnimationManager::kAllTargets);
    EXPECT_EQ(c->GetScene(), mRoom);
    EXPECT_EQ(c->GetHandleLockCount(), 1);
    EXPECT_EQ(record->GetLockCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 2); // the test's and the set's
    m->ApplyAnimation(c, anim, AnimationManager::kAllTargets);
    EXPECT_EQ(m->mpControllers.size(), 1u) << "applied twice, held once";
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), 1);

    m->ApplyAnimation(run, anim, 0);
    m->ApplyAnimation(other, anim, 0);
    PC* found = m->FindController(Symbol("walk"));
    EXPECT_TRUE(found == c || found == other);
    EXPECT_EQ(found, m->mpControllers.begin()->get() == run ? std::next(m->mpControllers.begin())->get()
                                                             : m->mpControllers.begin()->get())
        << "the first of its name in set order";
    EXPECT_EQ(m->FindController(Symbol("run")), run);
    EXPECT_EQ(m->FindController(Symbol("jump")), nullptr);
    m->StopAll();
    EXPECT_TRUE(m->mpControllers.empty());
    mControllers.clear();
    PC::CollectReleased(); // the controllers give their locks back
    EXPECT_EQ(record->GetLockCount(), 0);
    record = nullptr;
}

TEST_F(AnimationManagerTest, PropertyRecordsShareMixersAndLeaveWithTheirControllers) {
    Agent* hero = MakeAgent("hero");
    AnimationManager* m = ManagerOf(hero);
    PC* a = Playing("a");
    PC* b = Playing("b");
    PC* t = Playing("t");
    m->ApplyAnimation(a, MakeAnimation({Value("Glow", 5), Value("Missing", 5)}), AnimationManager::kAllTargets);
    m->ApplyAnimation(b, MakeAnimation({Value("Glow", 5)}), AnimationManager::kAllTargets);
    m->ApplyAnimation(t, MakeAnimation({Value("Temp", 5, Base::eValueTransientProperty)}),
                      AnimationManager::kAllTargets);

    // A key the agent lacks: untouched and no record.
    EXPECT_FALSE(Props(hero)->HasKey(Symbol("Missing"), true));
    ASSERT_EQ(m->GetRuntimeRecords().size(), 1u);
    ASSERT_EQ(m->GetTransientRecords().size(), 1u);
    AnimatedPropertyValue* glow = m->GetRuntimeRecords().at(kGlow);
    EXPECT_EQ(glow->GetMixer()->GetName(), kGlow);
    EXPECT_EQ(glow->GetMixer()->GetInactiveValues().GetCount() + glow->GetMixer()->GetActiveValues().GetCount(), 2);
    EXPECT_TRUE(glow->GetMixer()->HasFlags(Base::eValueMixerChanged));
    // The keys became local to their target sets.
    EXPECT_TRUE(Runtime(hero)->HasKey(kGlow, false));
    EXPECT_TRUE(hero->mTransientProps.HasKey(kTemp, false));

    // Completing a removes only its part; the record stays.
    mTargets.lines.clear();
    a->Kill();
    glow->GetMixer()->SortValues();
    ASSERT_EQ(glow->GetMixer()->GetActiveValues().GetCount(), 1);
    EXPECT_EQ(glow->GetMixer()->GetActiveValues().GetHead()->mpController.get(), b);
    EXPECT_EQ(m->mpControllers.count(Ptr<PC>(a)), 0u);
    EXPECT_EQ(a->GetCompletionCallbacks().Count(), 0) << "the manager's callback removed itself";
    EXPECT_EQ(mTargets.lines, std::vector<std::string>{"style drop"}) << "no skeleton or mesh to tell";

    // The last controller of a transient key removes the key; a runtime key stays.
    t->Kill();
    EXPECT_FALSE(hero->mTransientProps.HasKey(kTemp, false));
    EXPECT_EQ(m->GetTransientRecords().size(), 1u) << "records outlive their controllers";
    b->Kill();
    EXPECT_TRUE(Runtime(hero)->HasKey(kGlow, false));
    EXPECT_TRUE(m->mpControllers.empty());
    m->Update(AnimationManager::kAllTargets); // empty mixers write nothing and re-make nothing
    EXPECT_FALSE(hero->mTransientProps.HasKey(kTemp, false));
}

TEST_F(AnimationManagerTest, UpdateWritesMixedValuesOnlyWhenChangedOrTheMixerChanged) {
    Agent* hero = MakeAgent("hero");
    AnimationManager* m = ManagerOf(hero);
    auto* glow = Value("Glow", 5);
    glow->value = 3.0f;
    auto* temp = Value("Temp", 5, Base::eValueTransientProperty);
    temp->value = 7.0f;
    auto* pose = Value<TestTransform>("Pose", 5);
    pose->value.mTrans = Vector3(4.0f, 0.0f, 0.0f);
    pose->translationFactor = 0.5f;
    pose->rotationFactor = 0.5f;
    PC* c = Playing();
    m->ApplyAnimation(c, MakeAnimation({glow, temp, pose}), AnimationManager::kAllTargets);

    // Every write of Glow reaches its callback, also the write of an equal value.
    Meta::SetEnableCallbacksForUnchangedKeys(true);
    struct Counter {
        int writes = 0;
        void OnGlow(float) { ++writes; }
    } counter;
    Runtime(hero)->AddKeyCallback(kGlow, MakeMethodCallback(&counter, &Counter::OnGlow));
    auto writesOfUpdate = [&] {
        const int before = counter.writes;
        m->Update(AnimationManager::kFrameTargets);
        PropertySet::ProcessPendingChanges();
        return counter.writes - before;
    };
    EXPECT_EQ(writesOfUpdate(), 1);
    EXPECT_EQ(FloatKey(Runtime(hero), kGlow), 3.0f);
    EXPECT_EQ(FloatKey(&hero->mTransientProps, kTemp), 7.0f);
    EXPECT_FALSE(Runtime(hero)->HasKey(kTemp, false)) << "a transient value leaves the runtime set alone";
    EXPECT_EQ(FloatKey(Runtime(hero), kTemp, true), 2.0f);
    // Contribution 0.5 blends the current value toward the mixed one by 0.5 (the blend
    // itself applies the record's 0.5 again).
    Transform written;
    ASSERT_TRUE(Runtime(hero)->GetKeyValue(kPose, written, false));
    EXPECT_FLOAT_EQ(written.mTrans.x, 1.0f);
    AnimatedPropertyValue* glowRecord = m->GetRuntimeRecords().at(kGlow);
    EXPECT_FALSE(glowRecord->GetMixer()->HasFlags(Base::eValueMixerChanged));

    // An unchanged result of an unchanged mixer is not written, unless the mixer changed
    // (0x2000); a changed result always is.
    EXPECT_EQ(writesOfUpdate(), 0);
    glowRecord->GetMixer()->SetFlags(Base::eValueMixerChanged);
    EXPECT_EQ(writesOfUpdate(), 1);
    glow->value = 5.0f;
    EXPECT_EQ(writesOfUpdate(), 1);
    EXPECT_EQ(FloatKey(Runtime(hero), kGlow), 5.0f);
    Runtime(hero)->RemoveKeyCallback(kGlow, MethodOptimizedImpl<Counter, void (*)(float)>(&counter, &Counter::OnGlow));

    // A key removed from the target set after binding is skipped, not made again.
    Runtime(hero)->RemoveKey(kGlow);
    glow->value = 6.0f;
    m->Update(AnimationManager::kFrameTargets);
    EXPECT_FALSE(Runtime(hero)->HasKey(kGlow, false));
}

TEST_F(AnimationManagerTest, UpdateSkipsTheSkeletonOfAHiddenAgentAndRunsTheMesh) {
    Agent* hero = MakeAgent("hero");
    ASSERT_TRUE(hero->mpNode->GetObjData<SkeletonInstance>(Symbol(), true));
    hero->mpNode->AddObjData(RenderObject_Mesh::Create(), Symbol());
    AnimationManager* m = ManagerOf(hero);
    m->Update(AnimationManager::kFrameTargets);
    EXPECT_EQ(mTargets.skeletonUpdates, 0) << "the frame's pass leaves skeletons to their users";
    EXPECT_EQ(mTargets.meshApplies, 1);
    AnimationManager::UpdateAll(AnimationManager::eTargetSkeleton);
    EXPECT_EQ(mTargets.skeletonUpdates, 1);
    hero->mbHidden = true;
    m->Update(AnimationManager::kAllTargets);
    EXPECT_EQ(mTargets.skeletonUpdates, 1);
    EXPECT_EQ(mTargets.meshApplies, 2);
}

TEST_F(AnimationManagerTest, CompletionTellsEveryPresentTarget) {
    Agent* hero = MakeAgent("hero");
    ASSERT_TRUE(hero->mpNode->GetObjData<SkeletonInstance>(Symbol(), true));
    hero->mpNode->AddObjData(RenderObject_Mesh::Create(), Symbol());
    AnimationManager* m = ManagerOf(hero);
    PC* c = Playing();
    m->ApplyAnimation(c, MakeAnimation({Value("bone", 3)}), AnimationManager::kAllTargets);
    mTargets.lines.clear();
    c->Kill();
    EXPECT_EQ(mTargets.lines, (std::vector<std::string>{"skeleton drop", "mesh drop", "style drop"}));
}

TEST_F(AnimationManagerTest, StopAllGivesUpOnAControllerThatStaysInTheSet) {
    Agent* hero = MakeAgent("hero");
    AnimationManager* m = ManagerOf(hero);
    PC* stuck = Playing("stuck");
    m->ApplyAnimation(stuck, MakeAnimation({}), 0);
    // Without the manager's callback its completion no longer takes it out of the set.
    stuck->GetCompletionCallbacks().RemoveForObject(m);
    int kills = 0;
    struct Counter {
        int* kills;
        void OnKill(PC*) { ++*kills; }
    } counter{&kills};
    stuck->GetKillCallbacks().Add(MakeMethodCallback(&counter, &Counter::OnKill));
    m->StopAll();
    EXPECT_EQ(kills, 11);
    EXPECT_EQ(m->mpControllers.size(), 1u);
    stuck->GetKillCallbacks().Clear();
}

TEST_F(AnimationManagerTest, DestroyingTheAgentStopsEveryBoundController) {
    Agent* hero = MakeAgent("hero");
    AnimationManager* m = ManagerOf(hero);
    const int32_t managers = AnimationManager::GetList().GetCount();
    PC* a = Playing("a");
    PC* b = Playing("b");
    m->ApplyAnimation(a, MakeAnimation({Value("Glow", 5)}), AnimationManager::kAllTargets);
    m->ApplyAnimation(b, MakeAnimation({Value("Temp", 5, Base::eValueTransientProperty)}),
                      AnimationManager::kAllTargets);
    mRoom->QueueAgentDelete(hero);
    mRoom->ProcessPendingAgentDeletes();
    EXPECT_EQ(AnimationManager::GetList().GetCount(), managers - 1);
    for (PC* c : {a, b}) {
        EXPECT_TRUE(c->HasFlags(PC::eCompleted));
        EXPECT_FALSE(c->HasFlags(PC::eActive));
        EXPECT_EQ(c->GetRefCount(), 1) << "only the test holds it";
        EXPECT_EQ(c->GetCompletionCallbacks().Count(), 0);
    }
}

} // namespace
