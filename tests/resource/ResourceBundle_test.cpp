// The bundle's stored form, its look-ups, its entries and its attachment to a record.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <thread>
#include <vector>

#include "core/CRC32.h"
#include "core/EngineHeap.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStream_Container.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Bundle.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/support/BundleFixture.h"

namespace {

using test::Note;
using test::Picture;
using HOI = HandleObjectInfo;
using Info = ResourceBundle::ResourceInfo;

uint32_t Crc(uint32_t running, std::string_view text) { return CRC32_Compute(running, text.data(), text.size()); }
uint32_t CrcLE(uint32_t running, uint32_t value) {
    const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return CRC32_Compute(running, le, 4);
}
uint32_t CrcByte(uint32_t running, uint8_t b) { return CRC32_Compute(running, &b, 1); }
uint32_t VersionCrcOf(MetaClassDescription* desc) { return desc->GetSerializedVersionInfo()->mVersionCrc; }

// A 16-byte label: the text cut to 15 characters, zero-filled.
ByteBuilder& Label(ByteBuilder& b, std::string_view text) {
    char label[16] = {};
    std::memcpy(label, text.data(), std::min<size_t>(text.size(), 15));
    return b.Chars(std::string_view(label, 16));
}

struct HandEntry {
    const char* mName;
    const char* mType; // type-name text; null for none
    std::vector<uint8_t> mBytes;
};

// A bundle's stored form written from the format rules: header, one version record,
// main section (mVersion, count, table), empty debug section, data section.
std::vector<uint8_t> HandBundle(const std::vector<HandEntry>& entries) {
    ByteBuilder main;
    main.U32(1).U32(uint32_t(entries.size()));
    ByteBuilder data;
    for (const HandEntry& e : entries) {
        main.U32(uint32_t(data.Size())).U32(uint32_t(e.mBytes.size()));
        Label(main, e.mName);
        main.Sym(e.mName);
        main.U64(e.mType ? Symbol(e.mType).GetCRC() : 0);
        data.Bytes(e.mBytes);
    }
    ByteBuilder out;
    out.U32(MetaStream::kTagVersion5).U32(uint32_t(main.Size())).U32(0).U32(uint32_t(data.Size()));
    out.U32(1).Sym("ResourceBundle").U32(VersionCrcOf(GetMetaClassDescription<ResourceBundle>()));
    out.Bytes(main.Get()).Bytes(data.Get());
    return out.Get();
}

std::vector<uint8_t> Written(ResourceBundle& bundle, bool compress = false) {
    MetaStream meta;
    meta.OpenForWrite(Symbol("x.bundle"), compress);
    EXPECT_EQ(bundle.SerializeBundle(meta, nullptr), eMetaOp_Succeed);
    return BytesOf(meta.CloseToStream());
}

// A bundle read from bytes, not attached to any record (the caller deletes it).
ResourceBundle* Read(const std::vector<uint8_t>& bytes, int* result = nullptr) {
    int code = 0;
    uint64_t consumed = 0;
    void* object = ReadObjectFromStream(GetMetaClassDescription<ResourceBundle>(), StreamOf(bytes), &code, &consumed);
    if (result) *result = code;
    return static_cast<ResourceBundle*>(object);
}

void Delete(ResourceBundle* bundle) { GetMetaClassDescription<ResourceBundle>()->DeleteObject(bundle); }

class ResourceBundleTest : public test::BundleFixture {};

// ---- Stored form ----

TEST_F(ResourceBundleTest, VersionRecordsFollowOnlyTheStoredMembers) {
    MetaClassDescription* intClass = GetMetaClassDescription<int32_t>();
    MetaClassDescription* uintClass = GetMetaClassDescription<uint32_t>();
    MetaClassDescription* symbolClass = GetMetaClassDescription<Symbol>();
    // mName and mResourceInfo are flagged 0x1: the default serialisation stores mVersion
    // alone, without a block (int is stored bare).
    uint32_t bundle = CrcByte(CrcLE(Crc(Crc(0, "ResourceBundle"), "mVersion"), VersionCrcOf(intClass)), 0);
    EXPECT_EQ(VersionCrcOf(BundleClass()), bundle);

    uint32_t info = Crc(0, "ResourceBundle::ResourceInfo");
    info = CrcByte(CrcLE(Crc(info, "mResNameSymbol"), VersionCrcOf(symbolClass)), 0);
    info = CrcByte(CrcLE(Crc(info, "mStreamOffset"), VersionCrcOf(uintClass)), 0);
    info = CrcByte(CrcLE(Crc(info, "mStreamSize"), VersionCrcOf(uintClass)), 0);
    EXPECT_EQ(VersionCrcOf(GetMetaClassDescription<Info>()), info);
    EXPECT_EQ(GetMetaClassDescription<DCArray<Info>>()->GetTypeName(), "DCArray<ResourceBundle::ResourceInfo>");
    EXPECT_EQ(MetaClassDescription::FindByExtension("bundle"), BundleClass());
}

TEST_F(ResourceBundleTest, ATwoEntryBundleWrittenByHandEqualsTheWritersBytesAndReadsBack) {
    Handle<ResourceBundle> h = NewBundle("two.bundle");
    ASSERT_NE(AddNote(*h.GetObject(), "a.note", 1), nullptr);
    ASSERT_NE(AddNote(*h.GetObject(), "second.note", 22), nullptr);
    const std::vector<uint8_t> expected = HandBundle({
        {"a.note", "ResourceTest::Note", test::NoteBytes(1, "a.note")},
        {"second.note", "ResourceTest::Note", test::NoteBytes(22, "second.note")},
    });
    EXPECT_EQ(Written(*h.GetObject()), expected);

    int result = 0;
    ResourceBundle* back = Read(expected, &result);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(result, eMetaOp_Succeed);
    EXPECT_EQ(back->mVersion, 1);
    ASSERT_EQ(back->mResourceInfo.GetSize(), 2);
    const Info& second = back->mResourceInfo[1];
    EXPECT_EQ(second.mResNameSymbol, Symbol("second.note"));
    EXPECT_EQ(second.mpType, NoteClass());
    EXPECT_EQ(second.mStreamOffset, test::NoteBytes(1, "a.note").size());
    EXPECT_EQ(second.mStreamSize, test::NoteBytes(22, "second.note").size());
    EXPECT_EQ(second.GetLabel(), "second.note");
    // Read entries stay None until attachment; None entries are never opened.
    for (const Info& e : back->mResourceInfo) EXPECT_EQ(e.mState, ResourceBundle::eResource_None);
    EXPECT_EQ(back->OpenResourceStream(Symbol("a.note")), nullptr);
    EXPECT_EQ(back->mpLocation, nullptr);
    ASSERT_TRUE(back->mpDataStream);
    EXPECT_EQ(back->mpDataStream->GetSize(), second.mStreamOffset + second.mStreamSize);
    // Written again without ever loading an entry: the same bytes.
    EXPECT_EQ(Written(*back), expected);
    Delete(back);
}

TEST_F(ResourceBundleTest, AnEmptyBundleWritesVersionOneAndNoEntriesAndReadsBackEmpty) {
    ResourceBundle empty;
    const std::vector<uint8_t> bytes = Written(empty);
    EXPECT_EQ(bytes, HandBundle({}));
    EXPECT_EQ(empty.mVersion, 1);
    ResourceBundle* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mResourceInfo.GetSize(), 0);
    ASSERT_TRUE(back->mpDataStream);
    EXPECT_EQ(back->mpDataStream->GetSize(), 0u);
    Delete(back);
}

