// The footsteps module on agents of the walk-box test floor, with sounds written by the
// tests and played on the no-sound output: when a foot moved by hand makes a step, which
// sound of which bank and material plays and how, what each key changes, how banks copy,
// and what the module takes with it when it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundBusWorld.h"
#include "audio/support/SoundFileLocation.h"
#include "core/Periodic.h"
#include "meta/FunctionImpl.h"
#include "movement/FootSteps.h"
#include "movement/support/PathWorld.h"
#include "resource/HandleObjectInfo.h"

namespace {

using FootstepSounds = FootSteps::SoundList;
using FootstepMaterials = FootSteps::MaterialSounds;
using FootstepBanks = Map<Symbol, FootSteps::FootstepBank>;

constexpr int32_t kFootstepGrass = SoundFootsteps::EnumMaterial::eMaterial_Grass;
constexpr float kFootstepFrame = 1.0f / 30.0f;
// Every sound file the tests store; "missing.wav" is stored nowhere.
const char* const kFootstepFiles[] = {"d1.wav", "d2.wav", "d3.wav", "g1.wav", "g2.wav", "l1.wav",
                                      "lg1.wav", "lg2.wav", "s1.wav", "short.wav"};
// Points of the test floor (x, z): inside triangle 1 ("Grass") by more than 0.1, 0.05 from
// its outer edge z = 4, and on a "Default" square.
const Vector3 kFootstepOnGrass(3.3f, 0.0f, 3.5f);
const Vector3 kFootstepGrassEdge(3.3f, 0.0f, 3.95f);
const Vector3 kFootstepOnDefault(1.0f, 0.0f, 1.0f);

Handle<SoundData> FootstepSound(const char* name) { return Handle<SoundData>(ResourceAddress(name)); }

FootstepSounds FootstepList(std::initializer_list<const char*> names) {
    FootstepSounds list;
    for (const char* n : names) list.PushBack(FootstepSound(n));
    return list;
}

SoundFootsteps::EnumMaterial FootstepKey(int32_t value) {
    SoundFootsteps::EnumMaterial m;
    m.mVal = value;
    return m;
}

FootSteps::FootstepBank FootstepBankOf(std::initializer_list<const char*> defaults,
                                       std::initializer_list<const char*> grass) {
    FootSteps::FootstepBank bank;
    bank.mSounds = FootstepList(defaults);
    if (grass.size()) bank.mMaterialFootsteps[FootstepKey(kFootstepGrass)] = FootstepList(grass);
    return bank;
}

// The keys whose plain-function callbacks ran, in order.
std::vector<int> gFootstepKeyOrder;
template <int I, class T> void FootstepKeyProbe(T) { gFootstepKeyOrder.push_back(I); }

class FootStepsWorld : public movetest::PathWorld {
protected:
    void SetUp() override {
        PathWorld::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundBusSilentOutput);
        SoundSystem::SetHost(&mSoundHost);
        mFiles = new soundtest::SoundFileLocation("footstep-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("FootstepFiles"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        for (const char* name : kFootstepFiles)
            mFiles->Put(name, soundtest::SoundFileWav(std::string(name) == "short.wav" ? 22050 / 5 : 22050 * 5));
        ASSERT_TRUE(SoundSystem::Initialize());

        RegisterFootStepsModule();
        ASSERT_TRUE(WriteFootStepsModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        mStepperClass = ModuleClass("stepper.prop", eModuleFile_Footsteps);
        mWalkingStepperClass = ModuleClass("walkingstepper.prop", eModuleFile_Footsteps, [](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(eModuleFile_WalkAnimator), false);
        });
    }
    void TearDown() override {
        mFeet.clear();
        for (Handle<Scene>& h : mScenes)
            if (Scene* s = h.GetObject()) s->DestroyAgents();
        PlaybackController::KillAll();
        SoundSystem::ResetForTest();
        SoundSystem::SetHost(nullptr);
        mStepperClass.Clear();
        mWalkingStepperClass.Clear();
        SetModuleAttachHook(eAttach_FootSteps, nullptr);
        SetModuleDefaultsHook(kFootStepsModuleFile, nullptr);
        PathWorld::TearDown();
    }

