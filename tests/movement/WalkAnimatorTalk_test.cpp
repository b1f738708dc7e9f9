// The walk animator's talking idle, its helper agents (shadow and eye look-at target), the
// look-at node, hiding and showing, the animation set and the walk boxes' lock.
#include <gtest/gtest.h>

#include <string>

#include "anim/AnimationManager.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/SharedRandom.h"
#include "movement/support/WalkWorld.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SkeletonInstance.h"
#include "support/MathExpect.h"

namespace {

using TalkPC = PlaybackController;

std::vector<int32_t> gTalkChorePriorities;
Animation* TalkPlayChore(Chore*, TalkPC*, int32_t priority, Agent*) {
    gTalkChorePriorities.push_back(priority);
    return nullptr;
}

class WalkAnimatorTalkTest : public movetest::WalkWorld {
protected:
    void SetUp() override {
        WalkWorld::SetUp();
        gTalkChorePriorities.clear();
        mHi = KeptAnimation("talk_hi.anm", 2.0f, nullptr);
        mHo = KeptAnimation("talk_ho.anm", 3.0f, nullptr);
        mHost.mpPreferences = &mPrefs;
    }
    void TearDown() override {
        mHost.mpPreferences = nullptr;
        WalkWorld::TearDown();
    }
    static TalkPC* Talk(Agent* a) { return WalkOf(a)->mpTalkController.get(); }
    static bool TalkListed(TalkPC* controller) {
        for (TalkPC* c = TalkPC::GetFirst(); c; c = TalkPC::GetNext(c))
            if (c == controller) return true;
        return false;
    }
    // A new controller's first frame only starts it.
    void StartFrame() { Frame(0.01f); }
    static Vector3 LocalPos(Agent* a) { return a->mpNode->mLocalXform.mTrans; }

