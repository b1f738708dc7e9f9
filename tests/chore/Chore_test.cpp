// Chores: defaults, length rules, editing, look-ups, operations and the stored form of
// chores, their resources and agents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/AnimOrChore.h"
#include "anim/KeyframedValue.h"
#include "anim/support/AnimEncoder.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "support/HeapGauge.h"

namespace {

using HOI = HandleObjectInfo;

MetaClassDescription* ChoreClass() { return GetMetaClassDescription<Chore>(); }
MetaClassDescription* ChoreResClass() { return GetMetaClassDescription<ChoreResource>(); }
// Objects that records own come from their description (the engine heap).
Chore* NewChore() { return static_cast<Chore*>(ChoreClass()->NewObject()); }
Animation* NewAnimation() { return static_cast<Animation*>(GetMetaClassDescription<Animation>()->NewObject()); }

class ChoreTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        RegisterChoreMetaClasses();
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        DestroyEngineConsole();
        PropertySet::ProcessPendingChanges();
        HOI::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
    static std::string ConsoleText() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
    // The cache's record of name holding a new object of desc (or marked failed).
    static HOI* Record(const String& name, MetaClassDescription* desc, void* object) {
        HandleBase h;
        h.SetObjectByAddress(ResourceAddress(name), desc);
        HOI* r = h.GetHandleObjectInfo();
        if (object) r->SetObject(object);
        else r->SetFlag(HOI::LoadFailed, true);
        return r;
    }
    static ChoreResource::Block MakeBlock(float start, float end) {
        ChoreResource::Block b;
        b.mStartTime = start;
        b.mEndTime = end;
        return b;
    }
};

// A chore with two resources (blocks, groups, properties) and two agents (attachments).
void ChoreFillSample(Chore& c) {
    c.mName = "walk_talk.chore";
    c.mFlags.Set(Chore::eEndPause);
    c.mLength = 7.5f;
    c.mChoreSceneFile = "adv_room.scene";
    c.mRenderDelay = 3;
    c.mSynchronizedToLocalization = Symbol("line_12");
    for (const char* name : {"walk.anm", "talk.wav"}) {
        ChoreResource* r = c.GetResource(c.AddResource(Symbol(name), nullptr, 0));
        r->mPriority = 4;
        r->mResourceGroup = "body";
        r->mResourceGroupInclude["body"] = 0.5f;
        ChoreResource::Block b;
        b.mStartTime = 1.0f;
        b.mEndTime = 3.0f;
        b.mbLoopingBlock = true;
        b.mScale = 2.0f;
        b.mbSelected = true;
        r->mBlocks.PushBack(b);
    }
    c.GetResource(1)->mbEnabled = false;
    const int32_t bob = c.AddAgent("Bob");
    const int32_t ann = c.AddAgent("Ann");
    c.GetAgent(bob)->AddResource(0);
    c.GetAgent(bob)->AddResource(1);
    c.GetAgent(ann)->AddResource(1);
    c.GetAgent(ann)->mFlags.Set(ChoreAgent::eChoreAgent);
    ChoreAgent::Attachment& a = c.GetAgent(bob)->mAttachment;
    a.mbDoAttach = true;
    a.mAttachTo = "Ann";
    a.mAttachToNode = "hand_L";
    a.mAttachPos = Vector3{1.0f, 2.0f, 3.0f};
    a.mbAttachPreserveWorldPos = false;
    c.GetAgent(bob)->mAABinding.mActorName = "BOB";
}

// An embedded object that notes, as it dies, its name and the names of its chore's agents
// (still alive then, or ASan reports the read).
struct ChoreDeathProbe {
    static std::vector<std::string> sLog;
    Chore* mpChore = nullptr;
    std::string mName;
    ~ChoreDeathProbe() {
        std::string entry = mName + ":";
        for (int32_t i = 0; i < mpChore->GetNumAgents(); ++i) entry += mpChore->GetAgent(i)->GetAgentName().c_str();
        sLog.push_back(entry);
    }
    GE_META_CLASS("ChoreTest::DeathProbe", 0) { (void)d; }
};
std::vector<std::string> ChoreDeathProbe::sLog;

} // namespace

TEST_F(ChoreTest, NewObjectsCarryTheirDefaults) {
    Chore c;
    EXPECT_EQ(c.mFlags.mFlags, 0x4u);
    EXPECT_EQ(c.mLength, 0.0f);
    EXPECT_EQ(Chore::GetBackgroundFadeTime(), 0.25f);
    EXPECT_EQ(c.FindChoreAgentIndex(), -1);
    ChoreResource r;
    EXPECT_EQ(r.mResLength, 2.0f);
    EXPECT_EQ(r.mPriority, 1);
    EXPECT_TRUE(r.mbEnabled);
    EXPECT_TRUE(r.mbViewEmptyGraphs);
    EXPECT_FALSE(r.mbViewGraphs || r.mbEmbedded || r.mbIsAgentResource || r.mbNoPose);
    EXPECT_EQ(r.mResourceProperties.mPropertyFlags & 0x4u, 0x4u);
    EXPECT_EQ(r.GetStartTime(), 0.0f);
    r.mBlocks.PushBack(MakeBlock(-1.5f, 2.0f));
    EXPECT_EQ(r.GetStartTime(), 0.0f);
    r.mBlocks[0].mStartTime = 1.25f;
    EXPECT_EQ(r.GetStartTime(), 1.25f);
    ChoreAgent::Attachment a;
    EXPECT_TRUE(a.mbAttachPreserveWorldPos);
    EXPECT_EQ(a.mAttachQuat.w, 1.0f);
}

