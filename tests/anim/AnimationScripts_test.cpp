// The animation script functions over stored animations ("anm" files in the script folder)
// and agents of a scene: inspecting, clearing, and playing an animation on an agent.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "anim/AnimatedPropertyValue.h"
#include "anim/AnimatedValueRegistration.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/LuaAnimations.h"
#include "anim/LuaControllers.h"
#include "anim/support/AnimScriptFamilies.h"
#include "anim/PlaybackController.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/MixerTestKit.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"
#include "scene/support/SceneRecord.h"

namespace {

using PC = PlaybackController;


const Symbol kGlow("Glow");

class AnimationScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        StartAnimationSystem();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        const std::vector<uint8_t> walk = WalkFile();
        WriteScript("walk.anm", std::string(walk.begin(), walk.end()));
        PropertySet* cls = MakeSet("hero.prop", &mClassRecord);
        cls->SetKeyValue(kGlow, 0.0f, true);
        mRoom = MakeScene("room.scene");
        mHero = mRoom->CreateAgent("Hero", Handle<PropertySet>(mClassRecord), Vector3(), Quaternion(), false);
        ASSERT_TRUE(mHero);
    }
    void TearDown() override {
        ScriptManager::Shutdown(); // proxies and waiting threads let go first
        for (Handle<Scene>& h : mScenes)
            if (Scene* s = h.GetObject()) {
                s->DestroyAgents();
                s->LeaveSceneList();
            }
        mScenes.clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a controller outlived its holders";
        ScriptCacheFixture::TearDown();
    }

    // "walk": length 2, one keyframed float driving the runtime key "Glow" from 0 to 4.
    static std::vector<uint8_t> WalkFile() {
        KeyframedValue<float> keys;
        keys.AddSample(0.0f, 0.0f, eTangentKnot);
        keys.AddSample(2.0f, 4.0f, eTangentKnot);
        MetaClassDescription* d = GetMetaClassDescription<KeyframedValue<float>>();
        anmenc::Header header;
        header.name = Symbol("walk");
        header.length = 2.0f;
        return anmenc::EncodeAnimation(header, {{d, anmenc::StoredFormOf(&keys, d), {}, 0x05080000u, kGlow}});
    }
    Scene* MakeScene(const char* name) {
        mScenes.push_back(scenetest::SceneOfNewRecord(mCache, name));
        Scene* scene = mScenes.back().GetObject();
        scene->EnterSceneList();
        return scene;
    }
    PC* ControllerOf(const char* global) { return mixertest::ControllerOfGlobal(L, global); }
    AnimationManager* Manager() { return mHero->mpNode->GetObjData<AnimationManager>(Symbol(), false); }
    Animation* Walk() {
        Handle<Animation> walk(ResourceAddress("walk.anm"));
        return walk.GetObject();
    }

    HandleObjectInfo* mClassRecord = nullptr;
    Scene* mRoom = nullptr;
    Agent* mHero = nullptr;
    std::vector<Handle<Scene>> mScenes;
    int32_t mBaseline = 0;
};

TEST_F(AnimationScriptsTest, InspectingAndClearingAnimations) {
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"AnimationCreate()", "false"},
        {"AnimationGetName('nothing')", "nil"},
        {"AnimationGetLength('nothing')", "0"},
        {"AnimationClear('nothing')", "false"},
        {"AnimationGetName('walk') ~= nil", "true"},
        {"AnimationGetLength('walk.anm')", "2"},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;
    ASSERT_TRUE(Run("name = AnimationGetName('walk')"));
    lua_getglobal(L, "name");
    const Symbol name = ScriptArgToSymbol(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(Walk());
    EXPECT_EQ(name, Walk()->mName);

    // Cleared while nobody plays it: its values go and its length becomes 0.
    EXPECT_EQ(Eval("AnimationClear('walk')"), "true");
    EXPECT_EQ(Eval("AnimationGetLength('walk')"), "0");
    ASSERT_TRUE(Walk());
    EXPECT_EQ(Walk()->GetNumValues(), 0);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AnimationScriptsTest, AnimationThatIsPlayingIsNotCleared) {
    ASSERT_TRUE(Run("c = PlayAnimation('hero', 'walk')"));
    EXPECT_EQ(Eval("AnimationClear('walk')"), "false");
    EXPECT_EQ(Errors(), 1u);
    EXPECT_EQ(Walk()->GetNumValues(), 1);
    EXPECT_EQ(Eval("AnimationGetLength('walk')"), "2");
    // Once its controller is gone the record is unlocked and the clear goes through.
    ASSERT_TRUE(Run("ControllerKill(c); c = nil"));
    PC::CollectReleased(); // nobody holds it: deleted, its lock given back
    EXPECT_EQ(Eval("AnimationClear('walk')"), "true");
}