    // An agent with the module at position, one foot "foot_l" on the ground 0.1 to its
    // left (a second, "foot_r", with two feet), watched through "Footsteps - Foot Nodes".
    Agent* Stepper(const char* name, const Vector3& at, bool walks = false, bool twoFeet = false) {
        Agent* a = mScene->CreateAgent(name, walks ? mWalkingStepperClass : mStepperClass, at, Quaternion(), false);
        EXPECT_NE(FootSteps::Get(a), nullptr);
        AddFoot(a, "foot_l", -0.1f);
        DCArray<String> names;
        names.PushBack(String("foot_l"));
        if (twoFeet) {
            AddFoot(a, "foot_r", 0.1f);
            names.PushBack(String("foot_r"));
        }
        SetKey(a, "Footsteps - Foot Nodes", names);
        return a;
    }
    Node* AddFoot(Agent* a, const char* name, float x) {
        Ptr<Node> foot = Node::Create();
        foot->mName = Symbol(name);
        foot->mLocalXform.mTrans = Vector3(x, 0.0f, 0.0f);
        foot->AttachToParent(*a->mpNode, false);
        mFeet.push_back(foot);
        return foot.get();
    }
    static Node* FootOf(Agent* a, const char* name) { return a->FindNode(Symbol(name)); }
    static void Lift(Node* foot, float height) {
        foot->mLocalXform.mTrans.y = height;
        foot->InvalidateWorldTransform();
    }
    static void Place(Agent* a, const Vector3& at) {
        a->mpNode->mLocalXform.mTrans = at;
        a->mpNode->InvalidateWorldTransform();
    }
    // One frame: controllers, then the Periodic pass (where the module steps).
    void StepFrame(float step = kFootstepFrame) {
        mHost.mFrameTime = step;
        PlaybackController::UpdateAll(step, step);
        Periodic::UpdateAll();
    }
    // A full step of foot_l: up to 0.08 in one frame, down to 0.04 in the next.
    void Step(Agent* a) {
        Lift(FootOf(a, "foot_l"), 0.08f);
        StepFrame();
        Lift(FootOf(a, "foot_l"), 0.04f);
        StepFrame();
    }
    // The sound of every instance alive, oldest first.
    static std::vector<std::string> Plays() {
        std::vector<std::string> out;
        for (Sound* s = Sound::GetList().GetHead(); s; s = Sound::List::Next(s)) {
            const Symbol name = s->GetSetup().mhSoundData.GetObjectName();
            std::string text = "?";
            for (const char* file : kFootstepFiles)
                if (Symbol(file) == name) text = file;
            out.push_back(text);
        }
        return out;
    }
    // The banks every sound test uses: the default bank (three "Default" sounds, two for
    // "Grass") and named ones.
    static void GiveBanks(Agent* a) {
        SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav", "d2.wav", "d3.wav"}));
        FootstepMaterials grass;
        grass[FootstepKey(kFootstepGrass)] = FootstepList({"g1.wav", "g2.wav"});
        SetKey(a, "Footsteps - Material Sound files", grass);
        FootstepBanks banks;
        banks[Symbol("lawn")] = FootstepBankOf({"l1.wav"}, {"lg1.wav", "lg2.wav"});
        banks[Symbol("stone")] = FootstepBankOf({"s1.wav"}, {});
        banks[Symbol("gappy")] = FootstepBankOf({"d1.wav", "missing.wav", "d2.wav"}, {});
        banks[Symbol("deadgrass")] = FootstepBankOf({"s1.wav"}, {"missing.wav"});
        SetKey(a, "Footsteps - Footstep Banks", banks);
    }
    // The floor with triangle 1's material out of the enumeration, as "damaged.wbox".
    void UseDamagedFloor() {
        WalkBoxes floor = walkfloor::StoredFloor();
        floor.mTris[1].mFootstepMaterial.mVal = 99;
        StoreBoxes("damaged.wbox", floor);
        mScene->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("damaged.wbox")));
    }
    static uint32_t FlagsOf(const char* name) {
        SoundData* data = FootstepSound(name).GetObject();
        return data ? data->GetFlags() : 0;
    }

    soundtest::SoundBusHost mSoundHost;
    soundtest::SoundFileLocation* mFiles = nullptr; // deleted with every location at shutdown
    Handle<PropertySet> mStepperClass;
    Handle<PropertySet> mWalkingStepperClass;
    std::vector<Ptr<Node>> mFeet;
};

// ---- steps

class FootStepsSteps : public FootStepsWorld {};

