// Playing chores on agents: instances on controllers, agent binding, resource controllers
// and their control curves, attachment and camera layers while playing, completion and
// destruction, nested chores.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/InverseKinematics.h"
#include "anim/KeyframedValue.h"
#include "anim/NavCam.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/IKTestKit.h"
#include "anim/support/KnightRoom.h"
#include "chore/BlockingValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/ChoreNavCamServices.h"
#include "chore/ChoreWalkAnimator.h"
#include "chore/support/KeptObjects.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "core/EventFrame.h"
#include "core/ThreadScratch.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "movement/WalkAnimator.h"
#include "resource/ResourceRuntimeHooks.h"
#include "renderdevice/CameraHost.h"
#include "scene/AgentModules.h"
#include "scene/CameraLayer.h"
#include "renderdevice/D3DMesh.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/SceneInstData.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"

namespace {

using PC = PlaybackController;
using HOI = HandleObjectInfo;

template <class V> V* ChorePlayMade() { return static_cast<V*>(GetMetaClassDescription<V>()->NewObject()); }

// A float curve holding value at every time.
KeyframedValue<float>* ChorePlayConstant(const char* name, float value, uint32_t classNumber) {
    auto* v = ChorePlayMade<KeyframedValue<float>>();
    v->mName = Symbol(name);
    v->SetFlagsHighByte(classNumber);
    v->AddSample(0.0f, value, eTangentKnot);
    return v;
}

// The same, made as mixers hold their own values (owned, deleted by the mixer).
KeyframedValue<float>* ChorePlayOwnedConstant(const char* name, float value, uint32_t classNumber) {
    auto* v = new KeyframedValue<float>();
    v->mName = Symbol(name);
    v->SetFlagsHighByte(classNumber);
    v->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
    v->AddSample(0.0f, value, eTangentKnot);
    return v;
}

// A resource type that counts the add-to-chore calls its objects get and notes the dialog
// instance the last one was for.
struct ChorePlayProbe {
    static int sAdded;
    static ChoreDialogInstance sDialog;
    GE_META_CLASS("ChorePlayTest::Probe", 0);
};
int ChorePlayProbe::sAdded = 0;
ChoreDialogInstance ChorePlayProbe::sDialog;
int ChorePlayProbeAdd(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    ++ChorePlayProbe::sAdded;
    if (arg) ChorePlayProbe::sDialog = static_cast<AddToChoreContext*>(arg)->mDialogInstance;
    return eMetaOp_Succeed;
}
void ChorePlayProbe::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_AddToChore, &ChorePlayProbeAdd);
}

// A value of a type that has no mixer.
class ChorePlayOddValue final : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<ChorePlayProbe>(); }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
};

// A whole-skeleton value type whose mixer notes the weight count each value comes with.
struct ChorePlayPoseProbe {
    GE_META_CLASS("ChorePlayTest::PoseProbe", 0);
};
std::vector<int> gChorePlayPoseCounts;
class ChorePlayCountingMixer final : public AnimationMixerBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<ChorePlayPoseProbe>(); }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value, const float* weights,
                  int extra) override {
        gChorePlayPoseCounts.push_back(extra);
        AnimationMixerBase::AddValue(controller, value, weights, extra);
    }
};
int ChorePlayPoseProbeMixer(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    // The test deletes it: it has no description of its own to be deleted through.
    auto* mixer = new ChorePlayCountingMixer();
    mixer->SetFlags(AnimationValueInterfaceBase::eValueNotOwned);
    static_cast<MetaCreateAnimationMixerArgs*>(arg)->mpMixer = mixer;
    return eMetaOp_Succeed;
}
void ChorePlayPoseProbe::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_CreateAnimationMixer, &ChorePlayPoseProbeMixer);
}
class ChorePlayPoseValue final : public AnimationValueInterfaceBase {
public:
    ChorePlayPoseValue() {
        mName = Symbol("ProbePose");
        SetFlagsHighByte(8);
        SetFlags(eValueOwnedByMixer);
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<ChorePlayPoseProbe>(); }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
};

Quaternion ChorePlayAboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

std::vector<std::pair<Agent*, PlaybackController*>> gChorePlayMovies;
void ChorePlayMovie(Agent* agent, PlaybackController* root) { gChorePlayMovies.emplace_back(agent, root); }

int gChorePlayDelay = 0;
void ChorePlayRaiseDelay(int frames) {
    if (frames > gChorePlayDelay) gChorePlayDelay = frames;
}

class ChorePlayTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        ASSERT_TRUE(CreateEngineConsole(false));
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mListed = ChoreInst::GetList().GetCount();
        mRoom = MakeScene("room.scene");
        Chore::SetDefaultAgentRemap(Map<String, String>());
        ChoreAgentInst::SetGroupFilterIncludesNonskeleton(false);
    }
    void TearDown() override {
        for (Ptr<PC>& c : mControllers)
            if (c) c->Kill();
        mControllers.clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
        EXPECT_EQ(ChoreInst::GetList().GetCount(), mListed);
        Chore::SetDefaultAgentRemap(Map<String, String>());
        mRecords.clear();
        DestroyEngineConsole();
        PropertySet::ProcessPendingChanges();
        HOI::DestroyUnreferenced();
        AgentWorld::TearDown();
    }

    static std::string ConsoleText() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
    Agent* MakeAgent(const char* name) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }
    // A cache record of name holding object of desc (kept for the test); null object:
    // a record whose load failed.
    HOI* Record(const char* name, MetaClassDescription* desc, void* object) {
        return scenetest::KeptRecord(mRecords, name, desc, object);
    }
    // A new chore in a record of its own name.
    Chore* NewChore(const char* name, float length = 4.0f) { return choretest::KeptChore(mRecords, name, length); }
    PC* NewController() {
        mControllers.push_back(Ptr<PC>(new PC));
        return mControllers.back().get();
    }
    // The child of parent named name, or null.
    static PC* Child(PC* parent, const char* name) {
        for (PC* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->GetName() == Symbol(name)) return c;
        return nullptr;
    }
    static int ChildCount(PC* parent) {
        int n = 0;
        for (PC* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
        return n;
    }
    // A resource of chore named name given to agent index agent; its control curves as
    // SetResource leaves them for an object that does not load ("time", "contribution").
    static ChoreResource* AddRes(Chore* chore, int32_t agent, const char* name) {
        const int32_t index = chore->AddResource(Symbol(name), nullptr, 0);
        chore->GetAgent(agent)->AddResource(index);
        ChoreResource* res = chore->GetResource(index);
        res->mControlAnimation.ClearValues();
        return res;
    }

    int32_t mBaseline = 0;
    int32_t mListed = 0;
    Scene* mRoom = nullptr;
    std::vector<Ptr<PC>> mControllers;
    std::vector<HandleBase> mRecords;
};

} // namespace