TEST_F(ChoreTest, LengthFollowsTheLastBlocksAndCurveKeys) {
    // Resource ends given as the ends of their blocks in list order; extra: a curve key.
    struct Row {
        const char* what;
        std::vector<std::vector<float>> ends;
        float curveKey; // 0: no curve
        float old, set, expect;
    } const rows[] = {
        {"a positive length is kept", {{1.0f}}, 0.0f, 0.0f, 3.5f, 3.5f},
        {"0 recomputes", {{1.0f}}, 0.0f, 9.0f, 0.0f, 1.0f},
        {"-1 recomputes and may shorten", {{1.0f}}, 0.0f, 9.0f, -1.0f, 1.0f},
        {"-2 never shortens", {{1.0f}}, 0.0f, 9.0f, -2.0f, 9.0f},
        {"-2 lengthens", {{5.0f}}, 0.0f, 1.0f, -2.0f, 5.0f},
        {"the last block counts, not the largest", {{4.0f, 9.0f, 6.0f}}, 0.0f, 0.0f, 0.0f, 6.0f},
        {"the latest resource counts", {{2.0f}, {3.0f}, {1.0f}}, 0.0f, 0.0f, 0.0f, 3.0f},
        {"a later curve key counts", {{2.0f}}, 4.5f, 0.0f, 0.0f, 4.5f},
        {"nothing gives 0", {{}, {}}, 0.0f, 7.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Chore c;
        for (const std::vector<float>& ends : r.ends) {
            ChoreResource* res = c.GetResource(c.AddResource(Symbol("x"), nullptr, 0));
            for (float end : ends) res->mBlocks.PushBack(MakeBlock(0.0f, end));
        }
        if (r.curveKey > 0.0f) {
            auto* v = static_cast<KeyframedValue<float>*>(
                c.GetResource(0)->mControlAnimation.AddKeyframedFloatValue(Symbol("extra"), 0).get());
            v->AddSample(r.curveKey, 1.0f, 0);
        }
        c.mLength = r.old;
        c.SetLength(r.set);
        EXPECT_EQ(c.mLength, r.expect);
    }
}

TEST_F(ChoreTest, AgentsAndResourcesAreEditedByNameAndIndex) {
    Chore c;
    EXPECT_EQ(c.AddAgent("Bob"), 0);
    EXPECT_EQ(c.AddAgent("Ann"), 1);
    EXPECT_EQ(c.AddAgent("BOB"), 0);
    EXPECT_EQ(c.FindAgentIndex("aNN"), 1);
    EXPECT_EQ(c.FindAgentIndex("Cid"), -1);
    EXPECT_EQ(c.mNumAgents, 2);
    EXPECT_EQ(c.GetAgent(2), nullptr);
    EXPECT_EQ(c.GetAgent(-1), nullptr);
    EXPECT_EQ(c.GetAgent(1)->GetChore(), &c);

    const Symbol walk("walk.anm");
    EXPECT_EQ(c.AddResource(walk, nullptr, 0), 0);
    EXPECT_EQ(c.AddResource(Symbol("talk.wav"), nullptr, 0), 1);
    EXPECT_EQ(c.AddResource(walk, nullptr, Chore::eReuseNamed), 0);
    EXPECT_EQ(c.mNumResources, 2);
    EXPECT_EQ(c.AddResource(walk, nullptr, 0), 2);
    EXPECT_EQ(c.mNumResources, 3);
    DCArray<int32_t> found;
    found.PushBack(77);
    EXPECT_TRUE(c.FindResourcesByName(walk, found));
    ASSERT_EQ(found.GetSize(), 2);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 2);
    EXPECT_FALSE(c.FindResourcesByName(Symbol("none"), found));
    EXPECT_TRUE(found.IsEmpty());

    ChoreAgent* bob = c.GetAgent(0);
    for (int32_t i : {0, 1, 2, 1, 0}) bob->AddResource(i);
    EXPECT_EQ(bob->GetNumResources(), 3);
    c.RemoveResource(1);
    ASSERT_EQ(bob->GetNumResources(), 2);
    EXPECT_EQ(bob->GetResourceIndex(0), 0);
    EXPECT_EQ(bob->GetResourceIndex(1), 1);
    EXPECT_EQ(c.mNumResources, 2);
    EXPECT_EQ(c.GetResource(1)->mResName, walk);

    EXPECT_EQ(c.FindChoreAgentIndex(), -1);
    c.GetAgent(1)->mFlags.Set(ChoreAgent::eChoreAgent);
    c.AddAgent("Cid");
    c.GetAgent(2)->mFlags.Set(ChoreAgent::eChoreAgent);
    EXPECT_EQ(c.FindChoreAgentIndex(), 1);
    c.RemoveAgent(0);
    EXPECT_EQ(c.mNumAgents, 2);
    EXPECT_EQ(c.GetAgent(0)->mAgentName, "Ann");
    DCArray<String> names;
    c.GetAgentNames(names);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[1], "Cid");

    // An agent resource is found by the agent's name.
    const int32_t own = c.AddResource(Symbol("Ann"), nullptr, Chore::eAddAsAgentResource);
    EXPECT_TRUE(c.GetResource(own)->mbIsAgentResource);
    EXPECT_EQ(c.GetAgent(0)->GetAgentResource(), c.GetResource(own));
    EXPECT_EQ(c.GetAgent(1)->GetAgentResource(), nullptr);

    c.RemoveAll();
    EXPECT_EQ(c.mNumResources + c.mNumAgents, 0);
}

