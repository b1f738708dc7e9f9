// The per-agent controller records (animation manager, walk animator, mover) and the
// controller set they share: descriptions, stored forms, references held by copies, and
// the global lists that copies must stay out of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "anim/ControllerSet.h"
#include "anim/PlaybackController.h"
#include "core/EngineHeap.h"
#include "meta/FunctionImpl.h"
#include "meta/MethodOptimizedImpl.h"
#include "movement/Mover.h"
#include "movement/WalkAnimator.h"
#include "resource/PropertySet.h"
#include "scene/Node.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

using PC = PlaybackController;

std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.emplace_back(m->mpName);
    return names;
}

// obj written alone as a JSON document.
std::string JsonOf(void* obj, MetaClassDescription* d) {
    Ptr<DataStream> text = EmptyStream();
    MetaStream_JSON w(MetaStreamInterface::eMode_Write);
    EXPECT_TRUE(w.Open(text, MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Serialize(obj, d, w), eMetaOp_Succeed);
    EXPECT_TRUE(w.Close());
    return TextOf(text);
}

// Copies obj through its description into a heap block, checks what check says of the
// copy, and destroys it again.
template <class T, class Check> void CopyThroughDescription(T* obj, Check check) {
    MetaClassDescription* d = GetMetaClassDescription<T>();
    auto* copy = static_cast<T*>(EngineHeap::Alloc(sizeof(T), alignof(T)));
    ASSERT_NE(copy, nullptr);
    d->CopyConstructObject(copy, obj);
    check(*copy);
    d->DestroyObject(copy);
    EngineHeap::Free(copy);
}

class ControllerRecords : public ::testing::Test {
protected:
    void SetUp() override {
        PC::CollectReleased();
        mBaseline = PC::GetCount();
        mA = new PC;
        mB = new PC;
    }
    void TearDown() override {
        mA = nullptr;
        mB = nullptr;
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
    }
    int32_t mBaseline = 0;
    Ptr<PC> mA, mB;
};

TEST_F(ControllerRecords, TheSetStoresItsCountAndOnlyElementFraming) {
    MetaClassDescription* d = GetMetaClassDescription<ControllerSet>();
    EXPECT_TRUE(d->mFlags & 0x100);
    EXPECT_EQ(MemberNames(d), std::vector<std::string>{"Baseclass_ContainerInterface"});
    EXPECT_NE(d->FindOperation(MetaOperation_Serialize), nullptr);

    ControllerSet set;
    EXPECT_EQ(MainSectionOf(&set, d), ByteBuilder().U32(0).Get());
    set.insert(mA);
    set.insert(mB);
    EXPECT_EQ(mA->GetRefCount(), 2);
    EXPECT_EQ(MainSectionOf(&set, d), ByteBuilder().U32(2).Get());

    // Each stored element reads as a fresh null pointer; the set keeps one.
    ControllerSet back;
    EXPECT_EQ(ReadSection(&back, d, ByteBuilder().U32(2).Get()), eMetaOp_Succeed);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back.begin(), nullptr);

    // JSON: the count and a sequence of empty elements, read back the same way.
    EXPECT_NE(JsonOf(&set, d).find("\"_0\":2,\"Set\":[{},{}]"), std::string::npos) << JsonOf(&set, d);
    ControllerSet fromJson;
    JsonRoundTrip(&set, &fromJson, d);
    ASSERT_EQ(fromJson.size(), 1u);
    EXPECT_EQ(*fromJson.begin(), nullptr);
    ControllerSet emptyBack;
    ControllerSet empty;
    EXPECT_NE(JsonOf(&empty, d).find("\"_0\":0,\"Set\":[]"), std::string::npos) << JsonOf(&empty, d);
    JsonRoundTrip(&empty, &emptyBack, d);
    EXPECT_TRUE(emptyBack.empty());
}

TEST_F(ControllerRecords, TheSetThroughItsContainerInterface) {
    ControllerSet set;
    ContainerInterface& c = set;
    c.RemoveElement(0); // empty: nothing
    EXPECT_EQ(c.GetSize(), 0);
    c.AddElement(0, nullptr, nullptr, nullptr); // a null element is a null pointer
    ASSERT_EQ(c.GetSize(), 1);
    EXPECT_EQ(*static_cast<Ptr<PC>*>(c.GetElement(0)), nullptr);
    c.AddElement(0, nullptr, &mA, nullptr);
    EXPECT_EQ(mA->GetRefCount(), 2);
    ASSERT_EQ(c.GetSize(), 2);
    c.RemoveElement(2); // at the size: nothing
    EXPECT_EQ(c.GetSize(), 2);
    c.RemoveElement(1); // the second in order: mA (null orders first)
    EXPECT_EQ(c.GetSize(), 1);
    EXPECT_EQ(mA->GetRefCount(), 1);
    EXPECT_EQ(GetMetaClassDescription<Ptr<PC>>()->GetTypeName(), "Ptr<PlaybackController>");
}