TEST_F(ResourceBundleTest, LabelsKeepFifteenCharactersAndAnUnknownTypeGivesNone) {
    const char* longName = "twenty_characters.pp"; // 20 characters
    ResourceBundle* back = Read(HandBundle({
        {longName, "ResourceTest::Note", test::NoteBytes(3, "x")},
        {"odd.thing", "NoSuchType", {}},
    }));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetResourceName(Symbol(longName)), "twenty_characte");
    EXPECT_EQ(back->GetResourceName(Symbol("absent")), "");
    EXPECT_EQ(back->GetResourceType(Symbol(longName)), NoteClass());
    EXPECT_EQ(back->GetResourceType(Symbol("odd.thing")), nullptr);
    EXPECT_NE(back->FindResourceInfo(Symbol("odd.thing")), nullptr);
    Delete(back);

    // Made inside a bundle, the label is cut the same way.
    Handle<ResourceBundle> h = NewBundle("labels.bundle");
    ASSERT_NE(AddNote(*h.GetObject(), longName, 1), nullptr);
    EXPECT_EQ(h->GetResourceName(Symbol(longName)), "twenty_characte");
}

TEST_F(ResourceBundleTest, ACompressedDataSectionIsReadAtUncompressedOffsets) {
    Handle<ResourceBundle> h = NewBundle("big.bundle");
    AddNote(*h.GetObject(), "small.note", 1);
    AddNote(*h.GetObject(), "large.note", 2, 50000);
    AddNote(*h.GetObject(), "last.note", 3);
    const std::vector<uint8_t> bytes = Written(*h.GetObject(), true);
    // The data section's size field carries the container mark.
    uint32_t asyncField = 0;
    std::memcpy(&asyncField, bytes.data() + 12, 4);
    ASSERT_NE(asyncField & MetaStream::kSectionCompressedBit, 0u);
    ASSERT_LT(bytes.size(), 50000u);

    mGame->Put("packed.bundle", bytes);
    Handle<ResourceBundle> packed = OpenBundle("packed.bundle");
    ASSERT_NE(packed.GetObject(), nullptr);
    for (auto [name, value] : {std::pair{"small.note", 1}, {"large.note", 2}, {"last.note", 3}}) {
        Ptr<DataStream> window = packed->OpenResourceStream(Symbol(name));
        ASSERT_TRUE(window) << name;
        EXPECT_EQ(BytesOf(window), test::NoteBytes(value, name, value == 2 ? 50000 : 0)) << name;
        Note* note = EntryNote(*packed.GetObject(), name);
        ASSERT_NE(note, nullptr) << name;
        EXPECT_EQ(note->mValue, value);
    }
    // The stored size is the container's estimate of the compressed bytes behind it.
    const Info* large = packed->FindResourceInfo(Symbol("large.note"));
    const uint64_t estimate = packed->GetStoredSize(Symbol("large.note"));
    EXPECT_EQ(estimate, DataStream_Container::EstimateStoredSize(packed->mpDataStream, large->mStreamOffset,
                                                                 large->mStreamSize));
    EXPECT_GT(estimate, 0u);
    EXPECT_LT(estimate, large->mStreamSize);
    EXPECT_EQ(packed->GetStoredSize(Symbol("absent")), 0u);
}

