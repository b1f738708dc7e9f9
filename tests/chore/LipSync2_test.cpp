// The voice-line lip-sync module: the phoneme chore built from a line's phoneme track and the
// agent's table, line records, table switches with their fades, the end of lines, and a line
// moving a bone of a skeleton from stored animations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/CompressedPhonemeKeys.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KnightRoom.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/LipSync.h"
#include "chore/LipSync2.h"
#include "chore/PhonemeTable.h"
#include "chore/support/KeptObjects.h"
#include "core/EngineConsole.h"
#include "core/ConsoleBase.h"
#include "core/NumberText.h"
#include "core/Periodic.h"
#include "core/ThreadScratch.h"
#include "meta/Meta.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"
#include "script/ScriptEngineHost.h"

namespace {

using PC = PlaybackController;

struct LipSync2Key {
    float time;
    const char* phoneme;
    float fadeIn, hold, fadeOut, target;
};

PhonemeKey LipSync2MakeKey(const LipSync2Key& k) {
    PhonemeKey key;
    key.mPhoneme = Symbol(k.phoneme);
    key.mFadeInTime = k.fadeIn;
    key.mHoldTime = k.hold;
    key.mFadeOutTime = k.fadeOut;
    key.mTargetContribution = k.target;
    return key;
}

// One contribution sample, as read back from a built chore.
struct LipSync2Sample {
    float time, value;
    int32_t mode;
};

std::vector<LipSync2Sample> LipSync2Samples(ChoreResource* resource) {
    std::vector<LipSync2Sample> out;
    KeyframedValue<float>* v = resource->GetControlKeyframedValue<float>(Symbol("contribution"));
    if (!v) return out;
    for (const auto& s : v->mSamples) out.push_back({s.mTime, s.mValue, s.mTangentMode});
    return out;
}

class LipSync2World : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        ASSERT_TRUE(CreateEngineConsole(false));
        InitModulePropertyHandles(nullptr);
        InstallLipSync2Module();
        ASSERT_TRUE(LipSync::RegisterModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        SetScriptEngineHost(&mHost);
        mHost.mFrameTime = 0.1f;
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mListed = ChoreInst::GetList().GetCount();
        mRoom = MakeScene("room.scene");
        NewAnimation("aa.anm");
        NewAnimation("ee.anm");
        NewAnimation("rest.anm");
        NewChore("duet.chore", {"Ann", "Cid"});
        PhonemeTable* bob = NewTable("bob.ptable");
        bob->SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("aa.anm")));
        bob->SetPhonemeAnimation(Symbol("EE"), Handle<Animation>(ResourceAddress("ee.anm")));
        bob->SetPhonemeChore(Symbol("I"), Handle<Chore>(ResourceAddress("duet.chore")));
        bob->SetPhonemeAnimation(Symbol("Default"), Handle<Animation>(ResourceAddress("rest.anm")));
        PhonemeTable* ann = NewTable("ann.ptable");
        ann->SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("ee.anm")));
    }
    void TearDown() override {
        mRoom->DestroyAgents();
        for (Ptr<PC>& c : mLines)
            if (c) c->Kill();
        mLines.clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
        EXPECT_EQ(ChoreInst::GetList().GetCount(), mListed) << "a test left chore instances behind";
        mRecords.clear();
        SetModuleAttachHook(eAttach_LipSync2, nullptr);
        SetModuleDefaultsHook(LipSync2::kProjectPropsName, nullptr);
        ShutdownModulePropertyHandles();
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }

    HandleObjectInfo* Record(const char* name, MetaClassDescription* desc, void* object) {
        return scenetest::KeptRecord(mRecords, name, desc, object);
    }
    void NewAnimation(const char* name) { choretest::KeptAnimation(mRecords, name, 1.0f); }
    void NewChore(const char* name, std::initializer_list<const char*> agents) {
        choretest::KeptChore(mRecords, name, 1.0f, agents);
    }
    PhonemeTable* NewTable(const char* name) { return choretest::KeptPhonemeTable(mRecords, name); }
    static PhonemeTable* Table(const char* name) { return Handle<PhonemeTable>(ResourceAddress(name)).GetObject(); }

    // A stored line animation whose "Phoneme" track holds keys (read back by the "anm" reader).
    Handle<Animation> StoredLine(const char* name, const std::vector<LipSync2Key>& keys) {
        KeyframedValue<PhonemeKey> track;
        for (const LipSync2Key& k : keys) track.AddSample(k.time, LipSync2MakeKey(k), eTangentStepped);
        return StoredTrack(name, &track, GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), "Phoneme");
    }
    Handle<Animation> StoredTrack(const char* name, void* value, MetaClassDescription* desc, const char* valueName) {
        anmenc::Header header;
        header.length = 2.0f;
        mGame->Put(name, anmenc::EncodeAnimation(header, {{desc, anmenc::StoredFormOf(value, desc), {}, 0x80000u,
                                                           Symbol(valueName)}}));
        return Handle<Animation>(ResourceAddress(name));
    }
    // A line controller of length (held by the test), playing.
    PC* Line(float length = 2.0f) {
        mLines.emplace_back(new PC());
        PC* c = mLines.back().get();
        c->SetLength(length);
        c->Play();
        return c;
    }
    // A record playing line on agent without a module (the builder's view).
    static LipSync2::PhonemeAnimationData Data(Agent* agent, PC* line, const Handle<Animation>& animation) {
        LipSync2::PhonemeAnimationData data;
        data.mpAgent = agent;
        data.mpController = line;
        data.mhAnimation = animation;
        return data;
    }
    Agent* Talker(const char* name, const char* table = "bob.ptable") {
        const std::string props = std::string(name) + ".prop";
        return mRoom->CreateAgent(name, ModuleClass(props.c_str(), eModuleFile_LipSync, [&](PropertySet& set) {
            if (table) set.SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(ResourceAddress(table)), true);
        }), Vector3(), Quaternion(), false);
    }
    static void SetTable(Agent* agent, const char* table) {
        Props(agent)->SetKeyValue(Symbol("Phoneme Table"),
                                  table ? Handle<PhonemeTable>(ResourceAddress(table)) : Handle<PhonemeTable>(), true);
        PropertySet::ProcessPendingChanges();
    }
    static std::string ConsoleText() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
    // One frame: controllers advance by the frame time, chores route, modules step.
    void Frame() {
        PC::UpdateAll(mHost.mFrameTime, mHost.mFrameTime);
        ChoreInst::UpdateAll();
        Periodic::UpdateAll();
    }
    static PC* TableController(const LipSync2::PhonemeAnimationData& record, const char* table) {
        auto it = record.mTableControllers.find(Handle<PhonemeTable>(ResourceAddress(table)));
        return it == record.mTableControllers.end() ? nullptr : it->second.get();
    }

    ScriptEngineHostStandIn mHost;
    int32_t mBaseline = 0;
    int32_t mListed = 0;
    Scene* mRoom = nullptr;
    std::vector<HandleBase> mRecords;
    std::vector<Ptr<PC>> mLines;
};

