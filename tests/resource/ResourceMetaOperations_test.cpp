#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"

#include "meta/support/StreamBytes.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "resource/Handle.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::Note;
using HOI = HandleObjectInfo;

class ResourceMetaOperationsTest : public test::CacheFixture {
protected:
    void TearDown() override {
        Note::sFailWrites = false;
        CacheFixture::TearDown();
    }
    static int Request(ResourceRequest& request) {
        return PerformResourceOperation(nullptr, GetMetaClassDescription<Note>(), MetaOperation_Load, &request);
    }
    static ResourceRequest Make(int32_t kind, const char* name) {
        ResourceRequest r;
        r.mKind = kind;
        r.mName = Symbol(name);
        return r;
    }
};

TEST_F(ResourceMetaOperationsTest, TheDefaultLoadOperationAnswersEachKindOfRequest) {
    PutNote("a.note", 5);
    mGame->Put("bad.note", std::vector<uint8_t>{'j', 'u', 'n', 'k'});

    ResourceRequest exists = Make(ResourceRequest::eRequestExists, "a.note");
    EXPECT_EQ(Request(exists), 1);
    EXPECT_TRUE(exists.mbResult);
    EXPECT_EQ(exists.mpLocation.get(), mGame);
    ResourceRequest absent = Make(ResourceRequest::eRequestExists, "none.note");
    EXPECT_EQ(Request(absent), 1);
    EXPECT_FALSE(absent.mbResult);

    // A known location is taken as it is, without searching.
    auto* other = new test::MemoryLocation("Other", "/mem/other/");
    ResourceRequest locate = Make(ResourceRequest::eRequestLocate, "a.note");
    locate.mpLocation = other;
    EXPECT_EQ(Request(locate), 1);
    EXPECT_EQ(locate.mpLocation.get(), other);
    ResourceRequest nowhere = Make(ResourceRequest::eRequestLocate, "none.note");
    EXPECT_EQ(Request(nowhere), 0);

    ResourceRequest open = Make(ResourceRequest::eRequestOpen, "a.note");
    EXPECT_EQ(Request(open), 1);
    ASSERT_TRUE(open.mpStream);
    EXPECT_EQ(open.mpStream->GetSize(), mGame->Get("a.note")->size());

    ResourceRequest load = Make(ResourceRequest::eRequestLoad, "a.note");
    EXPECT_EQ(Request(load), 1);
    ASSERT_NE(load.mpObject, nullptr);
    EXPECT_EQ(static_cast<Note*>(load.mpObject)->mValue, 5);
    EXPECT_GT(load.mBytesRead, 0u);
    GetMetaClassDescription<Note>()->DeleteObject(load.mpObject);

    ResourceRequest bad = Make(ResourceRequest::eRequestLoad, "bad.note");
    EXPECT_EQ(Request(bad), 0);
    EXPECT_EQ(bad.mpObject, nullptr);
    ResourceRequest odd = Make(7, "a.note");
    EXPECT_EQ(Request(odd), 0);
}

// A failed load is reported with the resource's name as text, not its hash.
TEST_F(ResourceMetaOperationsTest, AFailedLoadIsReportedByTheResourcesName) {
    mGame->Put("Broken Note.note", std::vector<uint8_t>{'j', 'u', 'n', 'k'});
    ASSERT_TRUE(CreateEngineConsole(false));
    Handle<Note> broken{ResourceAddress(Symbol("Broken Note.note"))};
    EXPECT_EQ(broken.GetObject(), nullptr);
    std::vector<std::string> lines;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        lines.push_back(line.mChannel + ": " + line.mText);
    }
    DestroyEngineConsole();
    auto has = [&](const std::string& start) {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("ResourceLocation: Failed to load resource Broken Note.note")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("Cache: Load failed: Broken Note.note")) << ::testing::PrintToString(lines);
}

TEST_F(ResourceMetaOperationsTest, SavingWritesTheObjectBackAndAFailedWriteLeavesTheResourceAlone) {
    PutNote("s.note", 1);
    Handle<Note> h(ResourceAddress("s.note"));
    ASSERT_NE(h.GetObject(), nullptr);
    h->mValue = 2;
    EXPECT_TRUE(h.Save());
    EXPECT_EQ(*mGame->Get("s.note"), test::NoteBytes(2, "s.note"));

    const std::vector<uint8_t> before = *mGame->Get("s.note");
    h->mValue = 3;
    Note::sFailWrites = true;
    EXPECT_FALSE(h.Save());
    EXPECT_EQ(*mGame->Get("s.note"), before) << "the resource must not be emptied by a failed save";
    Note::sFailWrites = false;

    mGame->mbWritable = false;
    EXPECT_FALSE(h.Save());
    EXPECT_EQ(*mGame->Get("s.note"), before);

    HandleBase unnamed(HOI::Create(ResourceAddress(), GetMetaClassDescription<Note>(), nullptr));
    EXPECT_FALSE(unnamed.Save());
}