TEST_F(ChoreTest, BlocksGrowByFourAndResetToDefaults) {
    ChoreResource::BlockList blocks;
    blocks.PushBack(MakeBlock(1.0f, 2.0f));
    EXPECT_EQ(blocks.GetCapacity(), 4);
    for (int i = 0; i < 4; ++i) blocks.PushBack(MakeBlock(1.0f, 2.0f));
    EXPECT_EQ(blocks.GetCapacity(), 8);
    blocks[0].mScale = 5.0f;
    blocks[0].mbLoopingBlock = true;
    blocks.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(blocks[0].mScale, 1.0f);
    EXPECT_FALSE(blocks[0].mbLoopingBlock);
    EXPECT_EQ(blocks[0].mEndTime, 0.0f);
}

TEST_F(ChoreTest, NestedChoresLendTheirAgents) {
    auto* nested = NewChore();
    nested->AddAgent("Ann");
    nested->AddAgent("Bob");
    nested->AddAgent("Cid");
    Record("inner.chore", ChoreClass(), nested);
    Record("broken.chore", ChoreClass(), nullptr);

    Chore c;
    c.AddAgent("bob");
    const int32_t first = c.AddResource(Symbol("inner.chore"), ChoreClass(), Chore::eAddAgentsOfNested);
    ASSERT_EQ(c.mNumAgents, 3);
    EXPECT_EQ(c.GetAgent(1)->mAgentName, "Ann");
    EXPECT_EQ(c.GetAgent(2)->mAgentName, "Cid");
    EXPECT_EQ(c.GetAgent(0)->GetNumResources(), 0);

    const int32_t second = c.AddResource(Symbol("inner.chore"), ChoreClass(), Chore::eNestedToItsAgents);
    EXPECT_NE(first, second);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(c.GetAgent(i)->GetNumResources(), 1);
        EXPECT_EQ(c.GetAgent(i)->GetResourceIndex(0), second);
    }
    // The resource is bound to the chore's record and took its length.
    EXPECT_EQ(c.GetResource(first)->mhObject.GetObject(), nested);

    const int32_t broken = c.AddResource(Symbol("broken.chore"), ChoreClass(),
                                         Chore::eAddAgentsOfNested | Chore::eNestedToItsAgents);
    EXPECT_EQ(broken, 2);
    EXPECT_EQ(c.mNumAgents, 3);
    EXPECT_EQ(c.GetResource(broken)->mResLength, 0.0f);
}

TEST_F(ChoreTest, SetResourceBindsMeasuresAndSetsUp) {
    auto* anim = NewAnimation();
    anim->mLength = 3.25f;
    Record("wave.anm", GetMetaClassDescription<Animation>(), anim);

    ChoreResource bound;
    bound.SetResource(Symbol("wave.anm"), GetMetaClassDescription<Animation>());
    EXPECT_EQ(bound.mResName, Symbol("wave.anm"));
    EXPECT_EQ(bound.mhObject.GetObject(), anim);
    EXPECT_EQ(bound.mResLength, 3.25f);
    auto* time = bound.GetControlKeyframedValue<float>(Symbol("time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetFlagsHighByte(), 1);
    EXPECT_EQ(time->mMaxVal, 3.25f);

    ChoreResource missing;
    missing.SetResource(Symbol("gone.anm"), GetMetaClassDescription<Animation>());
    EXPECT_EQ(missing.mResLength, 0.0f);
    EXPECT_NE(missing.FindControlValue(Symbol("contribution"), 2), nullptr);

    ChoreResource agent;
    agent.mbIsAgentResource = true;
    agent.SetResource(Symbol("wave.anm"), GetMetaClassDescription<Animation>());
    EXPECT_EQ(agent.mResName, Symbol("wave.anm"));
    EXPECT_TRUE(agent.mhObject.IsEmpty());
    EXPECT_EQ(agent.mResLength, 2.0f);
    EXPECT_EQ(agent.mControlAnimation.GetNumValues(), 0);
}

TEST_F(ChoreTest, DefaultSetUpAddsEachCurveOnce) {
    ChoreResource r;
    r.mResLength = 4.0f;
    ChoreResource::SetupChoreResourceDefault(nullptr, nullptr, nullptr, &r);
    // Through the default table too: a type without a set-up of its own.
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<ActorAgentBinding>(), nullptr,
                                     MetaOperation_SetupChoreResource, &r),
              eMetaOp_Succeed);
    ASSERT_EQ(r.mControlAnimation.GetNumValues(), 2);
    r.mResLength = 9.0f;
    auto* time = r.GetControlKeyframedValue<float>(Symbol("time"), 1);
    auto* contribution = r.GetControlKeyframedValue<float>(Symbol("contribution"), 2);
    ASSERT_TRUE(time && contribution);
    EXPECT_EQ(time->mMaxVal, 4.0f);
    EXPECT_EQ(time->mMinVal, 0.0f);
    EXPECT_EQ(contribution->mMaxVal, 1.0f);
    EXPECT_TRUE(time->HasFlags(0x100000));
    EXPECT_TRUE(time->mSamples.IsEmpty());

    // "time" of another type stays; only "contribution" is added.
    ChoreResource other;
    auto* b = static_cast<KeyframedValue<bool>*>(GetMetaClassDescription<KeyframedValue<bool>>()->NewObject());
    b->SetName(Symbol("time"));
    other.mControlAnimation.AddValue(b);
    ChoreResource::SetupChoreResourceDefault(nullptr, nullptr, nullptr, &other);
    ASSERT_EQ(other.mControlAnimation.GetNumValues(), 2);
    EXPECT_EQ(other.GetControlKeyframedValue<float>(Symbol("time")), nullptr);
    EXPECT_EQ(other.GetControlKeyframedValue<bool>(Symbol("time")), b);
    EXPECT_EQ(other.GetControlKeyframedValue<bool>(Symbol("absent")), nullptr);
}

