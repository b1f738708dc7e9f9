// Skeleton instances on agents: creation from the skeleton module, derived skeleton data,
// value routing and bone modes, extra nodes, once-per-frame posing and skinning, agents
// hung on bones, IK bookkeeping, copies and damaged parent chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/AnimSceneHooks.h"
#include "anim/KeyframedValue.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineLastError.h"
#include "scene/AgentModules.h"
#include "scene/support/AgentWorld.h"
#include "support/MixerTestKit.h"
#include "support/PoseTestKit.h"
#include "support/KnightRoom.h"
#include "support/MathExpect.h"

namespace {

using namespace scenetest;
using mixertest::TestTransform;
using PC = PlaybackController;
using Anim = AnimationValueInterfaceBase;
namespace SIA = SkeletonInstanceAnim;

constexpr float kPi = 3.14159265f;

Quaternion About(const Vector3& axis, float degrees) {
    const float h = degrees * kPi / 360.0f;
    return {axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h)};
}
Quaternion AboutX(float d) { return About({1, 0, 0}, d); }
Quaternion AboutY(float d) { return About({0, 1, 0}, d); }
Quaternion AboutZ(float d) { return About({0, 0, 1}, d); }

Transform Compose(const Transform& a, const Transform& b) {
    return {a.mRot * b.mRot, a.mTrans + QuaternionRotateVector(b.mTrans, a.mRot)};
}
Transform Inverse(const Transform& t) {
    const Quaternion r = t.mRot.Conjugate();
    return {r, QuaternionRotateVector(-t.mTrans, r)};
}

void ExpectMatrix(const Matrix4& got, const Matrix4& want, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << "row " << r << " col " << c;
}

int32_t gFrame = 1;
int32_t Frame() { return gFrame; }

// hip (root) -> spine -> head; spine scales animated y by 2; head is shorter than 1e-6.
Skeleton ThreeBones() {
    Skeleton s;
    auto add = [&](const char* name, int32_t parent, Vector3 pos, Quaternion rot) {
        Skeleton::Entry e;
        e.mJointName = Symbol(name);
        e.mParentIndex = parent;
        e.mLocalPos = pos;
        e.mLocalQuat = rot;
        s.mEntries.PushBack(e);
    };
    add("hip", -1, {0, 1, 0}, AboutY(90));
    add("spine", 0, {0, 2, 2}, AboutX(30));
    add("head", 1, {0, 5e-7f, 0}, AboutZ(15));
    s.mEntries[1].mAnimTranslationScale = Vector3(1, 2, 1);
    return s;
}

// Writes the given bones at full weight and logs its tag at every evaluation.
struct LoggingPose final : Anim {
    std::map<uint32_t, Transform> bones;
    std::vector<std::string>* log = nullptr;
    std::string tag;
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<SkeletonPose>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        if (log) log->push_back(tag);
        auto& pose = *static_cast<PoseRecord*>(result);
        float sum = 0.0f;
        for (const auto& [b, t] : bones) {
            PoseWriteAbsolute(pose, b, t, contribution[b]);
            sum += contribution[b];
        }
        PoseSetCoverage(pose, sum);
    }
};

class SkeletonWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        InitModulePropertyHandles(nullptr);
        SIA::InstallHooks();
        gFrame = 1;
        ResourceRuntimeHooks::SetFrameCounter(&Frame);
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        StoredSet("module_skeleton.prop");
        PutSkeleton("three.skl", ThreeBones());
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        mControllers.clear();
        AgentWorld::TearDown();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
        animtest::RemoveSkeletonHooks();
        SetIKSkeletonFactory(nullptr);
        ShutdownModulePropertyHandles();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        ClearEngineLastError();
    }

    void PutSkeleton(const char* name, Skeleton skeleton) {
        mGame->Put(name, StreamBytesOf(&skeleton, GetMetaClassDescription<Skeleton>()));
    }
    // A class set naming file (none: no key), inheriting the skeleton module unless asked.
    Handle<PropertySet> SkeletonClass(const char* name, const char* file, bool module = true) {
        return StoredSet(name, [&](PropertySet& set) {
            if (module) set.AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
            if (file) set.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress(file)), true);
        });
    }
    Agent* Hero(const char* name = "hero", const Vector3& pos = Vector3(), const Quaternion& rot = Quaternion()) {
        return mRoom->CreateAgent(name, SkeletonClass("hero.prop", "three.skl"), pos, rot, false);
    }
    static SkeletonInstance* SkeletonOf(Agent* agent) {
        return agent && agent->mpNode ? agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
    }
    PC* Playing() {
        Ptr<PC> c(new PC);
        c->SetLength(10.0f);
        c->Play();
        mControllers.push_back(c);
        return c.get();
    }
    static int Records(AnimationMixerBase* mixer) {
        return mixer ? mixer->GetActiveValues().GetCount() + mixer->GetInactiveValues().GetCount() : 0;
    }
    static AnimationMixerBase* PoseMixer(SkeletonInstance* s) { return SIA::GetAnimData(*s, true)->mpPoseMixer; }
    // A class-3 single-bone value (deleted by the test).
    TestTransform* Single(const char* name, bool homogenous, const Transform& value = Transform()) {
        auto* v = new TestTransform();
        v->SetName(Symbol(name));
        v->SetFlagsHighByte(3);
        if (homogenous) v->SetFlags(Anim::eValueHomogenous);
        v->value = value;
        mValues.emplace_back(v);
        return v;
    }

    Scene* mRoom = nullptr;
    std::vector<Ptr<PC>> mControllers;
    std::vector<std::unique_ptr<Anim>> mValues; // released after the agents
    int32_t mBaseline = 0;
};

TEST_F(SkeletonWorld, AModuleAgentGetsBoneNodesThatSkinToTheIdentityAtTheBindPose) {
    Agent* hero = Hero("hero", Vector3(5, 0, -3), AboutY(40));
    SkeletonInstance* s = SkeletonOf(hero);
    ASSERT_TRUE(s);
    Node* root = s->mpRootNode.get();
    EXPECT_EQ(root->mName, Symbol("Skeleton Instance"));
    EXPECT_EQ(root->GetParent(), hero->mpNode);
    EXPECT_EQ(root->mpAgent, hero);
    ASSERT_EQ(s->mNodes.GetSize(), 3);
    const char* names[] = {"hip", "spine", "head"};
    Node* parents[] = {root, &s->mNodes[0].mNode, &s->mNodes[1].mNode};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(s->mNodes[i].mNode.mName, Symbol(names[i]));
        EXPECT_EQ(s->mNodes[i].mNode.GetParent(), parents[i]);
        EXPECT_EQ(s->mNodes[i].mNode.mpAgent, hero);
        EXPECT_EQ(s->mNodes[i].mFlags, uint32_t(SklNodeData::eBlendFromCache));
    }
    // A bone of length up to 1e-6 keeps its translation unscaled.
    const SklNodeData& head = s->mNodes[2];
    EXPECT_EQ(head.mScale, Vector3(1, 1, 1));
    EXPECT_EQ(head.mScaleRotation, Quaternion::Identity);
    EXPECT_EQ(head.mCachedPose.mTrans, Vector3(0, 5e-7f, 0));
    // A longer bone's cache is its translation in unit bone directions.
    const SklNodeData& spine = s->mNodes[1];
    const float length = std::sqrt(8.0f);
    EXPECT_NEAR(spine.mScale.x, length, 1e-6f);
    ExpectNear(QuaternionRotateVector(spine.mCachedPose.mTrans * length, spine.mScaleRotation), Vector3(0, 2, 2));
    EXPECT_EQ(hero->FindNode(Symbol("spine")), &spine.mNode);

    EXPECT_EQ(SIA::GetSkinningMatrices(*s), nullptr);
    const Matrix4 identity;
    for (const Transform& place : {Transform(), Transform{AboutX(25), Vector3(1, 2, 3)}}) {
        if (place != Transform()) {
            hero->mpNode->mLocalXform = place; // moved and turned: the matrices stay relative to it
            hero->mpNode->InvalidateWorldTransform();
            ++gFrame;
        }
        SIA::Update(*s);
        const Matrix4* m = SIA::GetSkinningMatrices(*s);
        ASSERT_TRUE(m);
        for (int i = 0; i < 3; ++i) ExpectMatrix(m[i], identity);
    }
}

