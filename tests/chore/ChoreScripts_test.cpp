// The chore script functions over chores held in records of their own names and agents of
// a scene: playing (and waiting), the default remap, reading and editing the shared chore,
// the random sound choice, the forced look window, the controller's chore, and what bad
// arguments and edits of a playing chore do.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/AnimationMixerRules.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralLookAt.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "anim/support/MixerTestKit.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "core/SharedRandom.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneRecord.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using PC = PlaybackController;

const char* const kChoreScriptNames =
    "'ChorePlay', 'ChoreSetAgentRemap', 'ChorePlayAndWait', 'ChoreGetAgents', 'ChoreGetLength', 'ChoreSetLength', "
    "'ChoreRemoveAgent', 'ChoreSetAttachmentAgent', 'ChoreSetAttachmentPosition', 'ChoreSetAttachmentRotation', "
    "'ChoreSetAttachmentQuaternion', 'ChoreSetAttachmentPreserveWorldPos', 'ChoreSetAttachmentLeaveAttached', "
    "'ChoreResourceRemoveAnimatedValue', 'ChoreAgentEnableRandomSFX', 'ChoreForceLookAtConstraint', "
    "'ChoreGetResetNavCamsOnExit', 'ChoreGetBackgroundFade', 'ChoreGetBackgroundLoop', 'ChoreGetEndPause'";

// The state after which SharedRandom::Draw answers draw.
uint32_t ChoreScriptSeedFor(int draw) {
    uint32_t inverse = 214013u; // Newton's step doubles the correct low bits each time
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    return ((uint32_t(draw) << 16) - 2531011u) * inverse;
}

class ChoreScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        choretest::InstallScriptFamilies();
        ScriptCacheFixture::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mScene = scenetest::SceneOfNewRecord(mCache, "room.scene");
        mScene.GetObject()->EnterSceneList();
        mHero = MakeAgent("hero");
        mGuard = MakeAgent("guard");
        Chore::SetDefaultAgentRemap(Map<String, String>());
    }
    void TearDown() override {
        ScriptManager::Shutdown(); // proxies and waiting threads let go first
        for (Ptr<PC>& c : mHeld)
            if (c) c->Kill();
        mHeld.clear();
        PC::CollectReleased();
        if (Scene* s = mScene.GetObject()) {
            s->DestroyAgents();
            s->LeaveSceneList();
        }
        mScene = Handle<Scene>();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a controller outlived its holders";
        Chore::SetDefaultAgentRemap(Map<String, String>());
        mRecords.clear();
        ScriptCacheFixture::TearDown();
    }

    Agent* MakeAgent(const char* name) {
        return mScene.GetObject()->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }
    // A chore in a record of name with the agents given, each with one resource of its own
    // (control curves cleared).
    Chore* NewChore(const char* name, std::vector<const char*> agents, float length = 2.0f) {
        MetaClassDescription* desc = GetMetaClassDescription<Chore>();
        auto* chore = static_cast<Chore*>(desc->NewObject());
        chore->mName = name;
        chore->mLength = length;
        scenetest::KeptRecord(mRecords, name, desc, chore);
        for (const char* agent : agents) {
            const int32_t a = chore->AddAgent(agent);
            const int32_t r = chore->AddResource(Symbol((std::string(agent) + "_part").c_str()), nullptr, 0);
            chore->GetAgent(a)->AddResource(r);
            ChoreResource* res = chore->GetResource(r);
            res->mControlAnimation.ClearValues();
            res->mResLength = length;
        }
        return chore;
    }
    PC* ControllerOf(const char* global) { return mixertest::ControllerOfGlobal(L, global); }
    static ChoreInst* InstOf(PC* c) { return c ? c->GetObjData<ChoreInst>(Symbol(), false) : nullptr; }

    int32_t mBaseline = 0;
    Handle<Scene> mScene;
    Agent* mHero = nullptr;
    Agent* mGuard = nullptr;
    std::vector<HandleBase> mRecords;
    std::vector<Ptr<PC>> mHeld;
};

} // namespace

