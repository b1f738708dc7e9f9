#include <gtest/gtest.h>

#include <string>

#include "core/LittleEndian.h"
#include "resource/QMArchive2.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestKey.h"
#include "resource/support/TestStream.h"

namespace {

std::vector<ArchiveFileSpec> SampleFiles() {
    std::vector<ArchiveFileSpec> files = {
        {"prefs.prop", Bytes(120, 'p'), 16},
        {"Module_Cursor.PROP", Bytes(70, 'c')},
        {"intro.lua", RandomBytes(90000, 31)},
        {"empty.txt", {}},
        {"ui_font.font", RandomBytes(5000, 32)},
        {"scene.prop.bak", Bytes(10, 'b')},
    };
    for (int i = 0; i < 40; ++i) files.push_back({"texture_" + std::to_string(i) + ".d3dtx", RandomBytes(300 + i, 40 + i)});
    return files;
}

std::unique_ptr<QMArchive2> OpenPayload(const Bytes& payload, bool chunked = false, Ptr<DataStream>* file = nullptr) {
    Ptr<DataStream> stream = TestStream::Make(chunked ? HandChunkedFromPayload("ZCMQ", 65536, payload)
                                                      : HandPlainContainer(payload));
    if (file) *file = stream;
    return QMArchive2::Open(stream);
}

Bytes ReadAllOf(const Ptr<DataStream>& stream, bool* ok = nullptr) {
    return ReadRange(*stream, 0, uint32_t(SizeOf(*stream)), ok);
}

// Every question the location asks, for one archive and its files.
void ExpectAnswers(QMArchive2& archive, const std::vector<ArchiveFileSpec>& files) {
    for (const ArchiveFileSpec& f : files) {
        SCOPED_TRACE(f.mName);
        const Symbol name(f.mName.c_str());
        const QMArchive2::ResourceEntry* entry = archive.FindResource(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mPreloadSize, f.mPreloadSize);
        EXPECT_TRUE(archive.HasResource(name));
        EXPECT_EQ(archive.GetStoredSize(name), f.mData.size());
        EXPECT_EQ(archive.GetResourceName(name), String(f.mName));
        Ptr<DataStream> stream = archive.OpenResource(name);
        ASSERT_TRUE(stream) << "even an empty entry opens";
        bool ok = false;
        EXPECT_EQ(ReadAllOf(stream, &ok), f.mData);
        EXPECT_TRUE(ok);
    }
    const Symbol absent("absent.prop");
    EXPECT_EQ(archive.FindResource(absent), nullptr);
    EXPECT_FALSE(archive.HasResource(absent));
    EXPECT_FALSE(archive.OpenResource(absent));
    EXPECT_EQ(archive.GetResourceName(absent), String());
    EXPECT_EQ(archive.GetStoredSize(absent), 0u);
    // Lookups ignore the letter case of names.
    EXPECT_EQ(archive.GetResourceName(Symbol("PREFS.PROP")), String("prefs.prop"));
}

ArchiveLayout With(void (*set)(ArchiveLayout&)) {
    ArchiveLayout layout;
    set(layout);
    return layout;
}

} // namespace

TEST(QMArchive2, NewAndShuffledOldLayoutsAnswerAlike) {
    const std::vector<ArchiveFileSpec> files = SampleFiles();
    ArchiveLayout old;
    old.mOldLayout = true;
    old.mShuffleSeed = 77;
    for (bool chunked : {false, true}) {
        std::unique_ptr<QMArchive2> paged = OpenPayload(BuildArchivePayload(files), chunked);
        std::unique_ptr<QMArchive2> offsets = OpenPayload(BuildArchivePayload(files, old), chunked);
        ASSERT_TRUE(paged);
        ASSERT_TRUE(offsets);
        EXPECT_TRUE(paged->HasPagedNames());
        EXPECT_FALSE(offsets->HasPagedNames());
        ExpectAnswers(*paged, files);
        ExpectAnswers(*offsets, files);
        for (size_t i = 1; i < offsets->GetEntries().size(); ++i) {
            EXPECT_LE(offsets->GetEntries()[i - 1].mNameCRC, offsets->GetEntries()[i].mNameCRC);
        }
        Set<String> a, b;
        Set<Symbol> sa, sb;
        EXPECT_TRUE(paged->GetResourceNames(&sa, &a, nullptr));
        EXPECT_TRUE(offsets->GetResourceNames(&sb, &b, nullptr));
        EXPECT_EQ(a.size(), files.size());
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(sa == sb);
    }
}