TEST_F(FootStepsSteps, AFootThatRoseAboveTheMaximumAndFellBelowTheMinimumPlaysOneSound) {
    struct Frame {
        float left, right;
        float forward = 1.0f; // the walk animator's forward contribution
    };
    struct Case {
        const char* name;
        bool walks;
        bool useWalkAnimator;
        float sceneTimeScale;
        bool turned;
        std::vector<Frame> frames;
        size_t plays;
        bool frozen; // the feet's state never changed
    };
    const std::vector<Case> cases = {
        {"rise to 0.08, drop to 0.04", false, true, 1.0f, false, {{0.08f, 0}, {0.04f, 0}}, 1, false},
        {"rise only to 0.07", false, true, 1.0f, false, {{0.07f, 0}, {0.04f, 0}}, 0, false},
        {"drop without a rise", false, true, 1.0f, false, {{0.04f, 0}, {0.0f, 0}}, 0, false},
        {"up, hovering between, down", false, true, 1.0f, false, {{0.08f, 0}, {0.06f, 0}, {0.04f, 0}}, 1, false},
        {"two feet down in one frame", false, true, 1.0f, false, {{0.08f, 0.08f}, {0.04f, 0.04f}}, 1, false},
        {"two feet down in two frames", false, true, 1.0f, false,
         {{0.08f, 0.08f}, {0.04f, 0.08f}, {0.04f, 0.04f}}, 2, false},
        {"walking below 0.9", true, true, 1.0f, false, {{0.08f, 0, 0.5f}, {0.04f, 0, 0.89f}}, 0, true},
        {"raised while below 0.9, down at 0.9", true, true, 1.0f, false, {{0.08f, 0, 0.5f}, {0.04f, 0, 0.9f}}, 0,
         false},
        {"walking at 0.9", true, true, 1.0f, false, {{0.08f, 0, 0.9f}, {0.04f, 0, 0.9f}}, 1, false},
        {"walk animator not used", true, false, 1.0f, false, {{0.08f, 0, 0.0f}, {0.04f, 0, 0.0f}}, 1, false},
        {"no walk animator", false, true, 1.0f, false, {{0.08f, 0, 0.0f}, {0.04f, 0, 0.0f}}, 1, false},
        {"scene time scale 0", false, true, 0.0f, false, {{0.08f, 0}, {0.04f, 0}}, 0, true},
        {"turned agent", false, true, 1.0f, true, {{0.08f, 0}, {0.04f, 0}}, 1, false},
    };
    HandleObjectInfo* walk = nullptr;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackController::KillAll();
        mScene->mTimeScale = 1.0f;
        Agent* a = Stepper(("stepper" + std::to_string(n++)).c_str(), kFootstepOnDefault, c.walks, true);
        ASSERT_NE(a, nullptr);
        SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav"}));
        SetKey(a, "Footsteps - Use Walk Animator", c.useWalkAnimator);
        PlaybackController* forward = nullptr;
        if (c.walks) {
            const Vector3 velocity(0.0f, 0.0f, 1.0f);
            if (!walk) walk = KeptAnimation("footwalk.anm", 1.0f, &velocity);
            SetKey(a, "Walk Animation - Forward", AnimValue(walk));
            forward = WalkOf(a)->mpForwardController.get();
            ASSERT_NE(forward, nullptr);
        }
        if (c.turned) {
            // Rolled a quarter turn: the agent's up is the world's -x.
            a->mpNode->mLocalXform.mRot = Quaternion(0.0f, 0.0f, 0.70710678f, 0.70710678f);
            a->mpNode->InvalidateWorldTransform();
        }
        mScene->mTimeScale = c.sceneTimeScale;
        FootSteps* steps = FootSteps::Get(a);
        ASSERT_EQ(steps->mMonitors.GetSize(), 2);
        const Vector3 start = steps->mMonitors[0].mLastPos;
        for (const Frame& f : c.frames) {
            if (forward) forward->SetContribution(f.forward);
            Lift(FootOf(a, "foot_l"), f.left);
            Lift(FootOf(a, "foot_r"), f.right);
            StepFrame();
        }
        EXPECT_EQ(Plays().size(), c.plays);
        if (c.frozen) {
            EXPECT_TRUE(steps->mMonitors[0].mbDown);
            EXPECT_EQ(steps->mMonitors[0].mLastPos.y, start.y);
        } else {
            EXPECT_NEAR(steps->mMonitors[0].mLastPos.y, c.frames.back().left, 1e-5f);
            EXPECT_NEAR(steps->mMonitors[0].mLastPos.x, -0.1f, 1e-5f);
        }
    }
}

// ---- sounds

class FootStepsSounds : public FootStepsWorld {};