TEST_F(ChorePlayTest, InstancingNamesTheControllerAndBindsWithoutPlaying) {
    MakeAgent("Bob");
    Chore* pausing = NewChore("wave.chore", 3.0f);
    pausing->mFlags.Set(Chore::eEndPause);
    pausing->AddAgent("Bob");
    Chore* plain = NewChore("nod.chore", 2.0f);
    HOI* record = pausing->GetHandle();
    ASSERT_NE(record, nullptr);
    const int32_t locks = record->GetLockCount();

    EventFrame::Initialize();
    EventFrame::Begin(__FILE__, __LINE__);
    PC* c = NewController();
    ChoreInst* inst = pausing->CreateInstance(7, nullptr, c, false);
    ASSERT_NE(inst, nullptr);
    EventItemGroup* item = EventFrame::GetCurrent()->FindGroup(Symbol("Create Chore"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mpFirstValue->GetSymbol(), Symbol("wave.chore"));
    EXPECT_EQ(item->mpFirstValue->mSeverity, 10);
    EventFrame::End();
    EventFrame::Shutdown();

    EXPECT_EQ(c->GetObjData<ChoreInst>(Symbol(), false), inst);
    EXPECT_EQ(record->GetLockCount(), locks + 1);
    EXPECT_EQ(inst->GetChore(), pausing);
    EXPECT_EQ(c->GetName(), Symbol("wave.chore"));
    EXPECT_EQ(c->GetPriority(), 7);
    EXPECT_EQ(c->GetLength(), 3.0f);
    EXPECT_TRUE(c->HasFlags(PC::eEndPause));
    EXPECT_FALSE(c->HasFlags(PC::ePlaying | PC::eActive));
    EXPECT_EQ(inst->GetAgentInsts().size(), 1u);

    // A chore without the end pause on the same controller clears it.
    plain->CreateInstance(1, nullptr, c, false);
    EXPECT_FALSE(c->HasFlags(PC::eEndPause));
}

TEST_F(ChorePlayTest, AgentsBindByNameRemapAndScene) {
    Agent* bob = MakeAgent("Bob");
    Agent* skipper = MakeAgent("__skipper");
    Agent* prop = MakeAgent("prop.scene");
    Agent* own = MakeAgent("room.scene");
    ASSERT_EQ(mRoom->GetSceneAgent(), own);
    Map<String, String> defaults;
    defaults["Carl"] = "Bob";
    Chore::SetDefaultAgentRemap(defaults);
    Map<String, String> empty;
    Map<String, String> oneEntry;
    oneEntry["Dan"] = "Bob";
    Map<String, String> toSkip;
    toSkip["Ann"] = "__skip";
    Map<String, String> lowerKey;
    lowerKey["bob"] = "__skip";

    struct Case {
        const char* choreAgent;
        const Map<String, String>* remap;
        bool missing;
        uint32_t flags;
        bool bound;
        Agent* agent;
    };
    const Case cases[] = {
        {"Bob", nullptr, false, 0, true, bob},
        {"__skip", nullptr, true, ChoreAgent::eChoreAgent, false, nullptr},
        {"Ann", &toSkip, true, 0, false, nullptr},
        {"", nullptr, true, 0, false, nullptr},
        {"__skipper", nullptr, false, 0, true, skipper},
        {"x.scene", nullptr, false, 0, true, own},
        {"prop.scene", nullptr, false, 0, true, prop},
        {"Ghost", nullptr, false, 0, false, nullptr},
        {"Ghost", nullptr, false, ChoreAgent::eChoreAgent, true, nullptr},
        {"Ghost", nullptr, true, 0, true, nullptr},
        {"Carl", nullptr, false, 0, true, bob},
        {"Carl", &empty, false, 0, true, bob},
        {"Carl", &oneEntry, false, 0, false, nullptr},
        {"Dan", &oneEntry, false, 0, true, bob},
        {"Bob", &lowerKey, false, 0, true, bob},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.choreAgent) + " case " + std::to_string(n));
        const std::string name = "bind" + std::to_string(n++) + ".chore";
        Chore* chore = NewChore(name.c_str());
        chore->GetAgent(chore->AddAgent(k.choreAgent))->mFlags.mFlags = k.flags;
        PC* c = NewController();
        const int32_t managers = AnimationManager::GetList().GetCount();
        ChoreInst* inst = chore->CreateInstance(1, k.remap, c, k.missing);
        ASSERT_EQ(inst->GetAgentInsts().size(), k.bound ? 1u : 0u);
        if (!k.agent) {
            EXPECT_EQ(AnimationManager::GetList().GetCount(), managers);
        }
        if (!k.bound) continue;
        EXPECT_EQ(inst->GetAgentInsts()[0]->GetAgent(), k.agent);
        if (k.agent) {
            EXPECT_EQ(inst->GetRemappedAgentName(k.choreAgent), k.agent->mName);
            // The agent's animation manager plays the instance's mixers.
            AnimationManager* manager = k.agent->mpNode->GetObjData<AnimationManager>(Symbol(), false);
            ASSERT_NE(manager, nullptr);
            EXPECT_NE(manager->FindController(Symbol(name.c_str())), nullptr);
        } else {
            EXPECT_EQ(inst->GetRemappedAgentName(k.choreAgent), String(k.choreAgent));
        }
        c->Kill();
    }

    // Look-ups by agent name compare bytes.
    Chore* chore = NewChore("lookup.chore");
    chore->AddAgent("Bob");
    ChoreInst* inst = chore->CreateInstance(1, nullptr, NewController(), false);
    EXPECT_EQ(inst->FindAgentInstByName("Bob"), inst->GetAgentInsts()[0]);
    EXPECT_EQ(inst->FindAgentInstByName("bob"), nullptr);
    EXPECT_EQ(inst->FindAgentInst(bob), inst->GetAgentInsts()[0]);
    EXPECT_EQ(inst->FindAgentInst(skipper), nullptr);
    EXPECT_EQ(inst->GetRemappedAgentName("Nobody"), String("Nobody"));
}

TEST_F(ChorePlayTest, ResourcesGetControllersUnderTheChoreController) {
    MakeAgent("Bob");
    Chore* chore = NewChore("res.chore");
    chore->AddAgent("Bob");
    ChoreResource* timed = AddRes(chore, 0, "timed");
    timed->mControlAnimation.AddValue(ChorePlayConstant("time", 0.5f, 1));
    timed->mResLength = 4.0f;
    timed->mPriority = 3;
    timed->mbNoPose = true;
    timed->mFlags.Set(ChoreResource::eControllerFlag);
    ChoreResource* off = AddRes(chore, 0, "off");
    off->mbEnabled = false;
    ChoreResource* follower = AddRes(chore, 0, "follower");
    follower->mResLength = 2.0f;
    // An object of a type with an add-to-chore of its own, as resource and as agent resource.
    ChoreResource* probed = AddRes(chore, 0, "probed");
    probed->mhObject.SetObjectInfo(Record("probe1", GetMetaClassDescription<ChorePlayProbe>(),
                                          GetMetaClassDescription<ChorePlayProbe>()->NewObject()));
    ChoreResource* agentRes = AddRes(chore, 0, "agentres");
    agentRes->mbIsAgentResource = true;
    agentRes->mhObject.SetObjectInfo(Record("probe2", GetMetaClassDescription<ChorePlayProbe>(),
                                            GetMetaClassDescription<ChorePlayProbe>()->NewObject()));
    agentRes->mControlAnimation.AddValue(ChorePlayConstant("Glow", 1.0f, 5));
    // An object that does not load still plays its control animation.
    ChoreResource* broken = AddRes(chore, 0, "broken");
    broken->mhObject.SetObjectInfo(Record("gone.anm", GetMetaClassDescription<Animation>(), nullptr));
    broken->mControlAnimation.AddValue(ChorePlayConstant("contribution", 0.5f, 2));
    broken->mControlAnimation.AddValue(ChorePlayConstant("Shine", 1.0f, 5));

    ChorePlayProbe::sAdded = 0;
    PC* c = NewController();
    ChoreInst* inst = chore->CreateInstance(2, nullptr, c, false);
    ASSERT_EQ(inst->GetAgentInsts().size(), 1u);
    ChoreAgentInst* agentInst = inst->GetAgentInsts()[0];
    EXPECT_EQ(ChorePlayProbe::sAdded, 1); // the agent resource's object is never handed over

    EXPECT_EQ(ChildCount(c), 5);
    EXPECT_EQ(Child(c, "off"), nullptr);
    PC* t = Child(c, "timed");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->HasFlags(PC::eOwnerDriven | PC::eNoPose | PC::eMusic));
    EXPECT_EQ(t->GetFlags() & (PC::eOwnerDriven | PC::eNoPose | PC::eMusic),
              uint32_t(PC::eOwnerDriven | PC::eNoPose | PC::eMusic));
    EXPECT_EQ(t->GetLength(), 4.0f);
    EXPECT_EQ(t->GetPriority(), 3);
    EXPECT_FALSE(t->HasFlags(PC::eTimeFromParent));
    // The "time" curve at 0.5 of a length of 4: time 2, brought up at once.
    EXPECT_EQ(t->GetTime(), 2.0f);
    PC* f = Child(c, "follower");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->HasFlags(PC::eTimeFromParent));
    EXPECT_FALSE(f->HasFlags(PC::eNoPose | PC::eMusic));
    EXPECT_EQ(Child(c, "broken")->GetContribution(), 0.5f);
    EXPECT_EQ(agentInst->GetSyncs(ChoreAgentInst::eSyncTime).size(), 1u);
    EXPECT_EQ(agentInst->GetSyncs(ChoreAgentInst::eSyncContribution).size(), 1u);
    // Control animations reach the agent's mixers; control curves never do.
    EXPECT_TRUE(agentInst->GetAnimation().FindValue(Symbol("Glow")));
    EXPECT_TRUE(agentInst->GetAnimation().FindValue(Symbol("Shine")));
    EXPECT_FALSE(agentInst->GetAnimation().FindValue(Symbol("time")));
    EXPECT_FALSE(agentInst->GetAnimation().FindValue(Symbol("contribution")));

    // The children play while the chore plays and complete with it.
    c->Play();
    EXPECT_TRUE(f->HasFlags(PC::eActive));
    c->Complete();
    EXPECT_TRUE(f->HasFlags(PC::eCompleted));
    EXPECT_TRUE(t->HasFlags(PC::eCompleted));
}