TEST(QMArchive2, ResourceStreamsCarryTheArchiveAddress) {
    Ptr<DataStream> file;
    std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload(SampleFiles()), true, &file);
    ASSERT_TRUE(archive);
    const ResourceAddress& location = archive->GetArchiveAddress();
    EXPECT_EQ(location.GetKind(), kAddressArchive);
    EXPECT_TRUE(location.GetName().IsEmpty());
    ASSERT_NE(location.GetParent(), nullptr);
    EXPECT_EQ(*location.GetParent(), file->mResourceAddress);
    Ptr<DataStream> stream = archive->OpenResource(Symbol("intro.lua"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->mResourceAddress.GetName(), Symbol("intro.lua"));
    ASSERT_NE(stream->mResourceAddress.GetParent(), nullptr);
    EXPECT_EQ(*stream->mResourceAddress.GetParent(), location);
    Ptr<DataStream> empty = archive->OpenResource(Symbol("empty.txt"));
    EXPECT_EQ(empty->mResourceAddress.GetKind(), kAddressMemory);
    EXPECT_EQ(SizeOf(*empty), 0u);
}

TEST(QMArchive2, HeaderLimits) {
    const std::vector<ArchiveFileSpec> files = {{"a.prop", Bytes(10, 'a')}};
    struct Case {
        const char* what;
        ArchiveLayout layout;
        bool opens;
    } cases[] = {
        {"version 9", With([](ArchiveLayout& l) { l.mVersion = 9; }), true},
        {"version 10", With([](ArchiveLayout& l) { l.mVersion = 10; }), false},
        {"name table 0x10000000", With([](ArchiveLayout& l) { l.mNameTableSizeField = 0x10000000; }), true},
        {"name table 0x10000001", With([](ArchiveLayout& l) { l.mNameTableSizeField = 0x10000001; }), false},
        {"old layout, name table 0x10000000", With([](ArchiveLayout& l) {
             l.mOldLayout = true;
             l.mNameTableSizeField = 0x10000000;
         }),
         true},
        {"count 0x100000", With([](ArchiveLayout& l) { l.mCountField = 0x100000; }), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(OpenPayload(BuildArchivePayload(files, c.layout))), c.opens) << c.what;
    }

    // 0xFFFFF entries of 28 bytes, all naming nothing.
    for (uint32_t count : {0xFFFFFu, 0x100000u}) {
        Bytes payload;
        PutText(payload, "3AMQ");
        PutLE32(payload, 1);
        PutLE32(payload, 0);
        PutLE32(payload, count);
        payload.resize(16 + size_t(28) * count, 0);
        std::unique_ptr<QMArchive2> archive = OpenPayload(payload);
        EXPECT_EQ(bool(archive), count == 0xFFFFF) << count;
        if (archive) {
            EXPECT_EQ(archive->GetEntries().size(), count);
        }
    }
}

TEST(QMArchive2, RefusesWhatIsNotAnArchiveInAContainer) {
    const Bytes payload = BuildArchivePayload(SampleFiles());
    Bytes unknownContainer = HandPlainContainer(payload);
    std::copy_n("XCMQ", 4, unknownContainer.begin());
    Bytes bareArchive = payload;
    Bytes badTag = payload;
    std::copy_n("4AMQ", 4, badTag.begin());
    Bytes fileOrderTag = payload;
    std::copy_n("QMA3", 4, fileOrderTag.begin());
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"unknown container tag", unknownContainer},
        {"bare archive", bareArchive},
        {"unknown archive tag", HandPlainContainer(badTag)},
        {"tag letters in reading order", HandPlainContainer(fileOrderTag)},
        {"truncated header", HandPlainContainer(Bytes(payload.begin(), payload.begin() + 15))},
        {"truncated entry table", HandPlainContainer(Bytes(payload.begin(), payload.begin() + 16 + 28 * 3))},
        {"empty container", HandPlainContainer({})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(QMArchive2::Open(TestStream::Make(c.file))) << c.what;
    }
    EXPECT_FALSE(QMArchive2::Open(nullptr));
}

TEST(QMArchive2, AnEmptyArchiveFindsAndListsNothing) {
    for (bool old : {false, true}) {
        ArchiveLayout layout;
        layout.mOldLayout = old;
        std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload({}, layout));
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->GetNamePageCount(), 0u);
        EXPECT_EQ(archive->FindResource(Symbol("a")), nullptr);
        EXPECT_EQ(archive->FindResource(Symbol(uint64_t(0))), nullptr);
        EXPECT_EQ(archive->GetResourceName(Symbol("a")), String());
        Set<Symbol> names;
        Set<String> texts;
        EXPECT_TRUE(archive->GetResourceNames(&names, &texts, nullptr));
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(texts.empty());
    }
}