TEST_F(FootStepsSounds, TheGroundMaterialAndTheSelectedBankPickTheSoundsInTurn) {
    enum Floor { eTestFloor, eDamagedFloor, eNoFloor };
    struct Case {
        const char* name;
        const char* bank;
        Floor floor;
        std::vector<Vector3> steps; // where the agent stands at each step
        std::vector<std::string> expected;
    };
    const Vector3 g = kFootstepOnGrass, d = kFootstepOnDefault;
    const std::vector<Case> cases = {
        {"grass sounds of the bank, in turn", "lawn", eTestFloor, {g, g, g}, {"lg1.wav", "lg2.wav", "lg1.wav"}},
        {"a bank without grass sounds plays its default", "stone", eTestFloor, {g, g}, {"s1.wav", "s1.wav"}},
        {"0.05 from the outline is off the floor", "lawn", eTestFloor, {kFootstepGrassEdge}, {"l1.wav"}},
        {"empty bank name: the default bank", "", eTestFloor, {g}, {"g1.wav"}},
        {"unknown bank name: the default bank", "nope", eTestFloor, {g, d}, {"g1.wav", "d1.wav"}},
        {"three sounds play 1, 2, 3, 1", "", eTestFloor, {d, d, d, d}, {"d1.wav", "d2.wav", "d3.wav", "d1.wav"}},
        {"each material keeps its own turn", "", eTestFloor, {g, d, g, d, g}, {"g1.wav", "d1.wav", "g2.wav", "d2.wav", "g1.wav"}},
        {"a sound that does not load is skipped", "gappy", eTestFloor, {d, d, d}, {"d1.wav", "d2.wav", "d1.wav"}},
        {"grass sounds that do not load: the default ones", "deadgrass", eTestFloor, {g}, {"s1.wav"}},
        {"a material outside the enumeration", "lawn", eDamagedFloor, {g}, {"l1.wav"}},
        {"a scene without walk boxes", "lawn", eNoFloor, {g}, {"l1.wav"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackController::KillAll();
        if (c.floor == eTestFloor) mScene->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("floor.wbox")));
        else if (c.floor == eDamagedFloor) UseDamagedFloor();
        else mScene->OnWalkBoxes(Handle<WalkBoxes>());
        Agent* a = Stepper(("walker" + std::to_string(n++)).c_str(), d);
        ASSERT_NE(a, nullptr);
        GiveBanks(a);
        SetKey(a, "Footsteps - Selected Footstep Bank", Symbol(c.bank));
        for (const Vector3& at : c.steps) {
            Place(a, at);
            Step(a);
        }
        EXPECT_EQ(Plays(), c.expected);
    }
}

TEST_F(FootStepsSounds, AssigningMaterialSoundsRestartsTheirTurnsOnly) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    GiveBanks(a);
    FootSteps* steps = FootSteps::Get(a);
    steps->PlayFootstepSound(Symbol(), kFootstepGrass);  // g1
    steps->PlayFootstepSound(Symbol(), 1);               // d1
    steps->PlayFootstepSound(Symbol("lawn"), kFootstepGrass); // lg1
    FootstepMaterials grass;
    grass[FootstepKey(kFootstepGrass)] = FootstepList({"g1.wav", "g2.wav", "d3.wav"});
    SetKey(a, "Footsteps - Material Sound files", grass);
    SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav", "d2.wav", "s1.wav"}));
    FootstepBanks banks;
    banks[Symbol("lawn")] = FootstepBankOf({"l1.wav"}, {"lg1.wav", "lg2.wav", "d3.wav"});
    SetKey(a, "Footsteps - Footstep Banks", banks);
    steps->PlayFootstepSound(Symbol(), kFootstepGrass);
    steps->PlayFootstepSound(Symbol(), 1);
    steps->PlayFootstepSound(Symbol("lawn"), kFootstepGrass);
    // The default list keeps its turn; the material lists start again.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"g1.wav", "d1.wav", "lg1.wav", "g1.wav", "d2.wav", "lg1.wav"}));
}

TEST_F(FootStepsSounds, TheFirstStepWithoutPreloadLoadsEverySoundHeldInMemory) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    GiveBanks(a);
    const char* all[] = {"d1.wav", "d2.wav", "d3.wav", "g1.wav", "g2.wav", "l1.wav", "lg1.wav", "lg2.wav", "s1.wav"};
    for (const char* name : all) EXPECT_FALSE(FootstepSound(name).IsLoaded()) << name;
    Step(a);
    EXPECT_TRUE(FootSteps::Get(a)->mbPreload);
    for (const char* name : all) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FootstepSound(name).IsLoaded());
        SoundData* data = FootstepSound(name).GetObject();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->GetFlags() & SoundData::eSampleRequested);
        EXPECT_FALSE(data->GetFlags() & SoundData::eStreamRequested);
        EXPECT_NE(data->GetHeldLibrarySound(), nullptr);
    }
}

