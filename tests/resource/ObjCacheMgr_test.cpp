#include <gtest/gtest.h>

#include <vector>

#include "core/FunctionBase.h"
#include "resource/Handle.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::Note;
using test::TestGauge;
using HOI = HandleObjectInfo;

class ObjCacheMgrTest : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        ResourceRuntimeHooks::SetHeapGauge(&mGauge);
        ResourceRuntimeHooks::SetDeviceMemory(&mGauge);
    }
    // Runs the budget check at t = 0 (the first check: it only starts the clock) and at
    // t = 6.
    void RunBudgetCheck() {
        sNow = 0.0;
        mCache->MakeRoom();
        sNow = 6.0;
        mCache->MakeRoom();
    }
    TestGauge mGauge;
};

// What every purge spares, and what only the budget check's heap purge spares.
TEST_F(ObjCacheMgrTest, EachPurgeSparesWhatItMust) {
    enum Purge { kHeapCheck, kHeapAll, kDeviceCheck, kDeviceAll, kPurgeCount };
    const struct {
        const char* what;
        int framesAgo;
        void (*prepare)(HOI&);
        bool unloaded[kPurgeCount];
    } rows[] = {
        {"old", 5, [](HOI&) {}, {true, true, true, true}},
        {"used two frames ago", 2, [](HOI&) {}, {true, true, true, true}},
        {"locked", 5, [](HOI& r) { r.ModifyLockCount(1); }, {false, false, false, false}},
        {"loading", 5, [](HOI& r) { r.SetFlag(HOI::Loading, true); }, {false, false, false, false}},
        {"kept", 5, [](HOI& r) { r.SetKeepLoaded(true); }, {false, false, false, false}},
        {"drawn this pass", 5, [](HOI& r) { r.StampRendered(); }, {false, false, false, false}},
        {"deferred", 5, [](HOI& r) { r.SetDeferUnload(true); }, {false, true, true, true}},
        {"used this frame", 0, [](HOI&) {}, {false, true, false, true}},
        {"used last frame", 1, [](HOI&) {}, {false, true, false, true}},
    };
    const char* purges[] = {"heap check", "heap with recent", "device check", "device with recent"};
    for (const auto& row : rows) {
        for (int purge = 0; purge < kPurgeCount; ++purge) {
            SCOPED_TRACE(testing::Message() << row.what << ", " << purges[purge]);
            ShutDownCache();
            mCache = new ObjCacheMgr;
            bool device = purge == kDeviceCheck || purge == kDeviceAll;
            mGauge = TestGauge();
            mGauge.mBudget = 1000000;
            mGauge.mBase = device ? 0 : 660000;
            mGauge.mSecondaryBudget = device ? 1000000 : 0;
            mGauge.mSecondaryInUse = device ? 660000 : 0;
            HOI* record = MakeLoaded("target.note", device ? 0 : 300000, row.framesAgo, device ? 300000 : 0);
            HandleBase holder(record); // keeps the record to look at; unloading goes on
            row.prepare(*record);
            switch (purge) {
            case kHeapCheck:
            case kDeviceCheck: RunBudgetCheck(); break;
            case kHeapAll: mCache->FreeHeapMemory(200000, -1, nullptr, true); break;
            case kDeviceAll: mCache->FreeSecondaryMemory(300000, true); break;
            }
            EXPECT_EQ(record->GetObject() == nullptr, row.unloaded[purge]);
            // Undo what keeps it, so shutdown can take it.
            if (record->GetLockCount()) record->ModifyLockCount(-1);
            record->SetFlag(HOI::Loading, false);
            HOI::AdvanceRenderPass();
        }
    }
}

TEST_F(ObjCacheMgrTest, TheHeapPurgeTakesTheOldestFirstThenTheLargest) {
    mGauge.mBudget = 1000000;
    mGauge.mBase = 310000; // 960,000 in use with the notes below
    MakeLoaded("small.note", 50000, 7);
    MakeLoaded("big.note", 300000, 5);
    HOI* middle = MakeLoaded("middle.note", 100000, 5);
    HOI* largest = MakeLoaded("largest.note", 200000, 1); // used last frame
    RunBudgetCheck();
    // Low mark 50,000 and target 200,000: one attempt asks for 200,000 bytes and
    // frees the oldest, then the largest of the next frame, until 760,000 are in use.
    EXPECT_EQ(mGauge.mSpareRequests, std::vector<uint32_t>({200000}));
    // Unloaded records that only the cache held are released and destroyed.
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("small.note")));
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("big.note")));
    EXPECT_NE(middle->GetObject(), nullptr);
    EXPECT_NE(largest->GetObject(), nullptr);
    EXPECT_EQ(Note::sLive, 2);
}

