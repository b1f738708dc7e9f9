// HandleLock<T>: its lock through copies, reads and conversions, its stored forms, and
// operation 48 of the handle types.
#include <gtest/gtest.h>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "meta/DCArray.h"
#include "resource/Handle.h"
#include "scene/Scene.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

// A resource type whose object counts the lock operations the cache runs on it.
struct LockProbe {
    static int sLocks;
    static int sUnlocks;
    GE_META_CLASS("SceneTest::LockProbe", 0);
    static constexpr const char* kMetaExtension = "lockprobe";
};
int LockProbe::sLocks = 0;
int LockProbe::sUnlocks = 0;

int ProbeLock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++LockProbe::sLocks;
    return eMetaOp_Succeed;
}
int ProbeUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++LockProbe::sUnlocks;
    return eMetaOp_Succeed;
}
void LockProbe::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Lock, &ProbeLock);
    d.InstallOperation(MetaOperation_Unlock, &ProbeUnlock);
}

struct LockHolder {
    HandleLock<Scene> mhScene;
    GE_META_CLASS("SceneTest::LockHolder", 0) { GE_META_MEMBER(d, LockHolder, mhScene, 0); }
};

class SceneHandleLockTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        GetMetaClassDescription<Scene>(); // found by their extensions
        GetMetaClassDescription<LockProbe>();
        LockProbe::sLocks = LockProbe::sUnlocks = 0;
    }
    // A record of name holding a probe object, as the cache makes for a loaded resource.
    HandleObjectInfo* LoadedProbe(const char* name) {
        MetaClassDescription* d = GetMetaClassDescription<LockProbe>();
        return mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name)), d->NewObject(), d).get();
    }
    static int ConvertFrom(HandleLock<LockProbe>& lock, void* from, MetaClassDescription* fromDesc) {
        MetaConvertFromArgs args;
        args.mpFromObject = from;
        args.mpFromObjDescription = fromDesc;
        return Meta::PerformOperation(&lock, GetMetaClassDescription<HandleLock<LockProbe>>(), nullptr,
                                      MetaOperation_ConvertFrom, &args);
    }
    static uint64_t SceneClassHash() { return GetMetaClassDescription<Scene>()->GetNameSymbol().GetCRC(); }
};

TEST_F(SceneHandleLockTest, CopiesHoldOneLockEachForTheirLifetime) {
    HandleLock<Scene> lock(Handle<Scene>(ResourceAddress("a.scene")));
    HandleObjectInfo* record = lock.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetLockCount(), 1);
    {
        HandleLock<Scene> copy(lock);
        EXPECT_EQ(record->GetLockCount(), 2);
        MetaClassDescription* d = GetMetaClassDescription<HandleLock<Scene>>();
        void* described = d->NewObject();
        d->CopyConstructObject(described, &lock);
        EXPECT_EQ(record->GetLockCount(), 3);
        d->DeleteObject(described);
        EXPECT_EQ(record->GetLockCount(), 2);
    }
    EXPECT_EQ(record->GetLockCount(), 1);
}

TEST_F(SceneHandleLockTest, ReadingHoldsExactlyOneLockOnTheRecordRead) {
    Handle<Scene> a(ResourceAddress("a.scene")), b(ResourceAddress("b.scene"));
    HandleObjectInfo* ra = a.GetHandleObjectInfo();
    HandleObjectInfo* rb = b.GetHandleObjectInfo();
    MetaClassDescription* d = GetMetaClassDescription<HandleLock<Scene>>();
    auto stored = [&](const char* name) { return ByteBuilder().Sym(name).U64(SceneClassHash()).Get(); };
    HandleLock<Scene> lock;
    EXPECT_EQ(ReadSection(&lock, d, stored("a.scene")), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), ra);
    EXPECT_EQ(ra->GetLockCount(), 1);
    // The same name again takes no second lock; another moves the one lock.
    EXPECT_EQ(ReadSection(&lock, d, stored("a.scene")), eMetaOp_Succeed);
    EXPECT_EQ(ra->GetLockCount(), 1);
    EXPECT_EQ(ReadSection(&lock, d, stored("b.scene")), eMetaOp_Succeed);
    EXPECT_EQ(ra->GetLockCount(), 0);
    EXPECT_EQ(rb->GetLockCount(), 1);
    // An empty name leaves the handle and its lock as they were.
    EXPECT_EQ(ReadSection(&lock, d, ByteBuilder().U64(0).Get()), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), rb);
    EXPECT_EQ(rb->GetLockCount(), 1);
}