TEST_F(ChoreTest, LookUpsAndOperations) {
    Chore c;
    ChoreFillSample(c);
    MetaClassDescription* d = ChoreClass();

    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(&c, d, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 7.5f);
    String renamed = "other.chore";
    Meta::PerformOperation(&c, d, nullptr, MetaOperation_SetObjectName, &renamed);
    EXPECT_EQ(c.mName, "other.chore");

    HOI* record = Record("other.chore", d, nullptr);
    const int32_t handles = record->GetHandleCount();
    Meta::PerformOperation(&c, d, nullptr, MetaOperation_AttachToHandle, record);
    EXPECT_EQ(c.GetHandle(), record);
    EXPECT_EQ(record->GetHandleCount(), handles);

    // The CRC covers resources and agents.
    const uint32_t crc = scenetest::Crc(c);
    c.GetResource(1)->mPriority = 9;
    const uint32_t afterResource = scenetest::Crc(c);
    EXPECT_NE(afterResource, crc);
    c.GetAgent(1)->mAgentName = "Annie";
    EXPECT_NE(scenetest::Crc(c), afterResource);

    // Collection: the chore's own members, then resources, then agents.
    std::vector<void*> sets;
    MetaCollectObjectsArgs args;
    args.mpWantedType = GetMetaClassDescription<PropertySet>();
    args.mpContext = &sets;
    args.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<std::vector<void*>*>(context)->push_back(obj);
    };
    Meta::PerformOperation(&c, d, nullptr, MetaOperation_CollectObjectsOfType, &args);
    const std::vector<void*> expect = {&c.mEditorProps, &c.GetResource(0)->mResourceProperties,
                                       &c.GetResource(1)->mResourceProperties};
    EXPECT_EQ(sets, expect);
}

TEST_F(ChoreTest, DependantsLoadWithTheChoreLocked) {
    auto* anim = NewAnimation();
    HOI* animRecord = Record("dep.anm", GetMetaClassDescription<Animation>(), anim);
    Chore c;
    c.AddResource(Symbol("dep.anm"), GetMetaClassDescription<Animation>(), 0);
    c.AddResource(Symbol("off.anm"), GetMetaClassDescription<Animation>(), 0);
    c.GetResource(1)->mbEnabled = false;
    // Binding looked at both objects; the disabled one's record starts over.
    HOI* off = c.GetResource(1)->mhObject.GetHandleObjectInfo();
    ASSERT_NE(off, nullptr);
    off->ResetLoadState();
    HOI* own = Record("own.chore", ChoreClass(), nullptr);
    Meta::PerformOperation(&c, ChoreClass(), nullptr, MetaOperation_AttachToHandle, own);
    EXPECT_EQ(Meta::PerformOperation(&c, ChoreClass(), nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(own->GetLockCount(), 0);
    EXPECT_TRUE(animRecord->HasFlags(HOI::Loaded));
    // The disabled resource's record was never asked to load.
    EXPECT_FALSE(off->HasFlags(HOI::LoadFailed | HOI::Loaded));
}

TEST_F(ChoreTest, StoredFormRoundTripsInBothStreams) {
    Chore source;
    ChoreFillSample(source);
    // Embedded without an object: written as not embedded.
    source.GetResource(1)->mbEmbedded = true;
    source.AddResource(Symbol("Bob"), nullptr, Chore::eAddAsAgentResource);
    Record("Bob", GetMetaClassDescription<Animation>(), NewAnimation());
    source.GetResource(2)->mhObject.SetObjectByAddress(ResourceAddress(String("Bob")), GetMetaClassDescription<Animation>());

    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "binary");
        Chore read;
        if (json) {
            scenetest::JsonRoundTrip(&source, &read, ChoreClass());
        } else {
            EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), scenetest::StreamBytesOf(&source, ChoreClass())),
                      eMetaOp_Succeed);
        }
        EXPECT_EQ(source.GetResource(0)->mVersion, 1);
        EXPECT_FALSE(source.GetResource(1)->mbEmbedded);
        ASSERT_EQ(read.mNumResources, 3);
        ASSERT_EQ(read.mNumAgents, 2);
        EXPECT_EQ(read.mName, "walk_talk.chore");
        EXPECT_EQ(read.mRenderDelay, 3);
        EXPECT_EQ(read.mSynchronizedToLocalization, Symbol("line_12"));
        EXPECT_TRUE(scenetest::Equivalent(source, read));
        for (int32_t i = 0; i < 3; ++i) {
            ChoreResource* a = source.GetResource(i);
            ChoreResource* b = read.GetResource(i);
            EXPECT_EQ(b->GetChore(), &read);
            EXPECT_EQ(b->mVersion, 1);
            EXPECT_EQ(b->mResName, a->mResName);
            EXPECT_EQ(b->mResourceGroupInclude, a->mResourceGroupInclude);
            EXPECT_EQ(b->mbEnabled, a->mbEnabled);
            ASSERT_EQ(b->mBlocks.GetSize(), a->mBlocks.GetSize());
            for (int32_t k = 0; k < b->mBlocks.GetSize(); ++k) {
                EXPECT_EQ(b->mBlocks[k].mScale, 2.0f);
                EXPECT_TRUE(b->mBlocks[k].mbLoopingBlock);
                EXPECT_FALSE(b->mBlocks[k].mbSelected);
            }
            // Written animations carry no values: the curves stay behind.
            EXPECT_EQ(b->mControlAnimation.GetNumValues(), 0);
        }
        EXPECT_TRUE(read.GetResource(2)->mbIsAgentResource);
        EXPECT_TRUE(read.GetResource(2)->mhObject.IsEmpty());
        ChoreAgent* bob = read.GetAgent(0);
        EXPECT_EQ(bob->GetChore(), &read);
        EXPECT_EQ(bob->mAttachment.mAttachToNode, "hand_L");
        EXPECT_EQ(bob->mAttachment.mAttachPos.z, 3.0f);
        EXPECT_FALSE(bob->mAttachment.mbAttachPreserveWorldPos);
        EXPECT_EQ(bob->mAABinding.mActorName, "BOB");
        ASSERT_EQ(bob->GetNumResources(), 2);
        EXPECT_EQ(bob->GetResourceIndex(1), 1);
        EXPECT_TRUE(read.GetAgent(1)->mFlags.Test(ChoreAgent::eChoreAgent));
    }
}

