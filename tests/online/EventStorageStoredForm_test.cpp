// The ".estore" and ".epage" stored forms: a store file written by hand from the format's
// tables reads back (written pages, ids, the open page and its index) and writes the same
// bytes; values keep their kind and bits; the JSON form holds one object per event; both
// types resolve by extension once registered.
#include <gtest/gtest.h>

#include <string>

#include "meta/MetaStream_JSON.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "online/support/StoreBytes.h"
#include "online/support/StoreFixture.h"

namespace {

using onlinetest::GroupOf;
using onlinetest::PageClass;
using onlinetest::StoreClass;

using onlinetest::I32;
using onlinetest::StoredEvent;
using onlinetest::StoreSection;

class EventStoreFormTest : public onlinetest::StoreFixture {};

TEST_F(EventStoreFormTest, AHandWrittenStoreReadsBackAndWritesTheSameBytes) {
    const std::vector<uint8_t> section = StoreSection();
    auto* storage = static_cast<EventStorage*>(StoreClass()->NewObject());
    ASSERT_EQ(ReadSection(storage, StoreClass(), section), eMetaOp_Succeed);
    EXPECT_EQ(storage->mSessionID, 77u);
    EXPECT_EQ(storage->mName, String("st.estore"));
    EXPECT_EQ(storage->mLastEventID, 25u);
    ASSERT_EQ(storage->mPages.GetSize(), 2);
    EXPECT_EQ(storage->mPages[0].mhPage.GetObjectName(), Symbol("st_Page10.epage"));
    EXPECT_EQ(storage->mPages[0].mMaxEventID, 10u);
    EXPECT_EQ(storage->mPages[1].mhPage.GetObjectName(), Symbol("st_Page20.epage"));
    EXPECT_EQ(storage->mPages[1].mMaxEventID, 20u);

    EventStoragePage* open = storage->GetOpenPage();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->mSessionID, 77u);
    ASSERT_EQ(open->GetEventCount(), 2u);
    const EventLoggerEvent* first = open->FindEvent(21);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, open->GetFirstEvent());
    EXPECT_EQ(first->mMaxSeverity, 10);
    EXPECT_EQ(first->mGroupCount, 3);
    EXPECT_EQ(first->mpFirstGroup->mKey, Symbol("Saving")); // file order kept
    const EventItemGroup* saving = GroupOf(first, "Saving");
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->mpFirstValue->mKind, eEventValue_Symbol);
    EXPECT_EQ(saving->mpFirstValue->GetSymbol(), Symbol("slot1"));
    EXPECT_EQ(saving->mpFirstValue->mSeverity, 10);
    const EventItemGroup* count = GroupOf(first, "Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->mpFirstValue->mKind, eEventValue_Int64);
    EXPECT_EQ(count->mpFirstValue->GetInt64(), -5);
    const EventItemGroup* time = GroupOf(first, "Time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->mpFirstValue->mKind, eEventValue_Double);
    EXPECT_EQ(time->mpFirstValue->GetDouble(), 1.5);
    EXPECT_EQ(time->mpFirstValue->mSeverity, 3);
    const EventLoggerEvent* second = open->FindEvent(23);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GroupOf(second, "EventParentID")->mpFirstValue->GetInt64(), 22);
    EXPECT_EQ(open->FindEvent(22), nullptr);

    EXPECT_EQ(MainSectionOf(storage, StoreClass()), section);
    StoreClass()->DeleteObject(storage);
}

TEST_F(EventStoreFormTest, AStoreWithoutAnOpenPageStoresAZeroFlag) {
    auto* storage = static_cast<EventStorage*>(StoreClass()->NewObject());
    storage->mName = "empty.estore";
    storage->mLastEventID = 3;
    storage->mSessionID = 5;
    ByteBuilder b;
    I32(b, 0).U64(5).Block(ByteBuilder().U32(0)).Block(ByteBuilder().Str("empty.estore")).U32(3);
    I32(b, 0).Chars("0");
    EXPECT_EQ(MainSectionOf(storage, StoreClass()), b.Get());
    auto* back = static_cast<EventStorage*>(StoreClass()->NewObject());
    EXPECT_EQ(ReadSection(back, StoreClass(), b.Get()), eMetaOp_Succeed);
    EXPECT_EQ(back->GetOpenPage(), nullptr);
    EXPECT_EQ(back->mLastEventID, 3u);
    StoreClass()->DeleteObject(storage);
    StoreClass()->DeleteObject(back);
}

TEST_F(EventStoreFormTest, AValueOfAnUnknownKindStoresOnlyItsSeverity) {
    ByteBuilder b;
    I32(b, 0).U64(1).U32(1);
    b.Bytes(StoredEvent(4, 1, {{"Odd", {{7, 0, 1}, {1, 9, 2}}}}).Get());
    auto* page = static_cast<EventStoragePage*>(PageClass()->NewObject());
    ASSERT_EQ(ReadSection(page, PageClass(), b.Get()), eMetaOp_Succeed);
    const EventItemGroup* odd = GroupOf(page->FindEvent(4), "Odd");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->mValueCount, 2);
    EXPECT_EQ(odd->mpFirstValue->mKind, 7);
    EXPECT_EQ(odd->mpFirstValue->mSeverity, 1);
    EXPECT_EQ(odd->mpLastValue->GetInt64(), 9);
    EXPECT_EQ(MainSectionOf(page, PageClass()), b.Get());
    PageClass()->DeleteObject(page);
}

TEST_F(EventStoreFormTest, TheJsonFormHoldsAnEventsObjectWithOneObjectPerEvent) {
    auto* storage = static_cast<EventStorage*>(StoreClass()->NewObject());
    ASSERT_EQ(ReadSection(storage, StoreClass(), StoreSection()), eMetaOp_Succeed);
    Ptr<DataStream> text = EmptyStream();
    {
        MetaStream_JSON w(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(w.Open(text, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Meta::PerformOperation(storage, StoreClass(), nullptr, MetaOperation_Serialize, &w), eMetaOp_Succeed);
        ASSERT_TRUE(w.Close());
    }
    const std::string json = TextOf(text);
    const size_t events = json.find("\"Events\":");
    ASSERT_NE(events, std::string::npos) << json;
    // Each event has its own object named by each of its group keys.
    const std::string saving = "\"" + std::to_string(Symbol("Saving").GetCRC()) + "\":";
    const size_t firstSaving = json.find(saving, events);
    ASSERT_NE(firstSaving, std::string::npos) << json;
    EXPECT_NE(json.find(saving, firstSaving + 1), std::string::npos) << json;
    EXPECT_NE(json.find("\"" + std::to_string(Symbol("Time").GetCRC()) + "\":", events), std::string::npos) << json;
    StoreClass()->DeleteObject(storage);
}

TEST_F(EventStoreFormTest, BothTypesResolveByExtensionRightAfterRegistration) {
    MetaClassDescription::ReleaseAll();
    EXPECT_EQ(MetaClassDescription::FindByExtension("estore"), nullptr);
    RegisterEventStoreMetaClasses();
    EXPECT_EQ(MetaClassDescription::FindByExtension("estore"), StoreClass());
    EXPECT_EQ(MetaClassDescription::FindByExtension("epage"), PageClass());
    EXPECT_EQ(StoreClass()->GetTypeName(), String("EventStorage"));
    MetaClassDescription::RegisterKnownTypes();
}

} // namespace