TEST_F(SkeletonWorld, NoInstanceWithoutTheModuleTheKeyOrALoadableSkeleton) {
    mGame->Put("broken.skl", std::vector<uint8_t>{1, 2, 3});
    struct Case {
        const char* what;
        const char* file;
        bool module;
    };
    const Case cases[] = {
        {"no module", "three.skl", false},
        {"no key", nullptr, true},
        {"a missing file", "gone.skl", true},
        {"a file that is not a skeleton", "broken.skl", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "extra" + std::to_string(n++);
        Agent* a = mRoom->CreateAgent(name.c_str(), SkeletonClass((name + ".prop").c_str(), c.file, c.module),
                                      Vector3(), Quaternion(), false);
        ASSERT_TRUE(a);
        EXPECT_EQ(SkeletonOf(a), nullptr);
        EXPECT_EQ(SIA::CreateForAgent(a), nullptr);
    }
}

TEST_F(SkeletonWorld, DerivedDataMatchesTheBindPoseAndIsComputedOnce) {
    Handle<Skeleton> handle(ResourceAddress("three.skl"));
    Skeleton* skeleton = handle.GetObject();
    ASSERT_TRUE(skeleton);
    ASSERT_FALSE(skeleton->mbDerivedDataComputed);
    SIA::ComputeDerivedData(*skeleton);
    ASSERT_TRUE(skeleton->mbDerivedDataComputed);

    // Spine: its direction (0, 1, 1)/sqrt 2 is (0, 0.5, 1) normalised in animation space,
    // 26.565 degrees from z against 45: the scale rotation turns the difference about -x.
    const float turn = (45.0f - std::atan(0.5f) * 180.0f / kPi);
    struct Row {
        const char* bone;
        Transform rest;
        float length;
        Vector3 vector;
        Quaternion scaleRotation;
    };
    const Quaternion spineRot = AboutY(90) * AboutX(30);
    const Row rows[] = {
        {"hip", {AboutY(90), {0, 1, 0}}, 1.0f, {0, 1, 0}, Quaternion::Identity},
        {"spine", {spineRot, {2, 3, 0}}, std::sqrt(8.0f), {0, 2, 2}, About({-1, 0, 0}, turn)},
        {"head", {spineRot * AboutZ(15), {2, 3, 0}}, 5e-7f, {0, 5e-7f, 0}, Quaternion::Identity},
    };
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        const Skeleton::Entry& e = skeleton->mEntries[i];
        SCOPED_TRACE(r.bone);
        ExpectRotation(e.mRestXform.mRot, r.rest.mRot);
        ExpectNear(e.mRestXform.mTrans, r.rest.mTrans);
        EXPECT_NEAR(e.mBoneLength, r.length, 1e-6f);
        ExpectNear(e.mBoneVector, r.vector, 1e-6f);
        ExpectRotation(e.mScaleRotation, r.scaleRotation);
    }
    ExpectNear(QuaternionRotateVector(Vector3(0, 0.5f, 1).Normalized(), skeleton->mEntries[1].mScaleRotation),
               Vector3(0, 1, 1).Normalized());

    // A second run returns at once, also through an agent's set-up.
    skeleton->mEntries[0].mLocalPos = Vector3(9, 9, 9);
    SIA::ComputeDerivedData(*skeleton);
    Hero();
    EXPECT_EQ(skeleton->mEntries[0].mRestXform.mTrans, Vector3(0, 1, 0));
    EXPECT_EQ(skeleton->mEntries[0].mBoneLength, 1.0f);
}