// ---- Look-ups ----

TEST_F(ResourceBundleTest, LookUpsTakeTheFirstEntryOfANameInArrayOrder) {
    const std::vector<uint8_t> first = test::NoteBytes(1, "first");
    const std::vector<uint8_t> second = test::NoteBytes(2, "second, longer");
    mGame->Put("dup.bundle", HandBundle({
        {"other.note", "ResourceTest::Note", test::NoteBytes(9, "o")},
        {"dup.note", "ResourceTest::Note", first},
        {"dup.note", "ResourceTest::Picture", second},
    }));
    Handle<ResourceBundle> h = OpenBundle("dup.bundle");
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->FindResourceInfo(Symbol("dup.note")), &h->mResourceInfo[1]);
    EXPECT_EQ(h->FindResourceInfo(Symbol("none.note")), nullptr);
    EXPECT_EQ(h->GetResourceType(Symbol("dup.note")), NoteClass());
    HandleBase entry = h->GetResourceHandle(Symbol("dup.note"));
    EXPECT_EQ(entry.GetObjectClass(), NoteClass());
    ASSERT_NE(entry.GetObject(), nullptr);
    EXPECT_EQ(static_cast<Note*>(entry.GetObject())->mValue, 1);
    EXPECT_TRUE(h->GetResourceHandle(Symbol("none.note")).IsEmpty());

    // The window holds exactly the first entry's bytes, named inside the data stream.
    Ptr<DataStream> window = h->OpenResourceStream(Symbol("dup.note"));
    ASSERT_TRUE(window);
    EXPECT_EQ(BytesOf(window), first);
    EXPECT_EQ(window->mResourceAddress.GetKind(), kAddressBundle);
    EXPECT_EQ(window->mResourceAddress.GetName(), Symbol("dup.note"));
    EXPECT_EQ(h->GetStoredSize(Symbol("dup.note")), first.size());

    Set<Symbol> all, notes;
    h->GetResourceNames(all, nullptr);
    h->GetResourceNames(notes, GetMetaClassDescription<Picture>());
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(ResourceBundleTest, OnlyStoredEntriesOpenAsStreams) {
    Handle<ResourceBundle> h = NewBundle("open.bundle");
    AddNote(*h.GetObject(), "made.note", 4);
    EXPECT_EQ(h->OpenResourceStream(Symbol("made.note")), nullptr); // Created, and no data stream
    ASSERT_TRUE(h.Save());
    h->WaitForPendingRequest();
    Ptr<DataStream> stored = h->OpenResourceStream(Symbol("made.note"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(BytesOf(stored), test::NoteBytes(4, "made.note"));
    // A Stored entry of zero bytes opens as an empty stream, never as the rest of the data.
    h->mResourceInfo[0].mStreamSize = 0;
    Ptr<DataStream> empty = h->OpenResourceStream(Symbol("made.note"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
}

// ---- Entries ----

TEST_F(ResourceBundleTest, AddingAPresentNameReplacesItsEntryInPlace) {
    PutNote("b.note", 70);
    Handle<ResourceBundle> h = NewBundle("add.bundle");
    AddNote(*h.GetObject(), "a.note", 1);
    AddNote(*h.GetObject(), "b.note", 2);
    AddNote(*h.GetObject(), "c.note", 3);
    Handle<Note> outside(ResourceAddress("b.note"));
    h->AddResource(outside);
    ASSERT_EQ(h->mResourceInfo.GetSize(), 3);
    const Info& replaced = h->mResourceInfo[1];
    EXPECT_EQ(replaced.mState, ResourceBundle::eResource_Referenced);
    EXPECT_EQ(replaced.mResNameSymbol, Symbol("b.note"));
    EXPECT_EQ(replaced.mhResource.GetHandleObjectInfo(), outside.GetHandleObjectInfo());
    EXPECT_EQ(replaced.mpType, NoteClass());
    EXPECT_EQ(replaced.GetLabel(), "b.note"); // as Game spells it
    // A new name is appended; a handle without a location leaves a zero label.
    Handle<Note> cached(ResourceAddress("qmcache:c2.note"));
    h->AddResource(cached);
    ASSERT_EQ(h->mResourceInfo.GetSize(), 4);
    EXPECT_EQ(h->mResourceInfo[3].GetLabel(), "");
    h->AddResource(HandleBase());
    EXPECT_EQ(h->mResourceInfo.GetSize(), 4);
}

TEST_F(ResourceBundleTest, GetOrCreateGivesTheExistingEntryElseAKeptNewObject) {
    Handle<ResourceBundle> h = NewBundle("create.bundle");
    HandleBase made = h->GetOrCreateResource("n.note", NoteClass());
    ASSERT_FALSE(made.IsEmpty());
    HOI* record = made.GetHandleObjectInfo();
    EXPECT_TRUE(record->HasFlags(HOI::KeepLoaded));
    EXPECT_TRUE(record->HasFlags(HOI::Loaded));
    EXPECT_EQ(record->GetLocation(), h->mpLocation);
    EXPECT_EQ(static_cast<Note*>(made.GetObject())->mSetName, "n.note");
    ASSERT_EQ(h->mResourceInfo.GetSize(), 1);
    EXPECT_EQ(h->mResourceInfo[0].mState, ResourceBundle::eResource_Created);
    EXPECT_EQ(h->GetOrCreateResource("N.NOTE", GetMetaClassDescription<Picture>()).GetHandleObjectInfo(), record);
    EXPECT_EQ(h->mResourceInfo.GetSize(), 1);
    EXPECT_TRUE(h->GetOrCreateResource("t.note", nullptr).IsEmpty());

    // Without a location: the empty handle and nothing added.
    ResourceBundle loose;
    EXPECT_TRUE(loose.GetOrCreateResource("n.note", NoteClass()).IsEmpty());
    EXPECT_EQ(loose.mResourceInfo.GetSize(), 0);
}

TEST_F(ResourceBundleTest, CreatingOverARecordThatStillHoldsItsObjectGivesNothing) {
    Handle<ResourceBundle> h = NewBundle("held.bundle");
    AddNote(*h.GetObject(), "held.note", 1);
    HandleLock<Note> lock(Handle<Note>(h->GetResourceHandle(Symbol("held.note")).GetHandleObjectInfo()));
    ASSERT_TRUE(h->RemoveResource(Symbol("held.note")));
    EXPECT_NE(lock.GetHandleObjectInfo()->GetObject(), nullptr); // locked: not unloaded
    EXPECT_TRUE(h->GetOrCreateResource("held.note", NoteClass()).IsEmpty());
    EXPECT_EQ(h->mResourceInfo.GetSize(), 0);
    EXPECT_EQ(lock->mValue, 1);
}

TEST_F(ResourceBundleTest, RemovingANameRemovesEveryEntryOfIt) {
    mGame->Put("three.bundle", HandBundle({
        {"x.note", "ResourceTest::Note", test::NoteBytes(1, "x")},
        {"keep.note", "ResourceTest::Note", test::NoteBytes(2, "k")},
        {"x.note", "ResourceTest::Note", test::NoteBytes(3, "x")},
        {"x.note", "ResourceTest::Note", test::NoteBytes(4, "x")},
    }));
    Handle<ResourceBundle> h = OpenBundle("three.bundle");
    ASSERT_NE(h.GetObject(), nullptr);
    Note* loaded = EntryNote(*h.GetObject(), "x.note");
    ASSERT_NE(loaded, nullptr);
    const int32_t live = Note::sLive;
    EXPECT_TRUE(h->RemoveResource(Symbol("x.note")));
    EXPECT_EQ(Note::sLive, live - 1); // the loaded entry was unloaded
    ASSERT_EQ(h->mResourceInfo.GetSize(), 1);
    EXPECT_EQ(h->mResourceInfo[0].mResNameSymbol, Symbol("keep.note"));
    EXPECT_FALSE(h->RemoveResource(Symbol("x.note")));
    EXPECT_FALSE(h->RemoveResource(Symbol("never.note")));
}

TEST_F(ResourceBundleTest, WritingABundleWithALocationSettlesItsEntries) {
    PutNote("outside.note", 50);
    Handle<ResourceBundle> h = NewBundle("settle.bundle");
    AddNote(*h.GetObject(), "made.note", 1);
    Handle<Note> outside(ResourceAddress("outside.note"));
    h->AddResource(outside);
    HOI* made = h->GetResourceHandle(Symbol("made.note")).GetHandleObjectInfo();
    ASSERT_TRUE(made->HasFlags(HOI::KeepLoaded));

    Written(*h.GetObject());
    EXPECT_FALSE(made->HasFlags(HOI::KeepLoaded));
    for (const Info& e : h->mResourceInfo) EXPECT_EQ(e.mState, ResourceBundle::eResource_Stored);
    // The referenced entry now points at the bundle's own copy of the resource.
    HOI* own = h->mResourceInfo[1].mhResource.GetHandleObjectInfo();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, outside.GetHandleObjectInfo());
    EXPECT_EQ(own->GetLocation(), h->mpLocation);
    EXPECT_EQ(own->GetObjectDescription(), NoteClass());

    // Without a location nothing changes state.
    ResourceBundle loose;
    loose.AddResource(outside);
    Written(loose);
    EXPECT_EQ(loose.mResourceInfo[0].mState, ResourceBundle::eResource_Referenced);
    EXPECT_GT(loose.mResourceInfo[0].mStreamSize, 0u);
}

TEST_F(ResourceBundleTest, AnObjectThatFailsToWriteKeepsItsEntryAsItWas) {
    Handle<ResourceBundle> h = NewBundle("fails.bundle");
    AddNote(*h.GetObject(), "made.note", 1);
    HOI* made = h->GetResourceHandle(Symbol("made.note")).GetHandleObjectInfo();
    Note::sFailWrites = true;
    MetaStream meta;
    meta.OpenForWrite(Symbol("fails.bundle"), false);
    bool rewritten = false;
    EXPECT_EQ(h->SerializeBundle(meta, &rewritten), eMetaOp_Fail);
    EXPECT_TRUE(rewritten);
    meta.Close();
    EXPECT_EQ(h->mResourceInfo[0].mState, ResourceBundle::eResource_Created);
    EXPECT_TRUE(made->HasFlags(HOI::KeepLoaded));
    // A save of it fails and queues nothing.
    EXPECT_FALSE(h.Save());
    EXPECT_FALSE(ResourceBundle::IsSaving());
}

TEST_F(ResourceBundleTest, ADuplicateIsDetachedAndJoinsTheList) {
    Handle<ResourceBundle> h = NewBundle("orig.bundle");
    AddNote(*h.GetObject(), "made.note", 1);
    const int32_t before = ResourceBundle::GetBundleList().GetCount();
    void* copy = EngineHeap::Alloc(sizeof(ResourceBundle), alignof(ResourceBundle));
    BundleClass()->CopyConstructObject(copy, h.GetObject());
    auto* dup = static_cast<ResourceBundle*>(copy);
    EXPECT_EQ(ResourceBundle::GetBundleList().GetCount(), before + 1);
    EXPECT_EQ(dup->mResourceInfo.GetSize(), 1);
    EXPECT_TRUE(dup->mResourceInfo[0].mhResource.IsEmpty());
    EXPECT_EQ(dup->mpLocation, nullptr);
    EXPECT_EQ(dup->mpHandleInfo, nullptr);
    BundleClass()->DestroyObject(copy);
    EngineHeap::Free(copy);
    // The source's entry is untouched by the duplicate's end.
    EXPECT_NE(EntryNote(*h.GetObject(), "made.note"), nullptr);
}

// ---- Attachment ----

TEST_F(ResourceBundleTest, AttachmentNamesTheBundleAndItsLocationAfterTheRecord) {
    mGame->Put("MySave.Bundle", HandBundle({{"a.note", "ResourceTest::Note", test::NoteBytes(1, "a")}}));
    Handle<ResourceBundle> h(ResourceAddress("mysave.bundle"));
    ResourceBundle* bundle = h.GetObject();
    ASSERT_NE(bundle, nullptr);
    HOI* record = h.GetHandleObjectInfo();
    EXPECT_TRUE(record->HasFlags(HOI::DeferUnload));
    EXPECT_EQ(bundle->mpHandleInfo.get(), record);
    EXPECT_EQ(bundle->mName, "MySave.Bundle");
    String renamed = "other";
    EXPECT_EQ(Meta::PerformOperation(bundle, BundleClass(), nullptr, MetaOperation_SetObjectName, &renamed), 1);
    EXPECT_EQ(bundle->mName, "MySave.Bundle");
    ASSERT_TRUE(bundle->mpLocation);
    EXPECT_EQ(bundle->mpLocation->GetName(), Symbol("GameMySave.Bundle/"));
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("GameMySave.Bundle/")), bundle->mpLocation);
    EXPECT_NE(dynamic_cast<ResourceConcreteLocation_Bundle*>(bundle->mpLocation.get()), nullptr);
    EXPECT_EQ(bundle->mResourceInfo[0].mState, ResourceBundle::eResource_Stored);

    // Attached again (after an unload), the registered location is reused.
    Ptr<ResourceConcreteLocation> first = bundle->mpLocation;
    ASSERT_TRUE(record->Unload());
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mpLocation, first);
}