TEST_F(ObjCacheMgrTest, ThePurgeRunsBelowTheLowMarkAndAsksForTheTarget) {
    const struct {
        uint32_t budget, used, secondaryBudget, secondaryUsed;
        std::vector<uint32_t> asked;
    } rows[] = {
        {1000000, 960000, 0, 0, {200000}},
        {1000000, 950001, 0, 0, {200000}},
        {1000000, 950000, 0, 0, {}},
        {1000000, 1200000, 0, 0, {200000}},
        // Device memory without a budget counts as heap use.
        {1000000, 900000, 0, 60000, {200000}},
        // With a device budget: 10 % and 30 %.
        {1000000, 0, 1000000, 910000, {300000}},
        {1000000, 0, 1000000, 900000, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.used << " " << row.secondaryUsed);
        ShutDownCache();
        mCache = new ObjCacheMgr;
        mGauge = TestGauge();
        mGauge.mBudget = row.budget;
        mGauge.mBase = row.used;
        mGauge.mSecondaryBudget = row.secondaryBudget;
        mGauge.mSecondaryInUse = row.secondaryUsed;
        RunBudgetCheck();
        EXPECT_EQ(mGauge.mSpareRequests, row.asked);
    }
}

TEST_F(ObjCacheMgrTest, ThePurgeRunsAtMostOncePerFiveSecondsFromTheFirstCheck) {
    mGauge.mBudget = 1000000;
    mGauge.mBase = 990000; // nothing to free: each purge stops after one attempt
    const struct {
        double at;
        size_t purges;
    } steps[] = {{0.0, 0}, {4.9, 0}, {5.0, 0}, {5.1, 1}, {9.0, 1}, {10.0, 1}, {10.2, 2}};
    for (const auto& step : steps) {
        sNow = step.at;
        mCache->MakeRoom();
        EXPECT_EQ(mGauge.mSpareRequests.size(), step.purges) << step.at;
    }
}

TEST_F(ObjCacheMgrTest, APurgeStopsAfterThirtyAttempts) {
    mGauge.mBudget = 1000000;
    mGauge.mBase = 990000;
    mGauge.mDriftPerRead = 1; // used keeps changing, never enough
    RunBudgetCheck();
    EXPECT_EQ(mGauge.mSpareRequests.size(), size_t(ObjCacheMgr::kMaxPurgeAttempts));
}

TEST_F(ObjCacheMgrTest, FlushUnloadsAndReleasesAllButKeptAndHeldRecords) {
    PutNote("a.note", 1);
    PutNote("b.note", 2);
    Handle<Note> held(ResourceAddress("a.note"));
    ASSERT_NE(held.GetObject(), nullptr);
    {
        Handle<Note> dropped(ResourceAddress("b.note"));
        ASSERT_NE(dropped.GetObject(), nullptr);
    }
    HOI* kept = MakeLoaded("kept.note", 0, 0);
    kept->SetKeepLoaded(true);
    HOI* failed = mCache->FindOrCreateHandleObjectInfo(ResourceAddress("none.note"), GetMetaClassDescription<Note>()).get();
    EXPECT_FALSE(failed->Load());

    mCache->Flush();
    EXPECT_EQ(held.GetHandleObjectInfo()->GetObject(), nullptr) << "unloaded, still cached for its holder";
    EXPECT_TRUE(mCache->HasHandleObjectInfo(ResourceAddress("a.note")));
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("b.note")));
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("none.note")));
    EXPECT_NE(kept->GetObject(), nullptr);
    EXPECT_EQ(held->mValue, 1) << "reloads on use";
}

TEST_F(ObjCacheMgrTest, UnloadAllOfClassLeavesOtherClasses) {
    HOI* note = MakeLoaded("n.note", 0, 3);
    auto* picture = GetMetaClassDescription<test::Picture>()->NewObject();
    HOI* pic = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("p.pic")), picture,
                                              GetMetaClassDescription<test::Picture>()).get();
    HandleBase holder(note); // held: unloaded, not released
    EXPECT_EQ(mCache->UnloadAllOfClass(GetMetaClassDescription<Note>()), 1);
    EXPECT_EQ(note->GetObject(), nullptr);
    EXPECT_TRUE(note->HasFlags(HOI::InCache));
    EXPECT_NE(pic->GetObject(), nullptr);
}