TEST_F(SkeletonWorld, ValuesChooseBoneModesOnceAndConflictsAddNothing) {
    SkeletonInstance* s = SkeletonOf(Hero());
    ASSERT_TRUE(s);
    PC* c = Playing();

    // A non-homogenous spine value: scale from the entry, no scale rotation.
    ASSERT_TRUE(SIA::AddValue(*s, c, Single("spine", false)));
    EXPECT_EQ(s->mNodes[1].mFlags & SklNodeData::kModeMask, uint32_t(SklNodeData::eNonHomogenous));
    EXPECT_EQ(s->mNodes[1].mScale, Vector3(1, 2, 1));
    ASSERT_TRUE(PoseMixer(s));
    EXPECT_EQ(PoseMixer(s)->mName, Symbol("SkeletonPose"));
    EXPECT_EQ(Records(PoseMixer(s)), 1);

    // A homogenous one for the same bone: refused, error 2 without text, mixer untouched.
    ClearEngineLastError();
    EXPECT_FALSE(SIA::AddValue(*s, Playing(), Single("spine", true)));
    EXPECT_EQ(GetEngineLastError().mCode, 2);
    EXPECT_EQ(GetEngineLastError().mpText, nullptr);
    EXPECT_EQ(Records(PoseMixer(s)), 1);

    // A pose naming only hip: hip non-homogenous, spine (homogenous asked) conflicts and
    // the walk stops before head.
    auto* pose = new LoggingPose();
    mValues.emplace_back(pose);
    pose->SetName(Symbol("hip"));
    pose->SetFlagsHighByte(8);
    EXPECT_FALSE(SIA::AddValue(*s, c, pose));
    EXPECT_EQ(s->mNodes[0].mFlags & SklNodeData::kModeMask, uint32_t(SklNodeData::eNonHomogenous));
    EXPECT_EQ(s->mNodes[2].mFlags & SklNodeData::kModeMask, 0u);
    EXPECT_EQ(Records(PoseMixer(s)), 1);

    // Other classes, and single values naming neither a bone nor an extra node.
    TestTransform* unknown = Single("tail", false);
    TestTransform* classFive = Single("hip", false);
    classFive->SetFlagsHighByte(5);
    for (Anim* v : {static_cast<Anim*>(unknown), static_cast<Anim*>(classFive)}) EXPECT_FALSE(SIA::AddValue(*s, c, v));
    EXPECT_EQ(Records(PoseMixer(s)), 1);
    EXPECT_EQ(SIA::FindOrCreateNode(*s, Symbol("tail"), false), nullptr);

    // Reset: the entry's flags, so every mode is chosen anew; the pose stays.
    const Transform local = s->mNodes[1].mNode.mLocalXform;
    SIA::ResetHomogenousInfo(*s, Handle<Skeleton>(ResourceAddress("three.skl")));
    for (const SklNodeData& bone : s->mNodes) EXPECT_EQ(bone.mFlags, 0u);
    EXPECT_NEAR(s->mNodes[1].mScale.y, std::sqrt(8.0f), 1e-6f);
    EXPECT_EQ(s->mNodes[1].mNode.mLocalXform, local);
    EXPECT_TRUE(SIA::AddValue(*s, c, Single("spine", true)));
}

TEST_F(SkeletonWorld, APoseMixerAddedAsAPoseSetsModesFromItsNames) {
    SkeletonInstance* s = SkeletonOf(Hero());
    ASSERT_TRUE(s);
    PC* c = Playing();
    auto* inner = new AnimationMixer<SkeletonPose>();
    inner->SetFlagsHighByte(8);
    inner->SetFlags(Anim::eValueOwnedByMixer); // the pose mixer deletes it
    auto* hipPose = new LoggingPose(); // reports "hip": its data is not homogenous
    mValues.emplace_back(hipPose);
    hipPose->SetName(Symbol("hip"));
    hipPose->SetFlagsHighByte(8);
    inner->AddValue(c, hipPose, nullptr, 1);
    ASSERT_TRUE(SIA::AddValue(*s, c, inner));
    const uint32_t modes[] = {SklNodeData::eNonHomogenous, SklNodeData::eHomogenous, SklNodeData::eHomogenous};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->mNodes[i].mFlags & SklNodeData::kModeMask, modes[i]) << i;
}

