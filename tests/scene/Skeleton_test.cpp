// Skeletons and skeleton instances: the stored entry, copies of instances and joints,
// find-or-create on an owner, and the two resource operations of an instance.
#include <gtest/gtest.h>

#include "core/WeakPtr.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

using Entry = Skeleton::Entry;
constexpr float kPi = 3.1415927f;

ByteBuilder DefaultEntryBytes() {
    ByteBuilder b;
    b.U64(0).U64(0).U32(uint32_t(-1));                    // names, parent index
    b.Floats({0, 0, 0}).Floats({0, 0, 0, 1});              // local position and rotation
    b.U32(32).Floats({0, 0, 0, 1}).Floats({0, 0, 0});      // rest transform block
    b.Floats({1, 1, 1}).Floats({1, 1, 1}).Floats({1, 1, 1}); // the three scales
    b.U32(8).U32(0);                                       // group membership: an empty map
    b.U32(48).U32(1).Floats({0, 1, 0});                    // constraints: ball, hinge axis
    b.U32(28).Floats({-kPi, kPi, -kPi, kPi, -kPi, kPi});    // ... and the three ranges
    b.U32(0);                                              // flags
    return b;
}

TEST(Skeleton, ADefaultEntryTakes176BytesAndNeverStoresItsBoneLength) {
    DCArray<Entry> entries;
    entries.PushBack(Entry());
    entries[0].mBoneLength = 7.0f; // never written
    ByteBuilder expected;
    expected.U32(1).Bytes(DefaultEntryBytes().Get());
    MetaClassDescription* d = GetMetaClassDescription<DCArray<Entry>>();
    EXPECT_EQ(MainSectionOf(&entries, d), expected.Get());
    EXPECT_EQ(DefaultEntryBytes().Get().size(), 176u);

    DCArray<Entry> read;
    ASSERT_EQ(ReadSection(&read, d, expected.Get()), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(read[0].mBoneLength, 1.0f);
    EXPECT_EQ(read[0].mConstraints.mBoneType, BoneContraints::eBoneType_Ball);
    EXPECT_EQ(read[0].mConstraints.mHingeAxis, Vector3(0, 1, 0));
    EXPECT_EQ(read[0].mConstraints.mAxisRange[2], TRange<float>(-kPi, kPi));
    EXPECT_EQ(read[0].mParentIndex, -1);
}

TEST(Skeleton, NoEntriesStoreOnlyTheCountAndEntriesRoundTrip) {
    Skeleton empty;
    MetaClassDescription* d = GetMetaClassDescription<Skeleton>();
    EXPECT_EQ(MainSectionOf(&empty, d), ByteBuilder().U32(8).U32(0).Get());

    Skeleton s;
    Entry hip;
    hip.mJointName = Symbol("hip");
    hip.mLocalPos = Vector3(0, 1, 0);
    hip.mResourceGroupMembership["body"] = 1.0f;
    hip.mResourceGroupMembership["legs"] = 0.5f;
    hip.mConstraints.mBoneType = BoneContraints::eBoneType_Hinge;
    hip.mConstraints.SetAxisRange(1, 0.5f, -0.25f);
    Entry knee = hip;
    knee.mJointName = Symbol("knee");
    knee.mParentName = Symbol("hip");
    knee.mParentIndex = 0;
    knee.mFlags.mFlags = 0x11;
    s.mEntries.PushBack(hip);
    s.mEntries.PushBack(knee);
    EXPECT_EQ(s.mEntries[1].mConstraints.mAxisRange[1], TRange<float>(-0.25f, 0.5f));
    EXPECT_EQ(s.FindEntryIndex(Symbol("knee")), 1);
    EXPECT_EQ(s.FindEntryIndex(Symbol("toe")), -1);

    Skeleton back;
    ASSERT_EQ(ReadSection(&back, d, MainSectionOf(&s, d)), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(back, s));
    ASSERT_EQ(back.mEntries.GetSize(), 2);
    EXPECT_EQ(back.mEntries[1].mResourceGroupMembership.size(), 2u);
    EXPECT_EQ(back.mEntries[1].mFlags.mFlags, 0x11u);

    // Assignment refills the map from the source's.
    Entry target;
    target.mResourceGroupMembership["other"] = 3.0f;
    target = knee;
    EXPECT_EQ(target.mResourceGroupMembership.size(), 2u);
    EXPECT_EQ(target.mResourceGroupMembership.count("other"), 0u);
}

TEST(SklNodeData, ACopyIsAFreshJointAndAssignmentCopiesOnlyThePose) {
    SklNodeData a;
    a.mNode.mName = Symbol("arm");
    a.mCachedPose.mTrans = Vector3(1, 2, 3);
    a.mScale = Vector3(1, 1, 1);
    a.mFlags = 0x6;
    SklNodeData copy(a);
    EXPECT_TRUE(copy.mNode.mName.IsEmpty());
    EXPECT_EQ(copy.mCachedPose.mTrans, Vector3());
    EXPECT_EQ(copy.mScale, Vector3(0, 0, 0));
    EXPECT_EQ(copy.mFlags, 0u);

    SklNodeData b;
    b.mNode.mName = Symbol("leg");
    b = a;
    EXPECT_EQ(b.mNode.mName, Symbol("leg"));
    EXPECT_EQ(b.mCachedPose.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(b.mFlags, 0x6u);

    // An element set without a value takes a default pose and keeps its node.
    DCArray<SklNodeData> nodes;
    nodes.SetSize(2);
    nodes[1].mNode.mName = Symbol("kept");
    nodes[1].mFlags = 9;
    nodes.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(nodes[1].mNode.mName, Symbol("kept"));
    EXPECT_EQ(nodes[1].mFlags, 0u);
}

class SkeletonInstanceTest : public SceneFixture {};

// An owned pose object that counts its deletions.
struct CountedPose : SkeletonInstance::OwnedPose {
    static int sDeleted;
    ~CountedPose() override { ++sDeleted; }
};
int CountedPose::sDeleted = 0;

TEST_F(SkeletonInstanceTest, ACopyTakesFreshJointsAndOneMoreReferenceOfEachKind) {
    MetaClassDescription* d = GetMetaClassDescription<SkeletonInstance>();
    auto* source = static_cast<SkeletonInstance*>(d->NewObject());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->mLastUpdateFrame, -1);
    Node* root = new Node;
    source->mpRootNode = root;
    source->mhSkeleton.SetObject(ResourceAddress("body.skl"));
    HandleObjectInfo* record = source->mhSkeleton.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(source->mNodes.SetSize(3));
    for (SklNodeData& n : source->mNodes) {
        n.mNode.mName = Symbol("bone");
        n.mFlags = 0x2;
    }
    source->mLastUpdateFrame = 12;
    source->mbIKPending = true;
    CountedPose::sDeleted = 0;
    source->mpOwnedPose = new CountedPose;
    WeakPtr<SkeletonInstance> watcher(source);
    const int32_t locks = record->GetLockCount(), handles = record->GetHandleCount();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(root->mRefCount, 1);

    auto* copy = static_cast<SkeletonInstance*>(EngineHeap::Alloc(sizeof(SkeletonInstance), alignof(SkeletonInstance)));
    ASSERT_NE(copy, nullptr);
    d->CopyConstructObject(copy, source);
    EXPECT_EQ(record->GetLockCount(), locks + 1);
    EXPECT_EQ(record->GetHandleCount(), handles + 1);
    EXPECT_EQ(root->mRefCount, 2);
    EXPECT_EQ(copy->mpRootNode.get(), root);
    ASSERT_EQ(copy->mNodes.GetSize(), 3);
    EXPECT_EQ(copy->mNodes.GetCapacity(), source->mNodes.GetCapacity());
    for (SklNodeData& n : copy->mNodes) {
        EXPECT_TRUE(n.mNode.mName.IsEmpty());
        EXPECT_EQ(n.mFlags, 0u);
    }
    EXPECT_EQ(copy->mLastUpdateFrame, 12);
    EXPECT_TRUE(copy->mbIKPending);
    EXPECT_EQ(copy->mpOwnedPose, nullptr);
    EXPECT_EQ(copy->mpWeakPointerSlot, nullptr) << "weak pointers to the source stay with it";

    d->DestroyObject(copy);
    EngineHeap::Free(copy);
    EXPECT_EQ(record->GetLockCount(), locks);
    EXPECT_EQ(record->GetHandleCount(), handles);
    EXPECT_EQ(root->mRefCount, 1);
    EXPECT_EQ(CountedPose::sDeleted, 0);
    EXPECT_EQ(watcher.Get(), source);

    d->DeleteObject(source);
    EXPECT_EQ(CountedPose::sDeleted, 1);
    EXPECT_EQ(record->GetLockCount(), 0);
    EXPECT_EQ(watcher.Get(), nullptr);
}

TEST_F(SkeletonInstanceTest, AnOwnerMakesOneInstancePerName) {
    Node owner;
    auto* a = owner.GetObjData<SkeletonInstance>(Symbol(), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(owner.GetObjData<SkeletonInstance>(Symbol(), true), a);
    EXPECT_EQ(owner.GetObjDataCount(), 1);
    EXPECT_EQ(owner.GetObjData<SkeletonInstance>(Symbol("extra"), false), nullptr);
    auto* b = owner.GetObjData<SkeletonInstance>(Symbol("extra"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(owner.GetObjData<SkeletonInstance>(Symbol(), false), a);
    EXPECT_EQ(owner.GetObjData<SkeletonInstance>(Symbol("extra"), false), b);
    EXPECT_EQ(owner.GetObjDataCount(), 2);
}

TEST_F(SkeletonInstanceTest, ItCollectsAndPreloadsItsSkeletonsRecord) {
    Skeleton stored;
    stored.mEntries.PushBack(Entry());
    const std::vector<uint8_t> bytes = StreamBytesOf(&stored, GetMetaClassDescription<Skeleton>());
    mGame->Put("body.skl", bytes);
    MetaClassDescription* d = GetMetaClassDescription<SkeletonInstance>();

    SkeletonInstance empty;
    Set<HandleObjectInfo*> records;
    EXPECT_EQ(Meta::PerformOperation(&empty, d, nullptr, MetaOperation_CollectHandleObjectInfos, &records),
              eMetaOp_Succeed);
    EXPECT_TRUE(records.empty());
    float priority = 1.0f;
    EXPECT_EQ(Meta::PerformOperation(&empty, d, nullptr, MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);

    SkeletonInstance instance;
    instance.mhSkeleton.SetObject(ResourceAddress("body.skl"));
    HandleObjectInfo* record = instance.mhSkeleton.GetHandleObjectInfo();
    EXPECT_EQ(Meta::PerformOperation(&instance, d, nullptr, MetaOperation_CollectHandleObjectInfos, &records),
              eMetaOp_Succeed);
    EXPECT_EQ(records, (Set<HandleObjectInfo*>{record}));
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::Preloading | HandleObjectInfo::Loaded));
    EXPECT_EQ(Meta::PerformOperation(&instance, d, nullptr, MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Preloading | HandleObjectInfo::Loaded));
    ASSERT_NE(instance.mhSkeleton.GetObject(), nullptr);
    EXPECT_EQ(instance.mhSkeleton->mEntries.GetSize(), 1);
}

} // namespace