TEST_F(FootStepsSounds, ASoundPlaysWithTheVolumeBusAndSceneAndItsControllerIsLetGo) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav"}));
    SetKey(a, "Footsteps - Volume Adjust", 0.3f);
    SetKey(a, "Footsteps - Bus", Symbol("footsteps"));
    Step(a);
    ASSERT_EQ(Plays().size(), 1u);
    Sound* sound = Sound::GetList().GetHead();
    PlaybackController* controller = sound->GetSetup().mpController.get();
    EXPECT_FLOAT_EQ(controller->GetContribution(), 0.3f);
    EXPECT_EQ(sound->GetSetup().mBus, Symbol("footsteps"));
    EXPECT_EQ(controller->GetScene(), a->mpScene);
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eActive));
    // Nothing but the instance holds it, as for a sound played and let go here.
    SoundPlayParams params;
    PlaybackController* baseline = Sound::Play(FootstepSound("d2.wav"), params).mpController.get();
    EXPECT_EQ(controller->GetRefCount(), baseline->GetRefCount());
}

// ---- keys

class FootStepsKeys : public FootStepsWorld {};

TEST_F(FootStepsKeys, HeightKeysChangeEveryMonitor) {
    Agent* a = Stepper("walker", kFootstepOnDefault, false, true);
    SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav"}));
    SetKey(a, "Footsteps - Max Height", 0.2f);
    SetKey(a, "Footsteps - Min Height", 0.1f);
    FootSteps* steps = FootSteps::Get(a);
    ASSERT_EQ(steps->mMonitors.GetSize(), 2);
    for (const FootSteps::FootStepMonitor& m : steps->mMonitors) {
        EXPECT_FLOAT_EQ(m.mMaxHeight, 0.2f);
        EXPECT_FLOAT_EQ(m.mMinHeight, 0.1f);
    }
    Step(a); // 0.08 is no longer raised
    EXPECT_TRUE(Plays().empty());
    Lift(FootOf(a, "foot_l"), 0.25f);
    StepFrame();
    Lift(FootOf(a, "foot_l"), 0.09f);
    StepFrame();
    EXPECT_EQ(Plays().size(), 1u);
}

TEST_F(FootStepsKeys, FootNodesRebuildTheMonitorsWithEachFootPlantedWhereItIs) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav"}));
    Node* right = AddFoot(a, "foot_r", 0.1f);
    Lift(right, 0.08f); // raised when it starts being watched
    DCArray<String> names;
    for (const char* n : {"foot_r", "ghost", "foot_l"}) names.PushBack(String(n));
    SetKey(a, "Footsteps - Foot Nodes", names);
    FootSteps* steps = FootSteps::Get(a);
    ASSERT_EQ(steps->mMonitors.GetSize(), 2);
    EXPECT_EQ(steps->mMonitors[0].mpNode.get(), right);
    EXPECT_EQ(steps->mMonitors[1].mpNode.get(), FootOf(a, "foot_l"));
    EXPECT_TRUE(steps->mMonitors[0].mbDown);
    EXPECT_FLOAT_EQ(steps->mMonitors[0].mLastPos.y, 0.08f);
    EXPECT_EQ(steps->mFootNodeNames.GetSize(), 3);
    Lift(right, 0.04f); // planted: coming down is no step
    StepFrame();
    EXPECT_TRUE(Plays().empty());
    Lift(right, 0.08f);
    StepFrame();
    Lift(right, 0.04f);
    StepFrame();
    EXPECT_EQ(Plays().size(), 1u);
}

TEST_F(FootStepsKeys, FootstepBanksRefillTheNamedBanksAndPreloadThemWhenOn) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    FootstepBanks first;
    first[Symbol("lawn")] = FootstepBankOf({"l1.wav"}, {"lg1.wav"});
    first[Symbol("stone")] = FootstepBankOf({"s1.wav"}, {});
    SetKey(a, "Footsteps - Footstep Banks", first);
    FootSteps* steps = FootSteps::Get(a);
    EXPECT_EQ(steps->mBanks.size(), 2u);
    EXPECT_FALSE(FootstepSound("s1.wav").IsLoaded());
    SetKey(a, "Footsteps - Preload", true);
    EXPECT_NE(FootstepSound("s1.wav").GetObject()->GetHeldLibrarySound(), nullptr);

    FootstepBanks second;
    second[Symbol("stone")] = FootstepBankOf({"d3.wav"}, {"g2.wav"});
    SetKey(a, "Footsteps - Footstep Banks", second);
    ASSERT_EQ(steps->mBanks.size(), 1u);
    const FootSteps::FootstepBank& stone = steps->mBanks[Symbol("stone")];
    ASSERT_EQ(stone.mSounds.GetSize(), 1);
    EXPECT_EQ(stone.mSounds[0].GetObjectName(), Symbol("d3.wav"));
    EXPECT_EQ(stone.mNextMaterialSound.size(), 1u);
    for (const char* name : {"d3.wav", "g2.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FlagsOf(name) & SoundData::eSampleRequested);
        EXPECT_NE(FootstepSound(name).GetObject()->GetHeldLibrarySound(), nullptr);
    }
}

// ---- banks

class FootStepsBanks : public FootStepsWorld {};