TEST_F(SkeletonWorld, NodesAreFoundBonesFirstAndExtraNodesSortAndMixTheirOwnValues) {
    Agent* hero = Hero();
    SkeletonInstance* s = SkeletonOf(hero);
    ASSERT_TRUE(s);
    EXPECT_EQ(SIA::FindOrCreateNode(*s, Symbol("hip"), false), nullptr) << "bones are never extra nodes";
    ExtraNodeData* shadow = SIA::FindOrCreateNode(*s, Symbol("hip"), true);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(SIA::FindBoneOrExtraNode(*s, Symbol("hip")), &s->mNodes[0]);
    EXPECT_EQ(hero->FindNode(Symbol("hip")), &s->mNodes[0].mNode);

    // tip hangs under mid, mid under the hip bone; made child first.
    ExtraNodeData* tip = SIA::FindOrCreateNode(*s, Symbol("tip"), true);
    ExtraNodeData* mid = SIA::FindOrCreateNode(*s, Symbol("mid"), true);
    EXPECT_EQ(SIA::FindOrCreateNode(*s, Symbol("tip"), true), tip);
    EXPECT_EQ(tip->mScale, Vector3(0, 0, 0));
    EXPECT_EQ(tip->mFlags, 0u);
    EXPECT_EQ(tip->mNode.mpAgent, hero);
    mid->mNode.AttachToParent(s->mNodes[0].mNode, false);
    tip->mNode.AttachToParent(mid->mNode, false);
    EXPECT_EQ(hero->FindNode(Symbol("tip")), &tip->mNode);
    SIA::SortExtraNodes(*s);
    std::vector<ExtraNodeData*> order;
    for (ExtraNodeData* n = SIA::GetAnimData(*s, false)->mExtraNodes.GetHead(); n; n = ExtraNodeList::Next(n))
        order.push_back(n);
    ASSERT_EQ(order.size(), 3u);
    const auto at = [&](ExtraNodeData* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(at(mid), at(tip));

    // Each extra node mixes its own values; RemoveValues drops a controller everywhere.
    PC* c1 = Playing();
    PC* c2 = Playing();
    ASSERT_TRUE(SIA::AddValue(*s, c1, Single("mid", false, {AboutZ(90), {1, 2, 3}})));
    ASSERT_TRUE(SIA::AddValue(*s, c2, Single("tip", false, {AboutZ(10), {0, 1, 0}})));
    ASSERT_TRUE(SIA::AddValue(*s, c1, Single("spine", false)));
    ASSERT_TRUE(mid->mpMixer);
    EXPECT_EQ(mid->mpMixer->mName, Symbol("mid"));
    EXPECT_EQ(mid->mScale, Vector3(1, 1, 1));
    SIA::Update(*s);
    ExpectRotation(mid->mNode.mLocalXform.mRot, AboutZ(90));
    ExpectNear(mid->mNode.mLocalXform.mTrans, Vector3(1, 2, 3));
    ExpectNear(tip->mNode.GetWorldTransform().mTrans,
               Compose(mid->mNode.GetWorldTransform(), Transform{AboutZ(10), {0, 1, 0}}).mTrans);

    SIA::RemoveValues(*s, c1);
    EXPECT_EQ(Records(mid->mpMixer), 0);
    EXPECT_EQ(Records(PoseMixer(s)), 0);
    EXPECT_EQ(Records(tip->mpMixer), 1);
}

TEST_F(SkeletonWorld, AHomogenousValueReachingANewExtraNodeDividesByNothing) {
    SkeletonInstance* s = SkeletonOf(Hero());
    ASSERT_TRUE(s);
    ExtraNodeData* target = SIA::FindOrCreateNode(*s, Symbol("target"), true);
    target->mNode.mLocalXform.mTrans = Vector3(4, 5, 6);
    ASSERT_TRUE(SIA::AddValue(*s, Playing(), Single("target", true, {Quaternion(), {1, 1, 1}})));
    EXPECT_EQ(target->mCachedPose.mTrans, Vector3(0, 0, 0));
    SIA::Update(*s);
    EXPECT_TRUE(std::isfinite(target->mNode.GetWorldTransform().mTrans.x));
}

TEST_F(SkeletonWorld, UpdatePosesOncePerFrameAndAHungAgentAfterItsHost) {
    Agent* hero = Hero();
    // sword hangs on hero's head through its scene keys.
    Scene::AgentInfo* info = mRoom->AddAgent("sword", SkeletonClass("sword.prop", "three.skl"));
    info->mAgentSceneProps.SetKeyValue(Symbol("Scene: Attached"), true, true);
    info->mAgentSceneProps.SetKeyValue(Symbol("Scene: Attach Agent"), String("hero"), true);
    info->mAgentSceneProps.SetKeyValue(Symbol("Scene: Attach Node"), Symbol("head"), true);
    ASSERT_TRUE(mRoom->CreateAgentFromInfo(info));
    Agent::ProcessPendingSetups();
    Agent* sword = info->mpAgent.get();
    SkeletonInstance* heroSkeleton = SkeletonOf(hero);
    SkeletonInstance* swordSkeleton = SkeletonOf(sword);
    ASSERT_TRUE(heroSkeleton && swordSkeleton);
    ASSERT_EQ(sword->mpNode->GetParent(), &heroSkeleton->mNodes[2].mNode);

    std::vector<std::string> log;
    auto pose = [&](const char* tag) {
        auto* p = new LoggingPose();
        mValues.emplace_back(p);
        p->SetFlagsHighByte(8);
        p->log = &log;
        p->tag = tag;
        p->bones[1] = Transform{AboutX(10), Vector3(0, 1, 0)};
        return p;
    };
    LoggingPose* heroPose = pose("hero");
    ASSERT_TRUE(SIA::AddValue(*heroSkeleton, Playing(), heroPose));
    ASSERT_TRUE(SIA::AddValue(*swordSkeleton, Playing(), pose("sword")));

    SIA::Update(*swordSkeleton); // the host first, whoever asks
    EXPECT_EQ(log, (std::vector<std::string>{"hero", "sword"}));
    const Matrix4 before = SIA::GetSkinningMatrices(*heroSkeleton)[1];
    heroPose->bones[1] = Transform{AboutX(50), Vector3(0, 1, 0)};
    SIA::Update(*heroSkeleton);
    SIA::Update(*swordSkeleton);
    EXPECT_EQ(log.size(), 2u) << "a second update in one frame does nothing";
    EXPECT_EQ(SIA::GetSkinningMatrices(*heroSkeleton)[1], before);
    ++gFrame;
    SIA::Update(*heroSkeleton);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(SIA::GetSkinningMatrices(*heroSkeleton)[1] == before);
}

TEST_F(SkeletonWorld, AKeyframedTransformPosesItsBoneInTheNextUpdate) {
    Agent* hero = Hero("hero", Vector3(1, 0, 2), AboutY(-30));
    SkeletonInstance* s = SkeletonOf(hero);
    ASSERT_TRUE(s);
    auto* keys = new KeyframedValue<Transform>();
    mValues.emplace_back(keys);
    keys->SetName(Symbol("spine"));
    keys->SetFlagsHighByte(3);
    keys->SetFlags(Anim::eValueHomogenous);
    const Quaternion turn = AboutX(40);
    keys->AddSample(0.0f, Transform{turn, Vector3(0, 0, 1)}, eTangentKnot);
    keys->AddSample(2.0f, Transform{turn, Vector3(0, 1, 0)}, eTangentKnot);
    PC* c = Playing();
    c->SetTime(1.0f);
    ASSERT_TRUE(SIA::AddValue(*s, c, keys));
    EXPECT_EQ(s->mNodes[1].mFlags & SklNodeData::kModeMask, uint32_t(SklNodeData::eHomogenous));
    SIA::Update(*s);

    // The keys' sample in unit bone directions, out through the bone's scale rotation.
    const Transform sample = keys->Evaluate(1.0f);
    const Skeleton::Entry* e = s->mhSkeleton.GetObject()->mEntries.GetData();
    const Transform spineLocal{sample.mRot,
                               QuaternionRotateVector(sample.mTrans * e[1].mBoneLength, e[1].mScaleRotation)};
    const Transform agent = hero->GetWorldTransform();
    const Transform hipWorld = Compose(agent, Transform{e[0].mLocalQuat, e[0].mLocalPos});
    const Transform spineWorld = Compose(hipWorld, spineLocal);
    const Transform headWorld = Compose(spineWorld, Transform{e[2].mLocalQuat, e[2].mLocalPos});
    const Transform worlds[] = {hipWorld, spineWorld, headWorld};
    const Matrix4* m = SIA::GetSkinningMatrices(*s);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Transform skin = Compose(Compose(Inverse(agent), worlds[i]), Inverse(e[i].mRestXform));
        Matrix4 want;
        MatrixRotationTranslation(want, skin.mRot, skin.mTrans);
        ExpectMatrix(m[i], want);
    }
}

