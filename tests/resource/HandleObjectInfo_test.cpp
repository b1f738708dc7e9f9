#include <gtest/gtest.h>

#include "resource/Handle.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::CacheFixture;
using test::NestedNote;
using test::Note;
using HOI = HandleObjectInfo;

class HandleObjectInfoTest : public CacheFixture {};

TEST_F(HandleObjectInfoTest, AHandleLoadsItsResourceOnFirstAccess) {
    PutNote("a.note", 7);
    Handle<Note> h(ResourceAddress("a.note"));
    HOI* record = h.GetHandleObjectInfo();
    ASSERT_NE(record, mCache->GetEmptyRecord());
    EXPECT_EQ(record->GetFlags(), HOI::InCache | HOI::LoadOnDemand | HOI::LocateBySearch);
    EXPECT_EQ(Note::sLive, 0);

    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mValue, 7);
    EXPECT_EQ(h->mText, "a.note");
    EXPECT_EQ(h->mpAttached, record);
    EXPECT_EQ(record->GetFlags(), HOI::InCache | HOI::Loaded | HOI::LocateBySearch);
    EXPECT_EQ(record->mpLocation.get(), mGame);
    EXPECT_TRUE(h.IsLoaded());
    EXPECT_GE(record->GetSizeKB(), 1);

    // A second handle shares the record and its object.
    Handle<Note> again(ResourceAddress("a.note"));
    EXPECT_EQ(again.GetHandleObjectInfo(), record);
    EXPECT_EQ(again.GetObject(), h.GetObject());
    EXPECT_EQ(Note::sLive, 1);
}

TEST_F(HandleObjectInfoTest, AMissingResourceStaysFailedUntilFailedRecordsAreReset) {
    Handle<Note> h(ResourceAddress("late.note"));
    EXPECT_EQ(h.GetObject(), nullptr);
    HOI* record = h.GetHandleObjectInfo();
    EXPECT_TRUE(record->HasFlags(HOI::LoadFailed));
    EXPECT_FALSE(h.IsLoaded());

    PutNote("late.note", 3);
    EXPECT_EQ(h.GetObject(), nullptr) << "a failed record does not retry by itself";
    EXPECT_FALSE(record->Load());

    mCache->ResetFailedRecords();
    EXPECT_EQ(record->GetFlags() & 0xf000u, HOI::LoadOnDemand);
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mValue, 3);
}

TEST_F(HandleObjectInfoTest, ALoadOfTheRecordFromInsideItsOwnLoadAnswersFalse) {
    NestedNote nested;
    nested.mValue = 11;
    mGame->Put("n.nest", test::StoredBytes(&nested, GetMetaClassDescription<NestedNote>()));
    Handle<NestedNote> h(ResourceAddress("n.nest"));
    NestedNote::spRecord = h.GetHandleObjectInfo();
    NestedNote::sInnerAnswer = true;

    ASSERT_NE(h.GetObject(), nullptr);
    NestedNote::spRecord = nullptr;
    EXPECT_EQ(h->mValue, 11);
    EXPECT_FALSE(NestedNote::sInnerAnswer);
    EXPECT_TRUE(NestedNote::sLoadingSeenInside) << "the inner call must not clear Loading";
    EXPECT_FALSE(h.GetHandleObjectInfo()->HasFlags(HOI::Loading));
}