    PropertySet mPrefs;
    HandleObjectInfo* mHi = nullptr;
    HandleObjectInfo* mHo = nullptr;
};

TEST_F(WalkAnimatorTalkTest, TalkingFadesTheTalkingIdleInOutAndAcross) {
    enum Expect { eNone, eFadesIn, eKept, eCrossfades, eFadesOut };
    struct Step {
        const char* what;
        const char* key;  // "Talking" or "Talking Idle"
        bool talking;     // for "Talking"
        const char* idle; // for "Talking Idle": "hi", "ho" or "" (empty)
        Expect expect;
        const char* playing = nullptr; // the controller's name after a start
    };
    const Step steps[] = {
        {"an idle while not talking waits", "Talking Idle", false, "hi", eNone},
        {"talking starts it", "Talking", true, "", eFadesIn, "talk_hi.anm"},
        {"talking again keeps it", "Talking", true, "", eKept},
        {"the same idle keeps it", "Talking Idle", false, "hi", eKept},
        {"a new idle crossfades", "Talking Idle", false, "ho", eCrossfades},
        {"silence fades it out", "Talking", false, "", eFadesOut},
        {"silence again changes nothing", "Talking", false, "", eNone},
        {"talking again starts the latest idle", "Talking", true, "", eFadesIn, "talk_ho.anm"},
    };
    for (float preference : {0.0f, 0.5f}) {
        const float fade = preference > 0.0f ? preference : 0.1f;
        SCOPED_TRACE(preference > 0.0f ? "preference 0.5 s" : "no preference");
        if (preference > 0.0f) mPrefs.SetKeyValue(Symbol("Talking Idle Transition Time"), preference, true);
        SharedRandom::Seed(preference > 0.0f ? 11 : 3);
        Agent* a = Walker(preference > 0.0f ? "slow talker" : "talker");
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            Ptr<TalkPC> before = WalkOf(a)->mpTalkController;
            TalkPC::CollectReleased();
            const int32_t countBefore = TalkPC::GetCount();
            if (std::string(step.key) == "Talking") {
                SetKey(a, "Talking", step.talking);
            } else {
                const std::string idle = step.idle;
                SetKey(a, "Talking Idle", idle.empty() ? AnimOrChore() : AnimValue(idle == "hi" ? mHi : mHo));
            }
            Ptr<TalkPC> now = WalkOf(a)->mpTalkController;
            switch (step.expect) {
            case eNone:
                EXPECT_EQ(now, before);
                EXPECT_EQ(TalkPC::GetCount(), countBefore);
                break;
            case eKept:
                EXPECT_EQ(now, before);
                EXPECT_TRUE(now && !now->HasFlags(TalkPC::eFadingOut));
                break;
            case eFadesIn: {
                ASSERT_TRUE(now);
                EXPECT_EQ(now->GetPriority(), 10000);
                EXPECT_TRUE(now->HasFlags(TalkPC::eLooping));
                EXPECT_TRUE(now->HasFlags(TalkPC::eActive));
                EXPECT_EQ(now->GetName(), Symbol(step.playing));
                EXPECT_GE(now->GetTimeScale(), 0.85f);
                EXPECT_LE(now->GetTimeScale(), 1.15f);
                EXPECT_GE(now->GetTime(), 0.0f);
                EXPECT_LE(now->GetTime(), now->GetLength());
                EXPECT_EQ(now->GetContribution(), 0.0f) << "from 0";
                StartFrame();
                Frame(fade / 2);
                EXPECT_NEAR(now->GetContribution(), 0.5f, 1e-3f);
                Frame(fade / 2);
                EXPECT_NEAR(now->GetContribution(), 1.0f, 1e-3f);
                break;
            }
            case eCrossfades:
                ASSERT_TRUE(now && before);
                EXPECT_NE(now, before);
                EXPECT_EQ(now->GetName(), Symbol("talk_ho.anm"));
                EXPECT_TRUE(before->HasFlags(TalkPC::eFadingOut));
                StartFrame();
                {
                    const float old = before->GetContribution();
                    Frame(fade / 2);
                    EXPECT_NEAR(now->GetContribution(), 0.5f, 1e-3f);
                    EXPECT_NEAR(before->GetContribution(), old - 0.5f, 1e-3f);
                }
                Frame(fade / 2);
                EXPECT_NEAR(now->GetContribution(), 1.0f, 1e-3f);
                break;
            case eFadesOut: {
                ASSERT_TRUE(before);
                EXPECT_FALSE(now);
                EXPECT_TRUE(before->HasFlags(TalkPC::eFadingOut));
                Frame(fade / 2);
                EXPECT_NEAR(before->GetContribution(), 0.5f, 1e-3f);
                TalkPC* released = before.get();
                before = nullptr;
                EXPECT_TRUE(TalkListed(released)) << "the controller system keeps it through the fade";
                for (int i = 0; i < 3; ++i) Frame(fade / 2);
                EXPECT_FALSE(TalkListed(released)) << "finished its fade and collected";
                break;
            }
            }
        }
    }
}

TEST_F(WalkAnimatorTalkTest, ATalkingIdleThatCannotPlayStartsNothing) {
    AnimOrChore missing;
    missing.SetFromString("missing.anm");
    HandleObjectInfo* chore = mCache
                                  ->CreateHandleObjectInfo(ResourceAddress("chat.chore"),
                                                           GetMetaClassDescription<Chore>()->NewObject(),
                                                           GetMetaClassDescription<Chore>())
                                  .get();
    chore->SetKeepLoaded(true);
    AnimOrChore chat;
    chat.SetChore(chore);
    Agent* a = Walker("talker");
    for (const AnimOrChore& idle : {missing, chat}) {
        SetKey(a, "Talking Idle", idle);
        SetKey(a, "Talking", true);
        EXPECT_FALSE(Talk(a)) << "unloadable, or a chore without the chore layer";
        SetKey(a, "Talking", false);
    }
    EXPECT_TRUE(WalkOf(a)->mTalkingIdleAnim.IsEmpty());
    SetWalkAnimatorChorePlayer(&TalkPlayChore);
    SetKey(a, "Talking", true);
    ASSERT_TRUE(Talk(a));
    EXPECT_EQ(gTalkChorePriorities, std::vector<int32_t>{10000});
    EXPECT_EQ(Talk(a)->GetName(), Symbol("chat.chore"));
}