TEST_F(FootStepsBanks, ACopyOwnsItsListsAndADestroyedBankLetsItsHandlesGo) {
    MetaClassDescription* desc = GetMetaClassDescription<FootSteps::FootstepBank>();
    EXPECT_EQ(desc->GetTypeName(), String("FootSteps::FootstepBank"));
    FootSteps::FootstepBank source = FootstepBankOf({"d1.wav"}, {"g1.wav"});
    HandleObjectInfo* d1 = source.mSounds[0].GetHandleObjectInfo();
    HandleObjectInfo* g1 = source.mMaterialFootsteps[FootstepKey(kFootstepGrass)][0].GetHandleObjectInfo();
    const int32_t d1Refs = d1->ModifyRefCount(0), g1Refs = g1->ModifyRefCount(0);

    auto* copy = static_cast<FootSteps::FootstepBank*>(desc->NewObject());
    ASSERT_NE(copy, nullptr);
    *copy = source;
    copy->mSounds.PushBack(FootstepSound("d2.wav"));
    copy->mSounds[0] = FootstepSound("d3.wav");
    copy->mMaterialFootsteps[FootstepKey(kFootstepGrass)].PushBack(FootstepSound("g2.wav"));
    copy->mMaterialFootsteps[FootstepKey(3)] = FootstepList({"s1.wav"});
    EXPECT_EQ(source.mSounds.GetSize(), 1);
    EXPECT_EQ(source.mSounds[0].GetObjectName(), Symbol("d1.wav"));
    EXPECT_EQ(source.mMaterialFootsteps.size(), 1u);
    EXPECT_EQ(source.mMaterialFootsteps[FootstepKey(kFootstepGrass)].GetSize(), 1);

    alignas(FootSteps::FootstepBank) unsigned char place[sizeof(FootSteps::FootstepBank)];
    desc->CopyConstructObject(place, &source);
    auto* constructed = reinterpret_cast<FootSteps::FootstepBank*>(place);
    constructed->mMaterialFootsteps.clear();
    EXPECT_EQ(source.mMaterialFootsteps.size(), 1u);
    EXPECT_EQ(g1->ModifyRefCount(0), g1Refs + 1); // the assigned copy's
    EXPECT_EQ(d1->ModifyRefCount(0), d1Refs + 1); // the constructed copy's
    desc->DestroyObject(constructed);
    desc->DeleteObject(copy);
    EXPECT_EQ(d1->ModifyRefCount(0), d1Refs);
    EXPECT_EQ(g1->ModifyRefCount(0), g1Refs);
}

// ---- life

class FootStepsLife : public FootStepsWorld {};

