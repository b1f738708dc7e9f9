// Procedural look-at: its module defaults and stored form, its set-up on a chore (key
// callbacks, instance data, the private node), its two host forms, the angles it turns
// through its windows, and what it does without host, target or bone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/AnimSceneHooks.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/SkeletonPose.h"
#include "anim/support/LookAtTestKit.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/Camera.h"
#include "meta/support/MainSection.h"
#include "resource/ResourcePreferences.h"
#include "core/ThreadScratch.h"
#include "scene/support/AgentWorld.h"
#include "support/KnightRoom.h"

namespace {

using namespace scenetest;
using PC = PlaybackController;
using LookAt = Procedural_LookAt;
using Constraint = Procedural_LookAt::Constraint;
namespace SIA = SkeletonInstanceAnim;


Constraint LookAtWindowOf(float minLR, float maxLR, float minUp, float maxUp, float offLR = 0, float offUD = 0) {
    Constraint c;
    c.mMinLeftRight = minLR;
    c.mMaxLeftRight = maxLR;
    c.mMinUp = minUp;
    c.mMaxUp = maxUp;
    c.mLeftRightFixedOffsset = offLR;
    c.mUpDownFixedOffsset = offUD;
    return c;
}



PropertySet* gLookAtPrefs = nullptr;
PropertySet* LookAtPrefs() { return gLookAtPrefs; }

class LookAtWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        InitModulePropertyHandles(nullptr);
        SIA::InstallHooks();
        PC::CollectReleased();
        StoredSet("module_skeleton.prop");
        Skeleton knight = animtest::TwoBones();
        knight.mEntries[1].mResourceGroupMembership[String("upper")] = 0.5f;
        mGame->Put("knight.skl", StreamBytesOf(&knight, GetMetaClassDescription<Skeleton>()));
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        mControllers.clear();
        AgentWorld::TearDown();
        PC::CollectReleased();
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
        ResourcePreferences::SetGetter(nullptr);
        gLookAtPrefs = nullptr;
    }

    Agent* Knight(const char* name = "knight", const Vector3& pos = Vector3()) {
        Handle<PropertySet> cls = StoredSet("knight.prop", [](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
            set.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress("knight.skl")), true);
        });
        return mRoom->CreateAgent(name, cls, pos, Quaternion(), false);
    }
    Agent* Plain(const char* name, const Vector3& pos) {
        return mRoom->CreateAgent(name, StoredSet("plain.prop"), pos, Quaternion(), false);
    }
    static SkeletonInstance* SkeletonOf(Agent* agent) {
        return agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    }
    PC* Controller() {
        Ptr<PC> c(new PC);
        c->SetLength(1.0f);
        mControllers.push_back(c);
        return c.get();
    }
    // The resource properties of a look aimed from the knight's spine at target.
    static void LookAtKeys(PropertySet& props, const char* host, const char* target, bool privateNode = true) {
        PropertySet defaults;
        LookAt::MakeModuleDefaults(defaults);
        props.MergeDefaults(defaults);
        props.SetKeyValue(Symbol("Host Agent Node"), String(host), true);
        props.SetKeyValue(Symbol("Target Agent"), String(target), true);
        props.SetKeyValue(Symbol("Target Agent Node"), String(), true);
        props.SetKeyValue(Symbol("Use Private Node"), privateNode, true);
    }
    int Add(LookAt& look, lookattest::RecordingAgentInst& inst, PropertySet& props, PC* controller) {
        AddToChoreContext context{&inst, 0, &props, controller};
        return look.AddToChore(context);
    }

    Scene* mRoom = nullptr;
    std::vector<Ptr<PC>> mControllers;
};

} // namespace