TEST_F(WalkAnimatorTalkTest, HelperAgentsAreMadeOnceUnderTheAgent) {
    struct Row {
        const char* what;
        const char* key;       // the walker's key that names the helper's set
        const char* setKey;    // a key stored in the helper's set, or null
        const char* agentKey;  // a key stored in the walker's set, or null
        Vector3 position;
    };
    const Row rows[] = {
        {"shadow", "Shadow Properties", nullptr, nullptr, Vector3(0, 0.001f, 0)},
        {"shadow with offset", "Shadow Properties", "Shadow Offset", nullptr, Vector3(0, 0.05f, 0)},
        {"eye target", "Eye Look-At Properties", nullptr, nullptr, Vector3(0, 0, 0)},
        {"eye target placed", "Eye Look-At Properties", nullptr, "Eye Look-At Position", Vector3(0.2f, 1.7f, 0.5f)},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = "helper" + std::to_string(n) + ".prop";
        // Any name works.
        const std::string walker = "odd name #" + std::to_string(n++);
        const bool shadow = std::string(row.key) == "Shadow Properties";
        const std::string madeName = shadow ? walker + "_shadow" : "obj_lookAt" + walker;
        const Symbol madeSymbol(madeName.c_str());
        Handle<PropertySet> helperSet = StoredSet(file.c_str(), [&](PropertySet& set) {
            if (row.setKey) set.SetKeyValue(Symbol(row.setKey), row.position, true);
        });
        Agent* a = Walker(walker.c_str(), Vector3(4, 0, 0));
        if (row.agentKey) SetKey(a, row.agentKey, row.position);
        WalkAnimator* w = WalkOf(a);
        EXPECT_FALSE(w->GetShadowAgent());

        SetKey(a, row.key, Handle<PropertySet>(ResourceAddress("missing.prop")));
        EXPECT_EQ(Agent::FindByName(madeSymbol), nullptr) << "an unloadable set makes nothing";
        SetKey(a, row.key, helperSet);
        Agent* made = Agent::FindByName(madeSymbol);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->mpScene, mScene);
        EXPECT_EQ(made->mpNode->GetParent(), a->mpNode);
        ExpectNear(LocalPos(made), row.position);
        ExpectNear(made->GetWorldPos(), row.position + Vector3(4, 0, 0));
        bool transient = false;
        mScene->FindAgentEntry(madeSymbol)->mAgentSceneProps.GetKeyValue(SceneAgentKeys::kTransient, transient, true);
        EXPECT_TRUE(transient);
        EXPECT_EQ(w->GetShadowAgent().get(), shadow ? made : nullptr);

        SetKey(a, row.key, StoredSet("other.prop"));
        EXPECT_EQ(Agent::FindByName(madeSymbol), made) << "made once";
        EXPECT_EQ(mScene->FindAgentEntry(madeSymbol)->mAgentSceneProps.GetParentList().size(), 1u);
        ExpectNear(LocalPos(made), row.position);
    }
}

TEST_F(WalkAnimatorTalkTest, TheShadowStartsAsVisibleAsItsAgent) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        Agent* a = Walker(visible ? "seen" : "unseen");
        Runtime(a)->SetKeyValue(Symbol("Runtime: Visible"), visible, true);
        PropertySet::ProcessPendingChanges();
        ASSERT_EQ(a->mbHidden, !visible);
        SetKey(a, "Shadow Properties", StoredSet("shadow.prop"));
        Ptr<Agent> shadow = WalkOf(a)->GetShadowAgent();
        ASSERT_TRUE(shadow);
        bool shadowVisible = !visible;
        Runtime(shadow.get())->GetKeyValue(Symbol("Runtime: Visible"), shadowVisible, true);
        EXPECT_EQ(shadowVisible, visible);
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(shadow->mbHidden, !visible);
    }
}