TEST_F(HandleObjectInfoTest, RecordsFollowTheKindOfTheirAddress) {
    auto* other = new test::MemoryLocation("Other", "/mem/other/"); // registered, not mounted
    other->Put("a.note", test::NoteBytes(1, "x"));
    PutNote("a.note", 2);

    struct Row {
        const char* address;
        uint32_t flags;       // LocateBySearch and CacheOnly bits expected
        ResourceConcreteLocation* location; // known at creation
        ResourceAddress unresolved;         // GetAddress(false)
    };
    const ResourceAddress gameDir("/mem/game/", kAddressFile);
    const ResourceAddress otherDir("/mem/other/", kAddressFile);
    const Row rows[] = {
        {"locator:a.note", HOI::LocateBySearch, nullptr, ResourceAddress(Symbol("a.note"), kAddressLocator)},
        {"qmcache:a.note", HOI::LocateBySearch | HOI::CacheOnly, nullptr,
         ResourceAddress(Symbol("a.note"), kAddressCache)},
        // An explicit location that a search by name also finds.
        {"/mem/game/a.note", HOI::LocateBySearch, mGame, ResourceAddress(Symbol("a.note"), kAddressLocator)},
        // One the search does not find.
        {"/mem/other/a.note", 0, other, otherDir.MakeChildAddress(Symbol("a.note"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        HOI* record = HOI::Create(ResourceAddress(row.address), GetMetaClassDescription<Note>(), nullptr);
        record->ModifyRefCount(1);
        EXPECT_EQ(record->GetObjectName(), Symbol("a.note"));
        EXPECT_EQ(record->GetFlags() & (HOI::LocateBySearch | HOI::CacheOnly), row.flags);
        EXPECT_EQ(record->mpLocation.get(), row.location);
        EXPECT_EQ(record->GetAddress(false), row.unresolved);
        record->ModifyRefCount(-1);
    }
    HOI* empty = HOI::Create(ResourceAddress(), nullptr, nullptr);
    EXPECT_EQ(empty->GetFlags(), 0u);
    EXPECT_TRUE(empty->GetAddress(false).IsEmpty());
    empty->ModifyRefCount(1);
    empty->ModifyRefCount(-1);
    EXPECT_EQ(HOI::DestroyUnreferenced(), 5);
}

TEST_F(HandleObjectInfoTest, RecordsOfOneNameAreToldApartByAddressKind) {
    auto* other = new test::MemoryLocation("Other", "/mem/other/");
    other->Put("a.note", test::NoteBytes(1, "x"));
    PutNote("a.note", 2);
    Handle<Note> located(ResourceAddress("locator:a.note"));
    Handle<Note> explicitOne(ResourceAddress("/mem/other/a.note"));
    Handle<Note> cached(ResourceAddress("qmcache:a.note"));
    ASSERT_NE(located.GetHandleObjectInfo(), explicitOne.GetHandleObjectInfo());
    ASSERT_NE(located.GetHandleObjectInfo(), cached.GetHandleObjectInfo());

    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("a.note")).get(), located.GetHandleObjectInfo());
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("/mem/other/a.note")).get(),
              explicitOne.GetHandleObjectInfo());
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("qmcache:a.note")).get(), cached.GetHandleObjectInfo());
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("/mem/none/a.note")).get(), mCache->GetEmptyRecord());
    EXPECT_EQ(explicitOne->mValue, 1);
    EXPECT_EQ(located->mValue, 2);
}

TEST_F(HandleObjectInfoTest, SizesAreKilobytesRoundedUpAndSaturated) {
    const struct {
        uint64_t bytes;
        uint16_t kb;
    } rows[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {67106816, 65534}, {67106817, 0xFFFF}, {~0ull - 2000, 0xFFFF}};
    for (const auto& row : rows) {
        EXPECT_EQ(HOI::ToKilobytes(row.bytes), row.kb) << row.bytes;
    }
}

TEST_F(HandleObjectInfoTest, ALastReleaseBackToTheCacheCountsAsIdleOnlyWithoutObject) {
    // Idle records are released by the next budget check; loaded and kept ones stay.
    const struct {
        const char* what;
        uint32_t flags;
        bool released;
    } rows[] = {{"not loaded", 0, true}, {"loaded", HOI::Loaded, false}, {"kept", HOI::KeepLoaded, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HOI* record = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("idle.note")), nullptr,
                                                     GetMetaClassDescription<Note>()).get();
        record->SetFlag(row.flags, true);
        {
            HandleBase h(record);
            EXPECT_EQ(record->GetHandleCount(), 2);
        }
        EXPECT_EQ(HOI::ReleaseIdle(), row.released ? 1 : 0);
        EXPECT_EQ(record->HasFlags(HOI::InCache), !row.released);
        record->SetFlag(row.flags, false);
        mCache->ReleaseHandleObjectInfo(record);
        HOI::DestroyUnreferenced();
    }
}