// Skinning matrices written out as numbers. An arm of two bones: "base" at (0, 2, 0) and
// "tip" two units along x from it, so both are 2 long and their keys' translations count in
// bone lengths. Posed: base raised to (0, 3, 0) and turned 90 degrees about z; tip brought
// in to one unit from base and turned 90 degrees about x. Then base maps x to y and y to -x;
// tip's world rotation takes x to y, y to z and z to x, and its joint lies at (0, 4, 0). Rows
// are the images of the axes, the last row the translation (what the rest joint goes by).
// The agent's own place does not enter.
TEST_F(SkeletonWorld, APosedArmSkinsToMatricesWorkedByHand) {
    Skeleton arm;
    animtest::AddBone(arm, "base", -1, {0, 2, 0});
    animtest::AddBone(arm, "tip", 0, {2, 0, 0});
    PutSkeleton("arm.skl", std::move(arm));
    Agent* agent =
        mRoom->CreateAgent("arm", SkeletonClass("arm.prop", "arm.skl"), Vector3(10, 0, -4), AboutY(90), false);
    SkeletonInstance* s = SkeletonOf(agent);
    ASSERT_TRUE(s);
    PC* c = Playing();
    ASSERT_TRUE(SIA::AddValue(*s, c, Single("base", true, Transform{AboutZ(90), Vector3(0, 1.5f, 0)})));
    ASSERT_TRUE(SIA::AddValue(*s, c, Single("tip", true, Transform{AboutX(90), Vector3(0.5f, 0, 0)})));
    SIA::Update(*s);
    const Matrix4* m = SIA::GetSkinningMatrices(*s);
    ASSERT_TRUE(m);
    Matrix4 base, tip;
    const float baseRows[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {2, 3, 0, 1}};
    const float tipRows[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 2, -2, 1}};
    std::memcpy(base.m, baseRows, sizeof baseRows);
    std::memcpy(tip.m, tipRows, sizeof tipRows);
    {
        SCOPED_TRACE("base");
        ExpectMatrix(m[0], base);
    }
    {
        SCOPED_TRACE("tip");
        ExpectMatrix(m[1], tip);
    }
}