TEST_F(WalkAnimatorTalkTest, TheLookAtNodeHangsUnderTheAgent) {
    struct Row {
        const char* what;
        const char* name; // "Look-at Target Node Name", or null
        const char* node;
    };
    for (const Row& row : {Row{"default name", nullptr, "LookHere"}, Row{"named", "Head", "Head"}}) {
        SCOPED_TRACE(row.what);
        Agent* a = Walker(row.node, Vector3(1, 0, 2));
        SkeletonInstance* skeleton = a->mpNode->GetObjData<SkeletonInstance>(Symbol(), true);
        ASSERT_NE(skeleton, nullptr);
        if (row.name) SetKey(a, "Look-at Target Node Name", String(row.name));
        SetKey(a, "Look-at Target Node Position", Vector3(0, 1.5f, 0.25f));
        ExtraNodeData* data = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, Symbol(row.node), false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->mNode.GetParent(), a->mpNode);
        ExpectNear(data->mNode.GetWorldTransform().mTrans, Vector3(1, 1.5f, 2.25f));
        SetKey(a, "Look-at Target Node Position", Vector3(0, 2, 0));
        EXPECT_EQ(SkeletonInstanceAnim::FindOrCreateNode(*skeleton, Symbol(row.node), false), data) << "found again";
        // The world transform follows: it was invalidated.
        ExpectNear(data->mNode.GetWorldTransform().mTrans, Vector3(1, 2, 2));
    }
    Agent* plain = Walker("no skeleton");
    SetKey(plain, "Look-at Target Node Position", Vector3(0, 1, 0));
    EXPECT_EQ(plain->mpNode->GetObjData<SkeletonInstance>(Symbol(), false), nullptr);
    EXPECT_EQ(plain->mpNode->GetFirstChild(), nullptr);
}

TEST_F(WalkAnimatorTalkTest, HidingAndShowing) {
    HandleObjectInfo* eyes = KeptAnimation("eyes.anm", 1.0f, nullptr);
    HandleObjectInfo* idle2 = KeptAnimation("idle2.anm", 1.0f, nullptr);
    Agent* a = Walker("actor");
    WalkAnimator* w = WalkOf(a);
    SetKey(a, "Shadow Properties", StoredSet("shadow.prop"));
    SetKey(a, "Walk Animation - Idle", AnimValue(mHi));
    SetKey(a, "Walk Animation - Idle Face", AnimValue(mHo));
    SetKey(a, "Walk Animation - Eyes", AnimValue(eyes));
    SetKey(a, "Walk Animation - Forward", AnimValue(mHo));
    SetKey(a, "Talking Idle", AnimValue(mHi));
    SetKey(a, "Talking", true);
    w->mpForwardController->Play();
    Ptr<Agent> shadow = w->GetShadowAgent();
    ASSERT_TRUE(shadow && w->mpIdleController && w->mpFaceIdleController && w->mpEyeController && Talk(a));

    auto active = [](const Ptr<TalkPC>& c) { return c && c->HasFlags(TalkPC::eActive); };
    struct Step {
        const char* what;
        int action; // 0 hide, 1 show, 2 assign "idle2.anm" as idle
        bool hidden;
        bool idleExists;
    };
    const Step steps[] = {
        {"hide", 0, true, true},
        {"hide again", 0, true, true},
        {"a slot assigned while hidden", 2, true, false},
        {"show", 1, false, true},
        {"hide after showing", 0, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.action == 0) a->SetHidden(true);
        if (step.action == 1) a->SetHidden(false);
        if (step.action == 2) SetKey(a, "Walk Animation - Idle", AnimValue(idle2));
        EXPECT_EQ(a->mbHidden, step.hidden);
        EXPECT_EQ(shadow->mbHidden, step.hidden);
        EXPECT_EQ(bool(w->mpIdleController), step.idleExists);
        for (const Ptr<TalkPC>* c : {&w->mpIdleController, &w->mpFaceIdleController, &w->mpEyeController}) {
            if (*c) {
                EXPECT_EQ(active(*c), !step.hidden);
            }
        }
        EXPECT_TRUE(active(w->mpTalkController)) << "talk is left alone";
        EXPECT_TRUE(active(w->mpForwardController)) << "forward is left alone";
    }
    a->SetHidden(false);
    ASSERT_TRUE(w->mpIdleController);
    EXPECT_EQ(w->mpIdleController->GetName(), Symbol("idle2.anm")) << "the value assigned while hidden";
}