TEST_F(ChorePlayTest, CurvesDriveResourceControllersWhileTheChoreIsActive) {
    MakeAgent("Bob");
    Chore* chore = NewChore("sync.chore");
    chore->AddAgent("Bob");
    ChoreResource* res = AddRes(chore, 0, "mix");
    res->mResLength = 4.0f;
    KeyframedValue<float>* time = ChorePlayConstant("time", 0.5f, 1);
    res->mControlAnimation.AddValue(time);
    res->mControlAnimation.AddValue(ChorePlayConstant("additive", 0.25f, 0));
    PC* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    PC* child = Child(c, "mix");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetTime(), 2.0f);
    EXPECT_EQ(child->GetAdditiveMix(), 0.75f);

    // UpdateAll drives only instances whose controller is active.
    time->mSamples[0].mValue = 0.25f;
    time->UpdateSamples();
    ChoreInst::UpdateAll();
    EXPECT_EQ(child->GetTime(), 2.0f);
    c->Play();
    ChoreInst::UpdateAll();
    EXPECT_EQ(child->GetTime(), 1.0f);
}

TEST_F(ChorePlayTest, AttachmentFollowsPlayAndStop) {
    Agent* bob = MakeAgent("Bob");
    Agent* ann = MakeAgent("Ann");
    bob->mpNode->mLocalXform.mTrans = Vector3(10.0f, 0.0f, 0.0f);
    bob->mpNode->InvalidateWorldTransform();
    ann->mpNode->mLocalXform.mTrans = Vector3(1.0f, 2.0f, 3.0f);
    ann->mpNode->InvalidateWorldTransform();

    struct Case {
        const char* to;
        bool keepWorld;
        bool leave;
        Node* parentWhilePlaying;
        Node* parentAfter;
        Vector3 localWhilePlaying;
    };
    const Case cases[] = {
        {"Bob", true, false, bob->mpNode, nullptr, Vector3(-9.0f, 2.0f, 3.0f)},
        {"Bob", false, false, bob->mpNode, nullptr, Vector3(0.0f, 0.0f, 5.0f)},
        {"Bob", true, true, bob->mpNode, bob->mpNode, Vector3(-9.0f, 2.0f, 3.0f)},
        {"NOTHING", true, false, nullptr, nullptr, Vector3(1.0f, 2.0f, 3.0f)},
        {"Nobody", true, false, nullptr, nullptr, Vector3(1.0f, 2.0f, 3.0f)},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        const std::string name = "attach" + std::to_string(n++) + ".chore";
        Chore* chore = NewChore(name.c_str());
        ChoreAgent::Attachment& a = chore->GetAgent(chore->AddAgent("Ann"))->mAttachment;
        a.mbDoAttach = true;
        a.mAttachTo = k.to;
        a.mbAttachPreserveWorldPos = k.keepWorld;
        a.mbLeaveAttachedWhenComplete = k.leave;
        a.mAttachPos = Vector3(0.0f, 0.0f, 5.0f);
        PC* c = NewController();
        chore->CreateInstance(1, nullptr, c, false);
        c->Play();
        EXPECT_EQ(ann->mpNode->GetParent(), k.parentWhilePlaying);
        const Vector3 local = ann->mpNode->mLocalXform.mTrans;
        EXPECT_NEAR(local.x, k.localWhilePlaying.x, 1e-5f);
        EXPECT_NEAR(local.z, k.localWhilePlaying.z, 1e-5f);
        c->Stop();
        EXPECT_EQ(ann->mpNode->GetParent(), k.parentAfter);
        c->Kill();
        ann->mpNode->Detach(false);
        ann->mpNode->mLocalXform.mTrans = Vector3(1.0f, 2.0f, 3.0f);
        ann->mpNode->InvalidateWorldTransform();
    }
}

TEST_F(ChorePlayTest, SceneAgentsGetALayerAndPlacedAgentsSkipTheirWalk) {
    Agent* own = MakeAgent("room.scene");
    void* block = EngineHeap::Alloc(sizeof(SceneInstData), alignof(SceneInstData));
    own->mpNode->AddObjData(new (block) SceneInstData, Symbol());
    Agent* bob = MakeAgent("Bob");
    WalkAnimator* walker = bob->mpNode->GetObjData<WalkAnimator>(Symbol(), true);
    ASSERT_NE(walker, nullptr);

    Chore* chore = NewChore("cut.chore");
    chore->AddAgent("room.scene");
    chore->AddAgent("Bob");
    auto* placed = ChorePlayMade<KeyframedValue<Transform>>();
    placed->mName = Symbol("absoluteNode");
    placed->SetFlagsHighByte(4);
    placed->AddSample(0.0f, Transform(), eTangentKnot);
    AddRes(chore, 1, "place")->mControlAnimation.AddValue(placed);
    PC* c = NewController();
    ChoreInst* inst = chore->CreateInstance(1, nullptr, c, false);
    auto layerCount = [&] {
        int count = 0;
        for (CameraLayer* l = mRoom->GetCameraLayers().GetHead(); l; l = IntrusiveList<CameraLayer, 0>::Next(l))
            if (l->mName == "cut.chore" && l->mOwnerId == inst->GetAgentInsts()[0]->GetCameraLayerOwner()) ++count;
        return count;
    };
    EXPECT_EQ(layerCount(), 1);
    EXPECT_FALSE(walker->mbSkipUpdate);
    c->Play();
    EXPECT_TRUE(walker->mbSkipUpdate);
    c->Complete();
    EXPECT_EQ(layerCount(), 0);
}

TEST_F(ChorePlayTest, CompletionLeavesTheListAndRaisesTheRenderDelay) {
    CameraHost host;
    host.raiseRenderDelay = &ChorePlayRaiseDelay;
    SetCameraHost(&host);
    struct Case {
        int32_t renderDelay;
        uint32_t flags;
        int before;
        int after;
    };
    const Case cases[] = {{3, 0, 1, 3}, {3, 0, 5, 5}, {0, Chore::eResetNavCamsOnExit, 0, 1}, {0, 0, 0, 0}};
    NavCam navCam;
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        const std::string name = "done" + std::to_string(n++) + ".chore";
        Chore* chore = NewChore(name.c_str());
        chore->mRenderDelay = k.renderDelay;
        chore->mFlags.Set(k.flags);
        PC* c = NewController();
        const int32_t listed = ChoreInst::GetList().GetCount();
        ChoreInst* inst = chore->CreateInstance(1, nullptr, c, false);
        EXPECT_EQ(ChoreInst::GetList().GetCount(), listed + 1);
        gChorePlayDelay = k.before;
        navCam.mbResetPending = false;
        c->Play();
        c->Complete();
        EXPECT_EQ(gChorePlayDelay, k.after);
        EXPECT_EQ(navCam.mbResetPending, k.flags == Chore::eResetNavCamsOnExit);
        EXPECT_EQ(ChoreInst::GetList().GetCount(), listed);
        EXPECT_EQ(inst->GetController(), nullptr);
    }
    SetCameraHost(nullptr);
}

TEST_F(ChorePlayTest, DestructionKillsTheControllerAndLetsTheChoreGo) {
    MakeAgent("Bob");
    Chore* chore = NewChore("gone.chore");
    chore->AddAgent("Bob");
    AddRes(chore, 0, "part")->mControlAnimation.AddValue(ChorePlayConstant("Glow", 1.0f, 5));
    HOI* record = chore->GetHandle();
    const int32_t locks = record->GetLockCount();

    // Deleted while its controller plays: the controller is killed, the agent instances go.
    PC* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    c->Play();
    EXPECT_EQ(record->GetLockCount(), locks + 1);
    ASSERT_TRUE(c->RemoveObjData<ChoreInst>(Symbol()));
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
    EXPECT_EQ(record->GetLockCount(), locks);

    // Dying with its controller inside the frame's controller pass.
    {
        Ptr<PC> owner(new PC);
        chore->CreateInstance(1, nullptr, owner.get(), false);
        owner->SetLength(0.5f);
        owner->Play();
        owner = nullptr;
    }
    for (int frame = 0; frame < 3; ++frame) PC::UpdateAll(1.0f, 1.0f);
    EXPECT_EQ(record->GetLockCount(), locks);
}