// An IK controller that records what the skeleton asks of it.
struct RecordingIK final : InverseKinematicsBase {
    std::vector<std::string>* log = nullptr;
    std::string tag;
    Symbol bone;
    void MarkBones(SkeletonInstance& s) override {
        if (SklNodeData* b = SIA::FindSklNodeData(s, bone)) b->mFlags |= SklNodeData::eIKDriven;
    }
    void PreSolve() override { log->push_back("pre " + tag); }
    void PostSolve(IKSkeleton&) override { log->push_back("post " + tag); }
    void ClearResults() override { log->push_back("clear " + tag); }
    void Detach() override {
        log->push_back("detach " + tag);
        mpController = nullptr;
    }
};

struct RecordingSolver final : IKSkeleton {
    static inline std::vector<std::string>* log = nullptr;
    ~RecordingSolver() override { log->push_back("solver deleted"); }
    void Build(SkeletonInstance&) override { log->push_back("build"); }
    void Solve(SkeletonInstance&) override { log->push_back("solve"); }
};

TEST_F(SkeletonWorld, IKControllersMarkTheirBonesAndLeaveWithTheirControllers) {
    std::vector<std::string> log;
    RecordingSolver::log = &log;
    SkeletonInstance* s = SkeletonOf(Hero());
    ASSERT_TRUE(s);
    EXPECT_EQ(SIA::GetIKSkeleton(*s), nullptr) << "no factory, no solver";
    SetIKSkeletonFactory([]() -> IKSkeleton* { return new RecordingSolver(); });

    PC* c1 = Playing();
    PC* c2 = Playing();
    RecordingIK arm, leg;
    arm.log = leg.log = &log;
    arm.tag = "arm", leg.tag = "leg";
    arm.bone = Symbol("spine"), leg.bone = Symbol("head");
    arm.mpController = c1, leg.mpController = c2;
    const int callbacks = c1->GetCompletionCallbacks().Count();
    SIA::AddInverseKinematics(*s, &arm);
    SIA::AddInverseKinematics(*s, &leg);
    const InverseKinematicsList& list = SIA::GetAnimData(*s, false)->mIKControllers;
    EXPECT_EQ(list.GetHead(), &arm);
    EXPECT_EQ(list.GetTail(), &leg);
    EXPECT_EQ(c1->GetCompletionCallbacks().Count(), callbacks + 1);
    const uint32_t ik = SklNodeData::eIKDriven;
    EXPECT_EQ(s->mNodes[0].mFlags & ik, 0u);
    EXPECT_EQ(s->mNodes[1].mFlags & ik, ik);
    EXPECT_EQ(s->mNodes[2].mFlags & ik, ik);

    // No solver yet: no IK pass, the pending flag stays.
    s->mbIKPending = true;
    SIA::Update(*s);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(s->mbIKPending);

    ASSERT_TRUE(SIA::GetIKSkeleton(*s));
    EXPECT_EQ(SIA::GetIKSkeleton(*s), SIA::GetIKSkeleton(*s));
    ++gFrame;
    SIA::Update(*s);
    EXPECT_EQ(log, (std::vector<std::string>{"build", "pre arm", "pre leg", "solve", "post arm", "post leg",
                                             "clear arm", "clear leg"}));
    EXPECT_FALSE(s->mbIKPending);
    log.clear();
    ++gFrame;
    SIA::Update(*s);
    EXPECT_TRUE(log.empty()) << "nothing pending: the IK pass only re-applies the mixers";

    // arm's controller is done: arm leaves, the marks are rebuilt from leg, the solver stays.
    c1->Complete();
    EXPECT_EQ(log, (std::vector<std::string>{"detach arm"}));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(c1->GetCompletionCallbacks().Count(), callbacks);
    EXPECT_EQ(s->mNodes[1].mFlags & ik, 0u);
    EXPECT_EQ(s->mNodes[2].mFlags & ik, ik);
    EXPECT_TRUE(SIA::GetAnimData(*s, false)->mpIKSkeleton);
    c2->Complete();
    EXPECT_EQ(log, (std::vector<std::string>{"detach arm", "detach leg", "solver deleted"}));
    EXPECT_EQ(SIA::GetAnimData(*s, false)->mpIKSkeleton, nullptr);
    EXPECT_EQ(s->mNodes[2].mFlags & ik, 0u);
}

