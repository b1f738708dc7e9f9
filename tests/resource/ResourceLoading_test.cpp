#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/SymbolNames.h"
#include "meta/MetaStreamInterface.h"
#include "resource/Handle.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/CacheFixture.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestStream.h"

namespace {

using test::Note;
using test::ReadRecord;
using HOI = HandleObjectInfo;

class ResourceLoadingTest : public test::CacheFixture {
protected:
    AsyncStreamManager& Manager() { return *AsyncStreamManager::GetInstance(); }
};

TEST_F(ResourceLoadingTest, AHandleLoadsFromAnArchiveWhoseEntriesAreReadOnly) {
    std::vector<uint8_t> stored = test::NoteBytes(9, "archived", 5000);
    Ptr<DataStream> file = TestStream::Make(
        HandChunkedFromPayload("ZCMQ", 4096, BuildArchivePayload({{"arch.note", Bytes(stored.begin(), stored.end())}})));
    Ptr<ResourceConcreteLocation> archive = ResourceLocation_QMArchive::Create(Symbol("data.qma/"), file);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Archive"), 10, archive));

    Handle<Note> h(ResourceAddress("arch.note"));
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mValue, 9);
    EXPECT_EQ(h->mPayload.GetSize(), 5000);
    EXPECT_EQ(h->mSetName, "arch.note") << "a loaded object takes its name as the location spells it";
    EXPECT_EQ(h.GetHandleObjectInfo()->mpLocation, archive);
    EXPECT_EQ(h.GetHandleObjectInfo()->GetAddress(true), archive->GetAddress().MakeChildAddress(Symbol("arch.note")));

    EXPECT_FALSE(h.Save()) << "archive entries are read-only";
    EXPECT_FALSE(archive->OpenResource(Symbol("arch.note"), 2, 1));
    EXPECT_FALSE(mCache->DeleteResource(h));
    EXPECT_TRUE(archive->HasResource(Symbol("arch.note")));
}