TEST_F(ChorePlayTest, NestedChoresPlayTheMatchingAgentUnderTheResource) {
    Agent* bob = MakeAgent("Bob");
    struct Case {
        std::vector<const char*> innerAgents;
        const char* expectedInner; // null: nothing plays
    };
    const Case cases[] = {
        {{"default", "BOB"}, "BOB"},
        {{"Ann", "DEFAULT"}, "DEFAULT"},
        {{"Ann", "Default"}, "Default"},
        {{"Ann"}, nullptr},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        const std::string innerName = "inner" + std::to_string(n) + ".chore";
        const std::string outerName = "outer" + std::to_string(n++) + ".chore";
        Chore* inner = NewChore(innerName.c_str());
        for (const char* agent : k.innerAgents) {
            const int32_t index = inner->AddAgent(agent);
            ChoreResource* res = AddRes(inner, index, (std::string("part_") + agent).c_str());
            res->mControlAnimation.AddValue(ChorePlayConstant((std::string("Glow_") + agent).c_str(), 1.0f, 5));
        }
        HOI* innerRecord = inner->GetHandle();
        const int32_t locks = innerRecord->GetLockCount();
        Chore* outer = NewChore(outerName.c_str());
        outer->AddAgent("Bob");
        const int32_t index = outer->AddResource(Symbol(innerName.c_str()), GetMetaClassDescription<Chore>(), 0);
        outer->GetAgent(0)->AddResource(index);
        PC* c = NewController();
        ChoreInst* inst = outer->CreateInstance(1, nullptr, c, false);
        PC* resource = Child(c, innerName.c_str());
        ASSERT_NE(resource, nullptr);
        ChoreInst* nested = resource->GetObjData<ChoreInst>(Symbol(), false);
        ASSERT_NE(nested, nullptr);
        EXPECT_GT(innerRecord->GetLockCount(), locks); // locked by the resource controller
        Animation& outerMixers = inst->GetAgentInsts()[0]->GetAnimation();
        if (!k.expectedInner) {
            EXPECT_TRUE(nested->GetAgentInsts().empty());
            EXPECT_EQ(outerMixers.GetNumValues(), 0);
            continue;
        }
        ASSERT_EQ(nested->GetAgentInsts().size(), 1u);
        EXPECT_EQ(nested->GetAgentInsts()[0]->GetAgent(), bob);
        EXPECT_EQ(nested->GetAgentInsts()[0]->GetChoreAgent()->mAgentName, String(k.expectedInner));
        // Its controllers are children of the outer resource's; its values reach Bob's mixers.
        EXPECT_NE(Child(resource, (std::string("part_") + k.expectedInner).c_str()), nullptr);
        EXPECT_TRUE(outerMixers.FindValue(Symbol((std::string("Glow_") + k.expectedInner).c_str())));
        EXPECT_EQ(outerMixers.GetNumValues(), 1);
    }
}

// The dialog instance a chore is made for reaches its resources' add-to-chore, and those of
// a chore nested in it; outside dialogs it is empty.
TEST_F(ChorePlayTest, TheDialogInstanceReachesTheResourcesOfTheChoreAndOfNestedChores) {
    MakeAgent("Bob");
    const struct {
        const char* what;
        ChoreDialogInstance dialog;
        bool nested;
    } cases[] = {
        {"outside dialogs", ChoreDialogInstance(), false},
        {"graph runtime", ChoreDialogInstance::Graph(7), false},
        {"older system", ChoreDialogInstance::Older(4), false},
        {"graph runtime, nested", ChoreDialogInstance::Graph(9), true},
        {"older system, nested", ChoreDialogInstance::Older(5), true},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string suffix = std::to_string(n++);
        const std::string spokenName = "spoken" + suffix + ".chore";
        Chore* spoken = NewChore(spokenName.c_str());
        spoken->AddAgent("Bob");
        MetaClassDescription* probe = GetMetaClassDescription<ChorePlayProbe>();
        AddRes(spoken, 0, "probed")
            ->mhObject.SetObjectInfo(Record(("probe_dialog" + suffix).c_str(), probe, probe->NewObject()));
        Chore* played = spoken;
        if (k.nested) {
            played = NewChore(("scene" + suffix + ".chore").c_str());
            played->AddAgent("Bob");
            played->GetAgent(0)->AddResource(
                played->AddResource(Symbol(spokenName.c_str()), GetMetaClassDescription<Chore>(), 0));
        }
        ChorePlayProbe::sAdded = 0;
        ChorePlayProbe::sDialog = {-2, ChoreDialogInstance::System::eGraph};
        ASSERT_NE(played->CreateInstance(1, nullptr, NewController(), false, k.dialog), nullptr);
        EXPECT_EQ(ChorePlayProbe::sAdded, 1);
        EXPECT_EQ(ChorePlayProbe::sDialog.mID, k.dialog.mID);
        EXPECT_EQ(ChorePlayProbe::sDialog.mSystem, k.dialog.mSystem);
    }
}

TEST_F(ChorePlayTest, AChoreNestingItselfPlaysOnceAndIsReported) {
    MakeAgent("Bob");
    Chore* loop = NewChore("loop.chore");
    loop->AddAgent("Bob");
    const int32_t index = loop->AddResource(Symbol("loop.chore"), GetMetaClassDescription<Chore>(), 0);
    loop->GetAgent(0)->AddResource(index);
    PC* c = NewController();
    loop->CreateInstance(1, nullptr, c, false);
    const std::string text = ConsoleText();
    EXPECT_NE(text.find("loop.chore"), std::string::npos);
    EXPECT_EQ(text.find("loop.chore"), text.rfind("loop.chore"));
}

TEST_F(ChorePlayTest, AgentInstanceCopiesShareNothingTheyFree) {
    Agent* bob = MakeAgent("Bob");
    Chore* chore = NewChore("copy.chore");
    chore->AddAgent("Bob");
    AddRes(chore, 0, "part")->mControlAnimation.AddValue(ChorePlayConstant("time", 0.5f, 1));
    PC* c = NewController();
    ChoreInst* inst = chore->CreateInstance(1, nullptr, c, false);
    ChoreAgentInst* source = inst->GetAgentInsts()[0];
    source->mResourceLoads.SetSize(2);
    auto* copy = new ChoreAgentInst(*source);
    EXPECT_EQ(copy->GetAgent(), bob);
    EXPECT_EQ(copy->GetChoreAgent(), source->GetChoreAgent());
    EXPECT_EQ(copy->mResourceLoads.GetSize(), 2);
    EXPECT_TRUE(copy->GetSyncs(ChoreAgentInst::eSyncTime).empty());
    EXPECT_EQ(copy->GetController(), nullptr);
    delete copy;
    EXPECT_EQ(source->GetSyncs(ChoreAgentInst::eSyncTime).size(), 1u);
}