TEST_F(ResourceMetaOperationsTest, ACopyIntoTheCacheStaysInMemoryAndIsKeptLoaded) {
    PutNote("src.note", 8);
    Handle<Note> source(ResourceAddress("src.note"));
    EXPECT_TRUE(mCache->CopyResource(source.GetHandleObjectInfo(), "qmcache:copy.note"));
    Handle<Note> copy(ResourceAddress("qmcache:copy.note"));
    HOI* record = copy.GetHandleObjectInfo();
    EXPECT_TRUE(record->HasFlags(HOI::KeepLoaded | HOI::CacheOnly | HOI::Loaded));
    ASSERT_NE(record->GetObject(), nullptr);
    EXPECT_EQ(copy->mValue, 8);
    EXPECT_EQ(copy->mSetName, "copy.note");
    EXPECT_EQ(mGame->Get("copy.note"), nullptr) << "nothing is written";
    EXPECT_EQ(mCache->Flush(), 0);
    EXPECT_NE(record->GetObject(), nullptr) << "kept through a flush";

    // Copying again replaces the kept copy.
    EXPECT_TRUE(mCache->CopyResource(source.GetHandleObjectInfo(), "qmcache:copy.note"));
    EXPECT_EQ(copy.GetHandleObjectInfo(), record);
    EXPECT_EQ(Note::sLive, 1) << "the old copy was deleted; the source is not loaded";

    // A source that cannot be read gives no copy.
    Handle<Note> missing(ResourceAddress("/mem/game/none.note"));
    EXPECT_FALSE(mCache->CopyResource(missing.GetHandleObjectInfo(), "qmcache:none.note"));
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("qmcache:none.note")));
}

TEST_F(ResourceMetaOperationsTest, ACopyToALocationWritesTheResourceThere) {
    PutNote("src.note", 6);
    auto* other = new test::MemoryLocation("Other", "/mem/other/");
    Handle<Note> source(ResourceAddress("src.note"));
    EXPECT_TRUE(mCache->CopyResource(source.GetHandleObjectInfo(), "/mem/other/dest.note"));
    ASSERT_NE(other->Get("dest.note"), nullptr);
    EXPECT_EQ(*other->Get("dest.note"), test::NoteBytes(6, "src.note"));
    Handle<Note> dest(ResourceAddress("/mem/other/dest.note"));
    ASSERT_TRUE(dest.GetHandleObjectInfo()->HasFlags(HOI::Loaded));
    EXPECT_EQ(dest->mSetName, "dest.note");

    EXPECT_FALSE(mCache->CopyResource(source.GetHandleObjectInfo(), "/mem/nowhere/dest.note"));
    EXPECT_FALSE(mCache->CopyResourceByAddress(ResourceAddress("never.note"), "qmcache:x.note"));
}

TEST_F(ResourceMetaOperationsTest, DeletingRemovesTheResourceAndTheRecordNothingElseHolds) {
    PutNote("d1.note", 1);
    PutNote("d2.note", 2);
    PutNote("d3.note", 3);
    {
        Handle<Note> h(ResourceAddress("d1.note"));
        ASSERT_NE(h.GetObject(), nullptr);
        EXPECT_TRUE(mCache->DeleteResource(h));
        EXPECT_TRUE(h.IsEmpty());
    }
    EXPECT_EQ(mGame->Get("d1.note"), nullptr);
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("d1.note")));

    Handle<Note> holder(ResourceAddress("d2.note"));
    ASSERT_NE(holder.GetObject(), nullptr);
    {
        Handle<Note> h(holder);
        EXPECT_TRUE(mCache->DeleteResource(h));
    }
    EXPECT_EQ(mGame->Get("d2.note"), nullptr);
    EXPECT_TRUE(mCache->HasHandleObjectInfo(ResourceAddress("d2.note"))) << "still held";
    EXPECT_EQ(holder.GetHandleObjectInfo()->GetObject(), nullptr);

    mGame->mbDeleteFails = true;
    Handle<Note> kept(ResourceAddress("d3.note"));
    ASSERT_NE(kept.GetObject(), nullptr);
    EXPECT_FALSE(mCache->DeleteHandleObjectInfo(kept.GetHandleObjectInfo()));
    EXPECT_NE(mGame->Get("d3.note"), nullptr);
    EXPECT_NE(kept.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_TRUE(mCache->HasHandleObjectInfo(ResourceAddress("d3.note")));
    Handle<Note> empty;
    EXPECT_FALSE(mCache->DeleteResource(empty));
}