TEST_F(ChoreScriptsTest, TheControllerAndChoreNamesAreGlobalFunctionsOnce) {
    std::set<std::string> names;
    int count = 0;
    for (int family : {int(kFamilyControllers), int(kFamilyChores)})
        for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext) {
            ++count;
            EXPECT_FALSE(n->mbStub) << n->mpName;
            EXPECT_TRUE(names.insert(n->mpName).second) << n->mpName << " twice";
            EXPECT_EQ(Eval(std::string("type(") + n->mpName + ")"), "function") << n->mpName;
        }
    EXPECT_EQ(count, 55);
    EXPECT_EQ(Eval("#({" + std::string(kChoreScriptNames) + "})"), "20");
    for (const char* name : {"ChorePlay", "ChoreForceLookAtConstraint", "ControllerGetChore"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST_F(ChoreScriptsTest, PlayingMakesAPlayingControllerNamedAfterTheChoreWithItsPriorityAndRemap) {
    Chore* wave = NewChore("wave.chore", {"actor", "hero"});
    Map<String, String> defaults;
    defaults["actor"] = "guard";
    Chore::SetDefaultAgentRemap(defaults);
    struct Row {
        const char* call;
        int32_t priority;
        std::vector<Agent*> bound; // the agents the instance plays on, in chore order
    } rows[] = {
        {"ChorePlay('wave')", 100, {mGuard, mHero}},
        {"ChorePlay('wave', -2.7)", -2, {mGuard, mHero}},
        {"ChorePlay('wave', nil, 'actor', 'hero')", 100, {mHero, mHero}}, // nil is the default
        {"ChorePlay('wave', 5, 'actor')", 5, {mGuard, mHero}},          // a lone trailing argument is ignored
        {"ChorePlay('wave', 5, 'actor', 'hero')", 5, {mHero, mHero}},   // the pair replaces the default
        {"ChorePlay('wave', 5, 'other', 'hero')", 5, {mHero}},          // ... entirely: no "actor" agent
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        ASSERT_TRUE(Run(std::string("c = ") + r.call));
        PC* c = ControllerOf("c");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetPriority(), r.priority);
        EXPECT_EQ(c->GetName(), Symbol("wave.chore"));
        EXPECT_TRUE(c->HasFlags(PC::eActive | PC::eJustStarted));
        EXPECT_FALSE(c->HasFlags(PC::eLooping));
        ASSERT_NE(InstOf(c), nullptr);
        EXPECT_EQ(InstOf(c)->GetChore(), wave);
        std::vector<Agent*> bound;
        for (ChoreAgentInst* inst : InstOf(c)->GetAgentInsts()) bound.push_back(inst->GetAgent());
        EXPECT_EQ(bound, r.bound);
        EXPECT_EQ(Eval("ControllerGetChore(c) ~= nil"), "true");
        Run("ControllerKill(c); c = nil");
        PC::CollectReleased();
    }
    EXPECT_EQ(Eval("ChorePlay('missing')"), "nil");
    EXPECT_EQ(Eval("ChorePlay(nil)"), "nil");
    // A controller that plays no chore has none.
    ASSERT_TRUE(Run("ThreadStart(function() end)"));
    Ptr<PC> plain(new PC);
    mHeld.push_back(plain);
    ScriptPushValue(L, plain.get(), GetMetaClassDescription<PC>());
    lua_setglobal(L, "plain");
    EXPECT_EQ(Eval("ControllerGetChore(plain)"), "nil");
    ASSERT_TRUE(Run("c = ChorePlay('wave'); same = ControllerGetChore(c)"));
    HandleObjectInfo* record = mRecords[0].GetHandleObjectInfo();
    lua_getglobal(L, "same");
    ScriptObject* proxy = lua_istable(L, -1) ? ScriptProxyObject(L, -1) : nullptr;
    lua_pop(L, 1);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetObject(), record);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ChoreScriptsTest, PlayAndWaitResumesAfterTheEndAndAMissingChoreDoesNotWait) {
    NewChore("wave.chore", {"hero"}, 1.0f);
    ASSERT_TRUE(Run("ThreadStart(function() ChorePlayAndWait('wave', 3); done = true end)"));
    EXPECT_EQ(Global("done"), "nil");
    PC* c = nullptr;
    for (PC* p = PC::GetFirst(); p; p = PC::GetNext(p))
        if (p->GetName() == Symbol("wave.chore")) c = p;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPriority(), 3);
    for (int frame = 0; frame < 8 && Global("done") == "nil"; ++frame) PC::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(Global("done"), "true");

    ASSERT_TRUE(Run("ThreadStart(function() ChorePlayAndWait('missing'); gone = true end)"));
    EXPECT_EQ(Global("gone"), "true");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ChoreScriptsTest, SetAgentRemapTakesPairsInOrderAndEmptiesOnAnOddCount) {
    struct Row {
        const char* call;
        std::vector<std::pair<const char*, const char*>> remap;
    } rows[] = {
        {"ChoreSetAgentRemap('a', 'b', 'c', 'd')", {{"a", "b"}, {"c", "d"}}},
        {"ChoreSetAgentRemap('a', 'b', 'a', 'e')", {{"a", "e"}}},
        {"ChoreSetAgentRemap('a', 'b', 'c')", {}},
        {"ChoreSetAgentRemap('a', 'b')", {{"a", "b"}}},
        {"ChoreSetAgentRemap('a')", {}},
        {"ChoreSetAgentRemap('a', 'b')", {{"a", "b"}}},
        {"ChoreSetAgentRemap()", {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Call(r.call), "none") << r.call;
        const Map<String, String>& remap = Chore::GetDefaultAgentRemap();
        ASSERT_EQ(remap.size(), r.remap.size()) << r.call;
        for (const auto& [from, to] : r.remap) {
            auto it = remap.find(String(from));
            ASSERT_NE(it, remap.end()) << r.call;
            EXPECT_EQ(it->second, String(to)) << r.call;
        }
    }
}

TEST_F(ChoreScriptsTest, ReadersAnswerForTheChoreAndForAMissingOne) {
    Chore* chore = NewChore("wave.chore", {"hero", "guard"}, 3.0f);
    chore->mFlags.mFlags = Chore::eResetNavCamsOnExit | Chore::eEndPause;
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"ChoreGetAgents('wave')[0]", "hero"},
        {"ChoreGetAgents('wave')[1]", "guard"},
        {"ChoreGetAgents('wave')[2]", "nil"},
        {"ChoreGetAgents('missing')", "nil"},
        {"ChoreGetLength('wave')", "3"},
        {"ChoreGetLength('missing')", "0"},
        {"ChoreGetResetNavCamsOnExit('wave')", "true"},
        {"ChoreGetBackgroundFade('wave')", "false"},
        {"ChoreGetBackgroundLoop('wave')", "false"},
        {"ChoreGetEndPause('wave')", "true"},
        {"ChoreGetResetNavCamsOnExit('missing')", "false"},
        {"ChoreGetEndPause('missing')", "false"},
        {"ChoreSetLength('missing', 4)", "false"},
        {"ChoreRemoveAgent('missing', 'hero')", "false"},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;
    chore->mFlags.mFlags = Chore::eBackgroundFade | Chore::eBackgroundLoop;
    EXPECT_EQ(Eval("ChoreGetBackgroundFade('wave')"), "true");
    EXPECT_EQ(Eval("ChoreGetBackgroundLoop('wave')"), "true");
    EXPECT_EQ(Eval("ChoreGetEndPause('wave')"), "false");

    EXPECT_EQ(Eval("ChoreSetLength('wave', 5)"), "true");
    EXPECT_EQ(chore->GetLength(), 5.0f);
    EXPECT_EQ(Eval("ChoreSetLength('wave', -2)"), "true");
    EXPECT_EQ(chore->GetLength(), 5.0f) << "-2 never shortens";
    EXPECT_EQ(Eval("ChoreSetLength('wave', 0)"), "true");
    EXPECT_EQ(chore->GetLength(), chore->ComputeLength());
    // No finite length: every later play would last for ever. Refused, once reported each.
    chore->mLength = 6.0f;
    const size_t errors = Errors();
    for (const char* length : {"1/0", "-1/0", "0/0", "1e300"}) {
        EXPECT_EQ(Eval(std::string("ChoreSetLength('wave', ") + length + ")"), "false") << length;
        EXPECT_EQ(chore->GetLength(), 6.0f) << length;
    }
    EXPECT_EQ(Errors(), errors + 4);
    EXPECT_EQ(Lines("ScriptError").back().rfind("ChoreSetLength: ", 0), 0u);
}