TEST_F(SceneHandleLockTest, ConvertingFromTheHeldNameNeverUnlocks) {
    HandleObjectInfo* held = LoadedProbe("held.lockprobe");
    HandleObjectInfo* other = LoadedProbe("other.lockprobe");
    HandleLock<LockProbe> lock(held);
    EXPECT_EQ(held->GetLockCount(), 1);
    EXPECT_EQ(LockProbe::sLocks, 1);

    String same("held.lockprobe");
    EXPECT_EQ(ConvertFrom(lock, &same, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), held);
    EXPECT_EQ(held->GetLockCount(), 1);
    EXPECT_EQ(LockProbe::sUnlocks, 0);

    String elsewhere("other.lockprobe");
    EXPECT_EQ(ConvertFrom(lock, &elsewhere, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), other);
    EXPECT_EQ(held->GetLockCount(), 0);
    EXPECT_EQ(other->GetLockCount(), 1);
    EXPECT_EQ(LockProbe::sUnlocks, 1);

    // From a typed handle: the lock moves back; from an unrelated type: refused.
    Handle<LockProbe> back(held);
    EXPECT_EQ(ConvertFrom(lock, &back, GetMetaClassDescription<Handle<LockProbe>>()), eMetaOp_Succeed);
    EXPECT_EQ(held->GetLockCount(), 1);
    EXPECT_EQ(other->GetLockCount(), 0);
    float number = 1.0f;
    EXPECT_EQ(ConvertFrom(lock, &number, GetMetaClassDescription<float>()), eMetaOp_Fail);
    EXPECT_EQ(held->GetLockCount(), 1);

    String text("other.lockprobe");
    EXPECT_EQ(Meta::PerformOperation(&lock, GetMetaClassDescription<HandleLock<LockProbe>>(), nullptr,
                                     MetaOperation_FromString, &text),
              eMetaOp_Succeed);
    EXPECT_EQ(held->GetLockCount(), 0);
    EXPECT_EQ(other->GetLockCount(), 1);
    String name;
    EXPECT_EQ(Meta::PerformOperation(&lock, GetMetaClassDescription<HandleLock<LockProbe>>(), nullptr,
                                     MetaOperation_ToString, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(name, Symbol("other.lockprobe").AsString());
}

TEST_F(SceneHandleLockTest, StoredAsNameAndClassInABlockOrBareInAnArray) {
    LockHolder empty;
    EXPECT_EQ(MainSectionOf(&empty, GetMetaClassDescription<LockHolder>()),
              ByteBuilder().Block(ByteBuilder().U64(0)).Get());
    LockHolder named;
    named.mhScene = Handle<Scene>(ResourceAddress("a.scene"));
    EXPECT_EQ(MainSectionOf(&named, GetMetaClassDescription<LockHolder>()),
              ByteBuilder().Block(ByteBuilder().Sym("a.scene").U64(SceneClassHash())).Get());

    DCArray<HandleLock<Scene>> array;
    array.PushBack(HandleLock<Scene>());
    array.PushBack(named.mhScene);
    EXPECT_EQ(MainSectionOf(&array, GetMetaClassDescription<DCArray<HandleLock<Scene>>>()),
              ByteBuilder().U32(2).U64(0).Sym("a.scene").U64(SceneClassHash()).Get());
    HandleObjectInfo* record = named.mhScene.GetHandleObjectInfo();
    EXPECT_EQ(record->GetLockCount(), 2);
    array.ClearElements();
    EXPECT_EQ(record->GetLockCount(), 1);
}

TEST_F(SceneHandleLockTest, VersionFourStreamsHoldATextWhoseExtensionGivesTheType) {
    MetaClassDescription* d = GetMetaClassDescription<HandleLock<Scene>>();
    HandleLock<Scene> lock;
    EXPECT_EQ(ReadSection(&lock, d, ByteBuilder().Str("old.scene").Get(), kTagVersion4), eMetaOp_Succeed);
    ASSERT_FALSE(lock.IsEmpty());
    EXPECT_EQ(lock.GetObjectName(), Symbol("old.scene"));
    EXPECT_EQ(lock.GetObjectClass(), GetMetaClassDescription<Scene>());
    EXPECT_EQ(lock.GetHandleObjectInfo()->GetLockCount(), 1);

    HandleLock<Scene> probe;
    EXPECT_EQ(ReadSection(&probe, d, ByteBuilder().Str("x.lockprobe").Get(), kTagVersion4), eMetaOp_Succeed);
    EXPECT_EQ(probe.GetObjectClass(), GetMetaClassDescription<LockProbe>());

    HandleLock<Scene> none;
    EXPECT_EQ(ReadSection(&none, d, ByteBuilder().Str("").Get(), kTagVersion4), eMetaOp_Succeed);
    EXPECT_TRUE(none.IsEmpty());
}

using SceneHandleValue = ComputedValueDerived<Handle<Scene>>;

int CreateValue(MetaCreateComputedValueArgs& args) {
    Handle<Scene> handle;
    return Meta::PerformOperation(&handle, GetMetaClassDescription<Handle<Scene>>(), nullptr,
                                  MetaOperation_CreateComputedValue, &args);
}

TEST_F(SceneHandleLockTest, ComputedHandleValuesTakeTheBufferOrAPoolBlock) {
    alignas(SceneHandleValue) unsigned char buffer[sizeof(SceneHandleValue)];
    MetaCreateComputedValueArgs inPlace;
    inPlace.mpBuffer = buffer;
    inPlace.mBufferSize = sizeof buffer;
    ASSERT_EQ(CreateValue(inPlace), eMetaOp_Succeed);
    EXPECT_EQ(static_cast<void*>(inPlace.mpValue), static_cast<void*>(buffer));
    auto* value = static_cast<SceneHandleValue*>(inPlace.mpValue);
    EXPECT_TRUE(value->mValue.IsEmpty());
    EXPECT_TRUE(value->mAdditiveValue.IsEmpty());
    EXPECT_EQ(value->mContribution, 0.0f);
    EXPECT_EQ(value->mAdditivePassThrough, 1.0f);
    // Releasing gives back both handles' references.
    Handle<Scene> a(ResourceAddress("a.scene"));
    value->mValue = a;
    value->mAdditiveValue = a;
    EXPECT_EQ(a.GetHandleObjectInfo()->GetHandleCount(), 4);
    ComputedValueBase::Release(value);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetHandleCount(), 2);

    BlockPool* pool = BlockPool::FindForSize(sizeof(SceneHandleValue));
    ASSERT_NE(pool, nullptr);
    const size_t inUse = pool->GetBytesInUse();
    MetaCreateComputedValueArgs pooled;
    pooled.mpBuffer = buffer;
    pooled.mBufferSize = sizeof buffer - 1;
    ASSERT_EQ(CreateValue(pooled), eMetaOp_Succeed);
    ASSERT_NE(pooled.mpValue, nullptr);
    EXPECT_NE(static_cast<void*>(pooled.mpValue), static_cast<void*>(buffer));
    EXPECT_EQ(pool->GetBytesInUse(), inUse + pool->GetBlockSize());
    ComputedValueBase::Release(pooled.mpValue);
    EXPECT_EQ(pool->GetBytesInUse(), inUse);
}

TEST_F(SceneHandleLockTest, AComputedValueThatCannotBeHadIsNullAndStillDone) {
    BlockPool* pool = BlockPool::FindForSize(sizeof(SceneHandleValue));
    ASSERT_NE(pool, nullptr);
    // Take every free block so that the next request must grow the pool from the heap.
    std::vector<void*> taken;
    while (pool->GetBytesInUse() < pool->GetSize()) taken.push_back(pool->Alloc());
    MetaCreateComputedValueArgs args;
    args.mpValue = reinterpret_cast<ComputedValueBase*>(&args); // must be overwritten
    EngineHeap::FailNthAllocation(1);
    const int result = CreateValue(args);
    EngineHeap::FailNthAllocation(0);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(args.mpValue, nullptr);
    for (void* block : taken) pool->Free(block);
}

} // namespace
