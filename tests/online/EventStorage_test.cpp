// Event stores at work: ids and parents, paging out to files beside the store (only on the
// main thread), a page that cannot be written, a store without a location, deleting events,
// copying and deleting a store with its pages, waiting for saves, and iteration.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "online/EventStorageIterator.h"
#include "online/support/StoreFixture.h"

namespace {

using onlinetest::Frames;
using onlinetest::GroupOf;
using onlinetest::PageClass;
using onlinetest::StoreClass;

class EventStorageTest : public onlinetest::StoreFixture {
protected:
    // Delivers a fresh frame holding "Saving" and a payload of int64 items; its stored id.
    uint32_t AddOne(EventStorage& storage, int items = 1) {
        EventLoggerEvent* frame = mFrames.Make(++mFrameId);
        Frames::Sym(frame, "Saving", "slot");
        for (int i = 0; i < items; ++i) Frames::Int(frame, ("Item" + std::to_string(i)).c_str(), i);
        Deliver(storage, frame);
        return storage.mLastEventID;
    }
    std::vector<uint32_t> Ids(EventStorage& storage) {
        std::vector<uint32_t> ids;
        for (auto it = EventStorageIterator::Begin(storage); !(it == EventStorageIterator::End()); ++it)
            ids.push_back((*it)->mEventID);
        return ids;
    }