TEST_F(ControllerRecords, CopiesHoldOneMoreReferencePerControllerAndStayOutOfTheLists) {
    {
        ControllerSet set{mA, mB};
        CopyThroughDescription(&set, [&](ControllerSet& copy) {
            EXPECT_EQ(copy.size(), 2u);
            EXPECT_EQ(mA->GetRefCount(), 3);
        });
        EXPECT_EQ(mA->GetRefCount(), 2);
        EXPECT_EQ(mB->GetRefCount(), 2);
    }

    AnimationManager::List& managers = AnimationManager::GetList();
    const int32_t managerCount = managers.GetCount();
    auto* manager = static_cast<AnimationManager*>(GetMetaClassDescription<AnimationManager>()->NewObject());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(managers.GetTail(), manager);
    EXPECT_EQ(managers.GetCount(), managerCount + 1);
    manager->mpControllers.insert(mA);
    manager->mNames.insert(String("walk"));
    manager->mbLogsEvents = true;
    CopyThroughDescription(manager, [&](AnimationManager& copy) {
        EXPECT_EQ(mA->GetRefCount(), 3);
        EXPECT_EQ(copy.mpControllers.size(), 1u);
        EXPECT_EQ(copy.mNames.size(), 1u);
        EXPECT_TRUE(copy.mbLogsEvents);
        EXPECT_EQ(copy.mpPrev, nullptr);
        EXPECT_EQ(copy.mpNext, nullptr);
        EXPECT_EQ(managers.GetCount(), managerCount + 1);
    });
    EXPECT_EQ(mA->GetRefCount(), 2);
    EXPECT_EQ(managers.GetTail(), manager); // the copy's death left the list alone
    EXPECT_EQ(managers.GetCount(), managerCount + 1);
    GetMetaClassDescription<AnimationManager>()->DeleteObject(manager);
    EXPECT_EQ(managers.GetCount(), managerCount);
    EXPECT_EQ(mA->GetRefCount(), 1);

    WalkAnimator::List& walkers = WalkAnimator::GetList();
    const int32_t walkerCount = walkers.GetCount();
    auto* walker = static_cast<WalkAnimator*>(GetMetaClassDescription<WalkAnimator>()->NewObject());
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walkers.GetTail(), walker);
    walker->mpIdleController = mA;
    walker->mpEyeController = mA;
    walker->mpForwardController = mB;
    walker->mPrevPos = Vector3(1, 2, 3);
    walker->mIdleScaleRange = TRange<float>(0.5f, 2.0f);
    walker->mForwardAnimCallbacks.Add(MakeFunctionCallback(+[](PC*) {}));
    CopyThroughDescription(walker, [&](WalkAnimator& copy) {
        EXPECT_EQ(mA->GetRefCount(), 5);
        EXPECT_EQ(mB->GetRefCount(), 3);
        EXPECT_EQ(copy.mpIdleController, mA);
        EXPECT_EQ(copy.mpForwardController, mB);
        EXPECT_EQ(copy.mPrevPos, Vector3(1, 2, 3));
        EXPECT_EQ(copy.mPrevQuat, Quaternion(0, 0, 0, 1));
        EXPECT_EQ(copy.mIdleScaleRange, TRange<float>(0.5f, 2.0f));
        EXPECT_EQ(copy.mForwardAnimCallbacks.Count(), 0);
        EXPECT_EQ(copy.mpPrev, nullptr);
        EXPECT_EQ(copy.mpNext, nullptr);
    });
    EXPECT_EQ(mA->GetRefCount(), 3);
    EXPECT_EQ(walkers.GetTail(), walker);
    EXPECT_EQ(walker->mForwardAnimCallbacks.Count(), 1);
    GetMetaClassDescription<WalkAnimator>()->DeleteObject(walker);
    EXPECT_EQ(walkers.GetCount(), walkerCount);
    EXPECT_EQ(mA->GetRefCount(), 1);
    EXPECT_EQ(mB->GetRefCount(), 1);

    Mover::List& movers = Mover::GetList();
    const int32_t moverCount = movers.GetCount();
    auto* mover = static_cast<Mover*>(GetMetaClassDescription<Mover>()->NewObject());
    ASSERT_NE(mover, nullptr);
    mover->mControllers.insert(mA);
    mover->mControllers.insert(mB);
    mover->mFlags = Mover::eDisabled;
    CopyThroughDescription(mover, [&](Mover& copy) {
        EXPECT_EQ(mA->GetRefCount(), 3);
        EXPECT_EQ(mB->GetRefCount(), 3);
        EXPECT_EQ(copy.mFlags, uint32_t(Mover::eDisabled));
        EXPECT_EQ(copy.mpPrev, nullptr);
        EXPECT_EQ(movers.GetCount(), moverCount + 1);
    });
    EXPECT_EQ(mA->GetRefCount(), 2);
    EXPECT_EQ(movers.GetTail(), mover);
    GetMetaClassDescription<Mover>()->DeleteObject(mover);
    EXPECT_EQ(movers.GetCount(), moverCount);
    EXPECT_EQ(mA->GetRefCount(), 1);
}

