// Archives and containers from an independent writer, damaged or lying, and the same
// readers over real file streams.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/LittleEndian.h"
#include "platform/support/ScratchFolder.h"
#include "resource/QMArchive2.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestStream.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamFile.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStream_Container.h"

namespace {

// An old-layout payload: count entries whose name offsets the caller picks, over a name
// table of the given bytes, with no data.
Bytes OldLayoutPayload(uint32_t count, const Bytes& nameTable, uint32_t (*nameOffset)(uint32_t i)) {
    Bytes p;
    PutText(p, "2AMQ");
    PutLE32(p, 2);
    PutLE32(p, uint32_t(nameTable.size()));
    PutLE32(p, count);
    for (uint32_t i = 0; i < count; ++i) {
        PutLE64(p, Symbol(("entry" + std::to_string(i)).c_str()).GetCRC());
        PutLE64(p, 0);              // offset
        PutLE32(p, nameOffset(i));  // name offset
        PutLE32(p, 0);              // size
        PutLE32(p, 0);              // preload size
    }
    p.insert(p.end(), nameTable.begin(), nameTable.end());
    return p;
}

std::unique_ptr<QMArchive2> OpenChunked(const Bytes& payload) {
    return QMArchive2::Open(TestStream::Make(HandChunkedFromPayload("ZCMQ", 65536, payload)));
}

} // namespace

TEST(ArchiveHostile, OldLayoutEntriesSharingOneNameRepageItOnce) {
    // 3,000 entries naming one 65,535-character name: one page, not one per entry.
    Bytes table;
    PutLE32(table, 65535);
    table.insert(table.end(), 65535, 'n');
    const Bytes payload = OldLayoutPayload(3000, table, [](uint32_t) { return 0u; });
    std::unique_ptr<QMArchive2> archive = OpenChunked(payload);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->GetNamePageCount(), 1u);
    const String name(std::string(65535, 'n'));
    for (uint32_t i : {0u, 1u, 1500u, 2999u}) {
        const Symbol entry(("entry" + std::to_string(i)).c_str());
        EXPECT_EQ(archive->GetResourceName(entry), name) << i;
    }
    Set<Symbol> names;
    archive->GetResourceNames(&names, nullptr, nullptr);
    EXPECT_EQ(names.size(), 3000u);
}

TEST(ArchiveHostile, OldLayoutNamesThatOverlapPastTheTableAreRefused) {
    // At every fourth byte the table reads a length of 32,896 within it, so 300 entries at
    // distinct offsets would each repage a page-sized name out of a 70,000-byte table.
    Bytes table(70000);
    for (size_t i = 0; i < table.size(); ++i) table[i] = (i % 4) < 2 ? 0x80 : 0x00;
    const Bytes payload = OldLayoutPayload(300, table, [](uint32_t i) { return 4 * i; });
    EXPECT_FALSE(OpenChunked(payload));
    // Two such names fit what the table holds and still open.
    EXPECT_TRUE(OpenChunked(OldLayoutPayload(2, table, [](uint32_t i) { return 4 * i; })));
}

TEST(ArchiveHostile, AChunkTableIsCheckedAgainstTheSourceBeforeItIsRead) {
    // 20 bytes claiming the largest chunk count: nothing the size of its table is asked for.
    Bytes claim;
    PutText(claim, "ZCMQ");
    PutLE32(claim, 65536);
    PutLE32(claim, 0xFFFFF);
    PutLE64(claim, 8 * 0xFFFFFull + 20);
    Ptr<DataStream> source = TestStream::Make(claim);
    Ptr<DataStream> out;
    DataStream_Container::Open(out, source, 0);
    EXPECT_FALSE(out);
    EXPECT_LE(TestStream::Of(source).mLargestRead.load(), 16u);
}

// ---- over real files ----

namespace {

class FileStreams : public test::ScratchFolder {
protected:
    Ptr<DataStream> FileOf(const Bytes& bytes, const std::string& name) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return DataStreamFile::Open(String(path), 1, 2);
    }
};

} // namespace