    Frames mFrames;
    uint32_t mFrameId = 1000;
};

TEST_F(EventStorageTest, ANestTakesIdsInnerFirstAndChildrenNameTheirParents) {
    struct Case {
        const char* name;
        std::vector<const char*> keys; // the key filter's include set
        bool parentIdsKept;
    };
    const Case cases[] = {
        {"every key", {}, true},
        {"EventParentID dropped by the key filter", {"Saving"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventStorage storage;
        const uint32_t n = 40;
        storage.mLastEventID = n;
        EventFilter keys;
        for (const char* k : c.keys) keys.mInclude.insert(Symbol(k));
        EventLoggerEvent* outer = mFrames.Make(100);
        EventLoggerEvent* middle = mFrames.Make(101, outer);
        EventLoggerEvent* inner = mFrames.Make(102, middle);
        for (EventLoggerEvent* f : {outer, middle, inner}) Frames::Sym(f, "Saving", "x");
        // A child closes before its parent.
        Deliver(storage, inner, keys);
        Deliver(storage, middle, keys);
        Deliver(storage, outer, keys);
        EventStoragePage* page = storage.GetOpenPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetEventCount(), 3u);
        const EventLoggerEvent* storedInner = page->GetFirstEvent();
        const EventLoggerEvent* storedMiddle = storedInner->mpNext;
        const EventLoggerEvent* storedOuter = storedMiddle->mpNext;
        EXPECT_EQ(storedInner->mEventID, n + 2);
        EXPECT_EQ(storedMiddle->mEventID, n + 1);
        EXPECT_EQ(storedOuter->mEventID, n + 3);
        EXPECT_EQ(storage.mLastEventID, n + 3);
        if (c.parentIdsKept) {
            ASSERT_NE(GroupOf(storedInner, "EventParentID"), nullptr);
            EXPECT_EQ(GroupOf(storedInner, "EventParentID")->mpFirstValue->GetInt64(), int64_t(n + 1));
            EXPECT_EQ(GroupOf(storedInner, "EventParentID")->mpFirstValue->mSeverity, 0);
            ASSERT_NE(GroupOf(storedMiddle, "EventParentID"), nullptr);
            EXPECT_EQ(GroupOf(storedMiddle, "EventParentID")->mpFirstValue->GetInt64(), int64_t(n + 3));
        } else {
            EXPECT_EQ(GroupOf(storedInner, "EventParentID"), nullptr);
            EXPECT_EQ(GroupOf(storedMiddle, "EventParentID"), nullptr);
        }
        EXPECT_EQ(GroupOf(storedOuter, "EventParentID"), nullptr);
        EXPECT_EQ(storage.GetReservedCount(), 0u) << "every reservation was taken and forgotten";
    }
}

TEST_F(EventStorageTest, AParentNeverStoredKeepsItsReservationAndIdsHaveGaps) {
    EventStorage storage;
    EventLoggerEvent* frame = mFrames.Make(7); // the engine's frame of a frame that was not slow
    EventLoggerEvent* load = mFrames.Make(8, frame);
    Frames::Sym(load, "Loading Handle", "a.prop");
    Deliver(storage, load);
    EXPECT_EQ(storage.GetOpenPage()->GetFirstEvent()->mEventID, 2u);
    EXPECT_EQ(storage.FindReservedId(7), 1u);
    EXPECT_EQ(storage.GetReservedCount(), 1u);
    EXPECT_EQ(AddOne(storage), 3u);
    EXPECT_EQ(storage.GetOpenPage()->FindEvent(1), nullptr);
}

TEST_F(EventStorageTest, NewPagesUse8192ByteHeapPagesWhenThePageSizeIs0) {
    EventStorage storage;
    ASSERT_EQ(storage.mEventStoragePageSize, 0);
    AddOne(storage);
    EXPECT_EQ(storage.GetOpenPage()->GetHeap().GetTotalBytes(), 8192u);
    EventStorage sized;
    sized.mEventStoragePageSize = 4096;
    AddOne(sized);
    EXPECT_EQ(sized.GetOpenPage()->GetHeap().GetTotalBytes(), 4096u);
}

TEST_F(EventStorageTest, StoredHeapPageSizesAreClampedToTheEnginesBounds) {
    constexpr size_t kMin = EventStoragePage::kMinHeapPageSize, kMax = EventStoragePage::kMaxHeapPageSize;
    const struct {
        int32_t stored;
        size_t used;
    } cases[] = {
        {0, 8192}, {-5, 8192}, {4096, 4096}, {1, kMin}, {int32_t(kMax) + 1, kMax}, {INT32_MAX, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EventStorage storage;
        storage.mEventStoragePageSize = c.stored;
        EXPECT_EQ(storage.GetHeapPageSize(), c.used);
        AddOne(storage);
        EXPECT_EQ(storage.GetOpenPage()->GetHeap().GetTotalBytes(), c.used);
        EXPECT_EQ(storage.mEventStoragePageSize, c.stored) << "kept as stored";
    }
}

TEST_F(EventStorageTest, AFullPageIsWrittenBesideTheStoreThenTheStoreIsSaved) {
    Handle<EventStorage> handle = NewStore("run_1.estore");
    EventStorage* storage = handle.GetObject();
    ASSERT_NE(storage, nullptr);
    uint32_t last = 0;
    for (int i = 0; i < 10000 && storage->mPages.IsEmpty(); ++i) {
        if (storage->GetOpenPage()) {
            EXPECT_FALSE(storage->GetOpenPage()->IsFull()) << "a full page is written at once on the main thread";
        }
        last = AddOne(*storage, 3);
    }
    ASSERT_EQ(storage->mPages.GetSize(), 1);
    EXPECT_EQ(storage->GetOpenPage(), nullptr);
    const EventStorage::PageEntry& entry = storage->mPages[0];
    EXPECT_EQ(entry.mMaxEventID, last);
    const std::string pageName = "run_1_Page" + std::to_string(last) + ".epage";
    EXPECT_EQ(entry.mhPage.GetObjectName(), Symbol(pageName.c_str()));
    Settle();
    int result = eMetaOp_Fail;
    auto page = ReadFile<EventStoragePage>(pageName, &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(page->GetEventCount(), last);
    EXPECT_GE(page->GetHeap().GetPageCount(), EventStoragePage::kFullHeapPages);
    auto stored = ReadFile<EventStorage>("run_1.estore", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    ASSERT_EQ(stored->mPages.GetSize(), 1);
    EXPECT_EQ(stored->mPages[0].mMaxEventID, last);
    EXPECT_EQ(stored->mLastEventID, last);
    EXPECT_EQ(stored->GetOpenPage(), nullptr);
}

TEST_F(EventStorageTest, APageIsNamedAfterTheStoreAndTheLastId) {
    Handle<EventStorage> handle = NewStore("session_1765.estore");
    EventStorage* storage = handle.GetObject();
    storage->mLastEventID = 119;
    EXPECT_EQ(AddOne(*storage), 120u);
    storage->FlushPage();
    ASSERT_EQ(storage->mPages.GetSize(), 1);
    EXPECT_EQ(storage->mPages[0].mMaxEventID, 120u);
    EXPECT_EQ(storage->PageNameFor(120), String("session_1765_Page120.epage"));
    Settle();
    EXPECT_TRUE(FileExists("session_1765_Page120.epage"));
}

TEST_F(EventStorageTest, AFullPageOnAnotherThreadWaitsForTheMainThread) {
    Handle<EventStorage> handle = NewStore("worker.estore");
    EventStorage* storage = handle.GetObject();
    std::thread worker([&] {
        Frames frames;
        for (uint32_t i = 0; i < 10000; ++i) {
            EventLoggerEvent* frame = frames.Make(50000 + i);
            Frames::Sym(frame, "Saving", "slot");
            for (int k = 0; k < 3; ++k) Frames::Int(frame, "Item", k);
            Deliver(*storage, frame);
            if (storage->GetOpenPage()->IsFull()) break;
        }
    });
    worker.join();
    ASSERT_NE(storage->GetOpenPage(), nullptr);
    EXPECT_TRUE(storage->GetOpenPage()->IsFull());
    EXPECT_TRUE(storage->mPages.IsEmpty());
    AddOne(*storage);
    EXPECT_EQ(storage->mPages.GetSize(), 1);
}

// Each flush saves the store: the pages written before, still in memory and unchanged,
// are not written again, so a flush costs the same however many pages the store has.
TEST_F(EventStorageTest, AFlushWritesOnlyPagesChangedSinceTheirLastWrite) {
    Handle<EventStorage> handle = NewStore("steady.estore");
    EventStorage* storage = handle.GetObject();
    for (int page = 0; page < 4; ++page) {
        for (int i = 0; i < 3; ++i) AddOne(*storage);
        storage->FlushPage();
        Settle();
    }
    ASSERT_EQ(storage->mPages.GetSize(), 4);
    auto pageOf = [&](int i) { return storage->mPages[i].mhPage.GetObject(); };
    for (int i = 0; i < 4; ++i) ASSERT_NE(pageOf(i), nullptr);
    AddOne(*storage);
    storage->FlushPage();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pageOf(i)->mPendingSave, 0u) << "page " << i << " written again";
    EXPECT_NE(pageOf(4)->mPendingSave, 0u);
    Settle();
    // A page cut by a deletion (which drops every later page) is written at once, and not
    // again by the next flush.
    storage->DeleteEvents(2, 3);
    ASSERT_EQ(storage->mPages.GetSize(), 1);
    EXPECT_NE(pageOf(0)->mPendingSave, 0u);
    Settle();
    AddOne(*storage);
    storage->FlushPage();
    ASSERT_EQ(storage->mPages.GetSize(), 2);
    EXPECT_EQ(pageOf(0)->mPendingSave, 0u) << "the cut page written again";
    EXPECT_NE(pageOf(1)->mPendingSave, 0u);
    Settle();
    auto cut = ReadFile<EventStoragePage>("steady_Page3.epage");
    EXPECT_EQ(cut->GetEventCount(), 2u);
}

TEST_F(EventStorageTest, APageThatCannotBeWrittenKeepsItsEntryWithAnEmptyHandle) {
    Handle<EventStorage> handle = NewStore("blocked.estore");
    EventStorage* storage = handle.GetObject();
    storage->mLastEventID = 9;
    AddOne(*storage);
    // A folder where the page file would go.
    std::filesystem::create_directory(mFolder + "blocked_Page10.epage");
    storage->FlushPage();
    ASSERT_EQ(storage->mPages.GetSize(), 1);
    EXPECT_TRUE(storage->mPages[0].mhPage.IsEmpty());
    EXPECT_EQ(storage->mPages[0].mMaxEventID, 10u);
    EXPECT_EQ(storage->GetOpenPage(), nullptr);
    Settle();
    int result = eMetaOp_Fail;
    auto stored = ReadFile<EventStorage>("blocked.estore", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(stored->mPages.GetSize(), 1);
    std::filesystem::remove(mFolder + "blocked_Page10.epage");
}

// The folder refuses a page's file while its write is under way: the page stays in memory,
// counts as not written, and the next flush writes it, so every event reaches the files.
TEST_F(EventStorageTest, APageWhoseWriteFailsStaysInMemoryAndTheNextFlushWritesIt) {
    Handle<EventStorage> handle = NewStore("retry.estore");
    EventStorage* storage = handle.GetObject();
    for (int i = 0; i < 3; ++i) AddOne(*storage);
    storage->FlushPage();
    std::filesystem::remove(mFolder + "retry_Page3.epage");
    std::filesystem::create_directory(mFolder + "retry_Page3.epage");
    Settle();
    ASSERT_EQ(storage->mPages.GetSize(), 1);
    HandleObjectInfo* record = storage->mPages[0].mhPage.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    auto* page = static_cast<EventStoragePage*>(record->GetObject());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsWritten());
    EXPECT_FALSE(record->Unload()) << "an unwritten page stays in memory";
    std::filesystem::remove(mFolder + "retry_Page3.epage");
    Refresh();
    AddOne(*storage);
    storage->FlushPage();
    Settle();
    EXPECT_TRUE(page->IsWritten());
    EXPECT_TRUE(record->Unload()) << "written, it may go";
    EXPECT_TRUE(storage->mPages[1].mhPage.GetHandleObjectInfo()->Unload());
    int result = eMetaOp_Fail;
    auto first = ReadFile<EventStoragePage>("retry_Page3.epage", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(first->GetEventCount(), 3u);
    auto stored = ReadFile<EventStorage>("retry.estore", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(stored->mPages.GetSize(), 2);
    EXPECT_EQ(stored->mLastEventID, 4u);
}

TEST_F(EventStorageTest, AStoreWithoutALocationTrimsItsOldestEvents) {
    EventStorage storage;
    for (int i = 0; i < 3000; ++i) AddOne(storage, 3);
    EXPECT_TRUE(storage.mPages.IsEmpty());
    EventStoragePage* page = storage.GetOpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_LE(page->GetHeap().GetPageCount(), EventStoragePage::kFullHeapPages);
    EXPECT_EQ(page->FindEvent(1), nullptr) << "the oldest went";
    EXPECT_NE(page->FindEvent(3000), nullptr);
    EXPECT_EQ(page->GetLastEvent()->mEventID, 3000u);
    EXPECT_LT(page->GetEventCount(), 3000u);
    // The survivors are still whole and in order.
    uint32_t previous = 0;
    for (const EventLoggerEvent* e = page->GetFirstEvent(); e; e = e->mpNext) {
        EXPECT_GT(e->mEventID, previous);
        previous = e->mEventID;
        EXPECT_EQ(page->FindEvent(e->mEventID), e);
        ASSERT_NE(GroupOf(e, "Saving"), nullptr);
    }
}

class EventStoragePagesTest : public EventStorageTest {
protected:
    // Pages up to 3, 6 and 9 written out, events 10 and 11 open.
    EventStorage* MakePaged(const char* name) {
        mHandle = NewStore(name);
        EventStorage* storage = mHandle.GetObject();
        for (int page = 0; page < 3; ++page) {
            for (int i = 0; i < 3; ++i) AddOne(*storage);
            storage->FlushPage();
        }
        AddOne(*storage);
        AddOne(*storage);
        Settle();
        return storage;
    }
    Handle<EventStorage> mHandle;
};

TEST_F(EventStoragePagesTest, DeletingFromInsideAWrittenPageCutsItAndDropsEverythingLater) {
    EventStorage* storage = MakePaged("cut.estore");
    ASSERT_EQ(storage->mPages.GetSize(), 3);
    ASSERT_TRUE(FileExists("cut_Page9.epage"));
    storage->DeleteEvents(5, 4294967295u);
    Settle();
    ASSERT_EQ(storage->mPages.GetSize(), 2);
    EXPECT_FALSE(FileExists("cut_Page9.epage"));
    EXPECT_TRUE(FileExists("cut_Page6.epage"));
    ASSERT_NE(storage->GetOpenPage(), nullptr);
    EXPECT_EQ(storage->GetOpenPage()->GetEventCount(), 0u);
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 4}));
    int result = eMetaOp_Fail;
    auto cut = ReadFile<EventStoragePage>("cut_Page6.epage", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(cut->GetEventCount(), 1u) << "the cut page is written again";

    // First above every id: nothing changes.
    storage->DeleteEvents(100, 4294967295u);
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(storage->mPages.GetSize(), 2);

    // A page that empties goes with its file.
    storage->DeleteEvents(4, 4294967295u);
    Settle();
    EXPECT_EQ(storage->mPages.GetSize(), 1);
    EXPECT_FALSE(FileExists("cut_Page6.epage"));
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3}));

    // Ids are never reused.
    EXPECT_EQ(AddOne(*storage), 12u);
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 12}));
}