TEST_F(ChoreScriptsTest, AChoreArgumentIsANameWithChoreAddedOrTheProxyOfARecord) {
    Chore* wave = NewChore("hero_wave.chore", {"hero"}, 3.0f);
    EXPECT_EQ(Eval("ChoreGetLength('hero_wave')"), "3");
    EXPECT_EQ(Eval("ChoreGetLength('hero_wave.chore')"), "3");
    // Another extension is kept: "x.anm" is a chore that does not load.
    NewChore("x.chore", {"hero"}, 7.0f);
    EXPECT_EQ(Eval("ChoreGetLength('x.anm')"), "0");
    EXPECT_EQ(Eval("ChoreGetLength('x')"), "7");
    ASSERT_TRUE(Run("c = ChorePlay('hero_wave'); proxy = ControllerGetChore(c)"));
    EXPECT_EQ(Eval("ChoreGetLength(proxy)"), "3");
    EXPECT_EQ(InstOf(ControllerOf("c"))->GetChore(), wave);
}

TEST_F(ChoreScriptsTest, AttachmentEditsGoToTheSharedChoreAndTheNextPlay) {
    Chore* chore = NewChore("wave.chore", {"hero"});
    ChoreAgent::Attachment& a = chore->GetAgent(0)->mAttachment;

    Call("ChoreSetAttachmentAgent('wave', 'HERO', 'guard', 'hand')");
    EXPECT_TRUE(a.mbDoAttach);
    EXPECT_EQ(a.mAttachTo, "guard");
    EXPECT_EQ(a.mAttachToNode, "hand");
    Call("ChoreSetAttachmentPosition('wave', 'hero', 1, 2, 3)");
    EXPECT_EQ(a.mAttachPos, Vector3(1, 2, 3));
    Call("ChoreSetAttachmentPreserveWorldPos('wave', 'hero', false)");
    EXPECT_FALSE(a.mbAttachPreserveWorldPos);
    Call("ChoreSetAttachmentLeaveAttached('wave', 'hero', 1)");
    EXPECT_TRUE(a.mbLeaveAttachedWhenComplete);

    // The next play attaches as edited: the hero under the guard.
    ASSERT_TRUE(Run("c = ChorePlay('wave')"));
    PC* c = ControllerOf("c");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(mHero->mpNode, nullptr);
    EXPECT_EQ(mHero->mpNode->GetParent(), mGuard->mpNode) << "attached as edited";
    Run("ControllerKill(c); c = nil");
    mHero->mpNode->Detach(false);

    Call("ChoreSetAttachmentAgent('wave', 'hero', '', 'spine')");
    EXPECT_FALSE(a.mbDoAttach);
    EXPECT_EQ(a.mAttachTo, "");
    EXPECT_EQ(a.mAttachToNode, "spine") << "the node is still stored";

    struct Quat {
        const char* call;
        Quaternion q;
    } quats[] = {
        {"ChoreSetAttachmentQuaternion('wave', 'hero', 0, 0, 0, 0)", Quaternion(0, 0, 0, 1)},
        {"ChoreSetAttachmentQuaternion('wave', 'hero', 0, 0, 2, 0)", Quaternion(0, 0, 1, 0)},
        {"ChoreSetAttachmentQuaternion('wave', 'hero', 0, 0, 1e-11, 0)", Quaternion(0, 0, 0, 1)},
        {"ChoreSetAttachmentQuaternion('wave', 'hero', 0, 0, 0/0, 1)", Quaternion(0, 0, 0, 1)},
    };
    for (const Quat& r : quats) {
        Call(r.call);
        EXPECT_EQ(a.mAttachQuat, r.q) << r.call;
    }
    Call("ChoreSetAttachmentRotation('wave', 'hero', 90, 0, 0)");
    Quaternion want;
    want.SetEuler(90 * 0.017453292f, 0, 0);
    EXPECT_EQ(a.mAttachQuat, want);

    // An agent the chore lacks and a missing chore change nothing.
    const Quaternion before = a.mAttachQuat;
    for (const char* call : {"ChoreSetAttachmentRotation('wave', 'nobody', 0, 90, 0)",
                             "ChoreSetAttachmentAgent('wave', 'nobody', 'guard', 'x')",
                             "ChoreSetAttachmentPosition('missing', 'hero', 9, 9, 9)"}) {
        Call(call);
        EXPECT_EQ(a.mAttachQuat, before) << call;
        EXPECT_FALSE(a.mbDoAttach) << call;
        EXPECT_EQ(a.mAttachPos, Vector3(1, 2, 3)) << call;
    }
}

