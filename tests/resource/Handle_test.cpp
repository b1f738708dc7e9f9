#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/CRC32.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/support/StreamBytes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "resource/Handle.h"
#include "resource/support/CacheFixture.h"
#include "support/SelfAssign.h"

namespace {

using test::Note;
using test::Picture;
using HOI = HandleObjectInfo;

class HandleTest : public test::CacheFixture {
protected:
    // Reads a handle of type desc from a hand-made stored form.
    static void Read(void* handle, MetaClassDescription* desc, const std::vector<uint8_t>& stored) {
        MetaStream meta;
        ASSERT_TRUE(meta.Open(StreamOf(stored), MetaStreamInterface::eMode_Read, 0));
        EXPECT_EQ(Meta::PerformOperation(handle, desc, nullptr, MetaOperation_Serialize, &meta), eMetaOp_Succeed);
        EXPECT_FALSE(meta.HasFailed());
    }
    static std::vector<uint8_t> Stored(uint32_t tag, const ByteBuilder& section) {
        ByteBuilder b;
        b.U32(tag);
        if (tag == MetaStream::kTagVersion5) b.U32(uint32_t(section.Size())).U32(0).U32(0);
        else b.U32(uint32_t(section.Size()));
        b.U32(0).Bytes(section.Get());
        return b.Get();
    }
    static std::vector<uint8_t> MainSection(void* handle, MetaClassDescription* desc) {
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        EXPECT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        EXPECT_EQ(Meta::PerformOperation(handle, desc, nullptr, MetaOperation_Serialize, &meta), eMetaOp_Succeed);
        EXPECT_TRUE(meta.Close());
        std::vector<uint8_t> all = BytesOf(out);
        // Header: tag, three sizes, record count (no records: handles add none).
        EXPECT_GE(all.size(), 20u);
        uint32_t mainSize;
        std::memcpy(&mainSize, all.data() + 4, 4);
        uint32_t records;
        std::memcpy(&records, all.data() + 16, 4);
        size_t start = 20 + size_t(records) * 12;
        return {all.begin() + long(start), all.begin() + long(start + mainSize)};
    }

    static constexpr uint32_t kTagVersion4 = MakeMetaStreamTag('M', 'S', 'V', '4');
};

TEST_F(HandleTest, AssigningAHandleToItselfKeepsItsCount) {
    Handle<Note> h(ResourceAddress("a.note"));
    HOI* record = h.GetHandleObjectInfo();
    EXPECT_EQ(record->GetHandleCount(), 2); // the cache and h
    Handle<Note>& alias = h;
    h = alias;
    EXPECT_EQ(record->GetHandleCount(), 2);
    Handle<Note> copy(h);
    EXPECT_EQ(record->GetHandleCount(), 3);
    copy.Clear();
    EXPECT_EQ(record->GetHandleCount(), 2);
    EXPECT_EQ(copy.GetObject(), nullptr);
}

TEST_F(HandleTest, AHandleLockMovesItsLockWithItsRecord) {
    Handle<Note> a(ResourceAddress("a.note"));
    Handle<Note> b(ResourceAddress("b.note"));
    {
        HandleLock<Note> lock(a);
        EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 1);
        lock = b;
        EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 0);
        EXPECT_EQ(b.GetHandleObjectInfo()->GetLockCount(), 1);
        HandleLock<Note> second(lock);
        EXPECT_EQ(b.GetHandleObjectInfo()->GetLockCount(), 2);
        test::AssignToItself(lock);
        EXPECT_EQ(b.GetHandleObjectInfo()->GetLockCount(), 2);
    }
    EXPECT_EQ(b.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(b.GetHandleObjectInfo()->GetHandleCount(), 2);
}