TEST_F(ChoreTest, EmbeddedObjectsReadBackAsTheirOwnRecords) {
    Chore source;
    source.mName = "outer.chore";
    const int32_t index = source.AddResource(Symbol("inner"), nullptr, 0);
    ChoreResource* res = source.GetResource(index);
    auto* inner = NewChore();
    inner->mName = "inner";
    inner->AddAgent("Ann");
    inner->mLength = 2.5f;
    res->mhObject.SetObjectInfo(HOI::Create(ResourceAddress(Symbol("inner"), kAddressCache), ChoreClass(), inner));
    res->mbEmbedded = true;

    Chore read;
    ASSERT_EQ(scenetest::ReadStream(&read, ChoreClass(), scenetest::StreamBytesOf(&source, ChoreClass())),
              eMetaOp_Succeed);
    ChoreResource* back = read.GetResource(0);
    EXPECT_TRUE(back->mbEmbedded);
    HOI* record = back->mhObject.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetObjectDescription(), ChoreClass());
    EXPECT_EQ(record->GetObjectName(), Symbol("inner"));
    EXPECT_TRUE(record->HasFlags(HOI::Loaded));
    EXPECT_TRUE(record->HasFlags(HOI::KeepLoaded));
    auto* innerBack = static_cast<Chore*>(record->GetObject());
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(innerBack->mLength, 2.5f);
    EXPECT_EQ(innerBack->FindAgentIndex("ann"), 0);

    // A renamed embedded resource renames its record.
    back->SetResource(Symbol("renamed"), ChoreClass());
    EXPECT_EQ(record->GetObjectName(), Symbol("renamed"));
    EXPECT_EQ(back->mhObject.GetHandleObjectInfo(), record);

    // Released while another handle holds the record: the object stays.
    HandleBase other(record);
    back->ReleaseObject();
    EXPECT_TRUE(back->mhObject.IsEmpty());
    EXPECT_EQ(record->GetObject(), innerBack);
    other.Clear();
    ChoreClass()->DeleteObject(innerBack);
    record->SetObject(nullptr);
    res->ReleaseObject();
}

// A chore read frees everything it made once it goes: its embedded objects too, also one
// read for a resource that names an agent's own object (which keeps no object of its own).
TEST_F(ChoreTest, ReadingEmbeddedObjectsLeavesNothingBehind) {
    for (bool agentResource : {false, true}) {
        SCOPED_TRACE(agentResource);
        Chore source;
        ChoreResource* res = source.GetResource(source.AddResource(Symbol("inner"), nullptr, 0));
        auto* inner = NewChore();
        inner->AddAgent("Ann");
        res->mhObject.SetObjectInfo(HOI::Create(ResourceAddress(Symbol("inner"), kAddressCache), ChoreClass(), inner));
        res->mbEmbedded = true;
        res->mbIsAgentResource = agentResource;
        const std::vector<uint8_t> stored = scenetest::StreamBytesOf(&source, ChoreClass());
        res->mbIsAgentResource = false;
        auto readOnce = [&] {
            Chore read;
            EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), stored), eMetaOp_Succeed);
            EXPECT_EQ(read.GetResource(0)->mbIsAgentResource, agentResource);
            EXPECT_EQ(read.GetResource(0)->mhObject.IsEmpty(), agentResource);
        };
        readOnce(); // what the first read makes for good (names, descriptions)
        HOI::DestroyUnreferenced();
        const int64_t before = test::HeapGauge::sLive.load();
        readOnce();
        HOI::DestroyUnreferenced();
        if (test::HeapGauge::kGauged) {
            EXPECT_EQ(test::HeapGauge::sLive.load(), before);
        }
    }
}

TEST_F(ChoreTest, VersionZeroNamesEmbeddedTypesAsStrings) {
    // A resource in the older form: mVersion 0 and the two type names as Strings.
    ChoreResource res;
    res.mResName = Symbol("old");
    res.mbEmbedded = true;
    ActorAgentBinding binding;
    binding.mActorName = "Guard";
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    ASSERT_NE(Meta::MetaOperation_Serialize(&res, ChoreResClass(), nullptr, &meta), eMetaOp_Fail);
    for (String type : {String("ActorAgentBinding"), String("ActorAgentBinding")})
        Meta::PerformOperation(&type, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &meta);
    Meta::PerformOperation(&binding, GetMetaClassDescription<ActorAgentBinding>(), nullptr, MetaOperation_Serialize, &meta);
    ASSERT_TRUE(meta.Close());

    ChoreResource read;
    ASSERT_EQ(scenetest::ReadStream(&read, ChoreResClass(), BytesOf(out)), eMetaOp_Succeed);
    EXPECT_EQ(read.mVersion, 0);
    HOI* record = read.mhObject.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetObjectDescription(), GetMetaClassDescription<ActorAgentBinding>());
    EXPECT_EQ(static_cast<ActorAgentBinding*>(record->GetObject())->mActorName, "Guard");
}