TEST_F(EventStoragePagesTest, DeletingInsideTheOpenPageLeavesTheWrittenPages) {
    EventStorage* storage = MakePaged("open.estore");
    storage->DeleteEvents(11, 12);
    EXPECT_EQ(storage->mPages.GetSize(), 3);
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(EventStoragePagesTest, IterationWalksTheWrittenPagesInOrderThenTheOpenPage) {
    EventStorage* storage = MakePaged("walk.estore");
    // Pages not in memory are loaded as the walk reaches them.
    for (EventStorage::PageEntry& entry : storage->mPages) EXPECT_TRUE(entry.mhPage.GetHandleObjectInfo()->Unload());
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    std::vector<uint32_t> back;
    for (auto it = EventStorageIterator::Last(*storage); !it.AtEnd(); --it) back.push_back((*it)->mEventID);
    EXPECT_EQ(back, (std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The iterator holds its page while it is there.
    auto it = EventStorageIterator::Begin(*storage);
    HandleObjectInfo* first = storage->mPages[0].mhPage.GetHandleObjectInfo();
    EXPECT_EQ(first->GetLockCount(), 1);
    EXPECT_FALSE(first->Unload());
    it = EventStorageIterator::End();
    EXPECT_EQ(first->GetLockCount(), 0);
    // A written page that no longer loads is passed over.
    ASSERT_TRUE(storage->mPages[1].mhPage.GetHandleObjectInfo()->Unload());
    std::filesystem::remove(mFolder + "walk_Page6.epage");
    Refresh();
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{1, 2, 3, 7, 8, 9, 10, 11}));
}

// A cut-short page and a page copied in from another store are passed over; the walk goes
// on through the later pages and the open page.
TEST_F(EventStoragePagesTest, DamagedAndForeignPagesArePassedOver) {
    Handle<EventStorage> otherHandle = NewStore("other.estore");
    EventStorage* other = otherHandle.GetObject();
    other->mSessionID = 777;
    for (int i = 0; i < 3; ++i) AddOne(*other);
    other->FlushPage();
    EventStorage* storage = MakePaged("dmg.estore");
    Settle();
    for (EventStorage::PageEntry& entry : storage->mPages) ASSERT_TRUE(entry.mhPage.GetHandleObjectInfo()->Unload());
    std::vector<uint8_t> page3 = FileBytes("dmg_Page3.epage");
    page3.resize(page3.size() / 2);
    std::ofstream(mFolder + "dmg_Page3.epage", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(page3.data()), std::streamsize(page3.size()));
    const std::vector<uint8_t> foreign = FileBytes("other_Page3.epage");
    ASSERT_FALSE(foreign.empty());
    std::ofstream(mFolder + "dmg_Page6.epage", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(foreign.data()), std::streamsize(foreign.size()));
    Refresh();
    EXPECT_EQ(Ids(*storage), (std::vector<uint32_t>{7, 8, 9, 10, 11}));
    std::vector<uint32_t> back;
    for (auto it = EventStorageIterator::Last(*storage); !it.AtEnd(); --it) back.push_back((*it)->mEventID);
    EXPECT_EQ(back, (std::vector<uint32_t>{11, 10, 9, 8, 7}));
    EXPECT_TRUE(storage->mPages[1].mhPage.IsEmpty()) << "the foreign page is let go";
}

TEST_F(EventStoragePagesTest, CopyingWritesTheStoreAndItsPagesUnderTheNewName) {
    EventStorage* storage = MakePaged("orig.estore");
    // An old session's store: its pages carry the same identity.
    storage->mSessionID = 5;
    for (EventStorage::PageEntry& entry : storage->mPages) entry.mhPage.GetObject()->mSessionID = 5;
    const uint64_t before = uint64_t(std::time(nullptr));
    ASSERT_TRUE(mCache->CopyResource(mHandle.GetHandleObjectInfo(), String(mFolder + "copy.estore")));
    Settle();
    for (const char* file : {"copy.estore", "copy_Page3.epage", "copy_Page6.epage", "copy_Page9.epage"})
        EXPECT_TRUE(FileExists(file)) << file;
    Handle<EventStorage> copyHandle = OpenStore("copy.estore");
    EventStorage* copy = copyHandle.GetObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mName, String("copy.estore"));
    EXPECT_GE(copy->mSessionID, before);
    EXPECT_EQ(copy->mLastEventID, 11u);
    ASSERT_EQ(copy->mPages.GetSize(), 3);
    EXPECT_EQ(copy->mPages[2].mhPage.GetObjectName(), Symbol("copy_Page9.epage"));
    EXPECT_EQ(copy->mPages[2].mhPage.GetObject()->mSessionID, copy->mSessionID);
    EXPECT_EQ(Ids(*copy), Ids(*storage));
    // The source is untouched.
    EXPECT_EQ(storage->mPages[0].mhPage.GetObjectName(), Symbol("orig_Page3.epage"));

    // A target that cannot be written fails.
    std::filesystem::create_directory(mFolder + "nowhere.estore");
    Refresh();
    EXPECT_FALSE(mCache->CopyResource(mHandle.GetHandleObjectInfo(), String(mFolder + "nowhere.estore")));
    Settle();
    std::filesystem::remove(mFolder + "nowhere.estore");
}