// A preload reads the first preload-size bytes and, when the resource is longer, exactly
// the missing rest; a use in between waits for it.
TEST_F(ResourceLoadingTest, APreloadReadsTheHeadThenExactlyTheMissingBytes) {
    const struct {
        const char* what;
        int32_t payload;
        uint64_t preloadSize; // what the location reports; 0 means the default
        bool continues;
    } rows[] = {
        {"fits in the default", 0, 0, false},
        {"longer than the default", 40000, 0, true},
        {"longer than the location's size", 0, 40, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        mGame->mPreloadSize = row.preloadSize;
        PutNote("pre.note", 4, row.payload);
        const uint64_t total = mGame->Get("pre.note")->size();
        const uint32_t head = row.preloadSize ? uint32_t(row.preloadSize) : 16384u;
        ASSERT_EQ(total > head, row.continues);
        mGame->TakeReads();

        Handle<Note> h(ResourceAddress("pre.note"));
        HOI* record = h.GetHandleObjectInfo();
        ASSERT_TRUE(record->Preload(1.0f));
        EXPECT_TRUE(record->HasFlags(HOI::Preloading));
        Manager().WaitForRequest(record->GetAsyncRequest()); // the head arrives
        if (row.continues) {
            EXPECT_EQ(record->GetFlags() & (HOI::Preloading | HOI::Unloaded), HOI::Preloading | HOI::Unloaded);
            EXPECT_EQ(record->GetObject(), nullptr);
        } else {
            EXPECT_TRUE(record->HasFlags(HOI::Loaded));
        }
        ASSERT_NE(h.GetObject(), nullptr); // waits for the rest
        EXPECT_EQ(h->mValue, 4);
        EXPECT_EQ(record->GetFlags() & 0xff000u, HOI::Loaded);
        EXPECT_EQ(h->mSetName, "pre.note") << "a preloaded object takes its name too";
        EXPECT_EQ(record->GetSizeKB(), HOI::ToKilobytes(uint64_t(row.payload) + 1)) << "bytes the object read";
        std::vector<ReadRecord> expected = {{0, head}};
        if (row.continues) expected.push_back({head, uint32_t(total - head)});
        EXPECT_EQ(mGame->TakeReads(), expected);
        mCache->ReleaseHandle(h);
        HOI::DestroyUnreferenced();
    }
}

TEST_F(ResourceLoadingTest, APreloadOfDamagedOrMissingResourcesFailsWithoutReadingOn) {
    // A header announcing more than the resource holds fails after the first read.
    std::vector<uint8_t> cut = test::NoteBytes(1, "cut", 40000);
    cut.resize(20000);
    mGame->Put("cut.note", cut);
    mGame->Put("junk.note", std::vector<uint8_t>(64, 0xee));
    for (const char* name : {"cut.note", "junk.note"}) {
        SCOPED_TRACE(name);
        mGame->TakeReads();
        Handle<Note> h{ResourceAddress(name)};
        HOI* record = h.GetHandleObjectInfo();
        ASSERT_TRUE(record->Preload(0.0f));
        Manager().WaitForRequest(record->GetAsyncRequest());
        EXPECT_EQ(record->GetFlags() & 0xff000u, HOI::LoadFailed);
        EXPECT_EQ(mGame->TakeReads(), std::vector<ReadRecord>({{0, 16384}}));
        EXPECT_EQ(h.GetObject(), nullptr);
    }
    Handle<Note> missing(ResourceAddress("missing.note"));
    EXPECT_FALSE(missing.GetHandleObjectInfo()->Preload(0.0f));
    EXPECT_EQ(missing.GetHandleObjectInfo()->GetFlags() & 0xff000u, HOI::LoadOnDemand);
}

TEST_F(ResourceLoadingTest, DroppingARecordWithAReadOutstandingCancelsTheRead) {
    PutNote("late.note", 1, 40000);
    {
        Handle<Note> h(ResourceAddress("late.note"));
        ASSERT_TRUE(h.GetHandleObjectInfo()->Preload(5.0f));
        mCache->ReleaseHandle(h);
    }
    EXPECT_EQ(HOI::DestroyUnreferenced(), 1);
    Manager().Poll(); // a completion for the destroyed record must not run
    EXPECT_EQ(Note::sLive, 0);
}

// A preload called off before its bytes arrive (first read or continuation) is no failed
// load: nothing is reported as failed and the next use loads the resource.
TEST_F(ResourceLoadingTest, ACancelledPreloadLeavesTheResourceLoadable) {
    ASSERT_TRUE(CreateEngineConsole(false));
    PutNote("late.note", 3, 40000);
    for (const bool continuation : {false, true}) {
        SCOPED_TRACE(continuation ? "continuation" : "first read");
        GetEngineConsole()->ClearLines();
        Handle<Note> h(ResourceAddress("late.note"));
        HOI* record = h.GetHandleObjectInfo();
        ASSERT_TRUE(record->Preload(5.0f));
        if (continuation) {
            Manager().WaitForRequest(record->GetAsyncRequest());
            ASSERT_TRUE(record->HasFlags(HOI::Unloaded));
        }
        Manager().CancelRequest(record->GetAsyncRequest());
        EXPECT_EQ(record->GetAsyncRequest(), 0u);
        EXPECT_EQ(record->GetFlags() & (HOI::Preloading | HOI::LoadFailed | HOI::Loading), 0u);
        std::string report;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            report += std::string(GetEngineConsole()->GetLine(i).mText);
        EXPECT_NE(report.find("Preload cancelled: late.note"), std::string::npos) << report;
        EXPECT_EQ(report.find("failed"), std::string::npos) << report;
        ASSERT_NE(h.GetObject(), nullptr);
        EXPECT_EQ(h->mValue, 3);
        mCache->ReleaseHandle(h);
        HOI::DestroyUnreferenced();
    }
    DestroyEngineConsole();
}

} // namespace

namespace {

// A type that keeps a window onto its stored bytes instead of copying them.
struct Windowed {
    Ptr<DataStream> mpBytes;
    GE_META_CLASS("ResourceTest::Windowed", 0);
};

int WindowedSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* w = static_cast<Windowed*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    uint32_t n = 0;
    if (s->IsWrite() || !s->Serialize4Bytes(&n)) return eMetaOp_Fail;
    w->mpBytes = s->ReadSubStream(n);
    return w->mpBytes && w->mpBytes->GetSize() == n ? eMetaOp_Succeed : eMetaOp_Fail;
}

std::vector<uint8_t> WindowedBytes(uint32_t n) {
    std::vector<uint8_t> b = {'5', 'V', 'S', 'M'};
    auto u32 = [&](uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    u32(4 + n);
    u32(0);
    u32(0);
    u32(0);
    u32(n);
    for (uint32_t i = 0; i < n; ++i) b.push_back(uint8_t(i * 13 + 1));
    return b;
}

} // namespace

void Windowed::BuildMetaClass(MetaClassDescription& d) { d.InstallOperation(MetaOperation_Serialize, &WindowedSerialize); }