TEST_F(ResourceBundleTest, ABundleWithoutLocationIsServedFromACacheLocation) {
    Handle<ResourceBundle> h(ResourceAddress("qmcache:loose.bundle"));
    void* object = BundleClass()->NewObject();
    h.GetHandleObjectInfo()->SetObject(object);
    auto* bundle = static_cast<ResourceBundle*>(object);
    ASSERT_EQ(bundle->mpHandleInfo.get(), h.GetHandleObjectInfo());
    char number[32];
    std::snprintf(number, sizeof number, "%" PRIuPTR, reinterpret_cast<uintptr_t>(bundle));
    EXPECT_EQ(bundle->mName, number);
    ASSERT_TRUE(bundle->mpLocation);
    EXPECT_EQ(bundle->mpLocation->GetName(), Symbol((std::string("<Cache>/") + number + "/").c_str()));

    // Its contents are reached through the location like a folder's.
    AddNote(*bundle, "in.note", 8);
    EXPECT_TRUE(bundle->mpLocation->HasResource(Symbol("in.note")));
    Handle<Note> in(bundle->GetEntryAddress(Symbol("in.note")));
    ASSERT_NE(in.GetObject(), nullptr);
    EXPECT_EQ(in->mValue, 8);
    h.GetHandleObjectInfo()->SetKeepLoaded(false);
}