TEST_F(HandleObjectInfoTest, UnloadRefusesWhatMustStayAndOtherwiseLeavesARecordToReload) {
    PutNote("u.note", 5);
    const struct {
        const char* what;
        void (*prepare)(HOI&);
        bool unloads;
    } rows[] = {
        {"unlocked", [](HOI&) {}, true},
        {"locked", [](HOI& r) { r.ModifyLockCount(1); }, false},
        {"drawn this pass", [](HOI& r) { r.StampRendered(); }, false},
        {"kept", [](HOI& r) { r.SetKeepLoaded(true); }, false},
        {"failed", [](HOI& r) { r.SetFlag(HOI::LoadFailed, true); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Handle<Note> h(ResourceAddress("u.note"));
        HOI* record = h.GetHandleObjectInfo();
        ASSERT_NE(h.GetObject(), nullptr);
        row.prepare(*record);
        EXPECT_EQ(record->Unload(), row.unloads);
        EXPECT_EQ(record->GetObject() == nullptr, row.unloads);
        if (row.unloads) {
            EXPECT_EQ(record->GetFlags() & 0xff000u, HOI::LoadOnDemand | HOI::Unloaded);
            EXPECT_EQ(h->mValue, 5) << "the next use reloads";
        }
        // Undo, so the record can go.
        if (record->GetLockCount()) record->ModifyLockCount(-1);
        record->SetKeepLoaded(false);
        record->SetFlag(HOI::LoadFailed, false);
        HOI::AdvanceRenderPass();
        mCache->ReleaseHandle(h);
        HOI::DestroyUnreferenced();
    }
    HandleObjectInfo* never = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("never.note")), nullptr,
                                                              GetMetaClassDescription<Note>()).get();
    EXPECT_FALSE(never->Unload()) << "a record never loaded has nothing to unload";
}

TEST_F(HandleObjectInfoTest, UpdateFrameDestroysRecordsNothingHolds) {
    PutNote("kept.note", 1);
    {
        Handle<Note> unused(ResourceAddress("gone.note"));
        Handle<Note> used(ResourceAddress("kept.note"));
        ASSERT_NE(used.GetObject(), nullptr);
        EXPECT_EQ(HOI::GetRecordCount(), mRecordsBefore + 2);
    }
    mCache->UpdateFrame();
    // The unused record only the cache held is released and destroyed; the loaded one
    // stays cached.
    EXPECT_EQ(HOI::GetRecordCount(), mRecordsBefore + 1);
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("gone.note")));
    EXPECT_TRUE(mCache->HasHandleObjectInfo(ResourceAddress("kept.note")));
}

TEST_F(HandleObjectInfoTest, LocksReachTheObjectOnlyOnTheFirstAndLastLock) {
    PutNote("l.note", 1);
    Handle<Note> h(ResourceAddress("l.note"));
    HOI* record = h.GetHandleObjectInfo();
    record->ModifyLockCount(1); // before the object exists: remembered, given on attach
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mLocks, 1);
    record->ModifyLockCount(1);
    EXPECT_EQ(h->mLocks, 1);
    record->ModifyLockCount(-1);
    EXPECT_EQ(h->mLocks, 1);
    record->ModifyLockCount(-1);
    EXPECT_EQ(h->mLocks, 0);
}

} // namespace

namespace {

// How a patch set swaps what a name loads: the record is unloaded, forgets the location
// it found, and its next use searches again.
TEST_F(HandleObjectInfoTest, ARecordThatForgetsItsLocationFindsTheNewHolderOnItsNextLoad) {
    PutNote("swap.note", 1);
    Handle<Note> h(ResourceAddress("swap.note"));
    ASSERT_EQ(h->mValue, 1);
    HOI* record = h.GetHandleObjectInfo();

    auto* patch = new test::MemoryLocation("Patch", "/mem/patch/");
    patch->Put("swap.note", test::NoteBytes(2, "patched"));
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Patch"), 100, Ptr<ResourceLogicalLocation>(patch)));

    EXPECT_TRUE(record->Unload());
    EXPECT_EQ(h->mValue, 1) << "a record keeps the location it found";
    EXPECT_TRUE(record->Unload());
    record->ForgetLocation();
    EXPECT_EQ(h->mValue, 2);
    EXPECT_EQ(record->mpLocation.get(), patch);

    // A record made for an explicit location keeps it.
    Handle<Note> fixed(ResourceAddress("/mem/game/swap.note"));
    ASSERT_FALSE(fixed.GetHandleObjectInfo()->HasFlags(HOI::LocateBySearch));
    fixed.GetHandleObjectInfo()->ForgetLocation();
    EXPECT_EQ(fixed.GetHandleObjectInfo()->mpLocation.get(), mGame);
    EXPECT_EQ(fixed->mValue, 1);
}

} // namespace