class LipSync2Builder : public LipSync2World {};
class LipSync2Lines : public LipSync2World {};

} // namespace

TEST_F(LipSync2Builder, KeysBecomeBlocksOverTheDefaultBase) {
    Agent* bob = Talker("Bob");
    PC* line = Line(2.0f);
    Handle<Animation> anim = StoredLine("line.anm", {{0.0f, "AA", 0.1f, 0.1f, 0.1f, 1.0f},
                                                     {0.2f, "Default", 0.1f, 0.1f, 0.1f, 1.0f},
                                                     {0.4f, "EE", 0.1f, 0.2f, 0.1f, 1.0f},
                                                     {0.4f, "AA", 0.1f, 0.3f, 0.1f, 0.5f}});
    LipSync2::PhonemeAnimationData data = Data(bob, line, anim);
    Map<String, String> remap;
    Handle<Chore> built = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap);
    Chore* chore = built.GetObject();
    ASSERT_NE(chore, nullptr);
    EXPECT_EQ(chore->mName, UInt64ToString(anim.GetObjectName().GetCRC()) +
                                UInt64ToString(Symbol("bob.ptable").GetCRC()) + ".chore");
    EXPECT_EQ(chore->GetLength(), 2.0f) << "the line's length";

    // The "Default" key adds nothing and leaves the counter; keys at one time share a priority.
    ASSERT_EQ(chore->GetNumResources(), 4);
    const char* names[] = {"aa.anm", "ee.anm", "aa.anm", "rest.anm"};
    const int32_t priorities[] = {1, 2, 2, 0};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(chore->GetResource(i)->mResName, Symbol(names[i])) << i;
        EXPECT_EQ(chore->GetResource(i)->mPriority, priorities[i]) << i;
    }
    const std::vector<LipSync2Sample> last = LipSync2Samples(chore->GetResource(2));
    ASSERT_EQ(last.size(), 4u);
    EXPECT_FLOAT_EQ(last[1].value, 0.5f);
    EXPECT_FLOAT_EQ(last[2].time, 0.8f);

    // The base: flat samples up to the last block's hold end (0.8 s).
    const std::vector<LipSync2Sample> base = LipSync2Samples(chore->GetResource(3));
    const LipSync2Sample want[] = {{0.0f, 0.0f, eTangentFlat}, {0.25f, 1.0f, eTangentFlat},
                                   {0.55f, 1.0f, eTangentFlat}, {0.8f, 0.0f, eTangentFlat}};
    ASSERT_EQ(base.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(base[i].time, want[i].time, 1e-6f) << i;
        EXPECT_EQ(base[i].value, want[i].value) << i;
        EXPECT_EQ(base[i].mode, want[i].mode) << i;
    }

    // Animation entries play on one agent "default" standing for the speaker.
    ASSERT_EQ(chore->GetNumAgents(), 1);
    ChoreAgent* agent = chore->GetAgent(0);
    EXPECT_EQ(agent->GetAgentName(), "default");
    EXPECT_EQ(std::vector<int32_t>(agent->mResources.begin(), agent->mResources.end()),
              (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(remap.size(), 1u);
    EXPECT_EQ(remap["default"], "Bob");
}

TEST_F(LipSync2Builder, BlocksFollowTheKeyAndEndWithTheLine) {
    struct Case {
        const char* what;
        LipSync2Key key;
        float timeScalar, entryScalar, tableScaler;
        float times[4];
        float weight;
    };
    const Case cases[] = {
        {"squeezed to the line's end", {1.8f, "AA", 0.1f, 0.3f, 0.2f, 1.0f}, 1.0f, 1.0f, 1.0f,
         {1.8f, 1.8333333f, 1.9333333f, 2.0f}, 1.0f},
        {"the plateau is clamped", {0.5f, "AA", 0.1f, 0.3f, 0.2f, 1.5f}, 1.0f, 2.0f, 0.5f, {0.5f, 0.6f, 0.9f, 1.1f}, 1.0f},
        {"scalars multiply", {0.5f, "AA", 0.1f, 0.3f, 0.2f, 0.8f}, 1.0f, 0.5f, 0.5f, {0.5f, 0.6f, 0.9f, 1.1f}, 0.2f},
        {"the time scalar lengthens only the test", {0.5f, "AA", 0.1f, 0.3f, 0.2f, 1.0f}, 3.0f, 1.0f, 1.0f,
         {0.5f, 0.6f, 0.9f, 1.1f}, 1.0f},
        {"the time scalar squeezes", {1.5f, "AA", 0.1f, 0.3f, 0.2f, 1.0f}, 2.0f, 1.0f, 1.0f,
         {1.5f, 1.5555556f, 1.7222222f, 1.8333333f}, 1.0f},
    };
    Agent* bob = Talker("Bob");
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PhonemeTable* table = Table("ann.ptable");
        table->mContributionScaler = k.tableScaler;
        table->mAnimations[Symbol("AA")].mContributionScalar = k.entryScalar;
        table->mAnimations[Symbol("AA")].mTimeScalar = k.timeScalar;
        const std::string name = "scaled" + std::to_string(n++) + ".anm";
        LipSync2::PhonemeAnimationData data = Data(bob, Line(2.0f), StoredLine(name.c_str(), {k.key}));
        Map<String, String> remap;
        Chore* chore = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("ann.ptable")), remap).GetObject();
        ASSERT_NE(chore, nullptr);
        ASSERT_EQ(chore->GetNumResources(), 2);
        const std::vector<LipSync2Sample> s = LipSync2Samples(chore->GetResource(0));
        ASSERT_EQ(s.size(), 4u);
        const float values[] = {0.0f, k.weight, k.weight, 0.0f};
        const int32_t modes[] = {eTangentFlat, eTangentSmooth, eTangentSmooth, eTangentFlat};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(s[i].time, k.times[i], 1e-5f) << i;
            EXPECT_FLOAT_EQ(s[i].value, values[i]) << i;
            EXPECT_EQ(s[i].mode, modes[i]) << i;
        }
        EXPECT_NEAR(LipSync2Samples(chore->GetResource(1)).back().time, k.times[2], 1e-5f) << "the base ends with the hold";
    }
}

