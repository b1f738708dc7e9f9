#include <gtest/gtest.h>

#include "core/LittleEndian.h"
#include "stream/DataStream.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestStream.h"
#include "resource/Handle.h"
#include "resource/support/CacheFixture.h"
#include "support/FakeLocation.h"

namespace {

const std::vector<ArchiveFileSpec> kFiles = {
    {"prefs.prop", Bytes(120, 'p'), 16},
    {"Module_Cursor.PROP", Bytes(70, 'c')},
    {"intro.lua", Bytes(9000, 'l'), 4096},
};

class ArchiveLocation : public ::testing::Test {
protected:
    void SetUp() override { ResourceLogicalLocation::InitializeRegistry(); }
    void TearDown() override {
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
    }

    static Ptr<DataStream> ArchiveFile(const std::vector<ArchiveFileSpec>& files = kFiles) {
        return TestStream::Make(HandChunkedFromPayload("ZCMQ", 4096, BuildArchivePayload(files)));
    }
};

} // namespace

TEST_F(ArchiveLocation, AnsweringLookupsFromTheArchive) {
    Ptr<DataStream> file = ArchiveFile();
    Ptr<ResourceConcreteLocation> location = ResourceLocation_QMArchive::Create(Symbol("Game/data.qma/"), file);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetListIndex(), 1);
    QMArchive2& archive = static_cast<ResourceLocation_QMArchive&>(*location).GetArchive();
    const ResourceAddress& address = location->GetAddress();
    EXPECT_EQ(address, file->mResourceAddress.MakeContainerAddress(kAddressArchive));
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("Game/data.qma/")), location);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(address), location);

    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, location));
    EXPECT_EQ(FindResourceLocation(Symbol("PREFS.PROP")), location);
    EXPECT_EQ(LocateResourceAddress(Symbol("intro.lua")), address.MakeChildAddress(Symbol("intro.lua")));

    for (const ArchiveFileSpec& f : kFiles) {
        SCOPED_TRACE(f.mName);
        const Symbol name(f.mName.c_str());
        EXPECT_TRUE(location->HasResource(name));
        EXPECT_EQ(location->GetResourceAccess(name), 1) << "read-only";
        EXPECT_EQ(location->GetResourceName(name), String(f.mName));
        ResourceLocationInfo info;
        info.mModificationTime.mYear = 99;
        ASSERT_TRUE(location->GetResourceInfo(name, info));
        EXPECT_EQ(info.mSize, f.mData.size());
        EXPECT_EQ(info.mOffset, archive.FindResource(name)->mOffset);
        EXPECT_EQ(info.mPreloadSize, f.mPreloadSize);
        EXPECT_EQ(info.mModificationTime.mYear, 99) << "times are left as they were";

        Ptr<DataStream> stream = location->OpenResource(name, kResourceModeRead, 0);
        ASSERT_TRUE(stream);
        EXPECT_EQ(ReadRange(*stream, 0, uint32_t(f.mData.size())), f.mData);
        EXPECT_EQ(stream->mResourceAddress, address.MakeChildAddress(name));
        EXPECT_FALSE(location->OpenResource(name, kResourceModeWrite, 0)) << "the entry exists but is read-only";
        EXPECT_FALSE(location->OpenResource(name, kResourceModeRead | kResourceModeWrite, 1));
    }

    const Symbol absent("absent.prop");
    ResourceLocationInfo info;
    info.mSize = 77;
    EXPECT_FALSE(location->GetResourceInfo(absent, info));
    EXPECT_EQ(info.mSize, 77u) << "untouched";
    EXPECT_EQ(location->GetResourceAccess(absent), 0);
    EXPECT_FALSE(location->OpenResource(absent, kResourceModeRead, 0));
}

TEST_F(ArchiveLocation, EveryChangeIsRefused) {
    Ptr<ResourceConcreteLocation> location = ResourceLocation_QMArchive::Create(Symbol("a/"), ArchiveFile());
    ASSERT_TRUE(location);
    const Symbol prefs("prefs.prop");
    EXPECT_FALSE(location->SetResourceAccess(prefs, 3));
    EXPECT_FALSE(location->MakeResourceWritable(prefs));
    EXPECT_FALSE(location->ReservedResourceQuery(prefs));
    EXPECT_FALSE(location->CreateResource(String("new.prop"), kResourceModeWrite));
    EXPECT_FALSE(location->DeleteResource(prefs));
    EXPECT_TRUE(location->HasResource(prefs));
}