TEST_F(EventStoragePagesTest, DeletingAStoreRemovesItsFileAndItsPages) {
    MakePaged("gone.estore");
    mHandle.Save();
    Settle();
    ASSERT_TRUE(FileExists("gone.estore"));
    EXPECT_TRUE(mCache->DeleteResource(mHandle));
    Settle();
    for (const char* file : {"gone.estore", "gone_Page3.epage", "gone_Page6.epage", "gone_Page9.epage"})
        EXPECT_FALSE(FileExists(file)) << file;
}

TEST_F(EventStorageTest, TheStoreWaitsForItsPendingSaveWhenDestroyed) {
    Handle<EventStorage> handle = NewStore("wait.estore");
    EventStorage* storage = handle.GetObject();
    for (int i = 0; i < 5; ++i) AddOne(*storage);
    ASSERT_TRUE(handle.Save());
    EXPECT_NE(storage->mPendingSave, 0u);
    ASSERT_TRUE(handle.GetHandleObjectInfo()->Unload()); // deletes the object
    int result = eMetaOp_Fail;
    auto stored = ReadFile<EventStorage>("wait.estore", &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    ASSERT_NE(stored->GetOpenPage(), nullptr);
    EXPECT_EQ(stored->GetOpenPage()->GetEventCount(), 5u);
}

TEST_F(EventStorageTest, AFailedSaveKeepsThePreviousFile) {
    Handle<EventStorage> handle = NewStore("keep.estore");
    EventStorage* storage = handle.GetObject();
    AddOne(*storage);
    ASSERT_TRUE(handle.Save());
    Settle();
    const std::vector<uint8_t> before = FileBytes("keep.estore");
    ASSERT_FALSE(before.empty());
    AddOne(*storage);
    ASSERT_TRUE(handle.Save());
    // Cancelled before it completes: as a crash mid-write would, it must leave the old file.
    storage->CancelPendingSave();
    Settle();
    EXPECT_EQ(FileBytes("keep.estore"), before);
    EXPECT_FALSE(FileExists("keep.estore.new"));
}

} // namespace