TEST_F(ResourceBundleTest, OnlyTheKeptNamesGetDeferredRecordsAndArePreloaded) {
    std::vector<HandEntry> entries;
    for (const char* name : {"viewed_entries.prop", "plain.note", "metadata_slot.prop", "choicestats.prop"})
        entries.push_back({name, "ResourceTest::Note", test::NoteBytes(1, name)});
    mGame->Put("kept.bundle", HandBundle(entries));
    Handle<ResourceBundle> h = OpenBundle("kept.bundle");
    ASSERT_NE(h.GetObject(), nullptr);

    float deadline = 2.5f;
    EXPECT_EQ(Meta::PerformOperation(h.GetObject(), BundleClass(), nullptr, MetaOperation_PreloadDependantResources,
                                     &deadline),
              1);
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    for (const HandEntry& e : entries) {
        HOI* record = h->GetResourceHandle(Symbol(e.mName)).GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        const bool kept = ResourceBundle::IsKeptResourceName(Symbol(e.mName));
        EXPECT_EQ(record->HasFlags(HOI::DeferUnload), kept) << e.mName;
        EXPECT_EQ(record->HasFlags(HOI::Preloading | HOI::Loaded), kept) << e.mName;
        AsyncStreamParams params;
        if (record->GetAsyncRequest() && manager->GetRequestParams(record->GetAsyncRequest(), params)) {
            EXPECT_FLOAT_EQ(params.mDeadline, deadline) << e.mName;
        }
    }
    for (int i = 0; i < 20000; ++i) {
        manager->Poll();
        bool busy = false;
        for (const HandEntry& e : entries)
            busy |= h->GetResourceHandle(Symbol(e.mName)).GetHandleObjectInfo()->HasFlags(HOI::Preloading);
        if (!busy) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(h->GetResourceHandle(Symbol("metadata_slot.prop")).GetHandleObjectInfo()->HasFlags(HOI::Loaded));
}

} // namespace