TEST_F(ArchiveLocation, CreationKeepsARegisteredNameAndRefusesWhatIsNotAnArchive) {
    const int32_t before = ResourceLogicalLocation::GetCount();
    struct Case {
        const char* mName;
        Ptr<DataStream> mpFile;
    } refused[] = {
        {"no file", nullptr},
        {"not a container", TestStream::Make(Bytes(64, 'x'))},
        {"a container of no archive", TestStream::Make(HandPlainContainer(Bytes(64, 'x')))},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ResourceLocation_QMArchive::Create(Symbol("bad/"), c.mpFile)) << c.mName;
        EXPECT_EQ(ResourceLogicalLocation::GetCount(), before) << c.mName << ": nothing registered";
    }

    Ptr<ResourceConcreteLocation> first = ResourceLocation_QMArchive::Create(Symbol("a/"), ArchiveFile());
    ASSERT_TRUE(first);
    Ptr<DataStream> other = TestStream::Make(Bytes(64, 'x'));
    EXPECT_EQ(ResourceLocation_QMArchive::Create(Symbol("a/"), other), first) << "the file is not read";
    EXPECT_EQ(TestStream::Of(other).mReads, 0);
    EXPECT_EQ(ResourceLogicalLocation::GetCount(), before + 1);
}

TEST_F(ArchiveLocation, ListingsWithAndWithoutAMask) {
    const Bytes payload = BuildArchivePayload(kFiles);
    Ptr<DataStream> file = TestStream::Make(HandPlainContainer(payload));
    Ptr<ResourceConcreteLocation> location = ResourceLocation_QMArchive::Create(Symbol("a/"), file);
    ASSERT_TRUE(location);
    const String mask("*.prop");

    Set<Symbol> names;
    EXPECT_TRUE(location->GetResourceNames(names, &mask));
    EXPECT_EQ(names, (Set<Symbol>{Symbol("prefs.prop"), Symbol("module_cursor.prop")}));
    Set<String> texts;
    EXPECT_TRUE(location->GetResourceNameStrings(texts, &mask));
    EXPECT_EQ(texts, (Set<String>{String("prefs.prop"), String("Module_Cursor.PROP")}));

    // Without a mask no name is read: the hashes come from the entries alone.
    const ArchivePayloadMap map = MapArchivePayload(kFiles.size(), ReadLE32(&payload[8]));
    TestStream::Of(file).mFailReadsFrom = 12 + map.mNameTable;
    names.clear();
    EXPECT_TRUE(location->GetResourceNames(names, nullptr));
    EXPECT_EQ(names.size(), kFiles.size());
    for (const ArchiveFileSpec& f : kFiles) EXPECT_EQ(names.count(Symbol(f.mName.c_str())), 1u) << f.mName;
    texts.clear();
    EXPECT_TRUE(location->GetResourceNameStrings(texts, nullptr));
    EXPECT_TRUE(texts.empty()) << "unreadable pages list nothing";
}

TEST_F(ArchiveLocation, SetArchiveReplacesOnlyWithAnArchive) {
    Ptr<ResourceConcreteLocation> location = ResourceLocation_QMArchive::Create(Symbol("a/"), ArchiveFile());
    ASSERT_TRUE(location);
    EXPECT_EQ(ResourceLocation_QMArchive::SetArchive(location, TestStream::Make(Bytes(64, 'x'))), nullptr);
    EXPECT_TRUE(location->HasResource(Symbol("prefs.prop"))) << "a refused file changes nothing";

    QMArchive2* replaced = ResourceLocation_QMArchive::SetArchive(location, ArchiveFile({{"new.prop", Bytes(3, 'n')}}));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(&static_cast<ResourceLocation_QMArchive&>(*location).GetArchive(), replaced);
    EXPECT_TRUE(location->HasResource(Symbol("new.prop")));
    EXPECT_FALSE(location->HasResource(Symbol("prefs.prop")));

    Ptr<ResourceConcreteLocation> notArchive = new test::FakeLocation("fake", "/fake/", {"x"});
    EXPECT_EQ(ResourceLocation_QMArchive::SetArchive(notArchive, ArchiveFile()), nullptr);
}

namespace {

class ArchiveLocationInTheCache : public test::CacheFixture {};

} // namespace

TEST_F(ArchiveLocationInTheCache, AResourceLoadsThroughAHandleFromTheArchive) {
    // The stream manager exists here, so the archive's chunks are read on its lanes.
    PutNote("a.note", 1);
    const std::vector<ArchiveFileSpec> files = {{"a.note", test::NoteBytes(42, "a.note")},
                                                {"big.note", test::NoteBytes(7, "big.note", 200000)}};
    Ptr<ResourceConcreteLocation> archive = ResourceLocation_QMArchive::Create(
        Symbol("data/"), TestStream::Make(HandChunkedFromPayload("ZCMQ", 65536, BuildArchivePayload(files))));
    ASSERT_TRUE(archive);
    ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Data"), 10, archive));

    Handle<test::Note> a(ResourceAddress("a.note"));
    ASSERT_NE(a.GetObject(), nullptr);
    EXPECT_EQ(a->mValue, 42) << "the archive outranks the game folder";
    EXPECT_EQ(a.GetHandleObjectInfo()->mpLocation, archive);
    Handle<test::Note> big(ResourceAddress("big.note"));
    ASSERT_NE(big.GetObject(), nullptr);
    EXPECT_EQ(big->mValue, 7);
    EXPECT_EQ(big->mPayload.GetSize(), 200000);
}