TEST_F(LookAtWorld, ModuleDefaultsNameTheHostFromThePreferences) {
    PropertySet prefs;
    prefs.SetKeyValue(Symbol(LookAt::kDefaultHostNodePreference), String("neck"), true);
    gLookAtPrefs = &prefs;
    ResourcePreferences::SetGetter(&LookAtPrefs);
    PropertySet d;
    LookAt::MakeModuleDefaults(d);
    String text;
    Vector3 offset(1, 1, 1);
    bool usePrivate = false;
    DCArray<Constraint> windows;
    EXPECT_TRUE(d.GetKeyValue(Symbol("Host Agent Node"), text, false));
    EXPECT_EQ(text, "neck");
    EXPECT_TRUE(d.GetKeyValue(Symbol("Target Agent"), text, false));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(d.GetKeyValue(Symbol("Target Agent Node"), text, false));
    EXPECT_EQ(text, "LookHere");
    EXPECT_TRUE(d.GetKeyValue(Symbol("Target Agent Node Offset"), offset, false));
    EXPECT_EQ(offset, Vector3(0, 0, 0));
    EXPECT_TRUE(d.GetKeyValue(Symbol("Use Private Node"), usePrivate, false));
    EXPECT_TRUE(usePrivate);
    ASSERT_TRUE(d.GetKeyValue(Symbol("Constraints"), windows, false));
    ASSERT_EQ(windows.GetSize(), 1);
    const Constraint& c = windows[0];
    EXPECT_EQ(std::vector<float>({c.mMaxLeftRight, c.mMinLeftRight, c.mMaxUp, c.mMinUp, c.mLeftRightFixedOffsset,
                                  c.mUpDownFixedOffsset}),
              std::vector<float>({30, -30, 35, -20, 0, 0}));

    // Without preferences the host is empty.
    ResourcePreferences::SetGetter(nullptr);
    PropertySet bare;
    LookAt::MakeModuleDefaults(bare);
    EXPECT_TRUE(bare.GetKeyValue(Symbol("Host Agent Node"), text, false));
    EXPECT_EQ(text, "");
}

TEST_F(LookAtWorld, ANewLookHoldsItsValueAndStoresOnlyItsAnimationPart) {
    MetaClassDescription* desc = GetMetaClassDescription<LookAt>();
    auto* look = static_cast<LookAt*>(desc->NewObject());
    ASSERT_NE(look, nullptr);
    EXPECT_FLOAT_EQ(look->mLength, 1.0f);
    ASSERT_EQ(look->GetNumValues(), 1);
    EXPECT_EQ(look->GetValue(0), &look->GetLookValue());
    EXPECT_EQ(look->GetLookValue().mpOwner, look);
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(look, desc, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 1.0f);

    look->mName = Symbol("glance");
    look->mHostNode = "spine";
    look->mTargetAgent = "guard";
    Animation plain;
    plain.mName = Symbol("glance");
    plain.mLength = 1.0f;
    EXPECT_EQ(MainSectionOf(look, desc), MainSectionOf(&plain, GetMetaClassDescription<Animation>()))
        << "only the Animation part is stored";

    const std::vector<uint8_t> bytes = StreamBytesOf(look, desc);
    auto* back = static_cast<LookAt*>(desc->NewObject());
    back->mHostNode = "spine"; // settings are not stored: what the object holds stays
    ASSERT_EQ(ReadStream(back, desc, bytes), eMetaOp_Succeed);
    EXPECT_EQ(back->mName, Symbol("glance"));
    EXPECT_FLOAT_EQ(back->mLength, 1.0f);
    EXPECT_EQ(back->mTargetAgent, "");
    ASSERT_EQ(back->GetNumValues(), 1);
    EXPECT_EQ(back->GetValue(0), &back->GetLookValue());
    EXPECT_EQ(back->GetLookValue().mpOwner, back);
    EXPECT_EQ(back->GetHostNodeSymbol(), Symbol("spine"));
    EXPECT_EQ(back->GetPrivateNodeSymbol(), Symbol("spine:procedural look"));
    EXPECT_EQ(back->GetLookValue().GetName(), Symbol("spine:procedural look"));
    desc->DeleteObject(back);
    desc->DeleteObject(look);
}

TEST_F(LookAtWorld, TheTwoHostFormsGiveNameClassAndValueType) {
    struct Case {
        bool privateNode;
        const char* name;
        uint32_t classNumber;
        bool homogenous;
        MetaClassDescription* type;
        Symbol hostOnValue;
    };
    const Case cases[] = {
        {true, "spine:procedural look", 3, false, GetMetaClassDescription<Transform>(), Symbol()},
        {false, "SkeletonPose", 8, true, GetMetaClassDescription<SkeletonPose>(), Symbol("spine")},
    };
    for (const Case& c : cases) {
        LookAt look;
        look.SetUsePrivateNode(!c.privateNode); // the other form first: every field must move
        look.SetHostNode("spine");
        look.SetUsePrivateNode(c.privateNode);
        look.SetHostNode("spine");
        Procedural_LookAt_Value& v = look.GetLookValue();
        EXPECT_EQ(v.GetName(), Symbol(c.name));
        EXPECT_EQ(v.GetFlagsHighByte(), c.classNumber);
        EXPECT_EQ(v.HasFlags(AnimationValueInterfaceBase::eValueHomogenous), c.homogenous);
        EXPECT_EQ(v.GetValueType(), c.type);
        EXPECT_EQ(v.mHostNode, c.hostOnValue);
    }
}