TEST(QMArchive2, MaskMatchesNamesWithoutRegardToCase) {
    std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload(SampleFiles()));
    ASSERT_TRUE(archive);
    Set<String> texts;
    Set<Symbol> names;
    EXPECT_TRUE(archive->GetResourceNames(&names, &texts, "*.prop"));
    EXPECT_TRUE(texts == Set<String>({String("prefs.prop"), String("Module_Cursor.PROP")}));
    EXPECT_TRUE(names == Set<Symbol>({Symbol("prefs.prop"), Symbol("module_cursor.prop")}));
    Set<String> lua;
    EXPECT_TRUE(archive->GetResourceNames(nullptr, &lua, "INTRO.???"));
    EXPECT_TRUE(lua == Set<String>({String("intro.lua")}));
}

TEST(QMArchive2, EntriesPastTheDataAreaReadShort) {
    std::vector<ArchiveFileSpec> files = {{"a.bin", Bytes(100, 'a')}, {"b.bin", Bytes(100, 'b')}};
    Bytes payload = BuildArchivePayload(files);
    payload.resize(payload.size() - 40); // b.bin loses its last 40 bytes
    std::unique_ptr<QMArchive2> archive = OpenPayload(payload, true);
    ASSERT_TRUE(archive);
    Ptr<DataStream> b = archive->OpenResource(Symbol("b.bin"));
    ASSERT_TRUE(b);
    // The container pads its last chunk with zeros, so the data area runs on in zeros.
    Bytes expected(60, 'b');
    expected.resize(100, 0);
    EXPECT_EQ(ReadRange(*b, 0, 100), expected);

    std::unique_ptr<QMArchive2> plain = OpenPayload(payload, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(ReadRange(*plain->OpenResource(Symbol("b.bin")), 0, 100), Bytes(60, 'b'));
    EXPECT_EQ(ReadRange(*plain->OpenResource(Symbol("a.bin")), 0, 1000), Bytes(100, 'a'))
        << "reads stop at the entry's end";
}

TEST(QMArchive2, NamesAreBoundToTheirPage) {
    const std::vector<ArchiveFileSpec> files = {{"first.prop", Bytes(1, 1)}, {"second.prop", Bytes(1, 2)}};
    Bytes payload = BuildArchivePayload(files);
    const ArchivePayloadMap map = MapArchivePayload(files.size(), ReadLE32(&payload[8]));
    // Every byte of the name table non-zero: no name ends within its page.
    std::fill(payload.begin() + map.mNameTable, payload.begin() + map.mDataArea, 'x');
    std::unique_ptr<QMArchive2> archive = OpenPayload(payload);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetResourceName(Symbol("first.prop")), String());
    Set<String> texts;
    EXPECT_TRUE(archive->GetResourceNames(nullptr, &texts, nullptr));
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(archive->OpenResource(Symbol("second.prop"))) << "the data still opens";

    // A page offset beyond the page's bytes.
    Bytes moved = BuildArchivePayload(files);
    for (int i = 0; i < 2; ++i) WriteLE32(&moved[16 + 28 * i + 24], 0xFFFF0000u); // page 0, offset 0xFFFF
    archive = OpenPayload(moved);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetResourceName(Symbol("first.prop")), String());
    // A page index past the table.
    for (int i = 0; i < 2; ++i) WriteLE32(&moved[16 + 28 * i + 24], 0x00000007u);
    archive = OpenPayload(moved);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetResourceName(Symbol("second.prop")), String());
}

TEST(QMArchive2, OldLayoutNamesArePaged) {
    const std::string long1(65535, 'a'), long2(65535, 'b');
    const std::string half1(30000, 'c'), half2(65536 - 30001 - 1, 'd'); // with terminators: exactly 65,536
    const std::string overflow(40000, 'e');
    std::vector<ArchiveFileSpec> files = {{long1, {}}, {long2, {}}, {half1, {}}, {half2, {}}, {overflow, {}},
                                          {"short.prop", {}}};
    ArchiveLayout old;
    old.mOldLayout = true;
    std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload(files, old));
    ASSERT_TRUE(archive);
    struct Expect {
        const std::string* name;
        uint16_t page, offset;
    } expect[] = {{&long1, 0, 0}, {&long2, 1, 0}, {&half1, 2, 0}, {&half2, 2, 30001}, {&overflow, 3, 0}};
    for (const Expect& e : expect) {
        const QMArchive2::ResourceEntry* entry = archive->FindResource(Symbol(e.name->c_str()));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mNamePageIndex, e.page) << e.name->size();
        EXPECT_EQ(entry->mNamePageOffset, e.offset) << e.name->size();
        EXPECT_EQ(archive->GetResourceName(Symbol(e.name->c_str())), String(*e.name));
    }
    EXPECT_EQ(archive->FindResource(Symbol("short.prop"))->mNamePageIndex, 3);
    EXPECT_EQ(archive->GetNamePageCount(), 4u);
    Set<String> texts;
    archive->GetResourceNames(nullptr, &texts, nullptr);
    EXPECT_EQ(texts.size(), files.size());
}