// Routing: a skeleton of five joints with group memberships on agent Bob, one resource whose
// group includes vary by case.
TEST_F(ChorePlayTest, ValuesReachMixersByGroupWeightsAndClass) {
    Agent* bob = MakeAgent("Bob");
    auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->NewObject());
    const char* joints[] = {"spine", "arm", "leg", "head", "hand"};
    const float bodyWeights[] = {1.0f, 0.4f, 0.0f, 0.5f, 2.0f};
    for (int i = 0; i < 5; ++i) {
        Skeleton::Entry e;
        e.mJointName = Symbol(joints[i]);
        e.mResourceGroupMembership["body"] = bodyWeights[i];
        e.mResourceGroupMembership["face"] = i == 3 ? 1.0f : 0.0f;
        skeleton->mEntries.PushBack(e);
    }
    HOI* skl = Record("five.skl", GetMetaClassDescription<Skeleton>(), skeleton);
    SkeletonInstance* si = bob->mpNode->GetObjData<SkeletonInstance>(Symbol(), true);
    ASSERT_NE(si, nullptr);
    si->mhSkeleton = HandleBase(skl);

    PC* c = NewController();
    ChoreAgent choreAgent;
    choreAgent.mAgentName = "Bob";
    ChoreResource res;
    res.mResourceGroupInclude["body"] = 1.0f;
    AddToChoreContext ctx;
    ctx.mpController = c;
    ctx.mpResource = &res;

    auto bone = [](const char* name, uint32_t cls) {
        auto* v = new KeyframedValue<Transform>();
        v->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
        v->mName = Symbol(name);
        v->SetFlagsHighByte(cls);
        return v;
    };
    enum Weights { kNone, kFull, kEntry };
    struct Case {
        const char* what;
        AnimationValueInterfaceBase* value;
        uint32_t agentFlags;
        bool preference;
        bool groups;
        bool routed;
        Weights weights;
        float weight;
    };
    const Case cases[] = {
        {"bone, sum 1", bone("spine", 3), 0, false, true, true, kFull, 1.0f},
        {"bone, sum 0.4", bone("arm", 3), 0, false, true, true, kEntry, 0.4f},
        {"bone, sum 0", bone("leg", 3), 0, false, true, false, kNone, 0.0f},
        {"bone, no joint", bone("tail", 3), 0, false, true, false, kNone, 0.0f},
        {"no includes", bone("leg", 3), 0, false, false, true, kFull, 1.0f},
        {"property, preference off", ChorePlayOwnedConstant("Glow", 1.0f, 5), 0, false, true, false, kNone, 0.0f},
        {"property, agent flag 0x2", ChorePlayOwnedConstant("Glow", 1.0f, 5), 0x2, false, true, true, kFull, 1.0f},
        {"property, preference on", ChorePlayOwnedConstant("Glow", 1.0f, 5), 0, true, true, true, kFull, 1.0f},
        {"time", ChorePlayOwnedConstant("time", 1.0f, 1), 0, false, false, false, kNone, 0.0f},
        {"contribution", ChorePlayOwnedConstant("contribution", 1.0f, 2), 0, false, false, false, kNone, 0.0f},
        {"additive", ChorePlayOwnedConstant("additive", 1.0f, 0), 0, false, false, false, kNone, 0.0f},
        {"class 7", bone("place", 7), 0, false, false, false, kNone, 0.0f},
        {"class 4, agent flag 0x1", bone("root", 4), 0x1, false, false, false, kNone, 0.0f},
        {"class 4", bone("root", 4), 0, false, false, true, kFull, 1.0f},
        {"no mixer for the type", [] { auto* v = new ChorePlayOddValue; v->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer); return v; }(), 0, false, false, false, kNone, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChoreAgentInst inst;
        inst.SetAgent(&choreAgent, bob);
        ASSERT_EQ(inst.GetSkeletonHandle().GetHandleObjectInfo(), skl);
        choreAgent.mFlags.mFlags = k.agentFlags;
        ChoreAgentInst::SetGroupFilterIncludesNonskeleton(k.preference);
        if (k.groups) res.mResourceGroupInclude["body"] = 1.0f;
        else res.mResourceGroupInclude.clear();
        ctx.mpAgentInst = &inst;
        const Symbol name = k.value->mName;
        // Through the receiver's interface: what no mixer takes is deleted (ASan).
        inst.AddValue(ctx, k.value);
        Ptr<AnimationValueInterfaceBase> mixer = inst.GetAnimation().FindValue(name);
        EXPECT_EQ(bool(mixer), k.routed);
        if (k.routed && mixer) {
            auto* base = static_cast<AnimationMixerBase*>(mixer.get());
            const AnimationMixerValueInfo* info = base->GetInactiveValues().GetHead();
            ASSERT_NE(info, nullptr);
            if (k.weights == kFull) {
                EXPECT_EQ(info->mpContribution, kFullWeights);
                EXPECT_EQ(inst.GetGroupEntryCount(), 0);
            } else {
                ASSERT_EQ(inst.GetGroupEntryCount(), 1);
                EXPECT_EQ(info->mpContribution, inst.GetGroupEntry(0)->GetWeights());
                EXPECT_FLOAT_EQ(*info->mpContribution, k.weight);
            }
        }
    }
    ChoreAgentInst::SetGroupFilterIncludesNonskeleton(false);
    choreAgent.mFlags.mFlags = 0;
    res.mResourceGroupInclude["body"] = 1.0f;
    {
        ChoreAgentInst inst;
        inst.SetAgent(&choreAgent, bob);
        ctx.mpAgentInst = &inst;
        // A pose over five joints with mixed sums: eight weights, the last three zero.
        auto* pose = new SkeletonPoseCompoundValue();
        pose->mName = Symbol("SkeletonPose");
        pose->SetFlagsHighByte(8);
        pose->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
        inst.AddValue(ctx, pose);
        EXPECT_TRUE(inst.GetAnimation().FindValue(Symbol("SkeletonPose")));
        ASSERT_EQ(inst.GetGroupEntryCount(), 1);
        EXPECT_EQ(inst.GetGroupEntry(0)->mWeights, (std::vector<float>{1.0f, 0.4f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f}));
        // The weight count of a pose is the skeleton's joint count with group includes, 1
        // without.
        gChorePlayPoseCounts.clear();
        inst.AddValue(ctx, new ChorePlayPoseValue());
        res.mResourceGroupInclude.clear();
        inst.AddValue(ctx, new ChorePlayPoseValue());
        res.mResourceGroupInclude["body"] = 1.0f;
        EXPECT_EQ(gChorePlayPoseCounts, (std::vector<int>{5, 1}));
        // Values of one name, type and class share a mixer.
        inst.AddValue(ctx, bone("spine", 3));
        inst.AddValue(ctx, bone("spine", 3));
        Ptr<AnimationValueInterfaceBase> spine = inst.GetAnimation().FindValue(Symbol("spine"));
        ASSERT_TRUE(spine);
        EXPECT_EQ(static_cast<AnimationMixerBase*>(spine.get())->GetInactiveValues().GetCount(), 2);
        EXPECT_EQ(inst.GetAnimation().GetNumValues(), 3);
        // An agent's "absoluteNode" under a resource with a blocking curve is wrapped.
        auto* control = new KeyframedValue<Transform>();
        control->mName = Symbol("absoluteNode");
        control->SetFlagsHighByte(7);
        ctx.mpAbsoluteNodeValue = control;
        res.mResourceGroupInclude.clear();
        AnimationValueInterfaceBase* placed = bone("absoluteNode", 4);
        inst.AddValue(ctx, placed);
        Ptr<AnimationValueInterfaceBase> node = inst.GetAnimation().FindValue(Symbol("absoluteNode"));
        ASSERT_TRUE(node);
        AnimationValueInterfaceBase* held = static_cast<AnimationMixerBase*>(node.get())->GetInactiveValues().GetHead()->mpValue;
        ASSERT_EQ(held->GetMetaClassDescription(), GetMetaClassDescription<BlockingValue>());
        EXPECT_TRUE(held->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer));
        EXPECT_EQ(static_cast<BlockingValue*>(held)->GetWrappedValue(), placed);
        EXPECT_FALSE(node->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer));
        AnimationValueInterfaceBase* counting = inst.GetAnimation().FindValue(Symbol("ProbePose")).get();
        inst.GetAnimation().ClearValues();
        delete counting;
        ctx.mpAbsoluteNodeValue = nullptr;
        delete placed;
        delete control;
    }
    si->mhSkeleton = HandleBase();
}