TEST_F(ChoreScriptsTest, RemovingAgentsAndControlValuesOnlyWhileNoInstanceReadsThem) {
    Chore* chore = NewChore("wave.chore", {"hero", "guard"});
    ChoreResource* res = chore->GetResource(0);
    auto* wobble = static_cast<KeyframedValue<float>*>(GetMetaClassDescription<KeyframedValue<float>>()->NewObject());
    wobble->mName = Symbol("wobble");
    wobble->AddSample(0.0f, 1.0f, eTangentKnot);
    res->mControlAnimation.AddValue(wobble);
    res->mControlAnimation.AddKeyframedFloatValue(Symbol("time"), 1);

    // Out of range and unknown names do nothing.
    for (const char* call : {"ChoreResourceRemoveAnimatedValue('wave', -1, 'wobble')",
                             "ChoreResourceRemoveAnimatedValue('wave', 2, 'wobble')",
                             "ChoreResourceRemoveAnimatedValue('wave', 0, 'nothing')"}) {
        Call(call);
        EXPECT_EQ(res->mControlAnimation.GetNumValues(), 2) << call;
    }

    // While a play (finished or not) holds an instance, the agents and curves stay.
    ASSERT_TRUE(Run("c = ChorePlay('wave')"));
    Ptr<PC> held(ControllerOf("c")); // kept past completion, as a script or owner may
    ASSERT_TRUE(held);
    PC::UpdateAll(0.1f, 0.1f);
    const size_t errors = Errors();
    EXPECT_EQ(Eval("ChoreRemoveAgent('wave', 'guard')"), "false");
    Call("ChoreResourceRemoveAnimatedValue('wave', 0, 'time')");
    EXPECT_EQ(chore->GetNumAgents(), 2);
    EXPECT_EQ(res->mControlAnimation.GetNumValues(), 2);
    EXPECT_EQ(Errors(), errors + 2);
    EXPECT_NE(Lines("ScriptError").back().find("ChoreResourceRemoveAnimatedValue: "), std::string::npos);
    for (int frame = 0; frame < 8; ++frame) PC::UpdateAll(0.5f, 0.5f);
    ASSERT_FALSE(held->HasFlags(PC::eActive));
    EXPECT_EQ(Eval("ChoreRemoveAgent('wave', 'guard')"), "false") << "after completion the instance still reads them";
    ChoreInst::UpdateAll();

    held = nullptr;
    Run("c = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    PC::CollectReleased();
    ASSERT_EQ(mRecords[0].GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(Eval("ChoreRemoveAgent('wave', 'GUARD')"), "true");
    EXPECT_EQ(chore->GetNumAgents(), 1);
    EXPECT_EQ(Eval("ChoreRemoveAgent('wave', 'guard')"), "false");
    Call("ChoreResourceRemoveAnimatedValue('wave', 0, 'time')");
    EXPECT_EQ(res->mControlAnimation.GetNumValues(), 1);
    EXPECT_TRUE(res->mControlAnimation.FindValue(Symbol("wobble")));
}

TEST_F(ChoreScriptsTest, RandomSoundEnablesExactlyOneWavResourceByTheDraw) {
    Chore* chore = NewChore("steps.chore", {"hero"});
    for (const char* name : {"step_a.wav", "step_b.wav", "shuffle.anm", "step_c.WAV"}) {
        const int32_t r = chore->AddResource(Symbol(name), nullptr, 0);
        chore->GetAgent(0)->AddResource(r);
    }
    // A name known only by its value is no candidate.
    Symbol anonymous;
    anonymous.SetCRC(0x1234u, 0x5678u);
    const int32_t unnamed = chore->AddResource(Symbol("placeholder.wav"), nullptr, 0);
    chore->GetResource(unnamed)->mResName = anonymous;
    chore->GetAgent(0)->AddResource(unnamed);
    ChoreResource* a = chore->GetResource(1);
    ChoreResource* b = chore->GetResource(2);
    ChoreResource* anm = chore->GetResource(3);
    ChoreResource* c = chore->GetResource(4);
    ChoreResource* other = chore->GetResource(unnamed);
    const uint32_t state = SharedRandom::GetState();
    struct Row {
        int draw;
        bool a, b, c;
    } rows[] = {{0, true, false, false}, {10923, false, true, false}, {32767, false, false, true}};
    for (const Row& r : rows) {
        SharedRandom::Seed(ChoreScriptSeedFor(r.draw));
        Call("ChoreAgentEnableRandomSFX('steps', 'hero')");
        EXPECT_EQ(a->mbEnabled, r.a) << r.draw;
        EXPECT_EQ(b->mbEnabled, r.b) << r.draw;
        EXPECT_EQ(c->mbEnabled, r.c) << r.draw;
        EXPECT_TRUE(anm->mbEnabled && other->mbEnabled) << "not a candidate";
    }
    SharedRandom::Seed(state);

    // No "wav" resource on the agent: nothing changes (and no draw is taken).
    Chore* quiet = NewChore("quiet.chore", {"hero"});
    quiet->GetResource(0)->mbEnabled = false;
    SharedRandom::Seed(7);
    Call("ChoreAgentEnableRandomSFX('quiet', 'hero')");
    Call("ChoreAgentEnableRandomSFX('steps', 'guard')");
    EXPECT_EQ(SharedRandom::GetState(), 7u);
    EXPECT_FALSE(quiet->GetResource(0)->mbEnabled);
    SharedRandom::Seed(state);
}

TEST_F(ChoreScriptsTest, ForcingALookWindowReachesOnlyARotationMixersLookValues) {
    NewChore("gaze.chore", {"hero"});
    ASSERT_TRUE(Run("c = ChorePlay('gaze')"));
    PC* c = ControllerOf("c");
    ChoreAgentInst* agentInst = InstOf(c)->FindAgentInst(mHero);
    ASSERT_NE(agentInst, nullptr);
    // A rotation mixer holding a look's value, built by hand.
    Procedural_LookAt look;
    Procedural_LookAt plainLook; // its value sits directly in the animation
    auto* mixer = new AnimationMixer<Quaternion>();
    mixer->SetName(Symbol("Head"));
    ASSERT_TRUE(agentInst->GetAnimation().AddValue(mixer));
    mixer->AddValue(c, &look.GetLookValue(), nullptr, 0);
    plainLook.GetLookValue().SetName(Symbol("Neck"));
    ASSERT_TRUE(agentInst->GetAnimation().AddValue(&plainLook.GetLookValue()));

    struct Row {
        const char* call;
        int32_t forced;
    } rows[] = {
        {"ChoreForceLookAtConstraint('hero', 'gaze.chore', 'Head', 2)", 2},
        {"ChoreForceLookAtConstraint('hero', 'gaze.chore', 'Head', -1)", -1},
        {"ChoreForceLookAtConstraint('hero', 'gaze.chore', 'Head', 3.9)", 3},
        {"ChoreForceLookAtConstraint('guard', 'gaze.chore', 'Head', 1)", 3},   // no instance for the guard
        {"ChoreForceLookAtConstraint('hero', 'other.chore', 'Head', 1)", 3},   // no such controller
        {"ChoreForceLookAtConstraint('hero', 'gaze.chore', 'Tail', 1)", 3},    // no such value
        {"ChoreForceLookAtConstraint('nobody', 'gaze.chore', 'Head', 1)", 3},  // no agent
        {"ChoreForceLookAtConstraint('hero', 'gaze.chore', 'Neck', 1)", 3},    // not a rotation mixer
    };
    for (const Row& r : rows) {
        Call(r.call);
        EXPECT_EQ(look.GetForcedConstraint(), r.forced) << r.call;
        EXPECT_EQ(plainLook.GetForcedConstraint(), -1) << r.call;
    }
    mixer->RemoveValues(c);
    Ptr<AnimationValueInterfaceBase> neck(&plainLook.GetLookValue());
    agentInst->GetAnimation().RemoveValue(neck);
}

TEST_F(ChoreScriptsTest, ForcingALookWindowLeavesAPlayedLookAlone) {
    // A played look's value is a transform value, mixed as one: no rotation mixer holds it.
    MetaClassDescription* lookDesc = GetMetaClassDescription<Procedural_LookAt>();
    auto* look = static_cast<Procedural_LookAt*>(lookDesc->NewObject());
    HandleBase lookRecord;
    lookRecord.SetObjectByAddress(ResourceAddress("glance.look"), lookDesc);
    lookRecord.GetHandleObjectInfo()->SetObject(look);
    mRecords.push_back(lookRecord);
    Chore* chore = NewChore("glance.chore", {});
    const int32_t agent = chore->AddAgent("hero");
    const int32_t index = chore->AddResource(Symbol("glance.look"), lookDesc, 0);
    chore->GetAgent(agent)->AddResource(index);
    ChoreResource* res = chore->GetResource(index);
    res->mControlAnimation.ClearValues();
    res->mResourceProperties.SetKeyValue(Symbol("Host Agent Node"), String("spine"), true);
    res->mResourceProperties.SetKeyValue(Symbol("Use Private Node"), true, true);

    ASSERT_TRUE(Run("c = ChorePlay('glance')"));
    ChoreAgentInst* agentInst = InstOf(ControllerOf("c"))->FindAgentInst(mHero);
    ASSERT_NE(agentInst, nullptr);
    const Symbol valueName = look->GetLookValue().GetName();
    EXPECT_EQ(valueName, Symbol("spine:procedural look"));
    ASSERT_TRUE(agentInst->GetAnimation().FindValue(valueName)) << "the look was played";
    Call("ChoreForceLookAtConstraint('hero', 'glance.chore', 'spine:procedural look', 2)");
    EXPECT_EQ(look->GetForcedConstraint(), -1);
}

TEST_F(ChoreScriptsTest, BadArgumentsRaiseNothingAndAWrongTypeIsReportedOnceByName) {
    NewChore("a.chore", {"a", "b"});
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(kChoreScriptNames)), "");
    GetEngineConsole()->ClearLines();
    for (PC* p = PC::GetFirst(); p; p = PC::GetNext(p)) p->Kill();
    PC::CollectReleased();

    struct Row {
        const char* call;
        const char* result;
        const char* function;
    } rows[] = {
        {"ChorePlay(true)", "nil", "ChorePlay"},
        {"ChoreGetAgents({})", "nil", "ChoreGetAgents"},
        {"ChoreGetLength(print)", "0", "ChoreGetLength"},
        {"ChoreSetLength('a', {})", "true", "ChoreSetLength"},
        {"ChoreRemoveAgent('a', true)", "false", "ChoreRemoveAgent"},
        {"ChoreGetEndPause(false)", "false", "ChoreGetEndPause"},
        {"ChoreSetAttachmentPosition('a', 'a', 'x', 0, 0)", "none", "ChoreSetAttachmentPosition"},
        {"ChoreAgentEnableRandomSFX('a', true)", "none", "ChoreAgentEnableRandomSFX"},
        {"ChoreForceLookAtConstraint('hero', {}, 'v', 0)", "none", "ChoreForceLookAtConstraint"},
        {"ChoreSetAgentRemap('a', {})", "none", "ChoreSetAgentRemap"},
    };
    for (const Row& r : rows) {
        const size_t before = Errors();
        EXPECT_EQ(Call(r.call), r.result) << r.call;
        ASSERT_EQ(Errors(), before + 1) << r.call;
        EXPECT_EQ(Lines("ScriptError").back().rfind(std::string(r.function) + ": ", 0), 0u)
            << Lines("ScriptError").back();
    }
}