TEST(QMArchive2, UnreadableOldLayoutNamesBecomeEmpty) {
    std::vector<ArchiveFileSpec> files = {{"kept.prop", {}}, {"lost.prop", {}}};
    ArchiveLayout old;
    old.mOldLayout = true;
    Bytes payload = BuildArchivePayload(files, old);
    // lost.prop's length word claims 65,536 bytes.
    const uint32_t lostNameOffset = ReadLE32(&payload[16 + 28 + 16]);
    const ArchivePayloadMap map = MapArchivePayload(2, ReadLE32(&payload[8]));
    WriteLE32(&payload[map.mNameTable + lostNameOffset], 65536);
    std::unique_ptr<QMArchive2> archive = OpenPayload(payload);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetResourceName(Symbol("kept.prop")), String("kept.prop"));
    EXPECT_EQ(archive->GetResourceName(Symbol("lost.prop")), String());
    EXPECT_TRUE(archive->HasResource(Symbol("lost.prop")));
}

TEST(QMArchive2, NameLookupsReadEachPageOnce) {
    std::vector<ArchiveFileSpec> files;
    for (int i = 0; i < 3; ++i) files.push_back({std::string(40000, char('a' + i)), {}}); // one page each
    files.push_back({"near.prop", {}});
    Ptr<DataStream> file;
    std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload(files), false, &file);
    ASSERT_TRUE(archive);
    // Which long name shares a page with near.prop depends on the hash order.
    const uint16_t nearPage = archive->FindResource(Symbol("near.prop"))->mNamePageIndex;
    const std::string *samePage = nullptr, *otherPage = nullptr;
    for (int i = 0; i < 3; ++i) {
        const bool same = archive->FindResource(Symbol(files[i].mName.c_str()))->mNamePageIndex == nearPage;
        (same ? samePage : otherPage) = &files[i].mName;
    }
    ASSERT_TRUE(samePage && otherPage);

    TestStream& counted = TestStream::Of(file);
    const int before = counted.mReads;
    EXPECT_EQ(archive->GetResourceName(Symbol(samePage->c_str())), String(*samePage));
    EXPECT_EQ(archive->GetResourceName(Symbol("near.prop")), String("near.prop"));
    EXPECT_EQ(counted.mReads, before + 1) << "same page";
    EXPECT_EQ(archive->GetResourceName(Symbol(otherPage->c_str())), String(*otherPage));
    EXPECT_EQ(counted.mReads, before + 2) << "another page replaces it";
}

// A name stored more than once answers the entry a halving search of the sorted table
// lands on, whatever the run's length or place.
TEST(QMArchive2, RepeatedNamesAnswerTheEntryTheHalvingSearchFinds) {
    for (int copies : {2, 3, 5}) {
        std::vector<ArchiveFileSpec> files = SampleFiles();
        for (int i = 0; i < copies; ++i) files.push_back({"twice.prop", Bytes(size_t(10 + i), char('a' + i))});
        std::unique_ptr<QMArchive2> archive = OpenPayload(BuildArchivePayload(files));
        ASSERT_TRUE(archive);
        const std::vector<QMArchive2::ResourceEntry>& entries = archive->GetEntries();
        for (const ArchiveFileSpec& f : files) {
            const uint64_t key = Symbol(f.mName.c_str()).GetCRC();
            int64_t lo = 0, hi = int64_t(entries.size()) - 1;
            const QMArchive2::ResourceEntry* expected = nullptr;
            while (lo <= hi && !expected) {
                const int64_t mid = (lo + hi) / 2;
                if (entries[size_t(mid)].mNameCRC < key) lo = mid + 1;
                else if (entries[size_t(mid)].mNameCRC > key) hi = mid - 1;
                else expected = &entries[size_t(mid)];
            }
            EXPECT_EQ(archive->FindResource(Symbol(f.mName.c_str())), expected) << f.mName << " x" << copies;
        }
    }
}