// A preloaded object owns the bytes it was read from, whether the head alone held it or
// a second read completed it, and a preload shorter than the stored header reads on.
TEST_F(ResourceLoadingTest, PreloadedObjectsOwnTheirBytesAndShortPreloadsReadOn) {
    const struct {
        const char* what;
        uint64_t preloadSize;
    } rows[] = {{"the head holds it", 0}, {"completed by a second read", 100}, {"shorter than the header", 8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        mGame->mPreloadSize = row.preloadSize;
        mGame->Put("bytes.win", WindowedBytes(3000));
        Handle<Windowed> h(ResourceAddress("bytes.win"));
        HOI* record = h.GetHandleObjectInfo();
        ASSERT_TRUE(record->Preload(1.0f));
        while (record->GetAsyncRequest()) Manager().WaitForRequest(record->GetAsyncRequest());
        Manager().Poll();
        EXPECT_TRUE(record->HasFlags(HOI::Loaded));
        ASSERT_NE(h.GetObject(), nullptr);
        // The manager's and the record's buffers are long gone: the window must still read.
        std::vector<uint8_t> got(3000);
        ASSERT_EQ(h->mpBytes->ReadSome(0, got.data(), 3000), 3000u);
        for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(got[i], uint8_t(i * 13 + 1)) << i;
        mCache->ReleaseHandle(h);
        HOI::DestroyUnreferenced();
    }
}

TEST_F(ResourceLoadingTest, ARecordStillLockedWhenTheCacheGoesIsReportedAndItsObjectFreed) {
    ASSERT_TRUE(CreateEngineConsole(false));
    PutNote("held.note", 3);
    {
        HandleLock<Note> lock(Handle<Note>(ResourceAddress("held.note")));
        ASSERT_TRUE(lock.GetObject());
        EXPECT_EQ(Note::sLive, 1);
        delete mCache;
        mCache = nullptr;
        EXPECT_EQ(Note::sLive, 0);
        std::string report;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            report += std::string(GetEngineConsole()->GetLine(i).mText) + "\n";
        EXPECT_NE(report.find("Still locked when the cache closed: held.note"), std::string::npos) << report;
    }
    DestroyEngineConsole();
}

namespace {

std::string ConsoleText() {
    std::string text;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        text += std::string(GetEngineConsole()->GetLine(i).mText) + "\n";
    return text;
}

std::string Hex(Symbol name) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, name.GetCRC());
    return buffer;
}

// A record made from a name's value alone (as stored resources refer to each other) is
// reported by the text its archive spells, loaded or damaged; only a name that nothing
// spells shows as its value.
TEST_F(ResourceLoadingTest, ReportsNameAResourceByTheTextItsArchiveSpells) {
    ASSERT_TRUE(CreateEngineConsole(false));
    const std::string good = "Spelled_By_Archive.note", damaged = "Damaged_In_Archive.note";
    std::vector<uint8_t> stored = test::NoteBytes(4, "spelled", 100);
    Ptr<DataStream> file = TestStream::Make(HandChunkedFromPayload(
        "ZCMQ", 4096,
        BuildArchivePayload({{good, Bytes(stored.begin(), stored.end())}, {damaged, Bytes(64, 0xee)}})));
    Ptr<ResourceConcreteLocation> archive = ResourceLocation_QMArchive::Create(Symbol("names.qma/"), file);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Names"), 10, archive));

    const std::string nowhere = "Nowhere_At_All.note";
    const Symbol nowhereValue(CRC64_ComputeLowerCase(0, nowhere.data(), nowhere.size()));
    const struct {
        std::string name;
        bool loads;
        std::vector<std::string> lines;
    } cases[] = {
        {good, true, {"Loaded: " + good}},
        {damaged, false, {"Failed to load resource " + damaged + ": ", "Load failed: " + damaged}},
        {nowhere, false, {"Load failed: " + Hex(nowhereValue)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Symbol value(CRC64_ComputeLowerCase(0, c.name.data(), c.name.size()));
        String known;
        ASSERT_FALSE(FindSymbolName(value.GetCRC(), &known)) << "the fixture must not teach the name";
        GetEngineConsole()->ClearLines();
        Handle<Note> h{ResourceAddress(value)};
        EXPECT_EQ(h.GetObject() != nullptr, c.loads);
        const std::string report = ConsoleText();
        for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << report;
        if (c.name != nowhere) {
            EXPECT_EQ(report.find(Hex(value)), std::string::npos) << report;
        }
    }
    DestroyEngineConsole();
}

} // namespace