// Blocking: the wrapped value moved by the control curve's additive transform, sampled at
// the root controller's time.
TEST_F(ChorePlayTest, BlockingMovesTheWrappedValueByTheControlCurve) {
    PC* root = NewController();
    root->SetLength(10.0f);
    root->SetTime(2.0f);
    PC* resource = NewController();
    resource->SetLength(10.0f);
    resource->SetParent(root);
    resource->SetTime(0.0f);
    const Transform start(ChorePlayAboutZ(0.0f), Vector3(1.0f, 0.0f, 0.0f));
    const Transform a(ChorePlayAboutZ(90.0f), Vector3(0.0f, 0.0f, 5.0f));
    KeyframedValue<Transform> wrapped;
    wrapped.AddSample(0.0f, start, eTangentKnot);

    struct Case {
        const char* what;
        bool additive;
        bool disabled;
        bool empty;
        bool identity;
        bool moved;
    };
    const Case cases[] = {
        {"additive", true, false, false, false, true},   {"identity", true, false, false, true, false},
        {"not additive", false, false, false, false, false}, {"disabled", true, true, false, false, false},
        {"empty", true, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        KeyframedValue<Transform> control;
        if (!k.empty) {
            // Identity at 0, a at 2: only the root's time (2) gives a.
            control.AddSample(0.0f, Transform(), eTangentKnot);
            control.AddSample(2.0f, k.identity ? Transform() : a, eTangentKnot);
        }
        if (k.additive) control.SetFlags(AnimationValueInterfaceBase::eValueAdditive);
        if (k.disabled) control.SetFlags(AnimationValueInterfaceBase::eValueDisabled);
        BlockingValue blocking;
        blocking.Init(&wrapped, &control, resource);
        EXPECT_EQ(blocking.GetRootController(), root);
        ComputedValue<Transform> out{};
        const float weight = 1.0f;
        blocking.ComputeValue(&out, resource, 0.0f, &weight);
        const Vector3 want = k.moved ? Vector3(0.0f, 1.0f, 5.0f) : start.mTrans;
        EXPECT_NEAR(out.mValue.mTrans.x, want.x, 1e-4f);
        EXPECT_NEAR(out.mValue.mTrans.y, want.y, 1e-4f);
        EXPECT_NEAR(out.mValue.mTrans.z, want.z, 1e-4f);
        const Quaternion rot = k.moved ? a.mRot : start.mRot;
        EXPECT_NEAR(out.mValue.mRot.z, rot.z, 1e-4f);
        EXPECT_NEAR(out.mValue.mRot.w, rot.w, 1e-4f);
    }

    // Deleted before its controller completes, it leaves no callback behind; after the
    // completion it computes nothing and lets the root go.
    KeyframedValue<Transform> control;
    control.AddSample(0.0f, a, eTangentKnot);
    control.SetFlags(AnimationValueInterfaceBase::eValueAdditive);
    const int callbacks = resource->GetCompletionCallbacks().Count();
    const int32_t rootRefs = root->GetRefCount();
    {
        BlockingValue early;
        early.Init(&wrapped, &control, resource);
        EXPECT_EQ(resource->GetCompletionCallbacks().Count(), callbacks + 1);
        EXPECT_EQ(root->GetRefCount(), rootRefs + 1);
    }
    EXPECT_EQ(resource->GetCompletionCallbacks().Count(), callbacks);
    EXPECT_EQ(root->GetRefCount(), rootRefs);
    BlockingValue blocking;
    blocking.Init(&wrapped, &control, resource);
    resource->Complete();
    EXPECT_EQ(blocking.GetRootController(), nullptr);
    EXPECT_EQ(root->GetRefCount(), rootRefs);
    ComputedValue<Transform> out{};
    out.mValue.mTrans = Vector3(7.0f, 7.0f, 7.0f);
    blocking.ComputeValue(&out, resource, 0.0f, nullptr);
    EXPECT_EQ(out.mValue.mTrans.x, 7.0f);
}

// From a stored animation to a posed joint: a chore plays "wave.anm" on an agent whose class
// gives it a two-bone skeleton, the resource's "time" curve holding 0.5.
class ChorePlayOnSkeletonTest : public ChorePlayTest {
protected:
    void SetUp() override {
        ChorePlayTest::SetUp();
        ThreadScratch::CreateDefault(); // the pose is mixed in the thread's scratch
        PutStored("module_skeleton.prop", PropertySet());
        PutStored("two.skl", animtest::TwoBones());
        InitModulePropertyHandles(nullptr);
        SkeletonInstanceAnim::InstallHooks();
        PutStored("knight.prop", animtest::SkeletonClassSet("two.skl"));
        mSpine.AddSample(0.0f, Transform{ChorePlayAboutZ(20), Vector3(0, 1, 0)}, eTangentKnot);
        mSpine.AddSample(2.0f, Transform{ChorePlayAboutZ(60), Vector3(0, 0, 1)}, eTangentKnot);
        MetaClassDescription* transforms = GetMetaClassDescription<KeyframedValue<Transform>>();
        anmenc::Header header;
        header.length = 2.0f;
        mGame->Put("wave.anm", anmenc::EncodeAnimation(
                                   header, {{transforms, anmenc::StoredFormOf(&mSpine, transforms), {}, 0x03000200u,
                                             Symbol("spine")}}));
    }
    void TearDown() override {
        mRoom->DestroyAgents();
        ChorePlayTest::TearDown();
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
    }
    template <class T> void PutStored(const char* name, const T& object) {
        mGame->Put(name, scenetest::StreamBytesOf(const_cast<T*>(&object), GetMetaClassDescription<T>()));
    }
    KeyframedValue<Transform> mSpine;
};

TEST_F(ChorePlayOnSkeletonTest, ATimeCurvePosesTheJointAtItsShareOfTheLength) {
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(), Quaternion(), false);
    ASSERT_TRUE(knight);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton);

    // The chore file: one resource playing "wave.anm" whose control animation (stored by
    // the animation encoder) holds a "time" curve at 0.5, one agent "Knight".
    {
        KeyframedValue<float> time;
        time.AddSample(0.0f, 0.5f, eTangentKnot);
        MetaClassDescription* floats = GetMetaClassDescription<KeyframedValue<float>>();
        Chore shell;
        shell.mName = "wave.chore";
        shell.mLength = 8.0f;
        shell.mNumResources = 1;
        shell.mNumAgents = 1;
        ChoreResource res;
        res.mResName = Symbol("wave.anm");
        res.mResLength = 2.0f;
        res.mhObject.SetObjectByAddress(ResourceAddress("wave.anm"), GetMetaClassDescription<Animation>());
        ChoreAgent agent;
        agent.mAgentName = "Knight";
        agent.mResources.PushBack(0);
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Meta::MetaOperation_Serialize(&shell, GetMetaClassDescription<Chore>(), nullptr, &meta),
                  eMetaOp_Succeed);
        anmenc::Header header;
        header.version = 3;
        ASSERT_TRUE(anmenc::WriteMembersWithAnimation(meta, &res, GetMetaClassDescription<ChoreResource>(), header,
                                                      {{floats, anmenc::StoredFormOf(&time, floats), {}, 0x01080000u,
                                                        Symbol("time")}}));
        ASSERT_EQ(Meta::PerformOperation(&agent, GetMetaClassDescription<ChoreAgent>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        ASSERT_TRUE(meta.Close());
        mGame->Put("wave.chore", BytesOf(out));
    }
    Handle<Chore> stored(ResourceAddress("wave.chore"));
    Chore* chore = stored.GetObject();
    ASSERT_NE(chore, nullptr);
    ASSERT_EQ(chore->GetNumResources(), 1);
    ASSERT_TRUE(chore->GetResource(0)->FindControlValue(Symbol("time")));

    PC* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    c->Play();
    ASSERT_EQ(Child(c, "wave.anm")->GetTime(), 1.0f);
    SkeletonInstanceAnim::Update(*skeleton);
    const Skeleton::Entry* e = skeleton->mhSkeleton.GetObject()->mEntries.GetData();
    const Transform sample = mSpine.Evaluate(1.0f);
    const Vector3 want = QuaternionRotateVector(sample.mTrans * e[1].mBoneLength, e[1].mScaleRotation);
    const Transform& got = skeleton->mNodes[1].mNode.mLocalXform;
    EXPECT_NEAR(got.mTrans.x, want.x, 1e-4f);
    EXPECT_NEAR(got.mTrans.y, want.y, 1e-4f);
    EXPECT_NEAR(got.mTrans.z, want.z, 1e-4f);
    EXPECT_NEAR(got.mRot.z, sample.mRot.z, 1e-4f);
    EXPECT_NEAR(got.mRot.w, sample.mRot.w, 1e-4f);

    // Once the chore completes nothing of it stays in the agent's mixers.
    c->Complete();
    AnimationMixerBase* pose = SkeletonInstanceAnim::GetAnimData(*skeleton, true)->mpPoseMixer;
    ASSERT_TRUE(pose);
    EXPECT_TRUE(pose->GetActiveValues().IsEmpty());
    EXPECT_TRUE(pose->GetInactiveValues().IsEmpty());
}

// A chore's contribution weighs its resources twice: their controllers are its children
// (own contribution times the chore's), and its mixers play on the agent under the chore's
// controller. So a chore at c poses as its animation played directly at c * c, alone and
// beside another of the same priority.
TEST_F(ChorePlayOnSkeletonTest, AChoreAtContributionCPosesAsItsAnimationAtCSquared) {
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(), Quaternion(), false);
    ASSERT_TRUE(knight);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton);
    Animation* wave = Handle<Animation>(ResourceAddress("wave.anm")).GetObject();
    ASSERT_TRUE(wave);
    Chore* chore = NewChore("wave.chore", 2.0f);
    const int32_t resource = chore->AddResource(Symbol("wave.anm"), GetMetaClassDescription<Animation>(), 0);
    chore->GetAgent(chore->AddAgent("Knight"))->AddResource(resource);
    // No control curves: the resource keeps its own contribution 1 and the chore's time.
    chore->GetResource(resource)->mControlAnimation.ClearValues();
    AnimationManager* manager = knight->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    ASSERT_TRUE(manager);
    manager->mpAgent = knight;

    // Plays the wave at time 0 at contribution first (and at time 2 at second, when given),
    // as chores or as the animation itself, and gives the spine's turn. A bone blends from
    // the pose it had last, so each starts from the same one.
    SklNodeData& spine = skeleton->mNodes[1];
    const Transform start = spine.mCachedPose;
    auto turn = [&](bool asChore, float first, float second) {
        spine.mCachedPose = start;
        std::vector<PC*> played;
        for (const auto& [contribution, time] : {std::pair{first, 0.0f}, std::pair{second, 2.0f}}) {
            if (contribution < 0.0f) continue;
            PC* c = NewController();
            if (asChore) chore->CreateInstance(1, nullptr, c, false);
            else manager->ApplyAnimation(c, wave, AnimationManager::kAllTargets);
            c->SetPriority(1);
            c->SetLength(2.0f);
            c->SetTime(time);
            c->SetContribution(contribution);
            c->Play();
            played.push_back(c);
        }
        ChoreInst::UpdateAll();
        SkeletonInstanceAnim::ApplyMixers(*skeleton, false);
        const Quaternion got = skeleton->mNodes[1].mNode.mLocalXform.mRot;
        for (PC* c : played) c->Complete();
        return got;
    };
    struct Case {
        float first, second; // -1: not played
    };
    for (const Case& c : {Case{0.25f, -1}, Case{0.5f, -1}, Case{1.0f, -1}, Case{0.5f, 1.0f}, Case{0.25f, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second));
        const auto squared = [](float x) { return x < 0.0f ? x : x * x; };
        const Quaternion chored = turn(true, c.first, c.second);
        EXPECT_NEAR(std::fabs(Dot(chored, turn(false, squared(c.first), squared(c.second)))), 1.0f, 1e-6f);
        if (c.first == 1.0f) continue;
        EXPECT_LT(std::fabs(Dot(chored, turn(false, c.first, c.second))), 1.0f - 1e-5f)
            << "the chore is not weighed once";
    }
}