TEST_F(ResourceMetaOperationsTest, AnAsynchronousSaveCopiesTheWrittenBytesOnAStreamLane) {
    PutNote("async.note", 0);
    Note note;
    note.mValue = 12;
    note.mText = "async.note";
    static void* sDoneWith = nullptr;
    sDoneWith = nullptr;
    ResourceSaveRequest request;
    request.mName = Symbol("async.note");
    request.mpLocation = mGame;
    AsyncStreamHandle slot = 0;
    ASSERT_TRUE(SaveObjectAsync(&note, GetMetaClassDescription<Note>(), request, &slot,
                                [](const AsyncStreamResult& r) { sDoneWith = r.mpCallbackData; }));
    ASSERT_NE(slot, 0u);
    AsyncStreamManager::GetInstance()->WaitForRequest(slot);
    EXPECT_EQ(sDoneWith, &note);
    EXPECT_EQ(*mGame->Get("async.note"), test::NoteBytes(12, "async.note"));

    AsyncStreamHandle none = 0;
    ResourceSaveRequest nowhere;
    nowhere.mName = Symbol("async.note");
    EXPECT_FALSE(SaveObjectAsync(&note, GetMetaClassDescription<Note>(), nowhere, &none, nullptr));
    EXPECT_FALSE(SaveObjectAsync(&note, GetMetaClassDescription<Note>(), request, nullptr, nullptr));
    Note::sFailWrites = true;
    EXPECT_FALSE(SaveObjectAsync(&note, GetMetaClassDescription<Note>(), request, &none, nullptr));
    EXPECT_EQ(*mGame->Get("async.note"), test::NoteBytes(12, "async.note"));
}

TEST(BinaryBufferTest, StoresItsSizeThenItsBytesAndRefusesImpossibleSizes) {
    MetaClassDescription* desc = GetMetaClassDescription<BinaryBuffer>();
    auto write = [&](BinaryBuffer& b) {
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        meta.Open(out, MetaStreamInterface::eMode_Write, 0);
        EXPECT_EQ(Meta::PerformOperation(&b, desc, nullptr, MetaOperation_Serialize, &meta), eMetaOp_Succeed);
        meta.Close();
        return BytesOf(out);
    };
    auto read = [&](BinaryBuffer& b, const ByteBuilder& section) {
        ByteBuilder stored;
        stored.U32(MetaStream::kTagVersion5).U32(uint32_t(section.Size())).U32(0).U32(0).U32(0).Bytes(section.Get());
        MetaStream meta;
        EXPECT_TRUE(meta.Open(StreamOf(stored.Get()),
                              MetaStreamInterface::eMode_Read, 0));
        return Meta::PerformOperation(&b, desc, nullptr, MetaOperation_Serialize, &meta);
    };
    BinaryBuffer empty;
    std::vector<uint8_t> stored = write(empty);
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - 4, stored.end()), ByteBuilder().U32(0).Get());

    BinaryBuffer b;
    ASSERT_TRUE(b.Resize(3, "abc"));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.mpData) % BinaryBuffer::kAlignment, 0u);
    EXPECT_EQ(read(b, ByteBuilder().U32(0)), eMetaOp_Succeed);
    EXPECT_EQ(b.mpData, nullptr) << "reading frees the old bytes";
    EXPECT_EQ(read(b, ByteBuilder().U32(2).Chars("xy")), eMetaOp_Succeed);
    EXPECT_EQ(std::string(static_cast<char*>(b.mpData), 2), "xy");
    EXPECT_EQ(read(b, ByteBuilder().U32(0x7fffffff).Chars("xy")), eMetaOp_Fail);
    EXPECT_EQ(read(b, ByteBuilder().U32(0xfffffff0u)), eMetaOp_Fail);

    BinaryBuffer copy(b);
    EXPECT_NE(copy.mpData, b.mpData);
    EXPECT_EQ(copy.mDataSize, b.mDataSize);
}

} // namespace