// A weight that is not a finite number (a NaN or infinite target, entry scalar or table
// scaler, as a table built in memory may hold) would leave NaN samples in the chore: the block
// keeps its times, plays at weight 0, and the key is reported once naming line, table and key.
TEST_F(LipSync2Builder, WeightsThatAreNoFiniteNumberPlayAtZeroWithOneReport) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float target, entryScalar, tableScaler;
    };
    const Case cases[] = {
        {"target not a number", nan, 1.0f, 1.0f},
        {"target infinite", inf, 1.0f, 1.0f},
        {"entry scalar not a number", 1.0f, nan, 1.0f},
        {"table scaler not a number", 1.0f, 1.0f, nan},
        {"infinite scaler times a zero target", 0.0f, 1.0f, inf},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    Agent* bob = Talker("Bob");
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PhonemeTable* table = Table("ann.ptable");
        table->mContributionScaler = k.tableScaler;
        table->mAnimations[Symbol("AA")].mContributionScalar = k.entryScalar;
        const std::string name = "weightless" + std::to_string(n++) + ".anm";
        LipSync2::PhonemeAnimationData data =
            Data(bob, Line(2.0f), StoredLine(name.c_str(), {{0.5f, "AA", 0.1f, 0.3f, 0.2f, k.target}}));
        Map<String, String> remap;
        GetEngineConsole()->ClearLines();
        Chore* chore = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("ann.ptable")), remap).GetObject();
        ASSERT_NE(chore, nullptr);
        const std::vector<LipSync2Sample> s = LipSync2Samples(chore->GetResource(0));
        ASSERT_EQ(s.size(), 4u);
        const float times[] = {0.5f, 0.6f, 0.9f, 1.1f};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(s[i].time, times[i], 1e-5f) << i;
            EXPECT_EQ(s[i].value, 0.0f) << i;
        }
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const std::string line = GetEngineConsole()->GetLine(i).mText.c_str();
            reports += line.find(name) != std::string::npos && line.find("ann.ptable") != std::string::npos &&
                       line.find("AA") != std::string::npos;
        }
        EXPECT_EQ(reports, 1);
    }
    Table("ann.ptable")->mContributionScaler = 1.0f;
    Table("ann.ptable")->mAnimations[Symbol("AA")].mContributionScalar = 1.0f;
    DestroyEngineConsole();
}