TEST_F(FileStreams, AnEmptyWindowOfAFileIsTheEmptyStreamAWindowOfMemoryGives) {
    const Bytes bytes = RandomBytes(100, 5);
    Ptr<DataStream> file = FileOf(bytes, "window.bin");
    ASSERT_TRUE(file);
    Ptr<DataStream> memory = DataStreamMemory::Create(file->mResourceAddress);
    ASSERT_TRUE(memory);
    DataStreamIORequest fill;
    fill.mpBuffer = const_cast<uint8_t*>(bytes.data());
    fill.mSize = uint32_t(bytes.size());
    ASSERT_TRUE(memory->Write(fill));
    for (const Ptr<DataStream>& parent : {file, memory}) {
        Ptr<DataStream> window;
        parent->MakeSubStream(window, 10, 20);
        ASSERT_TRUE(window);
        for (uint64_t at : {uint64_t(20), uint64_t(25)}) {
            Ptr<DataStream> empty;
            window->MakeSubStream(empty, at, 0);
            ASSERT_TRUE(empty) << at;
            EXPECT_EQ(SizeOf(*empty), 0u);
            bool ok = false;
            EXPECT_TRUE(ReadRange(*empty, 0, 4, &ok).empty());
            EXPECT_TRUE(ok);
        }
    }
}

TEST_F(FileStreams, ContainersAndArchivesReadAlikeFromFilesPlainAndCompressed) {
    std::vector<ArchiveFileSpec> files = {{"prefs.prop", Bytes(120, 'p'), 16}, {"empty.txt", {}},
                                          {"intro.lua", RandomBytes(150000, 31)}};
    for (int i = 0; i < 30; ++i) files.push_back({"texture_" + std::to_string(i) + ".d3dtx", RandomBytes(700 + i, 40 + i)});
    const Bytes payload = BuildArchivePayload(files);
    struct Form {
        const char* name;
        Bytes file;
        Bytes image; // what the container shows
    } forms[] = {{"QMCN", HandPlainContainer(payload), payload},
                 {"QMCZ", HandChunkedFromPayload("ZCMQ", 65536, payload),
                  DecodedImage(payload, kContainerForms[1], 65536)}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Ptr<DataStream> file = FileOf(form.file, std::string(form.name) + ".qmarch");
        ASSERT_TRUE(file);
        Ptr<DataStream> container;
        DataStream_Container::Open(container, file, 0);
        ASSERT_TRUE(container);
        EXPECT_EQ(CheckRandomReads(*container, form.image, 77, 200), 0);

        std::unique_ptr<QMArchive2> archive = QMArchive2::Open(file);
        ASSERT_TRUE(archive);
        for (const ArchiveFileSpec& f : files) {
            SCOPED_TRACE(f.mName);
            const Symbol name(f.mName.c_str());
            EXPECT_EQ(archive->GetResourceName(name), String(f.mName));
            Ptr<DataStream> stream = archive->OpenResource(name);
            ASSERT_TRUE(stream);
            bool ok = false;
            EXPECT_EQ(ReadRange(*stream, 0, uint32_t(SizeOf(*stream)), &ok), f.mData);
            EXPECT_TRUE(ok);
        }
        Set<String> texts;
        EXPECT_TRUE(archive->GetResourceNames(nullptr, &texts, "*.d3dtx"));
        EXPECT_EQ(texts.size(), 30u);
    }
}

TEST(ArchiveHostile, NameListingReadsItsPagesOnTheStreamLanes) {
    // Three name pages; with the stream manager up the pages are read on its lanes,
    // without it on the calling thread, and both list the same names.
    std::vector<ArchiveFileSpec> files;
    for (int i = 0; i < 3; ++i) files.push_back({std::string(40000, char('a' + i)) + ".prop", {}});
    for (int i = 0; i < 20; ++i) files.push_back({"small" + std::to_string(i) + ".prop", {}});
    const Bytes payload = BuildArchivePayload(files);
    for (int run = 0; run < 4; ++run) {
        const bool manager = run & 1, chunked = run & 2;
        SCOPED_TRACE(std::string(manager ? "with the manager, " : "without, ") + (chunked ? "QMCZ" : "QMCN"));
        if (manager) {
            ASSERT_TRUE(AsyncStreamManager::Create());
        }
        Ptr<DataStream> file =
            TestStream::Make(chunked ? HandChunkedFromPayload("ZCMQ", 65536, payload) : HandPlainContainer(payload));
        std::unique_ptr<QMArchive2> archive = QMArchive2::Open(file);
        ASSERT_TRUE(archive);
        ASSERT_GE(archive->GetNamePageCount(), 3u);
        const int elsewhere = TestStream::Of(file).mReadsElsewhere.load();
        Set<String> texts;
        EXPECT_TRUE(archive->GetResourceNames(nullptr, &texts, nullptr));
        EXPECT_EQ(texts.size(), files.size());
        // Chunked pages come through the container's chunk cache: fewer source reads.
        if (manager) EXPECT_GE(TestStream::Of(file).mReadsElsewhere.load() - elsewhere, chunked ? 1 : 3);
        else EXPECT_EQ(TestStream::Of(file).mReadsElsewhere.load(), elsewhere);
        archive.reset();
        if (manager) AsyncStreamManager::Destroy();
    }
}