TEST_F(ChoreTest, HostileFilesFailOrLoseOnlyWhatIsBad) {
    Chore source;
    ChoreFillSample(source);
    const std::vector<uint8_t> good = scenetest::StreamBytesOf(&source, ChoreClass());

    // Resource indices outside the chore are dropped with one report naming it.
    {
        Chore bad;
        ChoreFillSample(bad);
        bad.GetAgent(0)->mResources.PushBack(7);
        bad.GetAgent(1)->mResources.PushBack(-3);
        const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&bad, ChoreClass());
        GetEngineConsole()->ClearLines();
        Chore read;
        ASSERT_EQ(scenetest::ReadStream(&read, ChoreClass(), bytes), eMetaOp_Succeed);
        EXPECT_EQ(read.GetAgent(0)->GetNumResources(), 2);
        EXPECT_EQ(read.GetAgent(1)->GetNumResources(), 1);
        const std::string text = ConsoleText();
        EXPECT_NE(text.find("walk_talk.chore"), std::string::npos) << text;
        EXPECT_EQ(GetEngineConsole()->GetLineCount(), 1u) << text;
    }
    // An oversized resource count.
    {
        Chore big;
        ChoreFillSample(big);
        big.mNumResources = 0x7FFFFFF0; // written as it stands by the member walk
        std::vector<uint8_t> bytes;
        {
            MetaStream meta;
            Ptr<DataStream> out = EmptyStream();
            ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
            Meta::MetaOperation_Serialize(&big, ChoreClass(), nullptr, &meta);
            ASSERT_TRUE(meta.Close());
            bytes = BytesOf(out);
        }
        Chore read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), bytes), eMetaOp_Fail);
        EXPECT_EQ(read.mNumResources, read.GetNumResources());
    }
    // An agent record cut short inside a well-formed stream: its name alone.
    {
        Chore shell;
        shell.mNumAgents = 1;
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        Meta::MetaOperation_Serialize(&shell, ChoreClass(), nullptr, &meta);
        String name = "Bob";
        Meta::PerformOperation(&name, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &meta);
        ASSERT_TRUE(meta.Close());
        Chore read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), BytesOf(out)), eMetaOp_Fail);
        EXPECT_EQ(read.mNumAgents, read.GetNumAgents());
    }
    // An agent record of the full size whose attachment node name claims more bytes than
    // the stream holds: the record fails inside, and so does the chore.
    {
        const std::string node = "hand_L";
        auto at = std::search(good.begin(), good.end(), node.begin(), node.end());
        ASSERT_NE(at, good.end());
        ASSERT_GE(at - good.begin(), 4);
        std::vector<uint8_t> bytes = good;
        const size_t length = size_t(at - good.begin()) - 4;
        ASSERT_EQ(bytes[length], node.size());
        bytes[length + 3] = 0x7F;
        Chore read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), bytes), eMetaOp_Fail);
        EXPECT_EQ(read.mNumAgents, read.GetNumAgents());
    }
    // Cut short anywhere after the header.
    for (size_t cut : {good.size() - 1, good.size() - 9, good.size() / 2}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        Chore read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), bytes), eMetaOp_Fail);
    }
}

TEST_F(ChoreTest, StoredControlCurvesReachTheResource) {
    // The engine writes control animations without values: this resource's comes from the
    // animation encoder, a version-3 block holding a keyframed "time" curve.
    KeyframedValue<float> curve;
    curve.AddSample(0.0f, 0.0f, eTangentKnot);
    curve.AddSample(2.0f, 2.0f, eTangentKnot);
    MetaClassDescription* curveDesc = GetMetaClassDescription<KeyframedValue<float>>();
    const std::vector<anmenc::StoredValue> values{
        {curveDesc, anmenc::StoredFormOf(&curve, curveDesc), {}, 0x80000, Symbol("time")}};
    ChoreResource res;
    res.mResName = Symbol("walk.anm");
    Chore shell;
    shell.mNumResources = 1;
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    ASSERT_EQ(Meta::MetaOperation_Serialize(&shell, ChoreClass(), nullptr, &meta), eMetaOp_Succeed);
    anmenc::Header header;
    header.version = 3;
    header.length = 2.0f;
    ASSERT_TRUE(anmenc::WriteMembersWithAnimation(meta, &res, GetMetaClassDescription<ChoreResource>(), header, values));
    ASSERT_TRUE(meta.Close());

    Chore read;
    ASSERT_EQ(scenetest::ReadStream(&read, ChoreClass(), BytesOf(out)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetNumResources(), 1);
    ChoreResource* back = read.GetResource(0);
    EXPECT_EQ(back->mResName, Symbol("walk.anm"));
    ASSERT_EQ(back->mControlAnimation.GetNumValues(), 1);
    Ptr<AnimationValueInterfaceBase> time = back->mControlAnimation.FindValue(Symbol("time"), nullptr, 0);
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(time->GetMetaClassDescription(), curveDesc);
    auto* keys = static_cast<KeyframedValue<float>*>(time.get());
    ASSERT_EQ(keys->mSamples.GetSize(), 2);
    EXPECT_EQ(keys->mSamples[1].mTime, 2.0f);
    EXPECT_EQ(keys->mSamples[1].mValue, 2.0f);

    // Written again the curves are left out and the count says so: the written chore reads
    // back and writes the same bytes.
    const std::vector<uint8_t> written = scenetest::StreamBytesOf(&read, ChoreClass());
    Chore again;
    ASSERT_EQ(scenetest::ReadStream(&again, ChoreClass(), written), eMetaOp_Succeed);
    EXPECT_EQ(again.GetResource(0)->mControlAnimation.GetNumValues(), 0);
    EXPECT_EQ(scenetest::StreamBytesOf(&again, ChoreClass()), written);
}

TEST_F(ChoreTest, EmbeddedTypesMustBeKnownAndNestingIsBounded) {
    // An embedded type no description knows.
    {
        ChoreResource res;
        res.mbEmbedded = true;
        res.mVersion = 0;
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        Meta::MetaOperation_Serialize(&res, ChoreResClass(), nullptr, &meta);
        for (String type : {String("NoSuchType"), String("NoSuchType")})
            Meta::PerformOperation(&type, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &meta);
        ASSERT_TRUE(meta.Close());
        ChoreResource read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreResClass(), BytesOf(out)), eMetaOp_Fail);
        EXPECT_TRUE(read.mhObject.IsEmpty());
    }
    // Chores embedded in chores: 16 levels read, 17 do not.
    for (int depth : {ChoreResource::kMaxEmbeddedDepth, ChoreResource::kMaxEmbeddedDepth + 1}) {
        SCOPED_TRACE(depth);
        Chore outer;
        Chore* at = &outer;
        for (int i = 0; i < depth; ++i) {
            ChoreResource* res = at->GetResource(at->AddResource(Symbol(String("level" + std::to_string(i))), nullptr, 0));
            auto* inner = NewChore();
            res->mhObject.SetObjectInfo(HOI::Create(ResourceAddress(Symbol("lvl"), kAddressCache), ChoreClass(), inner));
            res->mbEmbedded = true;
            at = inner;
        }
        Chore read;
        EXPECT_EQ(scenetest::ReadStream(&read, ChoreClass(), scenetest::StreamBytesOf(&outer, ChoreClass())),
                  depth <= ChoreResource::kMaxEmbeddedDepth ? eMetaOp_Succeed : eMetaOp_Fail);
    }
}