TEST_F(ObjCacheMgrTest, TheLoadingCallClearsOnlyAtTheNextRenderedFrame) {
    struct Skip : ResourceFrameSkip {
        void RaiseFrameSkip(int32_t atLeast) override { mSkip = std::max(mSkip, atLeast); }
        int32_t mSkip = 1;
    } skip;
    ResourceRuntimeHooks::SetFrameSkip(&skip);
    mCache->SetLoadingCall("intro");
    EXPECT_EQ(mCache->GetLoadingCall(), "intro");
    EXPECT_EQ(skip.mSkip, 4);
    mCache->SetLoadingCall("");
    EXPECT_EQ(mCache->GetLoadingCall(), "intro");
    mCache->SetLoadingCall("next"); // while a change is pending: becomes the pending name
    EXPECT_EQ(mCache->GetLoadingCall(), "intro");
    mCache->PromoteLoadingCall();
    EXPECT_EQ(mCache->GetLoadingCall(), "next");
    mCache->ClearLoadingCall();
    EXPECT_EQ(mCache->GetLoadingCall(), "");
}

TEST_F(ObjCacheMgrTest, LoadActivityIsReportedAfterThreeSecondsOfLoadingOrAtOnceWhenForced) {
    struct Counter : FunctionBase {
        explicit Counter(int* calls) : mpCalls(calls) {}
        bool Equals(const FunctionBase& other) const override { return &other == this; }
        void Call1(void*, const MetaClassDescription*) override { ++*mpCalls; }
        int* mpCalls;
    };
    int calls = 0;
    mCache->GetLoadActivityCallbacks().Add(new Counter(&calls));
    static int32_t sFrame = 0;
    ResourceRuntimeHooks::SetFrameCounter([] { return sFrame; });
    const struct {
        double at;
        int32_t frame;
        bool force;
        int calls;
    } steps[] = {
        {0.0, 0, false, 0}, {2.9, 0, false, 0}, {3.1, 0, false, 1}, // one stretch of 3 s
        {3.7, 1, false, 1},                                         // a new frame after 0.5 s: new stretch
        {3.8, 1, true, 2},                                          // forced
        {3.9, 1, false, 3},                                         // stays active in the stretch
    };
    for (const auto& step : steps) {
        sNow = step.at;
        sFrame = step.frame;
        mCache->NotifyLoadActivity(step.force);
        EXPECT_EQ(calls, step.calls) << step.at;
    }
    ResourceRuntimeHooks::SetDeviceReady(false);
    mCache->NotifyLoadActivity(true);
    EXPECT_EQ(calls, 3) << "nothing before the render device is ready";
    ResourceRuntimeHooks::SetFrameCounter(nullptr);
}

TEST_F(ObjCacheMgrTest, RenamedRecordsAreFoundByTheirNewName) {
    HOI* record = MakeLoaded("old.note", 0, 0);
    mCache->RenameHandleObjectInfo(ResourceAddress("old.note"), Symbol("new.note"));
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("new.note")).get(), record);
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("old.note")));
}

// Records of one name are examined in the order they came; the first one found follows
// removals, renames and new arrivals.
TEST_F(ObjCacheMgrTest, RecordsOfOneNameAreFoundInOrderAsTheyComeAndGo) {
    const ResourceAddress twin(Symbol("twin.note"), kAddressLocator);
    Ptr<HOI> first = mCache->CreateHandleObjectInfo(twin, nullptr, nullptr);
    Ptr<HOI> second = mCache->CreateHandleObjectInfo(twin, nullptr, nullptr);
    ASSERT_NE(first.get(), second.get());
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), first.get());
    mCache->ReleaseHandleObjectInfo(first.get());
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), second.get());
    Ptr<HOI> third = mCache->CreateHandleObjectInfo(twin, nullptr, nullptr);
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), second.get());
    mCache->RenameHandleObjectInfo(twin, Symbol("single.note"));
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), third.get());
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress(Symbol("single.note"), kAddressLocator)).get(), second.get());
    mCache->ReleaseHandleObjectInfo(third.get());
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), mCache->GetEmptyRecord());
    first = second = third = nullptr;
    HOI::DestroyUnreferenced();
    EXPECT_EQ(mCache->FindHandleObjectInfo(twin).get(), mCache->GetEmptyRecord());
}