TEST_F(LookAtWorld, AddToChoreBindsCallbacksAttachesTheHostAndInsertsThePrivateNodeOnce) {
    Agent* knight = Knight();
    ASSERT_NE(SkeletonOf(knight), nullptr);
    PropertySet props;
    LookAtKeys(props, "spine", "guard");
    LookAt look;
    lookattest::RecordingAgentInst inst;
    inst.agent = knight;
    PC* controller = Controller();
    EXPECT_EQ(Add(look, inst, props, controller), 1);

    for (const char* key : {"Use Private Node", "Target Agent", "Target Agent Node", "Target Agent Node Offset",
                            "Host Agent Node", "Constraints"})
        EXPECT_TRUE(props.HasKeyCallback(Symbol(key))) << key;
    EXPECT_EQ(look.GetResourceProperties(), &props);
    EXPECT_EQ(look.mTargetAgent, "guard");
    EXPECT_EQ(look.mHostNode, "spine");
    EXPECT_EQ(look.GetConstraints().GetSize(), 1);
    ASSERT_EQ(inst.values, std::vector<AnimationValueInterfaceBase*>({&look.GetLookValue()}));
    auto* data = controller->GetObjData<Procedural_LookAt_InstanceData>(Symbol(), false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->mpHostAgent.Get(), knight);

    SkeletonInstance* s = SkeletonOf(knight);
    ExtraNodeData* privateNode = SIA::FindOrCreateNode(*s, Symbol("spine:procedural look"), false);
    ASSERT_NE(privateNode, nullptr);
    EXPECT_EQ(privateNode->mNode.GetParent(), &s->mNodes[0].mNode) << "under the host's former parent";
    EXPECT_EQ(s->mNodes[1].mNode.GetParent(), &privateNode->mNode);
    EXPECT_EQ(privateNode->mFlags & SklNodeData::eBlendFromCache, 0u);
    ASSERT_EQ(privateNode->mResourceGroupMembership.GetSize(), 1);
    EXPECT_FLOAT_EQ(privateNode->mResourceGroupMembership[String("upper")], 0.5f);

    // The settings change between plays; a second play finds the node and resets only
    // the measuring rotation.
    props.SetKeyValue(Symbol("Target Agent"), String("cam"), true);
    look.SetMeasuringRotation(Quaternion(0, 1, 0, 0));
    const int32_t extraNodes = SIA::GetAnimData(*s, true)->mExtraNodes.GetCount();
    lookattest::RecordingAgentInst again;
    again.agent = knight;
    EXPECT_EQ(Add(look, again, props, Controller()), 1);
    EXPECT_EQ(look.mTargetAgent, "cam");
    EXPECT_EQ(look.GetMeasuringRotation(), Quaternion());
    EXPECT_EQ(SIA::GetAnimData(*s, true)->mExtraNodes.GetCount(), extraNodes);
    EXPECT_EQ(privateNode->mNode.GetParent(), &s->mNodes[0].mNode);
}

TEST_F(LookAtWorld, ALookOutlivingItsResourcePropertiesLetsThemGo) {
    // The chore (and its resources' sets) may die before a look another holder keeps.
    Agent* knight = Knight();
    auto look = std::make_unique<LookAt>();
    lookattest::RecordingAgentInst inst;
    inst.agent = knight;
    {
        auto props = std::make_unique<PropertySet>();
        LookAtKeys(*props, "spine", "guard");
        ASSERT_EQ(Add(*look, inst, *props, Controller()), 1);
        EXPECT_EQ(look->GetResourceProperties(), props.get());
    }
    EXPECT_EQ(look->GetResourceProperties(), nullptr);
    // A later play binds to a fresh set; the dead one is not touched.
    PropertySet again;
    LookAtKeys(again, "spine", "cam");
    lookattest::RecordingAgentInst second;
    second.agent = knight;
    EXPECT_EQ(Add(*look, second, again, Controller()), 1);
    EXPECT_EQ(look->mTargetAgent, "cam");
    look.reset();
    EXPECT_FALSE(again.HasKeyCallback(Symbol("Target Agent"))) << "the look's callbacks leave with it";
}