// Mesh values are weighed by their vertex animation's group membership.
TEST_F(ChorePlayTest, MeshValuesFollowTheirVertexAnimationsGroups) {
    Agent* face = MakeAgent("Face");
    Agent* plain = MakeAgent("Plain");
    Agent* broken = MakeAgent("Broken");
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->NewObject());
    for (auto [name, weight] : {std::pair{"blink", 0.5f}, std::pair{"smile", 1.0f}, std::pair{"frown", 0.0f}}) {
        D3DMesh::VertexAnimation va;
        va.mName = Symbol(name);
        va.mResourceGroupMembership[Symbol("body")] = weight;
        mesh->mVertexAnimations.PushBack(va);
    }
    RenderObject_Mesh* faceMesh = RenderObject_Mesh::Create();
    faceMesh->mBaseMeshInstance.mhD3DMesh = Handle<D3DMesh>(Record("face.d3dmesh", GetMetaClassDescription<D3DMesh>(), mesh));
    face->mpNode->AddObjData(faceMesh, Symbol());
    RenderObject_Mesh* brokenMesh = RenderObject_Mesh::Create();
    brokenMesh->mBaseMeshInstance.mhD3DMesh =
        Handle<D3DMesh>(Record("gone.d3dmesh", GetMetaClassDescription<D3DMesh>(), nullptr));
    broken->mpNode->AddObjData(brokenMesh, Symbol());

    PC* c = NewController();
    ChoreAgent choreAgent;
    ChoreResource res;
    res.mResourceGroupInclude["body"] = 1.0f;
    AddToChoreContext ctx;
    ctx.mpController = c;
    ctx.mpResource = &res;
    struct Case {
        Agent* agent;
        const char* value;
        uint32_t agentFlags;
        bool routed;
        float weight; // 1: the full weights
    };
    const Case cases[] = {
        {face, "blink", 0, true, 0.5f},  {face, "smile", 0, true, 1.0f},   {face, "frown", 0, false, 0.0f},
        {face, "wink", 0, false, 0.0f},  {broken, "blink", 0, false, 0.0f}, {plain, "blink", 0, false, 0.0f},
        {plain, "blink", 0x2, true, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.agent->mName) + " " + k.value);
        ChoreAgentInst inst;
        choreAgent.mFlags.mFlags = k.agentFlags;
        inst.SetAgent(&choreAgent, k.agent);
        ctx.mpAgentInst = &inst;
        inst.AddValue(ctx, ChorePlayOwnedConstant(k.value, 1.0f, 70));
        Ptr<AnimationValueInterfaceBase> mixer = inst.GetAnimation().FindValue(Symbol(k.value));
        ASSERT_EQ(bool(mixer), k.routed);
        if (!k.routed) continue;
        const float* weights = static_cast<AnimationMixerBase*>(mixer.get())->GetInactiveValues().GetHead()->mpContribution;
        if (k.weight == 1.0f) EXPECT_EQ(weights, kFullWeights);
        else EXPECT_FLOAT_EQ(*weights, k.weight);
    }
}

TEST_F(ChorePlayOnSkeletonTest, AnAgentAttachesUnderAJointWhileTheChorePlays) {
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(), Quaternion(), false);
    Agent* sword = MakeAgent("Sword");
    ASSERT_TRUE(knight && sword);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton && skeleton->mNodes.GetSize() == 2);

    Chore* chore = NewChore("grip.chore");
    ChoreAgent::Attachment& a = chore->GetAgent(chore->AddAgent("Sword"))->mAttachment;
    a.mbDoAttach = true;
    a.mAttachTo = "Knight";
    a.mAttachToNode = "spine";
    a.mbAttachPreserveWorldPos = false;
    a.mAttachPos = Vector3(0.0f, 0.5f, 0.0f);
    a.mAttachQuat = ChorePlayAboutZ(90.0f);
    PC* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    c->Play();
    EXPECT_EQ(sword->mpNode->GetParent(), &skeleton->mNodes[1].mNode);
    EXPECT_EQ(sword->mpNode->mLocalXform.mTrans.y, 0.5f);
    EXPECT_NEAR(sword->mpNode->mLocalXform.mRot.z, a.mAttachQuat.z, 1e-6f);
    c->Complete();
    EXPECT_EQ(sword->mpNode->GetParent(), nullptr);
}

TEST_F(ChorePlayTest, NavigationCamerasGetAnAgentInstanceOfTheirChore) {
    Agent* cam = MakeAgent("Cam");
    Chore* chore = NewChore("orbit.chore");
    chore->AddAgent("cam");
    chore->AddAgent("default");
    AddRes(chore, 0, "sweep")->mControlAnimation.AddValue(ChorePlayConstant("Zoom", 1.0f, 5));
    ChoreNavCamServices services;
    EXPECT_EQ(services.ChoreGetNumAgents(chore), 2);
    EXPECT_EQ(services.ChoreFindAgentIndex(chore, "CAM"), 0);
    EXPECT_EQ(services.ChoreFindAgentIndex(chore, "dolly"), -1);

    PC* owner = NewController();
    PC* c = NewController();
    EXPECT_EQ(services.AttachChoreAgentInstance(*owner, chore, 2, cam, c), nullptr);
    Animation* animation = services.AttachChoreAgentInstance(*owner, chore, 0, cam, c);
    ASSERT_NE(animation, nullptr);
    ChoreAgentInst* inst = owner->GetObjData<ChoreAgentInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(&inst->GetAnimation(), animation);
    EXPECT_EQ(inst->GetAgent(), cam);
    EXPECT_TRUE(animation->FindValue(Symbol("Zoom")));
    EXPECT_NE(Child(c, "sweep"), nullptr);
    services.RemoveChoreAgentInstance(*owner);
    EXPECT_EQ(owner->GetObjData<ChoreAgentInst>(Symbol(), false), nullptr);
}

TEST_F(ChorePlayTest, AWalkSlotPlaysTheChoreWithDefaultStandingForTheWalker) {
    Agent* hero = MakeAgent("hero");
    Chore* stride = NewChore("stride.chore");
    stride->AddAgent("default");
    AddRes(stride, 0, "legs")->mControlAnimation.AddValue(ChorePlayConstant("Zoom", 1.0f, 5));
    PC* c = NewController();
    Animation* animation = PlayChoreInWalkSlot(stride, c, -599, hero);
    ASSERT_NE(animation, nullptr);
    ChoreInst* inst = c->GetObjData<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    ChoreAgentInst* agentInst = inst->FindAgentInst(hero);
    ASSERT_NE(agentInst, nullptr) << "\"default\" binds the walker";
    EXPECT_EQ(&agentInst->GetAnimation(), animation);
    EXPECT_EQ(c->GetPriority(), -599);

    Chore* wave = NewChore("wave.chore");
    wave->AddAgent("Carl");
    EXPECT_EQ(PlayChoreInWalkSlot(wave, NewController(), -599, hero), nullptr)
        << "a chore without the walker among its agents gives no animation";
}