TEST_F(ControllerRecords, TheRecordsDescriptions) {
    struct Row {
        MetaClassDescription* d;
        const char* name;
        std::vector<std::string> members;
        bool preloadAndCollect; // operations 54 and 62
    };
    const Row rows[] = {
        {GetMetaClassDescription<AnimationManager>(), "AnimationManager", {"mpAgent", "mpControllers", "mbLogsEvents"}, false},
        {GetMetaClassDescription<WalkAnimator>(), "WalkAnimator",
         {"mpAgent", "mpIdleController", "mpFaceIdleController", "mpEyeController", "mpTalkController",
          "mpForwardController", "mPrevPos", "mPrevQuat", "mIdleScaleRange", "mIdleForceStart"},
         true},
        {GetMetaClassDescription<Mover>(), "Mover", {"mpAgent"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.d->GetTypeName(), row.name);
        EXPECT_EQ(MemberNames(row.d), row.members);
        EXPECT_EQ(row.d->FindOperation(MetaOperation_PreloadDependantResources) != nullptr, row.preloadAndCollect);
        EXPECT_EQ(row.d->FindOperation(MetaOperation_CollectHandleObjectInfos) != nullptr, row.preloadAndCollect);
    }
}

TEST_F(ControllerRecords, AnAgentsManagerIsMadeOnceOnItsNode) {
    AnimationManager::List& managers = AnimationManager::GetList();
    const int32_t before = managers.GetCount();
    Ptr<Node> node = Node::Create();
    EXPECT_EQ(node->GetObjData<AnimationManager>(Symbol(), false), nullptr);
    AnimationManager* m = node->GetObjData<AnimationManager>(Symbol(), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(managers.GetTail(), m);
    EXPECT_EQ(node->GetObjData<AnimationManager>(Symbol(), true), m);
    EXPECT_EQ(node->GetObjDataCount(), 1);
    EXPECT_EQ(managers.GetCount(), before + 1);
    m->mpControllers.insert(mA);
    node = nullptr; // the manager dies with the node and gives its reference back
    EXPECT_EQ(managers.GetCount(), before);
    EXPECT_EQ(mA->GetRefCount(), 1);
}

class WalkAnimatorRecords : public SceneFixture {};

TEST_F(WalkAnimatorRecords, ItCollectsOneRecordPerSlotAndPreloadsThemAll) {
    WalkAnimator walker;
    Handle<Animation> idle(ResourceAddress("idle.anm"));
    Handle<Chore> idleChore(ResourceAddress("idle.chore")), eyes(ResourceAddress("eyes.chore"));
    walker.mIdleAnim.mhAnim = idle;
    walker.mIdleAnim.mhChore = idleChore; // the animation stands for the slot
    walker.mEyesAnim.mhChore = eyes;      // a chore alone does
    Set<HandleObjectInfo*> records;
    MetaClassDescription* d = GetMetaClassDescription<WalkAnimator>();
    EXPECT_EQ(Meta::PerformOperation(&walker, d, nullptr, MetaOperation_CollectHandleObjectInfos, &records),
              eMetaOp_Succeed);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_TRUE(records.Contains(idle.GetHandleObjectInfo()));
    EXPECT_TRUE(records.Contains(eyes.GetHandleObjectInfo()));

    const int32_t handles = idle.GetHandleObjectInfo()->GetHandleCount();
    CopyThroughDescription(&walker, [&](WalkAnimator& copy) {
        EXPECT_EQ(idle.GetHandleObjectInfo()->GetHandleCount(), handles + 1);
        EXPECT_EQ(copy.mEyesAnim.mhChore.GetHandleObjectInfo(), eyes.GetHandleObjectInfo());
    });
    EXPECT_EQ(idle.GetHandleObjectInfo()->GetHandleCount(), handles);

    float priority = 1.0f;
    EXPECT_EQ(Meta::PerformOperation(&walker, d, nullptr, MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
}

} // namespace