TEST_F(ChoreTest, AFailedChoreFileIsReportedByItsLoadAlone) {
    Chore big;
    ChoreFillSample(big);
    big.mNumAgents = 0x7FFFFFF0;
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    Meta::MetaOperation_Serialize(&big, ChoreClass(), nullptr, &meta);
    ASSERT_TRUE(meta.Close());
    mGame->Put("big.chore", BytesOf(out));
    GetEngineConsole()->ClearLines();
    Handle<Chore> h;
    h.SetObject(ResourceAddress(String("big.chore")));
    EXPECT_EQ(h.GetObject(), nullptr);
    int failed = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const std::string line = GetEngineConsole()->GetLine(i).mText;
        EXPECT_NE(line.find("big.chore"), std::string::npos) << line;
        failed += line.find("Failed to load resource big.chore") != std::string::npos;
    }
    EXPECT_EQ(failed, 1) << ConsoleText();
}

TEST_F(ChoreTest, OneDescriptionServesEveryLayer) {
    MetaClassDescription* d = Chore::OwnDescription();
    EXPECT_EQ(GetMetaClassDescription<Chore>(), d);
    EXPECT_EQ(GetMetaClassDescription<ResourceStandIn::Chore>(), d);
    EXPECT_EQ(MetaClassDescription::FindByExtension("chore"), d);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Chore")), d);
    EXPECT_EQ(d->GetExtension() ? std::string(d->GetExtension()) : std::string(), "chore");

    // Names of animations and chores find the real chore, and its length.
    Chore* c = NewChore();
    c->mLength = 4.5f;
    Record("greet.chore", d, c);
    AnimOrChore value;
    value.SetFromString("greet.chore");
    EXPECT_EQ(value.GetObject(), c);
    EXPECT_EQ(value.GetLength(), 4.5f);
}

TEST_F(ChoreTest, PreloadStartsOnlyEnabledResourcesOfTheirOwn) {
    mGame->Put("a.anm", {1, 2, 3, 4});
    mGame->Put("b.anm", {1, 2, 3, 4});
    mGame->Put("c.anm", {1, 2, 3, 4});
    Chore c;
    std::vector<HOI*> records;
    for (const char* name : {"a.anm", "b.anm", "c.anm"}) {
        ChoreResource* r = c.GetResource(c.AddResource(Symbol("x"), nullptr, 0));
        r->mhObject.SetObjectByAddress(ResourceAddress(String(name)), GetMetaClassDescription<Animation>());
        records.push_back(r->mhObject.GetHandleObjectInfo());
    }
    c.GetResource(1)->mbEnabled = false;
    c.GetResource(2)->mbEmbedded = true;
    float time = 1.0f;
    EXPECT_EQ(Meta::PerformOperation(&c, ChoreClass(), nullptr, MetaOperation_PreloadDependantResources, &time),
              eMetaOp_Succeed);
    EXPECT_TRUE(records[0]->HasFlags(HOI::Preloading));
    EXPECT_FALSE(records[1]->HasFlags(HOI::Preloading));
    EXPECT_FALSE(records[2]->HasFlags(HOI::Preloading));
    c.GetResource(2)->mbEmbedded = false; // it holds no object of its own
}

TEST_F(ChoreTest, DestructionDeletesResourcesLastFirstWhileItsAgentsLive) {
    Chore* chore = NewChore();
    chore->AddAgent("Bob");
    chore->AddAgent("Ann");
    MetaClassDescription* probeDesc = GetMetaClassDescription<ChoreDeathProbe>();
    for (const char* name : {"first", "second", "third"}) {
        ChoreResource* res = chore->GetResource(chore->AddResource(Symbol(name), nullptr, 0));
        auto* probe = static_cast<ChoreDeathProbe*>(probeDesc->NewObject());
        probe->mpChore = chore;
        probe->mName = name;
        res->mhObject.SetObjectInfo(
            HOI::Create(ResourceAddress(Symbol(name), kAddressCache), probeDesc, probe));
        res->mbEmbedded = true;
    }
    ChoreDeathProbe::sLog.clear();
    ChoreClass()->DeleteObject(chore);
    EXPECT_EQ(ChoreDeathProbe::sLog, (std::vector<std::string>{"third:BobAnn", "second:BobAnn", "first:BobAnn"}));
}