TEST_F(LipSync2Builder, ChoreEntriesBringTheirAgentsAndTheBaseReachesEveryAgent) {
    Agent* bob = Talker("Bob");
    struct Case {
        const char* what;
        std::vector<LipSync2Key> keys;
        std::vector<std::string> agents;
        bool remapped;
    };
    const Case cases[] = {
        {"a chore alone", {{0.2f, "I", 0.1f, 0.1f, 0.1f, 1.0f}}, {"Ann", "Cid"}, false},
        {"a chore and an animation", {{0.2f, "I", 0.1f, 0.1f, 0.1f, 1.0f}, {0.6f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}},
         {"Ann", "Cid", "default"}, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = "mixed" + std::to_string(n++) + ".anm";
        LipSync2::PhonemeAnimationData data = Data(bob, Line(), StoredLine(name.c_str(), k.keys));
        Map<String, String> remap;
        Chore* chore = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap).GetObject();
        ASSERT_NE(chore, nullptr);
        std::vector<std::string> agents;
        const int32_t baseIndex = chore->GetNumResources() - 1;
        for (int32_t a = 0; a < chore->GetNumAgents(); ++a) {
            ChoreAgent* agent = chore->GetAgent(a);
            agents.push_back(agent->GetAgentName());
            const auto& r = agent->mResources;
            EXPECT_NE(std::find(r.begin(), r.end(), baseIndex), r.end()) << agent->GetAgentName();
            const bool playsChore = std::find(r.begin(), r.end(), 0) != r.end();
            EXPECT_EQ(playsChore, agent->GetAgentName() != "default") << agent->GetAgentName();
        }
        EXPECT_EQ(agents, k.agents);
        EXPECT_EQ(chore->GetResource(0)->mResName, Symbol("duet.chore"));
        EXPECT_EQ(remap.count("default"), k.remapped ? 1u : 0u);
    }
}

TEST_F(LipSync2Builder, TheSameLineAndTableFindTheBuiltChore) {
    Agent* bob = Talker("Bob");
    Handle<Animation> anim = StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}});
    LipSync2::PhonemeAnimationData first = Data(bob, Line(), anim);
    LipSync2::PhonemeAnimationData second = Data(bob, Line(), anim);
    Map<String, String> remap1, remap2, remap3;
    Handle<Chore> a = first.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap1);
    Handle<Chore> b = second.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap2);
    Handle<Chore> c = second.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("ann.ptable")), remap3);
    ASSERT_NE(a.GetObject(), nullptr);
    EXPECT_EQ(a.GetHandleObjectInfo(), b.GetHandleObjectInfo());
    EXPECT_EQ(a.GetObject()->GetHandle(), a.GetHandleObjectInfo()) << "the chore knows its record";
    EXPECT_TRUE(remap2.empty()) << "a found chore leaves the remap alone";
    ASSERT_NE(c.GetObject(), nullptr);
    EXPECT_NE(c.GetObject(), a.GetObject()) << "another table, another chore";
}

TEST_F(LipSync2Builder, WithoutAPhonemeTrackNothingIsBuiltOrSaid) {
    Agent* bob = Talker("Bob");
    KeyframedValue<float> floats;
    floats.AddSample(0.0f, 1.0f, eTangentKnot);
    KeyframedValue<PhonemeKey> noKeys;
    struct Case {
        const char* what;
        Handle<Animation> animation;
        const char* table;
    };
    const Case cases[] = {
        {"a float track named Phoneme",
         StoredTrack("floats.anm", &floats, GetMetaClassDescription<KeyframedValue<float>>(), "Phoneme"), "bob.ptable"},
        {"a phoneme track of another name",
         StoredTrack("other.anm", &noKeys, GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), "Mouth"), "bob.ptable"},
        {"a phoneme track without keys",
         StoredTrack("empty.anm", &noKeys, GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), "Phoneme"),
         "bob.ptable"},
        {"no table", StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}}), nullptr},
        {"an unloadable table", StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}}), "missing.ptable"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NE(k.animation.GetObject(), nullptr);
        LipSync2::PhonemeAnimationData data = Data(bob, Line(), k.animation);
        Map<String, String> remap;
        const Handle<PhonemeTable> table = k.table ? Handle<PhonemeTable>(ResourceAddress(k.table)) : Handle<PhonemeTable>();
        EXPECT_TRUE(data.BuildPhonemeChore(table, remap).IsEmpty());
        EXPECT_TRUE(remap.empty());
    }
    EXPECT_EQ(ConsoleText().find("dependant"), std::string::npos) << ConsoleText();
}

TEST_F(LipSync2Builder, FailingDependantsAreReportedAndTheBuildGoesOn) {
    // The table's own loading answers success; this one fails for the length of the test.
    MetaOperationDescription* op = GetMetaClassDescription<PhonemeTable>()->mpFirstOperation;
    while (op && op->mId != MetaOperation_LoadDependantResources) op = op->mpNext;
    ASSERT_NE(op, nullptr);
    const MetaOperationFn own = op->mpOpFn;
    op->mpOpFn = [](void*, MetaClassDescription*, MetaMemberDescription*, void*) { return int(eMetaOp_Fail); };
    Agent* bob = Talker("Bob");
    LipSync2::PhonemeAnimationData data = Data(bob, Line(), StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}}));
    Map<String, String> remap;
    Handle<Chore> chore = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap);
    op->mpOpFn = own;
    EXPECT_NE(chore.GetObject(), nullptr);
    EXPECT_NE(ConsoleText().find("\"bob.ptable\": Failed to load all dependant resources."), std::string::npos)
        << ConsoleText();
}