TEST_F(HandleTest, SameObjectMeansSameObjectWhenBothHoldOneElseSameRecord) {
    PutNote("a.note", 1);
    Handle<Note> located(ResourceAddress("a.note"));
    Handle<Note> cached(ResourceAddress("qmcache:a.note")); // same name, another record
    Handle<Note> located2(located);
    const HandleBase empty;
    EXPECT_TRUE(empty.IsSameObject(HandleBase()));
    EXPECT_FALSE(empty.IsSameObject(located));
    EXPECT_FALSE(located.IsSameObject(empty));
    EXPECT_TRUE(located.IsSameObject(located2));
    EXPECT_FALSE(located.IsSameObject(cached)) << "names alike, records apart, no objects";

    // Two records holding one object are the same object.
    ASSERT_NE(located.GetObject(), nullptr);
    cached.GetHandleObjectInfo()->mpObject = located.GetObject();
    EXPECT_TRUE(located.IsSameObject(cached));
    cached.GetHandleObjectInfo()->mpObject = nullptr;

    MetaEquivalenceArgs args;
    args.mpOther = &located2;
    EXPECT_EQ(Meta::PerformOperation(&located, GetMetaClassDescription<Handle<Note>>(), nullptr,
                                     MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    EXPECT_TRUE(args.mbEqual);
}

TEST_F(HandleTest, HandlesOrderByNameAsAnUnsigned64BitNumber) {
    std::vector<Handle<Note>> handles;
    for (const char* name : {"c.note", "a.note", "b.note"}) handles.emplace_back(ResourceAddress(name));
    handles.emplace_back();
    std::sort(handles.begin(), handles.end());
    EXPECT_TRUE(handles[0].IsEmpty());
    for (size_t i = 2; i < handles.size(); ++i)
        EXPECT_LT(handles[i - 1].GetObjectName().GetCRC(), handles[i].GetObjectName().GetCRC());
    EXPECT_TRUE(handles[1] < Symbol(~0ull));
    EXPECT_TRUE(handles[0] == Symbol());
}

TEST_F(HandleTest, HandlesAreStoredByNameTheUntypedOneWithItsClass) {
    Handle<Note> typed(ResourceAddress("a.note"));
    HandleBase untyped(typed);
    const uint64_t name = Symbol("a.note").GetCRC();
    const uint64_t noteClass = GetMetaClassDescription<Note>()->GetNameSymbol().GetCRC();
    EXPECT_EQ(MainSection(&typed, GetMetaClassDescription<Handle<Note>>()), ByteBuilder().U64(name).Get());
    EXPECT_EQ(MainSection(&untyped, GetMetaClassDescription<HandleBase>()),
              ByteBuilder().U64(name).U64(noteClass).Get());

    // A record without a resource writes the empty name and no class.
    HOI* loose = HOI::Create(ResourceAddress(Symbol("loose.note")), GetMetaClassDescription<Note>(), nullptr);
    HandleBase unnamed(loose);
    EXPECT_EQ(MainSection(&unnamed, GetMetaClassDescription<HandleBase>()), ByteBuilder().U64(0).Get());

    // Reading the same forms points at the cache's records.
    Handle<Note> typedBack;
    Read(&typedBack, GetMetaClassDescription<Handle<Note>>(),
         Stored(MetaStream::kTagVersion5, ByteBuilder().U64(name)));
    EXPECT_EQ(typedBack.GetHandleObjectInfo(), typed.GetHandleObjectInfo());
    HandleBase untypedBack;
    Read(&untypedBack, GetMetaClassDescription<HandleBase>(),
         Stored(MetaStream::kTagVersion5, ByteBuilder().U64(name).U64(noteClass)));
    EXPECT_EQ(untypedBack.GetHandleObjectInfo(), typed.GetHandleObjectInfo());

    // An empty name read leaves the handle as it was.
    Read(&typedBack, GetMetaClassDescription<Handle<Note>>(), Stored(MetaStream::kTagVersion5, ByteBuilder().U64(0)));
    EXPECT_EQ(typedBack.GetHandleObjectInfo(), typed.GetHandleObjectInfo());
}

TEST_F(HandleTest, OlderStreamsStoreHandlesAsTextAndTheUntypedClassComesFromTheExtension) {
    HandleBase untyped;
    Read(&untyped, GetMetaClassDescription<HandleBase>(),
         Stored(kTagVersion4, ByteBuilder().Str("Wall.PIC")));
    ASSERT_FALSE(untyped.IsEmpty());
    EXPECT_EQ(untyped.GetObjectClass(), GetMetaClassDescription<Picture>());
    EXPECT_EQ(untyped.GetObjectName(), Symbol("wall.pic"));

    Handle<Note> typed;
    Read(&typed, GetMetaClassDescription<Handle<Note>>(), Stored(kTagVersion4, ByteBuilder().Str("Some.Note")));
    EXPECT_EQ(typed.GetObjectClass(), GetMetaClassDescription<Note>());
    EXPECT_TRUE(typed.GetHandleObjectInfo()->HasFlags(HOI::LocateBySearch));
    EXPECT_EQ(typed.GetObjectName(), Symbol("some.note"));
}

TEST_F(HandleTest, FromTextEmptiesOnlyForTheExactEmptyMarker) {
    Handle<Note> h(ResourceAddress("a.note"));
    MetaClassDescription* desc = GetMetaClassDescription<Handle<Note>>();
    String marker = "(empty)";
    EXPECT_EQ(Meta::PerformOperation(&h, desc, nullptr, MetaOperation_FromString, &marker), eMetaOp_Succeed);
    EXPECT_EQ(h.GetObjectName(), Symbol("(empty)"));
    String exact = " (empty)";
    EXPECT_EQ(Meta::PerformOperation(&h, desc, nullptr, MetaOperation_FromString, &exact), eMetaOp_Succeed);
    EXPECT_TRUE(h.IsEmpty());
    String text = "b.note";
    Meta::PerformOperation(&h, desc, nullptr, MetaOperation_FromString, &text);
    EXPECT_EQ(h.GetObjectClass(), GetMetaClassDescription<Note>());
}

TEST_F(HandleTest, ConversionsPointAtTheRecordOfTheNameWithTheTargetClass) {
    Handle<Note> h;
    MetaClassDescription* desc = GetMetaClassDescription<Handle<Note>>();
    String text = "c.note";
    MetaConvertFromArgs fromText{&text, GetMetaClassDescription<String>()};
    EXPECT_EQ(Meta::PerformOperation(&h, desc, nullptr, MetaOperation_ConvertFrom, &fromText), eMetaOp_Succeed);
    EXPECT_EQ(h.GetObjectName(), Symbol("c.note"));
    EXPECT_EQ(h.GetObjectClass(), GetMetaClassDescription<Note>());

    // From another handle: the kind-1 record of its name, with the target class.
    HandleBase untypedSource(h);
    Handle<Note> fromUntyped;
    MetaConvertFromArgs fromBase{&untypedSource, GetMetaClassDescription<HandleBase>()};
    EXPECT_EQ(Meta::PerformOperation(&fromUntyped, desc, nullptr, MetaOperation_ConvertFrom, &fromBase),
              eMetaOp_Succeed);
    EXPECT_EQ(fromUntyped.GetHandleObjectInfo(), h.GetHandleObjectInfo());
    Handle<Picture> picture(ResourceAddress("d.pic"));
    MetaConvertFromArgs fromPicture{&picture, GetMetaClassDescription<Handle<Picture>>()};
    EXPECT_EQ(Meta::PerformOperation(&fromUntyped, desc, nullptr, MetaOperation_ConvertFrom, &fromPicture),
              eMetaOp_Succeed);
    EXPECT_EQ(fromUntyped.GetHandleObjectInfo(), mCache->GetEmptyRecord()) << "the name is a picture's";

    // The untyped handle takes the other's record as it is.
    HandleBase untyped;
    EXPECT_EQ(Meta::PerformOperation(&untyped, GetMetaClassDescription<HandleBase>(), nullptr,
                                     MetaOperation_ConvertFrom, &fromPicture),
              eMetaOp_Succeed);
    EXPECT_EQ(untyped.GetHandleObjectInfo(), picture.GetHandleObjectInfo());
}

TEST_F(HandleTest, TheNameCrcFoldsTheNameAndLeavesAnEmptyHandleOut) {
    Handle<Note> h(ResourceAddress("a.note"));
    MetaObjectCrcArgs crc{123};
    Meta::PerformOperation(&h, GetMetaClassDescription<Handle<Note>>(), nullptr, MetaOperation_ObjectCrc, &crc);
    uint64_t name = Symbol("a.note").GetCRC();
    EXPECT_EQ(crc.mCrc, CRC32_Compute(123, &name, 8));
    Handle<Note> empty;
    MetaObjectCrcArgs unchanged{123};
    Meta::PerformOperation(&empty, GetMetaClassDescription<Handle<Note>>(), nullptr, MetaOperation_ObjectCrc,
                           &unchanged);
    EXPECT_EQ(unchanged.mCrc, 123u);
}

TEST_F(HandleTest, TheTypedDescriptionIsAHandleOverTheBase) {
    MetaClassDescription* desc = GetMetaClassDescription<Handle<Note>>();
    EXPECT_EQ(desc->GetTypeName(), "Handle<ResourceTest::Note>");
    EXPECT_EQ(desc->mFlags & 0x20004u, 0x20004u);
    ASSERT_NE(desc->GetFirstMember(), nullptr);
    EXPECT_STREQ(desc->GetFirstMember()->mpName, "Baseclass_HandleBase");
    EXPECT_EQ(desc->GetFirstMember()->mOffset, 0u);
    EXPECT_EQ(desc->GetFirstMember()->mFlags & MemberFlag_BaseClass, MemberFlag_BaseClass);
}

TEST_F(HandleTest, ANameHeldByAnotherClassGivesTheSharedEmptyRecord) {
    Handle<Note> note(ResourceAddress("both.note"));
    Handle<Picture> clash(ResourceAddress("both.note"));
    EXPECT_EQ(clash.GetHandleObjectInfo(), mCache->GetEmptyRecord());
    EXPECT_FALSE(clash.IsEmpty());
    EXPECT_EQ(clash.GetObject(), nullptr);
    EXPECT_FALSE(clash.IsLoaded());
    Handle<Note> unnamed(ResourceAddress(""));
    EXPECT_EQ(unnamed.GetHandleObjectInfo(), mCache->GetEmptyRecord());
}

TEST_F(HandleTest, AnObjectMadeInMemoryMayHoldTheHandleOfItsOwnRecord) {
    auto* note = static_cast<Note*>(GetMetaClassDescription<Note>()->NewObject());
    note->mValue = 42;
    Ptr<HOI> record = mCache->CreateHandleObjectInfo(ResourceAddress("qmcache:made.note"), note,
                                                     GetMetaClassDescription<Note>());
    ASSERT_NE(record, mCache->GetEmptyRecord());
    note->mhSelf = Handle<Note>(record.get());
    EXPECT_EQ(note->mpAttached, record.get());
    EXPECT_EQ(record->GetFlags() & (HOI::InCache | HOI::Loaded), HOI::InCache | HOI::Loaded);

    Handle<Note> user(ResourceAddress("qmcache:made.note"));
    EXPECT_EQ(user.GetObject(), note);
    EXPECT_EQ(user->mValue, 42);
    // TearDown shuts the cache down: the note and its record must both go.
}

// A handle may be attached to the record of another class (an untyped conversion, a
// script's proxy): the typed access then gives no object, and never loads one.
TEST_F(HandleTest, AHandleOnARecordOfAnotherClassGivesNoObjectAndLoadsNothing) {
    PutNote("lazy.note", 5);
    HOI* loaded = MakeLoaded("loaded.note", 0, 0);
    Handle<Note> lazy(ResourceAddress("lazy.note"));
    Picture loose;
    HOI* classless = HOI::Create(ResourceAddress(), nullptr, &loose);
    ASSERT_NE(classless, nullptr);
    HandleBase keepClassless(classless);
    const struct {
        const char* label;
        HOI* record;
    } cases[] = {{"loaded note", loaded}, {"note not loaded yet", lazy.GetHandleObjectInfo()},
                 {"object without class", classless}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const uint32_t flagsBefore = c.record->GetFlags();
        Handle<Picture> picture(c.record);
        HandleLock<Picture> locked(picture);
        EXPECT_EQ(picture.GetObject(), nullptr);
        EXPECT_EQ(picture.operator->(), nullptr);
        EXPECT_EQ(picture.GetObjectIfPresent(), nullptr);
        EXPECT_FALSE(picture.HasObject());
        EXPECT_EQ(locked.GetObject(), nullptr);
        EXPECT_EQ(picture.GetHandleObjectInfo(), c.record) << "the handle still names the record";
        EXPECT_EQ(c.record->GetFlags(), flagsBefore) << "nothing was loaded as a picture";
    }
    EXPECT_TRUE(lazy.GetHandleObjectInfo()->HasFlags(HOI::LoadOnDemand));
    ASSERT_NE(lazy.GetObject(), nullptr) << "its own class still loads it";
    EXPECT_EQ(lazy->mValue, 5);
    EXPECT_EQ(Handle<Note>(loaded).GetObject(), loaded->GetObject());
    EXPECT_EQ(HandleBase(loaded).GetObject(), loaded->GetObject()) << "the untyped access is not typed";
    keepClassless.Clear();
    HOI::DestroyUnreferenced();
}

TEST_F(HandleTest, WithoutACacheAHandleSetByAddressStaysEmpty) {
    ShutDownCache();
    Handle<Note> h(ResourceAddress("a.note"));
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(h.GetObject(), nullptr);
    EXPECT_FALSE(h.Save());
}

} // namespace

namespace {

TEST_F(HandleTest, ReloadReadsTheResourceAgainAndEmptyHandlesAnswerNothing) {
    PutNote("r.note", 1);
    Handle<Note> h(ResourceAddress("r.note"));
    ASSERT_EQ(h->mValue, 1);
    PutNote("r.note", 2);
    EXPECT_TRUE(h.Reload());
    EXPECT_EQ(h->mValue, 2);

    Handle<Note> empty;
    float deadline = 1.0f;
    EXPECT_EQ(Meta::PerformOperation(&empty, GetMetaClassDescription<Handle<Note>>(), nullptr,
                                     MetaOperation_PreloadDependantResources, &deadline),
              eMetaOp_Fail);
    EXPECT_EQ(Meta::PerformOperation(&empty, GetMetaClassDescription<Handle<Note>>(), nullptr,
                                     MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Fail);
    EXPECT_FALSE(empty.Reload());
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_EQ(empty.GetObjectClass(), nullptr);
}

TEST_F(HandleTest, ScriptLocksHoldAReferenceToo) {
    Handle<Note> h(ResourceAddress("s.note"));
    HOI* record = h.GetHandleObjectInfo();
    MetaClassDescription* desc = GetMetaClassDescription<HOI>();
    EXPECT_EQ(Meta::PerformOperation(record, desc, nullptr, MetaOperation_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(record->GetScriptLockCount(), 1);
    EXPECT_EQ(record->GetHandleCount(), 3);
    Meta::PerformOperation(record, desc, nullptr, MetaOperation_ScriptUnlock, nullptr);
    EXPECT_EQ(record->GetScriptLockCount(), 0);
    EXPECT_EQ(record->GetHandleCount(), 2);
    String name;
    Meta::PerformOperation(record, desc, nullptr, MetaOperation_GetObjectName, &name);
    EXPECT_EQ(name, "Cached Object: " + Symbol("s.note").AsString());
}

} // namespace

namespace {

// Optional files: a resource no location holds is not loaded, so nothing reports it; one
// that is there loads as usual, and one that is there but broken still reports.
TEST_F(HandleTest, AnOptionalResourceThatIsNowhereIsNotLoadedNorReported) {
    PutNote("present.note", 3);
    mGame->Put("broken.note", std::vector<uint8_t>{'j', 'u', 'n', 'k'});
    ASSERT_TRUE(CreateEngineConsole(false));

    Handle<Note> absent{ResourceAddress(Symbol("absent.note"))};
    EXPECT_EQ(absent.GetObjectIfPresent(), nullptr);
    EXPECT_FALSE(absent.GetHandleObjectInfo()->HasFlags(HOI::LoadFailed));
    EXPECT_EQ(GetEngineConsole()->GetLineCount(), 0u);

    Handle<Note> present{ResourceAddress(Symbol("present.note"))};
    ASSERT_NE(present.GetObjectIfPresent(), nullptr);
    EXPECT_EQ(present.GetObjectIfPresent()->mValue, 3);

    Handle<Note> broken{ResourceAddress(Symbol("broken.note"))};
    EXPECT_EQ(broken.GetObjectIfPresent(), nullptr);
    EXPECT_TRUE(broken.GetHandleObjectInfo()->HasFlags(HOI::LoadFailed));
    bool reported = false;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        reported = reported || GetEngineConsole()->GetLine(i).mText.find("broken.note") != String::npos;
    EXPECT_TRUE(reported);
    DestroyEngineConsole();

    EXPECT_EQ(Handle<Note>().GetObjectIfPresent(), nullptr);
}

} // namespace