TEST_F(AnimationScriptsTest, PlayingSetsPriorityLoopingAndNameAndKeepsNoReference) {
    struct Row {
        const char* call;
        int32_t priority;
        bool looping;
    } rows[] = {
        {"PlayAnimation('hero', 'walk')", 0, false},
        {"PlayAnimation('HERO', 'walk', 3.7)", 3, false},
        {"PlayAnimation('hero', 'walk', -2, true)", -2, true},
        {"PlayAnimationLooping('hero', 'walk')", 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        ASSERT_TRUE(Run(std::string("c = ") + r.call));
        PC* c = ControllerOf("c");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetPriority(), r.priority);
        EXPECT_EQ(c->HasFlags(PC::eLooping), r.looping);
        EXPECT_EQ(c->GetName(), Walk()->mName);
        EXPECT_EQ(c->GetLength(), 2.0f);
        EXPECT_TRUE(c->HasFlags(PC::eActive));
        EXPECT_EQ(c->GetScene(), mRoom);
        EXPECT_EQ(c->GetRefCount(), 2) << "only the manager's set and the Glow mixer's record hold it";
        EXPECT_EQ(Manager()->mpControllers.count(Ptr<PC>(c)), 1u);
    }
    ASSERT_EQ(Manager()->GetRuntimeRecords().size(), 1u);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AnimationScriptsTest, NothingIsPlayedWithoutAnAgentOrAnAnimation) {
    struct Row {
        const char* call;
        size_t reports;
    } rows[] = {
        {"PlayAnimation('nobody', 'walk')", 1},
        {"PlayAnimation(nil, 'walk')", 0},
        {"PlayAnimation(true, 'walk')", 1}, // reported once, by the object reader
        {"PlayAnimation('hero', 'nothing')", 0},
        {"PlayAnimationLooping('hero', 'nothing')", 0},
        {"PlayAnimationAndWait('nobody', 'walk')", 2}, // also: a main chunk cannot wait
    };
    const int32_t before = PC::GetCount();
    for (const Row& r : rows) {
        const size_t errors = Errors();
        EXPECT_EQ(Call(r.call), "nil") << r.call;
        EXPECT_EQ(Errors(), errors + r.reports) << r.call;
    }
    EXPECT_EQ(PC::GetCount(), before);
    EXPECT_EQ(Manager(), nullptr) << "no manager was made";
}

TEST_F(AnimationScriptsTest, PlayAnimationAndWaitIgnoresAFourthArgumentsPriorityAndResumesAfterTheEnd) {
    ASSERT_TRUE(Run("ThreadStart(function() PlayAnimationAndWait('hero', 'walk', 5, 1); done = true end)"));
    EXPECT_EQ(Global("done"), "nil");
    PC* c = Manager()->FindController(Walk()->mName);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetPriority(), 0) << "with four arguments the third is not read";
    EXPECT_FALSE(c->HasFlags(PC::eLooping));
    EXPECT_EQ(c->GetRefCount(), 3) << "the set's, the mixer record's and the waiting thread's";
    for (int frame = 0; frame < 8 && Global("done") == "nil"; ++frame) PC::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(Global("done"), "true");
    EXPECT_TRUE(Manager()->mpControllers.empty());

    ASSERT_TRUE(Run("ThreadStart(function() PlayAnimationAndWait('hero', 'walk', 5); done3 = true end)"));
    c = Manager()->FindController(Walk()->mName);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetPriority(), 5) << "exactly three arguments";
    EXPECT_EQ(Errors(), 0u);
}

// A stored length that is no time refuses the file, with a report naming the animation;
// a thread asked to wait on it goes on at once.
TEST_F(AnimationScriptsTest, AnAnimationWhoseLengthIsNoTimeIsRefusedAndNotWaitedFor) {
    const float lengths[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -1.0f};
    for (size_t row = 0; row < std::size(lengths); ++row) {
        const float length = lengths[row];
        SCOPED_TRACE(length);
        const std::string file = "still" + std::to_string(row);
        anmenc::Header header;
        header.name = Symbol("still");
        header.length = length;
        const std::vector<uint8_t> bytes = anmenc::EncodeAnimation(header, {});
        WriteScript(file + ".anm", std::string(bytes.begin(), bytes.end()));
        const size_t before = Lines("Animation").size();
        ASSERT_TRUE(Run("after = nil; ThreadStart(function() PlayAnimationAndWait('hero', '" + file +
                        "'); after = 'on' end)"));
        EXPECT_EQ(Global("after"), "on");
        const std::vector<std::string> lines = Lines("Animation");
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find("still"), std::string::npos) << lines.back();
    }
}

// Only an engine thread's own code can wait: elsewhere the call reports, answers nil at
// once and keeps nothing (the fixture's tear-down counts records and controllers).
TEST_F(AnimationScriptsTest, WaitingOutsideAnEngineThreadReportsAndGoesOn) {
    struct Row {
        const char* what;
        const char* script;
        bool waits;
    } rows[] = {
        {"main chunk", "r = tostring(%s); after = 'on'", false},
        {"below a C function in a thread",
         "ThreadStart(function() pcall(function() r = tostring(%s) end); after = 'on' end)", false},
        {"user coroutine", "coroutine.resume(coroutine.create(function() r = tostring(%s); after = 'on' end))", false},
        {"engine thread", "ThreadStart(function() %s; after = 'on' end)", true},
    };
    for (const char* call : {"PlayAnimationAndWait('hero', 'walk')", "ControllerWait(PlayAnimation('hero', 'walk'))"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ": " + call);
            ASSERT_TRUE(Run("after = nil; r = nil"));
            const size_t errors = Errors();
            std::string script = row.script;
            script.replace(script.find("%s"), 2, call);
            std::string message;
            EXPECT_TRUE(Run(script, &message)) << message;
            EXPECT_EQ(Global("after"), row.waits ? "nil" : "on");
            EXPECT_EQ(Errors(), errors + (row.waits ? 0 : 1));
            if (!row.waits) {
                EXPECT_EQ(Global("r"), "nil");
            }
            ASSERT_NE(Manager(), nullptr) << "the animation plays in every case";
            for (int frame = 0; frame < 8 && !Manager()->mpControllers.empty(); ++frame) PC::UpdateAll(0.5f, 0.5f);
            EXPECT_TRUE(Manager()->mpControllers.empty());
            EXPECT_EQ(Global("after"), "on");
        }
    }
}

} // namespace