// A locator address takes the first record of its name that is located by search, past
// records that are not; FindRecord answers as FindHandleObjectInfo does, without a reference.
TEST_F(ObjCacheMgrTest, ALocatorAddressTakesTheFirstRecordOfItsNameLocatedBySearch) {
    const ResourceAddress name(Symbol("kinds.note"), kAddressLocator);
    Ptr<HOI> first = mCache->CreateHandleObjectInfo(name, nullptr, nullptr);
    Ptr<HOI> second = mCache->CreateHandleObjectInfo(name, nullptr, nullptr);
    HOI* empty = mCache->GetEmptyRecord();
    const struct {
        const char* what;
        bool firstSearched, secondSearched;
        ResourceAddress address;
        HOI* expected;
    } rows[] = {
        {"both searched", true, true, name, first.get()},
        {"the first one not", false, true, name, second.get()},
        {"neither", false, false, name, empty},
        {"the second one not", true, false, name, first.get()},
        {"no name", true, true, ResourceAddress(Symbol(), kAddressLocator), empty},
        {"a cache address, neither cache-only", true, true, ResourceAddress(Symbol("kinds.note"), kAddressCache), empty},
        {"another name", true, true, ResourceAddress(Symbol("other.note"), kAddressLocator), empty},
    };
    for (const auto& row : rows) {
        first->SetFlag(HOI::LocateBySearch, row.firstSearched);
        second->SetFlag(HOI::LocateBySearch, row.secondSearched);
        const int32_t held = row.expected->GetHandleCount();
        EXPECT_EQ(mCache->FindRecord(row.address), row.expected) << row.what;
        EXPECT_EQ(row.expected->GetHandleCount(), held) << row.what;
        EXPECT_EQ(mCache->FindHandleObjectInfo(row.address).get(), row.expected) << row.what;
        EXPECT_EQ(mCache->HasHandleObjectInfo(row.address), row.expected != empty) << row.what;
    }
    mCache->ReleaseHandleObjectInfo(first.get());
    mCache->ReleaseHandleObjectInfo(second.get());
}

TEST_F(ObjCacheMgrTest, TheWalkVisitsTheNameSetInOrderAndEndsAtTheEmptyRecord) {
    MakeLoaded("b.note", 0, 0);
    MakeLoaded("a.note", 0, 0);
    std::vector<uint64_t> names;
    for (HOI* r = mCache->BeginWalk(); r != mCache->GetEmptyRecord(); r = mCache->NextWalk())
        names.push_back(r->GetObjectName().GetCRC());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_LT(names[0], names[1]);
}

} // namespace

namespace {

TEST_F(ObjCacheMgrTest, ShutdownLeavesNoRecordAndNoObject) {
    PutNote("held.note", 1);
    PutNote("kept.note", 2);
    Handle<Note> kept(ResourceAddress("kept.note"));
    ASSERT_NE(kept.GetObject(), nullptr);
    kept.GetHandleObjectInfo()->SetKeepLoaded(true);
    kept.Clear();
    HOI* locked = MakeLoaded("locked.note", 0, 0);
    locked->SetDeferUnload(true);
    Handle<Note> failed(ResourceAddress("failed.note"));
    EXPECT_EQ(failed.GetObject(), nullptr);
    failed.Clear();
    auto* self = static_cast<Note*>(GetMetaClassDescription<Note>()->NewObject());
    self->mhSelf = Handle<Note>(
        mCache->CreateHandleObjectInfo(ResourceAddress("qmcache:self.note"), self, GetMetaClassDescription<Note>()).get());

    // A handle that outlives the cache keeps its record until it lets go.
    Handle<Note> late(ResourceAddress("held.note"));
    ASSERT_NE(late.GetObject(), nullptr);
    const int32_t liveBefore = HOI::GetLiveRecordCount();
    ASSERT_GE(liveBefore, 6);
    mCache->ClearAllKeepLoaded();
    mCache->Flush();
    delete mCache;
    mCache = nullptr;
    EXPECT_EQ(HOI::GetRecordCount(), 0);
    EXPECT_EQ(HOI::GetLiveRecordCount(), 1);
    EXPECT_EQ(Note::sLive, 0);
    EXPECT_EQ(late.GetObject(), nullptr) << "unloaded, and nothing can load it any more";
    late.Clear();
    EXPECT_EQ(HOI::GetLiveRecordCount(), 0);
}

} // namespace

namespace {

TEST_F(ObjCacheMgrTest, UnloadByLocationTakesOnlyThatLocationsUnlockedRecords) {
    auto* other = new test::MemoryLocation("Other", "/mem/other/");
    other->Put("o.note", test::NoteBytes(1, "o"));
    other->Put("locked.note", test::NoteBytes(2, "l"));
    PutNote("g.note", 3);
    Handle<Note> o(ResourceAddress("/mem/other/o.note"));
    HandleLock<Note> locked(Handle<Note>(ResourceAddress("/mem/other/locked.note")));
    Handle<Note> g(ResourceAddress("g.note"));
    ASSERT_TRUE(o.GetObject() && locked.GetObject() && g.GetObject());

    EXPECT_EQ(mCache->UnloadByLocation(other->GetAddress()), 1);
    EXPECT_EQ(o.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_NE(locked.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_NE(g.GetHandleObjectInfo()->GetObject(), nullptr);
}

} // namespace