TEST_F(ChoreTest, DescriptionStoresTheSceneFileBeforeTheDelayThenResourcesAndAgents) {
    MetaClassDescription* d = ChoreClass();
    EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), 0u) << "no flags of its own";
    std::vector<std::string> names;
    uint32_t toolFlags = 0;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        names.emplace_back(m->mpName);
        if (names.back() == "mToolProps") toolFlags = m->mFlags & ~uint32_t(MemberFlag_TypeResolved);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mFlags", "mLength", "mNumResources", "mNumAgents",
                                               "mEditorProps", "mChoreSceneFile", "mRenderDelay",
                                               "mSynchronizedToLocalization", "mDependencies", "mToolProps"}));
    EXPECT_EQ(toolFlags, 0x20u);
    for (int id : {11, 3, 13, 22, 15, 20, 0, 28, 54}) EXPECT_NE(d->FindOperation(id), nullptr) << "operation " << id;
    ASSERT_NE(d->mLifecycle.mpCopyConstruct, nullptr);

    // The stored bytes: scene file text, then the delay and the line's Symbol, then the
    // first resource's name.
    Chore c;
    ChoreFillSample(c);
    c.mRenderDelay = 0x5A5A0517;
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&c, d);
    auto find = [&bytes](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        auto it = std::search(bytes.begin(), bytes.end(), p, p + size);
        EXPECT_NE(it, bytes.end());
        return it - bytes.begin();
    };
    const auto scene = find("adv_room.scene", 14);
    const int32_t delay = c.mRenderDelay;
    const auto delayAt = find(&delay, 4);
    const uint64_t line = Symbol("line_12").GetCRC();
    const auto lineAt = find(&line, 8);
    const uint64_t resource = Symbol("walk.anm").GetCRC();
    const auto resourceAt = find(&resource, 8);
    EXPECT_LT(scene, delayAt);
    EXPECT_LT(delayAt, lineAt);
    EXPECT_LT(lineAt, resourceAt);
    EXPECT_EQ(delayAt, scene + 14) << "the delay follows the scene file's text";
}

TEST_F(ChoreTest, ACopySharesResourcesAgentsAndItsRecordAndOwnsTheRest) {
    MetaClassDescription* d = ChoreClass();
    Chore* source = NewChore();
    ChoreFillSample(*source);
    source->mEditorProps.SetKeyValue(Symbol("Editor Zoom"), 2.5f, true);
    DCArray<String> deps;
    deps.PushBack("dep.anm");
    source->mDependencies.SetResNames(deps);
    source->mToolProps.mbHasProps = true;
    HOI* own = Record("walk_talk.chore", d, source);
    ASSERT_EQ(source->GetHandle(), own);
    const int32_t refsBefore = own->GetHandleCount();

    alignas(Chore) unsigned char place[sizeof(Chore)];
    d->CopyConstructObject(place, source);
    Chore* copy = reinterpret_cast<Chore*>(place);
    EXPECT_EQ(copy->mName, source->mName);
    EXPECT_EQ(copy->mLength, 7.5f);
    EXPECT_TRUE(copy->mFlags.Test(Chore::eEndPause));
    EXPECT_EQ(copy->mChoreSceneFile, "adv_room.scene");
    EXPECT_EQ(copy->mRenderDelay, 3);
    EXPECT_EQ(copy->mSynchronizedToLocalization, Symbol("line_12"));
    EXPECT_TRUE(copy->mToolProps.mbHasProps);
    ASSERT_NE(copy->mDependencies.GetResNames(), nullptr);
    EXPECT_NE(copy->mDependencies.GetResNames(), source->mDependencies.GetResNames());
    EXPECT_EQ((*copy->mDependencies.GetResNames())[0], "dep.anm");
    ASSERT_EQ(copy->mNumResources, 2);
    ASSERT_EQ(copy->mNumAgents, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->GetResource(i), source->GetResource(i)) << "resources are shared";
        EXPECT_EQ(copy->GetAgent(i), source->GetAgent(i)) << "agents are shared";
    }
    EXPECT_EQ(copy->GetHandle(), own);
    EXPECT_EQ(own->GetHandleCount(), refsBefore + 1) << "the copy holds the record it shares";
    float zoom = 0.0f;
    ASSERT_TRUE(copy->mEditorProps.GetKeyValue(Symbol("Editor Zoom"), zoom, false));
    EXPECT_EQ(zoom, 2.5f);
    copy->mEditorProps.SetKeyValue(Symbol("Editor Zoom"), 4.0f, true);
    ASSERT_TRUE(source->mEditorProps.GetKeyValue(Symbol("Editor Zoom"), zoom, false));
    EXPECT_EQ(zoom, 2.5f) << "the editor properties are a copy";

    // The copy lets go of one resource: the source keeps it.
    ChoreResource* talk = source->GetResource(1);
    copy->RemoveResource(1);
    EXPECT_EQ(copy->mNumResources, 1);
    ASSERT_EQ(source->mNumResources, 2);
    EXPECT_EQ(source->GetResource(1), talk);
    EXPECT_EQ(talk->mResName, Symbol("talk.wav"));

    // The source goes first: the copy's shared records live on without a way back to it.
    ChoreResource* walk = copy->GetResource(0);
    own->Unload();
    ASSERT_EQ(own->GetObject(), nullptr);
    EXPECT_EQ(walk->mResName, Symbol("walk.anm"));
    EXPECT_EQ(walk->GetChore(), nullptr);
    EXPECT_EQ(copy->GetAgent(0)->GetChore(), nullptr);
    EXPECT_EQ(copy->GetAgent(0)->GetAgentResource(), nullptr);
    EXPECT_EQ(copy->GetAgent(1)->GetAgentName(), "Ann");
    d->DestroyObject(copy); // the last holder deletes them (the leak check sees the rest)
}