TEST_F(LookAtWorld, CallbacksApplyThePrivateFlagBeforeTheHostNode) {
    // "Use Private Node" is read by the host node's callback: it must come first.
    Agent* knight = Knight();
    PropertySet props;
    LookAtKeys(props, "spine", "guard", false);
    LookAt look;
    lookattest::RecordingAgentInst inst;
    inst.agent = knight;
    Add(look, inst, props, Controller());
    EXPECT_EQ(look.GetLookValue().GetFlagsHighByte(), 8u);
    EXPECT_EQ(look.GetLookValue().GetName(), Symbol("SkeletonPose"));
}

namespace {

// A look on the knight's spine (private node) aimed at target, with the given windows.
class LookAtAngles : public LookAtWorld {
protected:
    void SetUp() override {
        LookAtWorld::SetUp();
        mKnight = Knight();
        mProps.SetKeyValue(Symbol("Use Private Node"), true, true);
        mProps.SetKeyValue(Symbol("Host Agent Node"), String("spine"), true);
        mInst.agent = mKnight;
        mController = Controller();
    }
    // The look rotation toward target after a play (windows: one ±180° window by default).
    Transform Look(const char* target, std::vector<Constraint> windows = {LookAtWindowOf(-180, 180, -180, 180)}) {
        mProps.SetKeyValue(Symbol("Target Agent"), String(target), true);
        DCArray<Constraint> list;
        for (const Constraint& c : windows) list.PushBack(c);
        mProps.SetKeyValue(Symbol("Constraints"), list, true);
        Add(mLook, mInst, mProps, mController);
        Transform out;
        mLook.ComputeLookAt(out, mController->GetObjData<Procedural_LookAt_InstanceData>(Symbol(), false));
        return out;
    }

    Agent* mKnight = nullptr;
    PropertySet mProps;
    LookAt mLook;
    lookattest::RecordingAgentInst mInst;
    PC* mController = nullptr;
};

} // namespace

