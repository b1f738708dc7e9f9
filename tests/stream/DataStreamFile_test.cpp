#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "platform/support/ScratchFolder.h"
#include "stream/DataStreamFile.h"
#include "stream/DataStreamSubStream.h"

namespace {

class DataStreamFileTest : public test::ScratchFolder {
protected:
    static std::string ReadAll(DataStream& stream, uint64_t offset, uint32_t size, bool* ok = nullptr) {
        std::string bytes(size, '\0');
        DataStreamIORequest request;
        request.mpBuffer = bytes.data();
        request.mSize = size;
        request.mOffset = offset;
        const bool result = stream.Read(request);
        if (ok) *ok = result;
        bytes.resize(request.mBytesDone);
        return bytes;
    }
    static bool WriteAll(DataStream& stream, uint64_t offset, const std::string& bytes) {
        DataStreamIORequest request;
        request.mpBuffer = const_cast<char*>(bytes.data());
        request.mSize = uint32_t(bytes.size());
        request.mOffset = offset;
        return stream.Write(request) && request.mBytesDone == bytes.size();
    }
    static uint64_t SizeOf(DataStream& stream) {
        DataStreamInfo info;
        stream.GetInfo(info);
        return info.mSize;
    }
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
};

TEST_F(DataStreamFileTest, CreationKindsCreateTruncateOrRequireTheFile) {
    struct Case {
        int creation;
        bool exists;          // the file is there before the open
        bool opens;
        std::string content;  // what the file holds after the open
    };
    const Case cases[] = {
        {0, false, true, ""},     {0, true, true, ""},           // create always: truncates
        {1, false, true, ""},     {1, true, true, "old bytes"},  // open always: keeps
        {2, false, false, ""},    {2, true, true, "old bytes"},  // open existing: requires
        {3, true, false, "old bytes"}, {-1, true, false, "old bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.creation << (c.exists ? " existing" : " absent"));
        const std::string path = Path("kind.bin");
        std::remove(path.c_str());
        if (c.exists) WriteText(path, "old bytes");
        Ptr<DataStream> stream = DataStreamFile::Open(path, 1 | 2, c.creation);
        EXPECT_EQ(stream != nullptr, c.opens);
        stream = nullptr;
        if (c.opens || c.exists) {
            EXPECT_EQ(ReadText(path), c.content);
        }
    }
}

TEST_F(DataStreamFileTest, RefusesBadAccessAndFolders) {
    WriteText(Path("f"), "x");
    EXPECT_EQ(DataStreamFile::Open(Path("f"), 0, 2), nullptr);
    EXPECT_EQ(DataStreamFile::Open(Path("f"), 4, 2), nullptr);
    EXPECT_EQ(DataStreamFile::Open(Path("home"), 1, 2), nullptr);
}

TEST_F(DataStreamFileTest, AddressIsTheFileInItsFolder) {
    WriteText(Path("Named.Bin"), "x");
    Ptr<DataStream> stream = DataStreamFile::Open(Path("Named.Bin"), 1, 2);
    ASSERT_TRUE(stream);
    const ResourceAddress folder(mRoot + "/", kAddressFile);
    EXPECT_EQ(stream->mResourceAddress, folder.MakeChildAddress(Symbol("named.bin")));
}

TEST_F(DataStreamFileTest, ReadsAndWritesAtOffsetsAndEndsQuietly) {
    Ptr<DataStream> stream = DataStreamFile::Open(Path("rw"), 1 | 2, 0);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(WriteAll(*stream, 0, "0123456789"));
    EXPECT_TRUE(WriteAll(*stream, 4, "ab"));
    EXPECT_EQ(ReadAll(*stream, 0, 10), "0123ab6789");
    EXPECT_EQ(ReadAll(*stream, 8, 10), "89");
    bool ok = false;
    EXPECT_EQ(ReadAll(*stream, 10, 4, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadAll(*stream, 1000, 4, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(SizeOf(*stream), 10u);
}

TEST_F(DataStreamFileTest, ReadOnlyStreamRefusesWrites) {
    WriteText(Path("ro"), "abc");
    Ptr<DataStream> stream = DataStreamFile::Open(Path("ro"), 1, 2);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(WriteAll(*stream, 0, "zz"));
    EXPECT_EQ(ReadText(Path("ro")), "abc");
}

TEST_F(DataStreamFileTest, WindowIsAFileStreamReadingAsASubStream) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    WriteText(Path("w"), bytes);
    Ptr<DataStream> stream = DataStreamFile::Open(Path("w"), 1, 2);
    ASSERT_TRUE(stream);

    struct Range {
        uint64_t offset, size;
    };
    for (Range r : {Range{0, 0}, Range{10, 20}, Range{200, 0}, Range{250, 100}, Range{0, 256}}) {
        SCOPED_TRACE(testing::Message() << r.offset << "+" << r.size);
        DataStreamRange range{stream->mResourceAddress, r.offset, r.size};
        Ptr<DataStream> window;
        stream->GetSubStream(window, range);
        ASSERT_TRUE(window);
        EXPECT_NE(dynamic_cast<DataStreamFile*>(window.get()), nullptr);
        Ptr<DataStream> generic = new DataStreamSubStream(stream, range.mAddress, DataStreamWindow{r.offset, r.size});
        EXPECT_EQ(SizeOf(*window), SizeOf(*generic));
        for (uint64_t at : {uint64_t(0), uint64_t(5), uint64_t(19), uint64_t(40)})
            EXPECT_EQ(ReadAll(*window, at, 30), ReadAll(*generic, at, 30)) << "at " << at;
    }
}

TEST_F(DataStreamFileTest, WindowsComposeAndStayInside) {
    WriteText(Path("c"), "abcdefghijklmnopqrstuvwxyz");
    Ptr<DataStream> stream = DataStreamFile::Open(Path("c"), 1 | 2, 2);
    ASSERT_TRUE(stream);
    Ptr<DataStream> outer;
    stream->MakeSubStream(outer, 5, 10);  // fghijklmno
    ASSERT_TRUE(outer);
    Ptr<DataStream> inner;
    outer->MakeSubStream(inner, 3, 0);  // ijklmno
    ASSERT_TRUE(inner);
    EXPECT_EQ(ReadAll(*inner, 0, 100), "ijklmno");
    EXPECT_EQ(SizeOf(*inner), 7u);
    EXPECT_TRUE(WriteAll(*inner, 5, "NO"));
    EXPECT_FALSE(WriteAll(*inner, 6, "XY"));  // cut at the window's end: only X lands
    EXPECT_FALSE(WriteAll(*inner, 7, "Z"));   // at the end: nothing lands
    EXPECT_EQ(ReadText(Path("c")), "abcdefghijklmNXpqrstuvwxyz");
    Ptr<DataStream> beyond;
    outer->MakeSubStream(beyond, 10, 0);
    ASSERT_NE(beyond, nullptr) << "an empty window is the null stream, as of any other stream";
    EXPECT_EQ(SizeOf(*beyond), 0u);
    bool ok = false;
    EXPECT_EQ(ReadAll(*outer, 10, 4, &ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(DataStreamFileTest, WindowBeyondTheEndOfTheFileHasSizeZero) {
    WriteText(Path("short"), "abc");
    Ptr<DataStream> stream = DataStreamFile::Open(Path("short"), 1, 2);
    ASSERT_TRUE(stream);
    Ptr<DataStream> window;
    stream->MakeSubStream(window, 100, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(SizeOf(*window), 0u);
    EXPECT_EQ(ReadAll(*window, 0, 4), "");
}

TEST_F(DataStreamFileTest, TemporaryStreamLeavesNoVisibleFile) {
    const std::string temp = Path("tmp");
    const ResourceAddress address("scratch.bin");
    {
        Ptr<DataStream> stream = DataStreamFile::CreateTemporary(address);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->mResourceAddress, address);
        EXPECT_TRUE(WriteAll(*stream, 0, "temporary"));
        EXPECT_EQ(ReadAll(*stream, 0, 64), "temporary");
        EXPECT_TRUE(Entries(temp).empty());
        Ptr<DataStream> window;
        stream->MakeSubStream(window, 4, 0);
        stream = nullptr;
        ASSERT_TRUE(window);
        EXPECT_EQ(ReadAll(*window, 0, 64), "orary");
    }
    EXPECT_TRUE(Entries(temp).empty());
}

} // namespace