TEST_F(WalkAnimatorTalkTest, TheAnimationSetAndTheWalkBoxes) {
    Agent* a = Walker("walker");
    Set<String> first;
    first.insert(String("sit"));
    first.insert(String("stand"));
    SetKey(a, "Walk Animation - Animation Set", first);
    AnimationManager* manager = a->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpAgent.get(), a);
    EXPECT_EQ(manager->mNames, first);
    Set<String> second;
    second.insert(String("run"));
    SetKey(a, "Walk Animation - Animation Set", second);
    EXPECT_EQ(manager->mNames, second) << "replaced";

    HandleObjectInfo* boxes[2];
    int32_t locks[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = "floor" + std::to_string(i) + ".wbox";
        boxes[i] = mCache
                       ->CreateHandleObjectInfo(ResourceAddress(name.c_str()),
                                                GetMetaClassDescription<WalkBoxes>()->NewObject(),
                                                GetMetaClassDescription<WalkBoxes>())
                       .get();
        boxes[i]->SetKeepLoaded(true);
        locks[i] = boxes[i]->GetLockCount();
    }
    auto handle = [](HandleObjectInfo* record) {
        Handle<WalkBoxes> h;
        h.SetObjectInfo(record);
        return h;
    };
    SetKey(a, "Walk Animator - Walk Boxes", handle(boxes[0]));
    EXPECT_EQ(boxes[0]->GetLockCount(), locks[0] + 1);
    SetKey(a, "Walk Animator - Walk Boxes", handle(boxes[1]));
    EXPECT_EQ(boxes[0]->GetLockCount(), locks[0]);
    EXPECT_EQ(boxes[1]->GetLockCount(), locks[1] + 1);
    a->SetHidden(true);
    a->SetHidden(false); // calls every handler again with the same walk boxes
    EXPECT_EQ(boxes[1]->GetLockCount(), locks[1] + 1);
    a->mpNode->RemoveObjData<WalkAnimator>(Symbol());
    EXPECT_EQ(boxes[0]->GetLockCount(), locks[0]);
    EXPECT_EQ(boxes[1]->GetLockCount(), locks[1]);
}

TEST_F(WalkAnimatorTalkTest, AgentsMadeDuringTheSetUpPassAreSetUpByTheNextOne) {
    StoredSet("pass_shadow.prop");
    StoredSet("pass_eyes.prop");
    Handle<PropertySet> cls = ModuleClass("with_helpers.prop", eModuleFile_WalkAnimator, [](PropertySet& set) {
        set.SetKeyValue(Symbol("Shadow Properties"), Handle<PropertySet>(ResourceAddress("pass_shadow.prop")), true);
        set.SetKeyValue(Symbol("Eye Look-At Properties"), Handle<PropertySet>(ResourceAddress("pass_eyes.prop")), true);
    });
    Scene* room = MakeScene("room.scene", false);
    for (const char* name : {"ann", "bob", "cid"}) room->AddAgentInfo(name, cls, Vector3(), Quaternion(), false);
    auto waiting = [] {
        std::string names;
        for (Agent* a = Agent::GetWaitingAgents().GetHead(); a; a = Agent::SetupList::Next(a))
            names += std::string(a->mName.c_str()) + ";";
        return names;
    };
    room->Activate();
    EXPECT_EQ(waiting(), "obj_lookAtann;ann_shadow;obj_lookAtbob;bob_shadow;obj_lookAtcid;cid_shadow;")
        << "the helpers wait for the next pass";
    Agent::ProcessPendingSetups();
    EXPECT_EQ(waiting(), "");
    for (const char* name : {"ann", "bob", "cid"}) {
        SCOPED_TRACE(name);
        Agent* a = Agent::FindByName(Symbol(name));
        ASSERT_NE(a, nullptr);
        for (const std::string& helper : {std::string(name) + "_shadow", "obj_lookAt" + std::string(name)}) {
            Agent* made = Agent::FindByName(Symbol(helper.c_str()));
            ASSERT_NE(made, nullptr) << helper;
            EXPECT_EQ(made->mpNode->GetParent(), a->mpNode) << helper;
        }
    }
    room->Deactivate();
}

} // namespace