TEST_F(FootStepsLife, AttachesOnlyToAgentsWhoseSetsHaveTheModuleFile) {
    Handle<PropertySet> grand = StoredSet("grand.prop", [&](PropertySet& set) { set.AddParent(mStepperClass, false); });
    Handle<PropertySet> other = StoredSet("plain.prop");
    struct Case {
        const char* name;
        Handle<PropertySet> set;
        bool attached;
    };
    const Case cases[] = {
        {"the module file itself", GetModulePropertyHandle(eModuleFile_Footsteps), true},
        {"a parent", mStepperClass, true},
        {"a grandparent", grand, true},
        {"no module file", other, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Agent* a = mScene->CreateAgent(("agent" + std::to_string(n++)).c_str(), c.set, Vector3(), Quaternion(), false);
        ASSERT_NE(a, nullptr);
        FootSteps* steps = FootSteps::Get(a);
        EXPECT_EQ(steps != nullptr, c.attached);
        if (steps) {
            EXPECT_EQ(steps->mpAgent.get(), a);
        }
    }
}

TEST_F(FootStepsLife, TheElevenKeysAreBoundAndEachTakenFromTheSetAtOnce) {
    Handle<PropertySet> tuned = ModuleClass("tuned.prop", eModuleFile_Footsteps, [](PropertySet& set) {
        set.SetKeyValue(Symbol("Footsteps - Sound files"), FootstepList({"d1.wav"}), true);
        FootstepMaterials grass;
        grass[FootstepKey(kFootstepGrass)] = FootstepList({"g1.wav"});
        set.SetKeyValue(Symbol("Footsteps - Material Sound files"), grass, true);
        set.SetKeyValue(Symbol("Footsteps - Volume Adjust"), 0.25f, true);
        set.SetKeyValue(Symbol("Footsteps - Min Height"), 0.02f, true);
        set.SetKeyValue(Symbol("Footsteps - Max Height"), 0.3f, true);
        set.SetKeyValue(Symbol("Footsteps - Use Walk Animator"), false, true);
        set.SetKeyValue(Symbol("Footsteps - Preload"), true, true);
        DCArray<String> names;
        names.PushBack(String("foot"));
        set.SetKeyValue(Symbol("Footsteps - Foot Nodes"), names, true);
        set.SetKeyValue(Symbol("Footsteps - Bus"), Symbol("steps"), true);
        set.SetKeyValue(Symbol("Footsteps - Selected Footstep Bank"), Symbol("lawn"), true);
        FootstepBanks banks;
        banks[Symbol("lawn")] = FootstepBankOf({"l1.wav"}, {});
        set.SetKeyValue(Symbol("Footsteps - Footstep Banks"), banks, true);
    });
    Agent* a = mScene->CreateAgent("tuned", tuned, Vector3(), Quaternion(), false);
    FootSteps* steps = FootSteps::Get(a);
    ASSERT_NE(steps, nullptr);
    const char* keys[] = {"Footsteps - Sound files", "Footsteps - Material Sound files", "Footsteps - Volume Adjust",
                          "Footsteps - Min Height", "Footsteps - Max Height", "Footsteps - Use Walk Animator",
                          "Footsteps - Preload", "Footsteps - Foot Nodes", "Footsteps - Bus",
                          "Footsteps - Selected Footstep Bank", "Footsteps - Footstep Banks"};
    for (const char* key : keys) EXPECT_TRUE(Props(a)->HasKeyCallback(Symbol(key))) << key;
    // The records were made in binding order: probes added to them now run in that order.
    PropertySet* props = Props(a);
    props->AddKeyCallback(Symbol(keys[10]), MakeFunctionCallback(&FootstepKeyProbe<10, const FootstepBanks&>));
    props->AddKeyCallback(Symbol(keys[0]), MakeFunctionCallback(&FootstepKeyProbe<0, const FootstepSounds&>));
    props->AddKeyCallback(Symbol(keys[6]), MakeFunctionCallback(&FootstepKeyProbe<6, bool>));
    props->AddKeyCallback(Symbol(keys[2]), MakeFunctionCallback(&FootstepKeyProbe<2, float>));
    props->AddKeyCallback(Symbol(keys[7]), MakeFunctionCallback(&FootstepKeyProbe<7, const DCArray<String>&>));
    gFootstepKeyOrder.clear();
    props->CallAllKeyCallbacksForTarget(nullptr);
    EXPECT_EQ(gFootstepKeyOrder, (std::vector<int>{0, 2, 6, 7, 10}));
    EXPECT_EQ(steps->mDefaultBank.mSounds.GetSize(), 1);
    EXPECT_EQ(steps->mDefaultBank.mNextMaterialSound.size(), 1u);
    EXPECT_FLOAT_EQ(steps->mVolumeAdjust, 0.25f);
    EXPECT_FLOAT_EQ(steps->mMinHeight, 0.02f);
    EXPECT_FLOAT_EQ(steps->mMaxHeight, 0.3f);
    EXPECT_FALSE(steps->mbUseWalkAnimator);
    EXPECT_TRUE(steps->mbPreload);
    EXPECT_EQ(steps->mFootNodeNames.GetSize(), 1);
    EXPECT_EQ(steps->mBus, Symbol("steps"));
    EXPECT_EQ(steps->mSelectedBank, Symbol("lawn"));
    EXPECT_EQ(steps->mBanks.size(), 1u);
    // Preloading reached the sounds of every list, whichever key came first.
    for (const char* name : {"d1.wav", "g1.wav", "l1.wav"}) EXPECT_NE(FootstepSound(name).GetObject()->GetHeldLibrarySound(), nullptr) << name;
}

TEST_F(FootStepsLife, GoingUnbindsTheKeysReleasesTheAudioTheFeetAndItsPeriodicEntry) {
    const int32_t periodicBefore = Periodic::List().GetCount();
    Agent* a = Stepper("walker", kFootstepOnDefault);
    GiveBanks(a);
    SetKey(a, "Footsteps - Preload", true);
    FootSteps* steps = FootSteps::Get(a);
    EXPECT_TRUE(Periodic::List().IsLinked(steps));
    EXPECT_EQ(Periodic::List().GetCount(), periodicBefore + 1);
    Node* foot = FootOf(a, "foot_l");
    const int32_t footRefs = foot->AdjustRefCount(0);
    ASSERT_NE(FootstepSound("lg2.wav").GetObject()->GetHeldLibrarySound(), nullptr);

    ASSERT_TRUE(a->mpNode->RemoveObjData<FootSteps>(Symbol()));
    EXPECT_EQ(Periodic::List().GetCount(), periodicBefore);
    EXPECT_EQ(foot->AdjustRefCount(0), footRefs - 1);
    for (const char* key : {"Footsteps - Sound files", "Footsteps - Foot Nodes", "Footsteps - Footstep Banks"})
        EXPECT_FALSE(Props(a)->HasKeyCallback(Symbol(key))) << key;
    for (const char* name : {"d1.wav", "g2.wav", "l1.wav", "lg2.wav", "s1.wav"})
        EXPECT_EQ(FootstepSound(name).GetObject()->GetHeldLibrarySound(), nullptr) << name;
    // A key change now reaches nothing.
    SetKey(a, "Footsteps - Volume Adjust", 0.9f);
    StepFrame();
}

TEST_F(FootStepsLife, AFootNodeLetGoElsewhereStaysHeldWhileWatched) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    SetKey(a, "Footsteps - Sound files", FootstepList({"d1.wav"}));
    Node* foot = FootOf(a, "foot_l");
    foot->Detach(false);
    mFeet.clear(); // the monitor's reference is the last one
    EXPECT_EQ(foot->AdjustRefCount(0), 1);
    FootSteps* steps = FootSteps::Get(a);
    ASSERT_EQ(steps->mMonitors.GetSize(), 1);
    // Now a root: its height counts from the agent's origin all the same.
    Lift(foot, 0.08f);
    StepFrame();
    Lift(foot, 0.04f);
    StepFrame();
    EXPECT_EQ(Plays().size(), 1u);
    SetKey(a, "Footsteps - Foot Nodes", DCArray<String>()); // the last reference goes
    EXPECT_EQ(steps->mMonitors.GetSize(), 0);
}