TEST_F(LipSync2Builder, CompressedAndKeyframedTracksBuildTheSameChore) {
    Agent* bob = Talker("Bob");
    // Stored compressed: AA (index 0) at 0.2, EE (1) at 0.6, Default (11) at 1.0 and MM (5) at 1.8.
    const std::vector<keyenc::PhonemeCode> codes = {
        {0, 0.1f, 0.2f, 0.1f, 1.0f}, {1, 0.1f, 0.1f, 0.2f, 0.5f}, {11, 0.1f, 0.1f, 0.1f, 1.0f}, {5, 0.1f, 0.3f, 0.2f, 1.0f}};
    const std::vector<float> times = {0.2f, 0.6f, 1.0f, 1.8f};
    const std::vector<uint8_t> bits = keyenc::EncodePhonemeValues(codes);
    anmenc::Header header;
    header.length = 2.0f;
    mGame->Put("packed.anm",
               anmenc::EncodeAnimation(header, {{GetMetaClassDescription<CompressedPhonemeKeys>(),
                                                 keyenc::PackedRecord(bits, times),
                                                 {uint32_t(bits.size()), anmenc::ByteCountPayload(keyenc::EncodeKeyTimes(times))},
                                                 0x80000u, Symbol("Phoneme")}}));
    Handle<Animation> packed(ResourceAddress("packed.anm"));
    ASSERT_NE(packed.GetObject(), nullptr);
    Ptr<AnimationValueInterfaceBase> track = packed->FindValue(Symbol("Phoneme"));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->GetSampleData(nullptr, nullptr, nullptr), 4);
    std::vector<float> t(4);
    std::vector<PhonemeKey> keys(4);
    track->GetSampleData(t.data(), nullptr, keys.data());
    // The same samples, keyframed.
    KeyframedValue<PhonemeKey> same;
    for (size_t i = 0; i < 4; ++i) same.AddSample(t[i], keys[i], eTangentStepped);
    Handle<Animation> keyed =
        StoredTrack("keyed.anm", &same, GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), "Phoneme");

    Chore* chores[2] = {};
    int n = 0;
    for (const Handle<Animation>* anim : {&packed, &keyed}) {
        LipSync2::PhonemeAnimationData data = Data(bob, Line(), *anim);
        Map<String, String> remap;
        chores[n++] = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap).GetObject();
    }
    ASSERT_NE(chores[0], nullptr);
    ASSERT_NE(chores[1], nullptr);
    ASSERT_EQ(chores[0]->GetNumResources(), 4) << "three blocks and the base";
    ASSERT_EQ(chores[1]->GetNumResources(), chores[0]->GetNumResources());
    EXPECT_EQ(chores[0]->GetResource(2)->mResName, Symbol()) << "MM has no entry in the table";
    for (int32_t i = 0; i < chores[0]->GetNumResources(); ++i) {
        SCOPED_TRACE(i);
        ChoreResource* a = chores[0]->GetResource(i);
        ChoreResource* b = chores[1]->GetResource(i);
        EXPECT_EQ(a->mResName, b->mResName);
        EXPECT_EQ(a->mPriority, b->mPriority);
        const std::vector<LipSync2Sample> sa = LipSync2Samples(a), sb = LipSync2Samples(b);
        ASSERT_EQ(sa.size(), 4u);
        ASSERT_EQ(sb.size(), 4u);
        for (size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(sa[j].time, sb[j].time);
            EXPECT_EQ(sa[j].value, sb[j].value);
            EXPECT_EQ(sa[j].mode, sb[j].mode);
        }
    }
}

TEST_F(LipSync2Builder, KeysWithoutUsableTimesAddNoBlock) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        LipSync2Key key;
        int reports;  // a time that is no finite number is reported once
    };
    const Case cases[] = {
        {"time not a number", {nan, "AA", 0.1f, 0.1f, 0.1f, 1.0f}, 1},
        {"infinite time", {inf, "AA", 0.1f, 0.1f, 0.1f, 1.0f}, 1},
        {"infinite hold", {0.5f, "AA", 0.1f, inf, 0.1f, 1.0f}, 1},
        {"fade-in not a number", {0.5f, "AA", nan, 0.1f, 0.1f, 1.0f}, 1},
        {"no length past the end", {2.5f, "AA", 0.0f, 0.0f, 0.0f, 1.0f}, 0},
        {"negative length past the end", {2.5f, "AA", 0.1f, 0.1f, -0.5f, 1.0f}, 0},
    };
    Agent* bob = Talker("Bob");
    int n = 0;
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = "bad" + std::to_string(n++) + ".anm";
        LipSync2::PhonemeAnimationData data =
            Data(bob, Line(2.0f), StoredLine(name.c_str(), {{0.2f, "EE", 0.1f, 0.1f, 0.1f, 1.0f}, k.key}));
        Map<String, String> remap;
        GetEngineConsole()->ClearLines();
        Chore* chore = data.BuildPhonemeChore(Handle<PhonemeTable>(ResourceAddress("bob.ptable")), remap).GetObject();
        ASSERT_NE(chore, nullptr);
        ASSERT_EQ(chore->GetNumResources(), 2) << "the good key and the base";
        EXPECT_EQ(chore->GetResource(0)->mResName, Symbol("ee.anm"));
        for (int32_t i = 0; i < chore->GetNumResources(); ++i)
            for (const LipSync2Sample& s : LipSync2Samples(chore->GetResource(i))) {
                EXPECT_TRUE(std::isfinite(s.time));
                EXPECT_TRUE(std::isfinite(s.value));
            }
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        {
            const std::string line = GetEngineConsole()->GetLine(i).mText.c_str();
            reports += line.find(name) != std::string::npos && line.find("not a finite number") != std::string::npos;
        }
        EXPECT_EQ(reports, k.reports);
    }
    DestroyEngineConsole();
}

