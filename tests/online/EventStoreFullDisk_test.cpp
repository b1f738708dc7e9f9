// Event stores whose pages cannot be written (a full disk): failed pages are tried again
// with back-off counted in store saves, held in memory only up to the store's cap, and the
// overflow is dropped with a report naming the store and the events lost; once the disk has
// room the pages still held are written. Also: a page write lists its file without reading
// the folder again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "online/support/StoreFixture.h"
#include "support/FullDisk.h"

namespace {

using onlinetest::Frames;

constexpr int kEventsPerPage = 20;

class EventStoreFullDiskTest : public onlinetest::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        StoreFixture::TearDown();
        DestroyEngineConsole();
    }

    // One page's worth of events, flushed; the writes it starts run to their end.
    void FlushAPage(EventStorage& storage, int events = kEventsPerPage) {
        for (int i = 0; i < events; ++i) {
            EventLoggerEvent* frame = mFrames.Make(++mFrameId);
            Frames::Sym(frame, "Saving", "slot");
            Frames::Int(frame, "Count", i);
            Deliver(storage, frame);
            ++mAdded;
        }
        storage.FlushPage();
        Settle();
    }

    // The "in all" counts of the store's loss reports, in order.
    static std::vector<uint64_t> LossReports(const char* store) {
        std::vector<uint64_t> totals;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; console && i < console->GetLineCount(); ++i) {
            const std::string text = console->GetLine(i).mText.c_str();
            const size_t inAll = text.find(" events lost in all");
            if (inAll == std::string::npos) continue;
            EXPECT_NE(text.find(std::string("Event store ") + store + ":"), std::string::npos) << text;
            const size_t start = text.rfind(' ', inAll - 1) + 1;
            totals.push_back(std::strtoull(text.c_str() + start, nullptr, 10));
        }
        return totals;
    }

    // Events in the written-out pages still in memory.
    static uint64_t HeldEvents(const EventStorage& storage) {
        uint64_t events = 0;
        for (const EventStorage::PageEntry& entry : storage.mPages) {
            HandleObjectInfo* record = entry.mhPage.GetHandleObjectInfo();
            if (auto* page = record ? static_cast<EventStoragePage*>(record->GetObject()) : nullptr)
                events += page->GetEventCount();
        }
        return events;
    }

    Frames mFrames;
    uint32_t mFrameId = 1000;
    uint64_t mAdded = 0;
};

// Tries at flushes 1, 2, 4, 8 and 16: after n failures in a row, 2^(n-1) - 1 saves pass it
// over, so a page costs a few tries over a long full spell instead of one every flush.
TEST_F(EventStoreFullDiskTest, AFailingPageIsTriedAgainAfterMoreAndMoreFlushes) {
    Handle<EventStorage> handle = NewStore("backoff.estore");
    EventStorage* storage = handle.GetObject();
    std::vector<uint32_t> failures;
    {
        test::FullDisk full;
        ASSERT_TRUE(full.Armed());
        for (int flush = 1; flush <= 24; ++flush) {
            FlushAPage(*storage);
            auto* first = static_cast<EventStoragePage*>(storage->mPages[0].mhPage.GetHandleObjectInfo()->GetObject());
            ASSERT_NE(first, nullptr);
            failures.push_back(first->GetFailedWrites());
        }
    }
    const std::vector<uint32_t> expected = {1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                            5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(storage->GetLostEventCount(), 0u) << "the default cap holds 24 small pages";
}

TEST_F(EventStoreFullDiskTest, UnwrittenPagesStayWithinTheCapTheRestIsDroppedAndReportedThenWritten) {
    Handle<EventStorage> handle = NewStore("full.estore");
    EventStorage* storage = handle.GetObject();
    constexpr int kFlushes = 40;
    {
        test::FullDisk full;
        ASSERT_TRUE(full.Armed());
        FlushAPage(*storage);
        const size_t onePage = storage->GetUnwrittenBytes();
        ASSERT_GT(onePage, 0u) << "the page's write failed and it is held";
        storage->mUnwrittenCap = 3 * onePage + onePage / 2;
        for (int flush = 2; flush <= kFlushes; ++flush) {
            FlushAPage(*storage);
            ASSERT_LE(storage->GetUnwrittenBytes(), storage->mUnwrittenCap) << "flush " << flush;
        }
        // Every event is held or counted as lost; none is written.
        EXPECT_EQ(storage->GetLostEventCount() + HeldEvents(*storage), mAdded);
        EXPECT_GE(storage->GetLostEventCount(), uint64_t(kEventsPerPage) * (kFlushes - 4));
        EXPECT_EQ(storage->mPages.GetSize(), kFlushes) << "a dropped page keeps its entry";
    }
    // A few lines for a long spell: the first loss, then each doubling.
    const std::vector<uint64_t> reports = LossReports("full.estore");
    ASSERT_FALSE(reports.empty());
    EXPECT_LE(reports.size(), 6u);
    EXPECT_EQ(reports.front(), uint64_t(kEventsPerPage));
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i], 2 * reports[i - 1]);
    EXPECT_GT(2 * reports.back(), storage->GetLostEventCount());

    // Room again: the pages still held are written within one back-off period.
    const uint64_t held = HeldEvents(*storage);
    ASSERT_GT(held, 0u);
    for (uint32_t flush = 0; flush <= EventStoragePage::kMaxSavesPassed && storage->GetUnwrittenBytes() != 0; ++flush)
        FlushAPage(*storage, 1);
    EXPECT_EQ(storage->GetUnwrittenBytes(), 0u);
    uint64_t written = 0;
    for (const EventStorage::PageEntry& entry : storage->mPages) {
        if (entry.mhPage.IsEmpty()) continue;
        int result = eMetaOp_Fail;
        auto page = ReadFile<EventStoragePage>(entry.mhPage.GetObjectName().DisplayText().c_str(), &result);
        if (result == eMetaOp_Succeed) written += page->GetEventCount();
    }
    EXPECT_EQ(written + storage->GetLostEventCount() + (storage->GetOpenPage() ? storage->GetOpenPage()->GetEventCount() : 0),
              mAdded);
}

TEST_F(EventStoreFullDiskTest, WritingPagesListsThemWithoutReadingTheFolderAgain) {
    Handle<EventStorage> handle = NewStore("listed.estore");
    EventStorage* storage = handle.GetObject();
    {
        std::ofstream behind(mFolder + "behind.txt");
        behind << "made behind the folder's back";
    }
    for (int i = 0; i < 3; ++i) FlushAPage(*storage);
    for (const EventStorage::PageEntry& entry : storage->mPages) {
        ASSERT_FALSE(entry.mhPage.IsEmpty());
        EXPECT_TRUE(mUser->HasResource(entry.mhPage.GetObjectName()));
        EXPECT_TRUE(static_cast<EventStoragePage*>(entry.mhPage.GetHandleObjectInfo()->GetObject()) == nullptr ||
                    static_cast<EventStoragePage*>(entry.mhPage.GetHandleObjectInfo()->GetObject())->IsWritten());
    }
    EXPECT_FALSE(mUser->HasResource(Symbol("behind.txt"))) << "a save read the whole folder again";
    Refresh();
    EXPECT_TRUE(mUser->HasResource(Symbol("behind.txt")));
}

} // namespace