TEST_F(SkeletonWorld, ACopyOwnsNoneOfTheAnimationPartsAndBothDieCleanly) {
    std::vector<std::string> log;
    RecordingSolver::log = &log;
    SetIKSkeletonFactory([]() -> IKSkeleton* { return new RecordingSolver(); });
    Agent* hero = Hero();
    SkeletonInstance* s = SkeletonOf(hero);
    ASSERT_TRUE(s);
    PC* c = Playing();
    ASSERT_TRUE(SIA::AddValue(*s, c, Single("spine", false)));
    SIA::FindOrCreateNode(*s, Symbol("target"), true);
    ASSERT_TRUE(SIA::AddValue(*s, c, Single("target", false)));
    RecordingIK arm;
    arm.log = &log;
    arm.tag = "arm";
    arm.mpController = c;
    SIA::AddInverseKinematics(*s, &arm);
    ASSERT_TRUE(SIA::GetIKSkeleton(*s));
    SIA::Update(*s);

    MetaClassDescription* desc = GetMetaClassDescription<SkeletonInstance>();
    auto* copy = static_cast<SkeletonInstance*>(desc->NewObject());
    desc->DeleteObject(copy);
    copy = new SkeletonInstance(*s);
    EXPECT_EQ(copy->mpOwnedPose, nullptr);
    EXPECT_EQ(SIA::GetSkinningMatrices(*copy), nullptr);
    EXPECT_EQ(SIA::FindOrCreateNode(*copy, Symbol("target"), false), nullptr);
    delete copy;
    EXPECT_TRUE(log == (std::vector<std::string>{"build"})) << "the copy took nothing down";

    hero->mpNode->DeleteAllObjData(); // the instance dies with the agent's modules
    EXPECT_EQ(log, (std::vector<std::string>{"build", "detach arm", "solver deleted"}));
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), 0);
}

TEST_F(SkeletonWorld, BonesWhoseParentChainLeavesOrLoopsHangUnderTheRootNode) {
    ASSERT_TRUE(CreateEngineConsole(false));
    Skeleton bad;
    const int32_t parents[] = {5, 2, 1, 3, 1};
    for (int32_t i = 0; i < 5; ++i) {
        Skeleton::Entry e;
        e.mJointName = Symbol(("b" + std::to_string(i)).c_str());
        e.mParentIndex = parents[i];
        e.mLocalPos = Vector3(0, 1, 0);
        bad.mEntries.PushBack(e);
    }
    PutSkeleton("bad.skl", bad);
    Agent* a = mRoom->CreateAgent("bad", SkeletonClass("bad.prop", "bad.skl"), Vector3(), Quaternion(), false);
    SkeletonInstance* s = SkeletonOf(a);
    ASSERT_TRUE(s);
    Node* root = s->mpRootNode.get();
    // Out of range, a two-bone loop, a bone its own parent; the bone into the loop keeps
    // its parent, which now reaches the root.
    Node* want[] = {root, root, root, root, &s->mNodes[1].mNode};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->mNodes[i].mNode.GetParent(), want[i]) << "bone " << i;
    std::string reports;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) reports += GetEngineConsole()->GetLine(i).mText;
    EXPECT_NE(reports.find("leaves the skeleton"), std::string::npos);
    EXPECT_NE(reports.find("loops back"), std::string::npos);
    SIA::Update(*s);
    EXPECT_TRUE(SIA::GetSkinningMatrices(*s));
    DestroyEngineConsole();
}

} // namespace