TEST_F(LipSync2Lines, TheSwitchFollowsThePreferencesAndTheProjectFileHoldsItTrue) {
    PropertySet prefs;
    InitModulePropertyHandles(&prefs);
    EXPECT_FALSE(LipSync2::IsEnabled()) << "false until the preferences report the key";
    for (bool on : {true, false, true, false}) {
        prefs.SetKeyValue(Symbol("Enable LipSync 2.0"), on, true);
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(LipSync2::IsEnabled(), on);
    }
    // The defaults writer of the project file is installed with the module.
    ASSERT_TRUE(InitModulePropertySets(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet* file = Handle<PropertySet>(ResourceAddress(LipSync2::kProjectPropsName)).GetObject();
    ASSERT_NE(file, nullptr);
    bool enabled = false;
    EXPECT_TRUE(file->GetKeyValue(Symbol("Enable LipSync 2.0"), enabled, false));
    EXPECT_TRUE(enabled);
}

TEST_F(LipSync2Lines, ALineShowsTheCurrentTablesChoreAtOnce) {
    Agent* plain = mRoom->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(LipSync2::Get(plain), nullptr);
    Agent* bob = Talker("Bob");
    LipSync2* lips = LipSync2::Get(bob);
    ASSERT_NE(lips, nullptr);
    EXPECT_EQ(lips->mhPhonemeTable.GetObjectName(), Symbol("bob.ptable")) << "taken at set-up";

    PC* line = Line();
    const int callbacks = line->GetCompletionCallbacks().Count();
    lips->PlayLine(StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), line);
    ASSERT_EQ(lips->GetLines().size(), 1u);
    const LipSync2::PhonemeAnimationData& record = lips->GetLines().begin()->second;
    EXPECT_EQ(lips->GetLines().begin()->first, line);
    EXPECT_EQ(record.mpController.get(), line);
    EXPECT_EQ(record.mpAgent.get(), bob);
    EXPECT_EQ(line->GetCompletionCallbacks().Count(), callbacks + 2) << "the record's and the child's";
    PC* c = TableController(record, "bob.ptable");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetParent().get(), line);
    EXPECT_EQ(c->GetPriority(), 11000);
    EXPECT_EQ(c->GetContribution(), 1.0f);
    EXPECT_TRUE(c->HasFlags(PC::ePaused | PC::eTimeFromParent | PC::eActive));
    EXPECT_FALSE(c->HasFlags(PC::eFadeActive));
    ChoreInst* inst = c->GetObjData<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->GetAgentInsts().size(), 1u) << "the chore's one agent, bound to the speaker";
    EXPECT_EQ(inst->FindAgentInst(bob), inst->GetAgentInsts()[0]);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_GT(line->GetTime(), 0.0f);
    EXPECT_EQ(c->GetEffectiveTime(), line->GetEffectiveTime()) << "its time follows the line";

    // The same line again keeps its record and its one callback.
    lips->PlayLine(Handle<Animation>(ResourceAddress("line.anm")), line);
    EXPECT_EQ(lips->GetLines().size(), 1u);
    EXPECT_EQ(line->GetCompletionCallbacks().Count(), callbacks + 2);
    EXPECT_EQ(TableController(record, "bob.ptable"), c);

    // An animation that is not there plays nothing.
    PC* other = Line();
    lips->PlayLine(Handle<Animation>(ResourceAddress("missing.anm")), other);
    lips->PlayLine(Handle<Animation>(), other);
    EXPECT_EQ(lips->GetLines().size(), 1u);
}