TEST_F(FootStepsLife, AFootstepPlayingWhenItsAgentGoesPlaysToItsEnd) {
    Agent* a = Stepper("walker", kFootstepOnDefault);
    SetKey(a, "Footsteps - Sound files", FootstepList({"short.wav"}));
    SetKey(a, "Footsteps - Footstep Banks", FootstepBanks{{Symbol("b"), FootstepBankOf({"d1.wav"}, {})}});
    Step(a);
    ASSERT_EQ(Plays().size(), 1u);
    mScene->QueueAgentDelete(a);
    mScene->ProcessPendingAgentDeletes();
    EXPECT_EQ(Agent::FindByName(Symbol("walker")), nullptr);
    ASSERT_EQ(Plays().size(), 1u);
    // The sound it plays keeps its audio; the others of the module are let go.
    EXPECT_NE(FootstepSound("short.wav").GetObject()->GetHeldLibrarySound(), nullptr);
    EXPECT_EQ(FootstepSound("d1.wav").GetObject()->GetHeldLibrarySound(), nullptr);
    bool played = false;
    for (int i = 0; i < 40 && !Plays().empty(); ++i) {
        StepFrame(0.02f);
        soundtest::gSoundBusClock.AdvanceMilliseconds(20);
        SoundSystem::Update();
        if (Sound* s = Sound::GetList().GetHead()) {
            bool playing = false;
            played |= s->GetChannel().isPlaying(&playing) == plat::kAudioOk && playing;
        }
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(Plays().empty()); // it ended and its controller was collected
}

// ---- the module file

class FootStepsModuleFile : public FootStepsWorld {};

TEST_F(FootStepsModuleFile, TheWriterStoresTheElevenDefaults) {
    PropertySet* set = GetModulePropertyHandle(eModuleFile_Footsteps).GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetNumKeys(false), 11);
    auto get = [&](const char* key, auto fallback) {
        set->GetKeyValue(Symbol(key), fallback, false);
        return fallback;
    };
    EXPECT_EQ(get("Footsteps - Sound files", FootstepList({"x.wav"})).GetSize(), 0);
    EXPECT_EQ(get("Footsteps - Material Sound files", FootstepMaterials{{FootstepKey(2), FootstepSounds()}}).size(), 0u);
    EXPECT_FLOAT_EQ(get("Footsteps - Volume Adjust", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(get("Footsteps - Min Height", 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(get("Footsteps - Max Height", 0.0f), 0.075f);
    EXPECT_TRUE(get("Footsteps - Use Walk Animator", false));
    EXPECT_FALSE(get("Footsteps - Preload", true));
    DCArray<String> one;
    one.PushBack(String("x"));
    EXPECT_EQ(get("Footsteps - Foot Nodes", one).GetSize(), 0);
    EXPECT_EQ(get("Footsteps - Bus", Symbol("x")), Symbol());
    EXPECT_EQ(get("Footsteps - Selected Footstep Bank", Symbol("x")), Symbol());
    FootstepBanks banks;
    banks[Symbol("x")] = FootSteps::FootstepBank();
    EXPECT_EQ(get("Footsteps - Footstep Banks", banks).size(), 0u);
}

} // namespace