TEST_F(ChorePlayTest, MovieValuesHandTheRootControllerToTheMovieHook) {
    Agent* screen = MakeAgent("Screen");
    PC* root = NewController();
    PC* resource = NewController();
    resource->SetParent(root);
    ChoreAgent choreAgent;
    ChoreAgentInst inst;
    inst.SetAgent(&choreAgent, screen);
    AddToChoreContext ctx;
    ctx.mpAgentInst = &inst;
    ctx.mpController = resource;
    ChoreAgentInst::SetMovieHook(&ChorePlayMovie);
    gChorePlayMovies.clear();
    for (const char* name : {"Movie name", "Movie playing", "Volume"}) inst.AddValue(ctx, ChorePlayOwnedConstant(name, 1.0f, 5));
    ChoreAgentInst::SetMovieHook(nullptr);
    ASSERT_EQ(gChorePlayMovies.size(), 2u);
    EXPECT_EQ(gChorePlayMovies[0], std::make_pair(screen, root));
    // Routing goes on: the values have mixers.
    EXPECT_TRUE(inst.GetAnimation().FindValue(Symbol("Movie name")));
    EXPECT_EQ(inst.GetAnimation().GetNumValues(), 3);
    inst.GetAnimation().ClearValues();
    resource->SetParent(nullptr);
}

namespace {

// The yaw (degrees) a rotation turns +Z to.
float ChorePlayYawOf(const Quaternion& q) {
    const Vector3 z = QuaternionRotateVector(Vector3(0, 0, 1), q);
    return std::atan2(z.x, z.z) * 180.0f / 3.14159265f;
}

// A frame counter the test advances: a skeleton poses once a frame.
int32_t gChorePlayFrame = 0;
int32_t ChorePlayFrameNumber() { return gChorePlayFrame; }
struct ChorePlayFrames {
    ChorePlayFrames() { ResourceRuntimeHooks::SetFrameCounter(&ChorePlayFrameNumber); }
    ~ChorePlayFrames() { ResourceRuntimeHooks::SetFrameCounter(nullptr); }
};

} // namespace

// A chore whose resource is a look on the knight's spine aimed at "Guard": the private node
// turns in the first update, stays after the chore completes and serves the next play; the
// fixture checks that no controller of either play is left behind.
TEST_F(ChorePlayOnSkeletonTest, ALookResourceTurnsThePrivateNodeAndKeepsItForTheNextPlay) {
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(), Quaternion(), false);
    Agent* guard = MakeAgent("Guard");
    ASSERT_TRUE(knight && guard);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton && skeleton->mNodes.GetSize() == 2);

    MetaClassDescription* lookDesc = GetMetaClassDescription<Procedural_LookAt>();
    Record("glance.look", lookDesc, lookDesc->NewObject());
    Chore* chore = NewChore("glance.chore");
    chore->AddAgent("Knight");
    const int32_t index = chore->AddResource(Symbol("glance.look"), lookDesc, 0);
    ASSERT_GE(index, 0);
    chore->GetAgent(0)->AddResource(index);
    ChoreResource* res = chore->GetResource(index);
    res->mControlAnimation.ClearValues();
    ASSERT_NE(res->mhObject.GetObject(), nullptr);
    PropertySet& props = res->mResourceProperties;
    DCArray<Procedural_LookAt::Constraint> everywhere;
    everywhere.PushBack(Procedural_LookAt::Constraint());
    everywhere[0].mMinLeftRight = everywhere[0].mMinUp = -180.0f;
    everywhere[0].mMaxLeftRight = everywhere[0].mMaxUp = 180.0f;
    props.SetKeyValue(Symbol("Use Private Node"), true, true);
    props.SetKeyValue(Symbol("Host Agent Node"), String("spine"), true);
    props.SetKeyValue(Symbol("Target Agent"), String("Guard"), true);
    props.SetKeyValue(Symbol("Target Agent Node"), String(), true);
    props.SetKeyValue(Symbol("Target Agent Node Offset"), Vector3(), true);
    props.SetKeyValue(Symbol("Constraints"), everywhere, true);

    const Symbol privateName("spine:procedural look");
    ChorePlayFrames frames;
    ExtraNodeData* first = nullptr;
    int32_t extraNodes = 0;
    // The guard stands elsewhere for each play: the second play must measure again.
    for (const Vector3& at : {Vector3(10, 1, 10), Vector3(-10, 4, 5)}) {
        SCOPED_TRACE(at.x);
        guard->mpNode->mLocalXform.mTrans = at;
        guard->mpNode->InvalidateWorldTransform();
        PC* c = NewController();
        chore->CreateInstance(1, nullptr, c, false);
        c->Play();
        ++gChorePlayFrame;
        SkeletonInstanceAnim::Update(*skeleton);

        ExtraNodeData* node = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, privateName, false);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mNode.GetParent(), &skeleton->mNodes[0].mNode);
        EXPECT_EQ(skeleton->mNodes[1].mNode.GetParent(), &node->mNode);
        const Vector3 from = node->mNode.GetWorldTransform().mTrans;
        const float want = std::atan2(at.x - from.x, at.z - from.z) * 180.0f / 3.14159265f;
        EXPECT_NEAR(ChorePlayYawOf(node->mNode.mLocalXform.mRot), want, 1e-3f);
        EXPECT_EQ(node->mNode.mLocalXform.mTrans, Vector3()) << "only the rotation moves";

        if (!first) {
            first = node;
            extraNodes = SkeletonInstanceAnim::GetAnimData(*skeleton, true)->mExtraNodes.GetCount();
        } else {
            EXPECT_EQ(node, first) << "the second play reuses the node";
            EXPECT_EQ(SkeletonInstanceAnim::GetAnimData(*skeleton, true)->mExtraNodes.GetCount(), extraNodes);
        }
        c->Complete();
        EXPECT_EQ(SkeletonInstanceAnim::FindOrCreateNode(*skeleton, privateName, false), first)
            << "the node stays after the chore completes";
        EXPECT_EQ(skeleton->mNodes[1].mNode.GetParent(), &first->mNode);
    }
}

// A chore whose resource is an IK attach (chain of two) on a three-bone arm, its goal the
// Guard's node within reach: one frame brings the hand there, and the chore's completion
// leaves no IK behind.
TEST_F(ChorePlayOnSkeletonTest, AnIKAttachResourceBringsTheHandToTheGuardAndLeavesNoIKWhenDone) {
    InverseKinematicsSetup::Register();
    PutStored("arm.skl", iktest::Arm());
    PutStored("armed.prop", animtest::SkeletonClassSet("arm.skl"));
    Agent* knight =
        mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("armed.prop")), Vector3(3, 0, 1), Quaternion(), false);
    Agent* guard = MakeAgent("Guard");
    ASSERT_TRUE(knight && guard);
    // The elbow is at (1, 1, 0) from the knight and the forearm 1.5 long.
    guard->mpNode->mLocalXform.mTrans = Vector3(3, 0, 1) + Vector3(1, 1, 0) + Vector3(0, 0.6f, 0.8f) * 1.5f;
    guard->mpNode->InvalidateWorldTransform();
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton);

    MetaClassDescription* ikDesc = GetMetaClassDescription<InverseKinematicsAttach>();
    Record("reach.ikobj", ikDesc, ikDesc->NewObject());
    Chore* chore = NewChore("reach.chore");
    chore->AddAgent("Knight");
    const int32_t index = chore->AddResource(Symbol("reach.ikobj"), ikDesc, 0);
    ASSERT_GE(index, 0);
    chore->GetAgent(0)->AddResource(index);
    ChoreResource* res = chore->GetResource(index);
    res->mControlAnimation.ClearValues();
    PropertySet& props = res->mResourceProperties;
    props.SetKeyValue(Symbol("Target Node"), Symbol("hand"), true);
    props.SetKeyValue(Symbol("Chain Length"), 2, true);
    props.SetKeyValue(Symbol("Attach Agent"), Symbol("Guard"), true);
    props.SetKeyValue(Symbol("Attach Node"), Symbol("default"), true);

    ChorePlayFrames frames;
    PC* c = NewController();
    chore->CreateInstance(1, nullptr, c, false);
    c->Play();
    ++gChorePlayFrame;
    SkeletonInstanceAnim::Update(*skeleton);
    const Vector3 hand = SkeletonInstanceAnim::FindSklNodeData(*skeleton, Symbol("hand"))->mNode.GetWorldTransform().mTrans;
    EXPECT_LT(std::sqrt(DistanceSquared(hand, guard->mpNode->GetWorldTransform().mTrans)), 0.01f);

    c->Complete();
    SkeletonAnimData* data = SkeletonInstanceAnim::GetAnimData(*skeleton, false);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->mIKControllers.IsEmpty());
    EXPECT_EQ(data->mpIKSkeleton, nullptr);
    for (SklNodeData& bone : skeleton->mNodes) EXPECT_EQ(bone.mFlags & SklNodeData::eIKDriven, 0u);
    SetIKSkeletonFactory(nullptr);
}