TEST_F(LipSync2Lines, ATableChangeCrossFadesEveryLineAndChangingBackReusesTheChore) {
    Agent* bob = Talker("Bob");
    LipSync2* lips = LipSync2::Get(bob);
    PC* first = Line(4.0f);
    PC* second = Line(4.0f);
    lips->PlayLine(StoredLine("one.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), first);
    lips->PlayLine(StoredLine("two.anm", {{0.4f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), second);
    ASSERT_EQ(lips->GetLines().size(), 2u);
    Frame();

    SetTable(bob, "ann.ptable");
    EXPECT_EQ(lips->mhPhonemeTable.GetObjectName(), Symbol("ann.ptable"));
    std::vector<PC*> old, now;
    for (const auto& [line, record] : lips->GetLines()) {
        old.push_back(TableController(record, "bob.ptable"));
        now.push_back(TableController(record, "ann.ptable"));
        ASSERT_NE(now.back(), nullptr);
        EXPECT_EQ(now.back()->GetContribution(), 1.0f) << "the new table shows at once";
        EXPECT_TRUE(now.back()->HasFlags(PC::ePaused));
        EXPECT_TRUE(old.back()->HasFlags(PC::eFadeActive));
    }
    // The smooth fade over 0.25 s, stepped while paused: 0.624 after 0.1 s, then 0.152, then 0.
    const float expected[] = {0.624f, 0.152f, 0.0f};
    for (float e : expected) {
        Frame();
        for (PC* c : old) EXPECT_NEAR(c->GetContribution(), e, 1e-3f);
    }
    for (PC* c : old) {
        EXPECT_FALSE(c->HasFlags(PC::eFadeActive));
        EXPECT_TRUE(c->HasFlags(PC::ePaused));
        EXPECT_NE(c->GetObjData<ChoreInst>(Symbol(), false), nullptr) << "kept for the line";
    }

    // Back: the first chores fade in again, nothing is rebuilt.
    const int32_t instances = ChoreInst::GetList().GetCount();
    SetTable(bob, "bob.ptable");
    EXPECT_EQ(ChoreInst::GetList().GetCount(), instances);
    size_t i = 0;
    for (const auto& [line, record] : lips->GetLines()) {
        EXPECT_EQ(TableController(record, "bob.ptable"), old[i]);
        EXPECT_EQ(record.mTableControllers.size(), 2u);
        EXPECT_TRUE(old[i]->HasFlags(PC::eFadeActive));
        EXPECT_TRUE(now[i]->HasFlags(PC::eFadeActive));
        ++i;
    }
    for (int f = 0; f < 3; ++f) Frame();
    for (size_t k = 0; k < old.size(); ++k) {
        EXPECT_EQ(old[k]->GetContribution(), 1.0f);
        EXPECT_EQ(now[k]->GetContribution(), 0.0f);
    }
}

TEST_F(LipSync2Lines, EmptyOrUnloadableTablesAreIgnored) {
    Agent* bob = Talker("Bob");
    LipSync2* lips = LipSync2::Get(bob);
    PC* line = Line();
    lips->PlayLine(StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), line);
    const LipSync2::PhonemeAnimationData& record = lips->GetLines().begin()->second;
    for (const char* table : {static_cast<const char*>(nullptr), "missing.ptable", "bob.ptable"}) {
        SCOPED_TRACE(table ? table : "empty");
        SetTable(bob, table);
        EXPECT_EQ(lips->mhPhonemeTable.GetObjectName(), Symbol("bob.ptable"));
        EXPECT_EQ(record.mTableControllers.size(), 1u);
        EXPECT_FALSE(TableController(record, "bob.ptable")->HasFlags(PC::eFadeActive));
    }
    // An agent whose table is missing from the start plays no chore.
    Agent* dan = Talker("Dan", "missing.ptable");
    PC* quiet = Line();
    LipSync2::Get(dan)->PlayLine(Handle<Animation>(ResourceAddress("line.anm")), quiet);
    ASSERT_EQ(LipSync2::Get(dan)->GetLines().size(), 1u);
    EXPECT_TRUE(LipSync2::Get(dan)->GetLines().begin()->second.mTableControllers.empty());
}

TEST_F(LipSync2Lines, AnEndedLineDropsItsChoresAtOnceAndItsRecordAtTheNextUpdate) {
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "completed");
        Agent* bob = Talker(kill ? "Kim" : "Cal");
        LipSync2* lips = LipSync2::Get(bob);
        PC* line = Line();
        const int callbacks = line->GetCompletionCallbacks().Count();
        lips->PlayLine(StoredLine("line.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), line);
        SetTable(bob, "ann.ptable");
        Ptr<PC> tables[2] = {TableController(lips->GetLines().begin()->second, "bob.ptable"),
                             TableController(lips->GetLines().begin()->second, "ann.ptable")};
        const int32_t instances = ChoreInst::GetList().GetCount();
        if (kill) line->Kill();
        else line->Complete();
        EXPECT_EQ(ChoreInst::GetList().GetCount(), instances - 2);
        for (Ptr<PC>& c : tables) {
            EXPECT_EQ(c->GetObjData<ChoreInst>(Symbol(), false), nullptr);
            EXPECT_TRUE(c->HasFlags(PC::eCompleted));
            c = nullptr;
        }
        ASSERT_EQ(lips->GetLines().size(), 1u) << "kept until the next update";
        EXPECT_EQ(lips->GetLines().begin()->second.mpController, nullptr);
        EXPECT_TRUE(lips->GetLines().begin()->second.mTableControllers.empty());
        EXPECT_EQ(line->GetCompletionCallbacks().Count(), callbacks);
        Periodic::UpdateAll();
        EXPECT_TRUE(lips->GetLines().empty());
    }
}

TEST_F(LipSync2Lines, AnEndedLinesRecordIsReplacedNotReused) {
    Agent* bob = Talker("Bob");
    LipSync2* lips = LipSync2::Get(bob);
    PC* line = Line();
    lips->PlayLine(StoredLine("old.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), line);
    line->Complete();
    // A new line on a controller at the same address before the update (here: the same one
    // played again).
    line->Play();
    Handle<Animation> fresh = StoredLine("new.anm", {{0.2f, "EE", 0.1f, 0.3f, 0.1f, 1.0f}});
    lips->PlayLine(fresh, line);
    ASSERT_EQ(lips->GetLines().size(), 1u);
    const LipSync2::PhonemeAnimationData& record = lips->GetLines().begin()->second;
    EXPECT_EQ(record.mpController.get(), line);
    EXPECT_TRUE(record.mhAnimation.IsSameObject(fresh));
    PC* c = TableController(record, "bob.ptable");
    ASSERT_NE(c, nullptr);
    ChoreInst* inst = c->GetObjData<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->GetChore()->GetResource(0)->mResName, Symbol("ee.anm")) << "the new line's chore";
    Periodic::UpdateAll();
    EXPECT_EQ(lips->GetLines().size(), 1u) << "the live record stays";
}

TEST_F(LipSync2Lines, DestroyingTheModuleEndsEveryLine) {
    Agent* bob = Talker("Bob");
    LipSync2* lips = LipSync2::Get(bob);
    PC* first = Line();
    PC* second = Line();
    const int callbacks = first->GetCompletionCallbacks().Count();
    const int32_t instances = ChoreInst::GetList().GetCount();
    lips->PlayLine(StoredLine("one.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), first);
    lips->PlayLine(StoredLine("two.anm", {{0.2f, "AA", 0.1f, 0.3f, 0.1f, 1.0f}}), second);
    ASSERT_EQ(ChoreInst::GetList().GetCount(), instances + 2);
    ASSERT_TRUE(bob->mpNode->RemoveObjData<LipSync2>(Symbol()));
    EXPECT_EQ(ChoreInst::GetList().GetCount(), instances);
    EXPECT_EQ(first->GetCompletionCallbacks().Count(), callbacks + 1) << "only the child's detach is left";
    // The lines end later without reaching the module.
    first->Complete();
    second->Kill();
    Frame();
}

namespace {

Quaternion LipSync2AboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

// A knight with the anim tests' two-bone skeleton and the lip-sync modules, whose table plays
// "mouth.anm" (the spine turned 60 degrees about z) for "AA" and nothing for "Default".
class LipSync2OnSkeleton : public LipSync2World {
protected:
    void SetUp() override {
        LipSync2World::SetUp();
        ThreadScratch::CreateDefault();
        PutStored("module_skeleton.prop", PropertySet());
        PutStored("two.skl", animtest::TwoBones());
        InitModulePropertyHandles(nullptr);
        SkeletonInstanceAnim::InstallHooks();
        PropertySet knight = animtest::SkeletonClassSet("two.skl");
        knight.AddParent(GetModulePropertyHandle(eModuleFile_LipSync), false);
        knight.SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(ResourceAddress("knight.ptable")), true);
        PutStored("knight.prop", knight);
        KeyframedValue<Transform> spine;
        spine.AddSample(0.0f, Transform{LipSync2AboutZ(60), Vector3(0, 1, 0)}, eTangentKnot);
        MetaClassDescription* transforms = GetMetaClassDescription<KeyframedValue<Transform>>();
        anmenc::Header header;
        header.length = 1.0f;
        mGame->Put("mouth.anm", anmenc::EncodeAnimation(header, {{transforms, anmenc::StoredFormOf(&spine, transforms),
                                                                  {}, 0x03000200u, Symbol("spine")}}));
        PhonemeTable* table = NewTable("knight.ptable");
        table->SetPhonemeAnimation(Symbol("AA"), Handle<Animation>(ResourceAddress("mouth.anm")));
    }
    void TearDown() override {
        mRoom->DestroyAgents();
        LipSync2World::TearDown();
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
    }
    template <class T> void PutStored(const char* name, const T& object) {
        mGame->Put(name, scenetest::StreamBytesOf(const_cast<T*>(&object), GetMetaClassDescription<T>()));
    }
};

} // namespace

TEST_F(LipSync2OnSkeleton, TheSpineFollowsTheBlocksContributionAndNothingStaysAfterTheLine) {
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(), Quaternion(), false);
    ASSERT_TRUE(knight);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton);
    LipSync2* lips = LipSync2::Get(knight);
    ASSERT_TRUE(lips);

    PC* line = Line(2.0f);
    lips->PlayLine(StoredLine("line.anm", {{0.5f, "AA", 0.2f, 0.4f, 0.2f, 1.0f}}), line);
    ASSERT_EQ(lips->GetLines().size(), 1u);
    PC* table = TableController(lips->GetLines().begin()->second, "knight.ptable");
    ASSERT_TRUE(table);
    ChoreInst* inst = table->GetObjData<ChoreInst>(Symbol(), false);
    ASSERT_TRUE(inst);
    KeyframedValue<float>* curve = inst->GetChore()->GetResource(0)->GetControlKeyframedValue<float>(Symbol("contribution"));
    ASSERT_TRUE(curve);

    // Before, rising, holding (the smooth plateau overshoots; the pose takes its sample from
    // 1 up), falling and after the block. The spine blends from its last pose, so each sample
    // starts from the rest pose.
    const Transform rest = skeleton->mNodes[1].mCachedPose;
    const Quaternion full = LipSync2AboutZ(60.0f);
    for (float t : {0.3f, 0.6f, 0.9f, 1.2f, 1.5f}) {
        SCOPED_TRACE(t);
        line->SetTime(t);
        ChoreInst::UpdateAll();
        skeleton->mNodes[1].mCachedPose = rest;
        SkeletonInstanceAnim::ApplyMixers(*skeleton, false);
        const float w = std::min(curve->Evaluate(t), 1.0f);
        Quaternion want(0.0f, 0.0f, w * full.z, 1.0f - w + w * full.w);
        want.Normalize();
        const Transform& got = skeleton->mNodes[1].mNode.mLocalXform;
        EXPECT_NEAR(got.mRot.z, want.z, 1e-3f) << "w " << w;
        EXPECT_NEAR(got.mRot.w, want.w, 1e-3f) << "w " << w;
    }

    line->Complete();
    AnimationMixerBase* pose = SkeletonInstanceAnim::GetAnimData(*skeleton, true)->mpPoseMixer;
    ASSERT_TRUE(pose);
    EXPECT_TRUE(pose->GetActiveValues().IsEmpty());
    EXPECT_TRUE(pose->GetInactiveValues().IsEmpty());
    Frame();
    EXPECT_TRUE(lips->GetLines().empty());
}