TEST_F(LookAtAngles, TheDirectionToTheTargetGivesYawAndPitch) {
    // The private node sits at the hip: (0, 1, 0) under the knight's root. Each row turns the
    // knight (about the axis, in degrees) and places the target along `toward` from the hip,
    // given in the knight's own frame: the angles are measured in the host's frame.
    struct Case {
        const char* what;
        Vector3 axis;
        float degrees;
        Vector3 toward;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"straight ahead", {0, 1, 0}, 0, {0, 0, 10}, 0, 0},
        {"to the side", {0, 1, 0}, 0, {10, 0, 0}, 90, 0},
        {"to the other side", {0, 1, 0}, 0, {-10, 0, 0}, -90, 0},
        {"behind with d.x 0: the sign of 0 is 0", {0, 1, 0}, 0, {0, 0, -10}, 0, 0},
        {"up", {0, 1, 0}, 0, {0, 10, 10}, 0, 45},
        {"down and aside", {0, 1, 0}, 0, {10, -10, 10}, 45, -35.26439f},
        // Squares of these overflow a float: the direction is normalised first.
        {"far aside", {0, 1, 0}, 0, {1e20f, 0, 1e20f}, 45, 0},
        {"far up", {0, 1, 0}, 0, {0, 3e38f, 3e38f}, 0, 45},
        {"rotated host, target ahead of it", {0, 1, 0}, 90, {0, 0, 10}, 0, 0},
        {"rotated host, target to its side", {0, 1, 0}, 90, {10, 0, 10}, 45, 0},
        {"tilted host, target ahead of it", {1, 0, 0}, 30, {0, 0, 10}, 0, 0},
        {"tilted host, target above its line", {1, 0, 0}, -30, {0, 10, 10}, 0, 45},
    };
    Agent* guard = Plain("guard", Vector3(0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quaternion turn;
        turn.SetAxisAngle(c.axis, c.degrees * 0.017453292f);
        mKnight->mpNode->mLocalXform.mRot = turn;
        mKnight->mpNode->InvalidateWorldTransform();
        const Vector3 hip = QuaternionRotateVector(Vector3(0, 1, 0), turn);
        guard->mpNode->mLocalXform.mTrans = hip + QuaternionRotateVector(c.toward, turn);
        guard->mpNode->InvalidateWorldTransform();
        const Transform out = Look("guard");
        float yaw = 0, pitch = 0;
        lookattest::AnglesOf(out.mRot, yaw, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-2f);
        EXPECT_NEAR(pitch, c.pitch, 1e-2f);
    }
    mKnight->mpNode->mLocalXform.mRot = Quaternion();
    mKnight->mpNode->InvalidateWorldTransform();
    // Straight above the horizontal direction is 0/0: no yaw, and the look turns +Z straight up.
    guard->mpNode->mLocalXform.mTrans = Vector3(0, 11, 0);
    guard->mpNode->InvalidateWorldTransform();
    const Vector3 up = QuaternionRotateVector(Vector3(0, 0, 1), Look("guard").mRot);
    EXPECT_NEAR(up.x, 0.0f, 1e-4f);
    EXPECT_NEAR(up.y, 1.0f, 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
}

// Offsets that are no finite number would make the look's rotation NaN: the keys refuse them
// with one report naming the look, and the look keeps what it had.
TEST_F(LookAtAngles, OffsetsThatAreNoFiniteNumberAreRefusedAtTheKey) {
    Plain("guard", Vector3(10, 1, 10));  // yaw 45 from the hip
    mLook.mName = Symbol("glance");
    ASSERT_TRUE(CreateEngineConsole(false));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Constraint kept = LookAtWindowOf(-180, 180, -180, 180, 5, 0);
    struct Case {
        const char* what;
        Constraint window;
        Vector3 offset;
    };
    const Case cases[] = {
        {"left-right offset not a number", LookAtWindowOf(-180, 180, -180, 180, nan, 0), {}},
        {"up-down offset infinite", LookAtWindowOf(-180, 180, -180, 180, 0, inf), {}},
        {"window bound not a number", LookAtWindowOf(nan, 180, -180, 180), {}},
        {"target offset not a number", kept, {0, nan, 0}},
        {"target offset infinite", kept, {inf, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mProps.SetKeyValue(Symbol("Target Agent Node Offset"), Vector3(), true);
        Look("guard", {kept});
        GetEngineConsole()->ClearLines();
        mProps.SetKeyValue(Symbol("Target Agent Node Offset"), c.offset, true);
        const Transform out = Look("guard", {c.window});
        float yaw = 0, pitch = 0;
        lookattest::AnglesOf(out.mRot, yaw, pitch);
        EXPECT_NEAR(yaw, 50.0f, 1e-2f) << "the kept window's offset of 5 and no target offset";
        EXPECT_NEAR(pitch, 0.0f, 1e-2f);
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            reports += std::string(GetEngineConsole()->GetLine(i).mText.c_str()).find("glance") != std::string::npos;
        EXPECT_EQ(reports, 1);
    }
    DestroyEngineConsole();
}

TEST_F(LookAtAngles, OnlyCamExactlyMeansTheActiveCamerasAgent) {
    Agent* camAgent = Plain("lens", Vector3(10, 1, 0)); // yaw 90
    Camera* camera = camAgent->mpNode->GetObjData<Camera>(Symbol(), true);
    ASSERT_NE(camera, nullptr);
    camera->SetAgent(camAgent);
    mRoom->PushCameraLayer("base", 0);
    mRoom->PushCamera(camera);
    ASSERT_EQ(mRoom->GetActiveCamera(), camera);
    Plain("Cam", Vector3(-10, 1, 0));      // yaw -90
    Plain("camera", Vector3(0, 11, 10));   // pitch 45
    struct Case {
        const char* target;
        float yaw, pitch;
    };
    for (const Case& c : {Case{"cam", 90, 0}, Case{"Cam", -90, 0}, Case{"camera", 0, 45}}) {
        float yaw = 0, pitch = 0;
        lookattest::AnglesOf(Look(c.target).mRot, yaw, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.target;
        EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.target;
    }
}

TEST(LookAtWindows, AnglesAreClampedByTheWindowThatFitsAndOffsetByTheLastThatImproved) {
    const Constraint standard = LookAtWindowOf(-30, 30, -20, 35);
    struct Case {
        const char* what;
        std::vector<Constraint> windows;
        int32_t forced;
        float yaw, pitch, yawOut, pitchOut;
    };
    const Case cases[] = {
        {"default window", {standard}, -1, 50, 10, 30, 10},
        {"pitch below", {standard}, -1, 0, -40, 0, -20},
        {"inside", {standard}, -1, -12, 3, -12, 3},
        // The first is nearer for yaw 50 (clamped to 40) but the second contains it.
        {"containing beats nearer", {LookAtWindowOf(-40, 40, -5, 5, 1, 0), LookAtWindowOf(45, 90, 0, 0, 100, 7)},
         -1, 50, 3, 150, 10},
        // The second improves neither axis: the first's offsets.
        {"offsets of the last improving", {LookAtWindowOf(-90, 90, -90, 90, 2, 3), LookAtWindowOf(-10, 10, -10, 10, 50, 50)},
         -1, 20, 20, 22, 23},
        {"degenerate windows", {LookAtWindowOf(5, 5, 7, 7, 9, 9)}, -1, 50, 10, 0, 0},
        {"forced degenerate adds its offset", {LookAtWindowOf(5, 5, 7, 7, 9, 9)}, 0, 50, 10, 9, 9},
        {"forced skips the others", {standard, LookAtWindowOf(-90, 90, -90, 90, 1, 1)}, 0, 50, 10, 30, 10},
        {"forced beyond the list adds nothing", {LookAtWindowOf(-90, 90, -90, 90, 1, 1)}, 3, 50, 10, 0, 0},
        {"NaN pitch stays 0", {standard}, -1, 0, std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        LookAt look;
        DCArray<Constraint> list;
        for (const Constraint& w : c.windows) list.PushBack(w);
        look.SetConstraints(list);
        look.SetForcedConstraint(c.forced);
        float yawOut = -1, pitchOut = -1;
        look.ConstrainAngles(c.yaw, c.pitch, yawOut, pitchOut);
        EXPECT_FLOAT_EQ(yawOut, c.yawOut) << c.what;
        EXPECT_FLOAT_EQ(pitchOut, c.pitchOut) << c.what;
    }
}

TEST_F(LookAtAngles, WithoutHostOrTargetTheLookIsTheIdentity) {
    Plain("guard", Vector3(10, 1, 0));
    LookAt look;
    Transform out{Quaternion(0, 1, 0, 0), Vector3(1, 2, 3)};
    look.ComputeLookAt(out, nullptr);
    EXPECT_EQ(out.mRot, Quaternion());
    EXPECT_EQ(out.mTrans, Vector3());
    const Transform none = Look("nobody");
    EXPECT_EQ(none.mRot, Quaternion());
    EXPECT_EQ(none.mTrans, Vector3());
}

TEST_F(LookAtAngles, ThePrivateFormTurnsOnlyTheRotationAndThePoseFormWritesItsBone) {
    Plain("guard", Vector3(10, 1, 0));
    Look("guard");
    ComputedValue<Transform> r;
    const float weight = 0.75f;
    mLook.GetLookValue().ComputeValue(&r, mController, 0.0f, &weight);
    EXPECT_FLOAT_EQ(r.mRotationContribution, 0.75f);
    EXPECT_FLOAT_EQ(r.mTranslationContribution, 0.0f);
    float yaw = 0, pitch = 0;
    lookattest::AnglesOf(r.mValue.mRot, yaw, pitch);
    EXPECT_NEAR(yaw, 90, 1e-3f);

    // The pose form: the spine's slot, above 1e-5 only; coverage partial either way.
    mProps.SetKeyValue(Symbol("Use Private Node"), false, true);
    Look("guard");
    Skeleton* skeleton = SkeletonOf(mKnight)->mhSkeleton.GetObject();
    for (float spineWeight : {0.5f, 1e-6f}) {
        PoseRecord pose;
        ASSERT_TRUE(pose.Init(skeleton));
        ASSERT_TRUE(pose.AllocValue());
        std::vector<float> weights(pose.mBoneCount, 0.0f);
        weights[1] = spineWeight;
        mLook.GetLookValue().ComputeValue(&pose, mController, 0.0f, weights.data());
        EXPECT_EQ(pose.mContributionState, 2);
        const float* written = pose.mpContributions;
        EXPECT_FLOAT_EQ(written[1], spineWeight > 1e-5f ? spineWeight : 0.0f);
        EXPECT_FLOAT_EQ(written[0], 0.0f);
        if (spineWeight > 1e-5f) {
            lookattest::AnglesOf(pose.GetBoneTransform(1).mRot, yaw, pitch);
            EXPECT_NEAR(yaw, 90, 1e-3f) << "measured from the spine itself at (0, 3, 0)";
        }
    }
}

TEST_F(LookAtAngles, AnUnknownHostBoneInsertsNothingAndThePoseFormWritesNothing) {
    Plain("guard", Vector3(10, 1, 0));
    mProps.SetKeyValue(Symbol("Host Agent Node"), String("tail"), true);
    Look("guard");
    SkeletonInstance* s = SkeletonOf(mKnight);
    EXPECT_EQ(SIA::FindOrCreateNode(*s, Symbol("tail:procedural look"), false), nullptr);
    EXPECT_FALSE(SIA::AddValue(*s, mController, &mLook.GetLookValue())) << "no node takes the value";

    mProps.SetKeyValue(Symbol("Use Private Node"), false, true);
    Look("guard");
    PoseRecord pose;
    ASSERT_TRUE(pose.Init(s->mhSkeleton.GetObject()));
    ASSERT_TRUE(pose.AllocValue());
    std::vector<float> weights(pose.mBoneCount, 1.0f);
    mLook.GetLookValue().ComputeValue(&pose, mController, 0.0f, weights.data());
    for (uint32_t b = 0; b < pose.mBoneCount; ++b) EXPECT_FLOAT_EQ(pose.mpContributions[b], 0.0f) << b;
    EXPECT_EQ(pose.mContributionState, 2);
}

TEST_F(LookAtAngles, AnUnknownTargetNodeFallsBackToTheTargetAgentsNode) {
    // The guard stands at (10, 0, 0) facing +Z: its spine is at (10, 3, 0), its node level
    // with the look's private node at (0, 1, 0)... one unit below it.
    Knight("guard", Vector3(10, 0, 0));
    struct Case {
        const char* node;
        float pitch;
    };
    for (const Case& c : {Case{"spine", 11.30993f}, Case{"nose", -5.710593f}, Case{"", -5.710593f}}) {
        mProps.SetKeyValue(Symbol("Target Agent Node"), String(c.node), true);
        float yaw = 0, pitch = 0;
        lookattest::AnglesOf(Look("guard").mRot, yaw, pitch);
        EXPECT_NEAR(yaw, 90, 1e-3f) << c.node;
        EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.node;
    }
}

TEST_F(LookAtWorld, GetHostNodeInsertsThePrivateNodeWhenItHasNoChild) {
    // The look was never set up for this agent (say the skeleton came later).
    Agent* knight = Knight();
    LookAt look;
    look.SetHostNode("spine");
    Procedural_LookAt_InstanceData data;
    data.mpHostAgent = knight;
    SklNodeData* node = look.GetHostNode(data);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(SkeletonOf(knight)->mNodes[1].mNode.GetParent(), &node->mNode);
    EXPECT_EQ(node->mNode.GetFirstChild(), &SkeletonOf(knight)->mNodes[1].mNode);

    // The pose form answers the bone itself.
    look.SetUsePrivateNode(false);
    look.SetHostNode("spine");
    EXPECT_EQ(look.GetHostNode(data), &SkeletonOf(knight)->mNodes[1]);
}

TEST_F(LookAtWorld, ADamagedLookIsRefusedAndKeepsItsValue) {
    MetaClassDescription* desc = GetMetaClassDescription<LookAt>();
    LookAt good;
    good.mName = Symbol("glance");
    const std::vector<uint8_t> bytes = StreamBytesOf(&good, desc);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reported;
    };
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    std::vector<uint8_t> endless = bytes;
    // The stored length (1.0f) becomes +infinity.
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    for (size_t i = 0; i + 4 <= endless.size(); ++i)
        if (std::equal(one, one + 4, endless.begin() + i)) {
            endless[i + 2] = 0x80;
            endless[i + 3] = 0x7F;
            break;
        }
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& c : {Case{"cut short", cut, false}, Case{"infinite length", endless, true}}) {
        GetEngineConsole()->ClearLines();
        LookAt look;
        EXPECT_NE(ReadStream(&look, desc, c.bytes), eMetaOp_Succeed) << c.what;
        ASSERT_EQ(look.GetNumValues(), 1) << c.what;
        EXPECT_EQ(look.GetValue(0), &look.GetLookValue()) << c.what;
        if (c.reported) {
            ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u) << c.what;
            EXPECT_NE(std::string(GetEngineConsole()->GetLine(0).mText.c_str()).find("glance"), std::string::npos);
        }
    }
    DestroyEngineConsole();
}

TEST_F(LookAtAngles, PlayedOnTheKnightThePrivateNodeTurnsTowardTheTargetInOneUpdate) {
    Plain("guard", Vector3(10, 1, 10)); // yaw 45 from the hip
    Look("guard");
    SkeletonInstance* s = SkeletonOf(mKnight);
    mController->Play();
    ASSERT_TRUE(SIA::AddValue(*s, mController, &mLook.GetLookValue()));
    SIA::Update(*s);
    ExtraNodeData* node = SIA::FindOrCreateNode(*s, Symbol("spine:procedural look"), false);
    ASSERT_NE(node, nullptr);
    float yaw = 0, pitch = 0;
    lookattest::AnglesOf(node->mNode.mLocalXform.mRot, yaw, pitch);
    EXPECT_NEAR(yaw, 45.0f, 1e-3f);
    EXPECT_NEAR(pitch, 0.0f, 1e-3f);
    EXPECT_EQ(node->mNode.mLocalXform.mTrans, Vector3()) << "only the rotation moves";
    SIA::RemoveValues(*s, mController);
}

TEST_F(LookAtWorld, TheLoaderReportsADamagedLookAsItReportsADamagedAnimation) {
    // A look stores only its Animation part: the same damage must read the same way for
    // both, with one report naming the file.
    MetaClassDescription* lookDesc = GetMetaClassDescription<LookAt>();
    MetaClassDescription* animDesc = GetMetaClassDescription<Animation>();
    LookAt look;
    look.mName = Symbol("glance");
    Animation anim;
    anim.mName = Symbol("glance");
    anim.mLength = 1.0f;
    const std::vector<uint8_t> lookBytes = StreamBytesOf(&look, lookDesc);
    const std::vector<uint8_t> animBytes = StreamBytesOf(&anim, animDesc);
    // The stored length (1.0f) becomes +infinity.
    auto endless = [](std::vector<uint8_t> bytes) {
        const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::equal(one, one + 4, bytes.begin() + i)) {
                bytes[i + 2] = 0x80;
                bytes[i + 3] = 0x7F;
                break;
            }
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end() - 6); };
    auto header = [](std::vector<uint8_t> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10); };
    struct Case {
        const char* what;
        std::vector<uint8_t> look, anim;
    };
    const Case cases[] = {
        {"cut", cut(lookBytes), cut(animBytes)},
        {"header", header(lookBytes), header(animBytes)},
        {"endless", endless(lookBytes), endless(animBytes)},
        {"empty", {}, {}},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    // The console's lines for one load, its name replaced by "<name>", its type by "<type>".
    auto reportOf = [&](const std::string& name, bool asLook) {
        const std::string type = (asLook ? lookDesc : animDesc)->mTypeName.c_str();
        GetEngineConsole()->ClearLines();
        void* object = asLook ? static_cast<void*>(Handle<LookAt>(ResourceAddress(name.c_str())).GetObject())
                              : static_cast<void*>(Handle<Animation>(ResourceAddress(name.c_str())).GetObject());
        EXPECT_EQ(object, nullptr) << name;
        std::vector<std::string> lines;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            std::string line = GetEngineConsole()->GetLine(i).mText.c_str();
            for (size_t at; (at = line.find(name)) != std::string::npos;) line.replace(at, name.size(), "<name>");
            for (size_t at; (at = line.find(" " + type)) != std::string::npos;) line.replace(at + 1, type.size(), "<type>");
            lines.push_back(line);
        }
        return lines;
    };
    for (const Case& c : cases) {
        const std::string lookName = std::string(c.what) + ".look", animName = std::string(c.what) + ".anm";
        mGame->Put(lookName.c_str(), c.look);
        mGame->Put(animName.c_str(), c.anim);
        const std::vector<std::string> lookReport = reportOf(lookName, true);
        const std::vector<std::string> animReport = reportOf(animName, false);
        EXPECT_EQ(std::count_if(lookReport.begin(), lookReport.end(),
                                [](const std::string& line) {
                                    return line.find("Failed to load resource <name>: ") == 0;
                                }),
                  1)
            << c.what;
        EXPECT_EQ(lookReport, animReport) << c.what;
    }
    DestroyEngineConsole();
}
