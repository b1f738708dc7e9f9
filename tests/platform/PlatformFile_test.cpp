#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "Platform/PlatformFile.h"
#include "Platform/PlatformFiles.h"
#include "support/ScratchFolder.h"

using namespace plat;

namespace {

class PlatformFileTest : public test::ScratchFolder {};

std::string ReadAll(const PlatformFile& f) {
    uint64_t size = 0;
    EXPECT_TRUE(f.GetSize(&size));
    std::string s(size, '\0');
    size_t done = 0;
    EXPECT_TRUE(f.ReadAt(0, s.data(), s.size(), &done));
    s.resize(done);
    return s;
}

}  // namespace

// Creation kinds: 0 create-always, 1 open-always, 2 open-existing, 3 create-new, 4
// create-always refusing a link, on an absent and on an existing file.
TEST_F(PlatformFileTest, CreationKindsBehaveAsCreateOpenAlwaysOpenExisting) {
    struct Case {
        int kind;
        bool exists;
        bool opens;
        const char* contentAfter;  // null: no file afterwards
    } cases[] = {
        {kCreateAlways, false, true, ""},
        {kCreateAlways, true, true, ""},  // truncated
        {kOpenAlways, false, true, ""},
        {kOpenAlways, true, true, "old"},  // kept
        {kOpenExisting, false, false, nullptr},
        {kOpenExisting, true, true, "old"},
        {kCreateNew, false, true, ""},
        {kCreateNew, true, false, "old"},
        {kCreateAlwaysNoFollow, false, true, ""},
        {kCreateAlwaysNoFollow, true, true, ""}, // truncated
        {5, true, false, "old"},
        {-1, false, false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.exists ? " existing" : " absent"));
        std::string path = Path("f" + std::to_string(n++));
        if (c.exists)
            WriteText(path, "old");
        PlatformFile f = PlatformFile::Open(path.c_str(), kFileRead | kFileWrite, c.kind);
        EXPECT_EQ(f.IsOpen(), c.opens);
        if (c.contentAfter) {
            ASSERT_TRUE(std::filesystem::exists(path));
            EXPECT_EQ(ReadText(path), c.contentAfter);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST_F(PlatformFileTest, TheNoFollowKindsNeverWriteThroughALink) {
    const std::string target = Path("target");
    WriteText(target, "kept");
    for (const int kind : {int(kCreateNew), int(kCreateAlwaysNoFollow)})
        for (const std::string& pointee : {target, Path("absent")}) {
            SCOPED_TRACE(std::to_string(kind) + " " + pointee);
            const std::string link = Path("link");
            std::filesystem::remove(link);
            std::filesystem::create_symlink(pointee, link);
            EXPECT_FALSE(PlatformFile::Open(link.c_str(), kFileRead | kFileWrite, kind).IsOpen());
        }
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_FALSE(std::filesystem::exists(Path("absent")));
}

TEST_F(PlatformFileTest, RefusesFoldersBadAccessAndEmptyPaths) {
    EXPECT_FALSE(PlatformFile::Open(mRoot.c_str(), kFileRead, kOpenExisting).IsOpen());
    EXPECT_FALSE(PlatformFile::Open(Path("x").c_str(), 0, kCreateAlways).IsOpen());
    EXPECT_FALSE(PlatformFile::Open(Path("x").c_str(), 4 | kFileRead, kCreateAlways).IsOpen());
    EXPECT_FALSE(PlatformFile::Open("", kFileRead, kOpenAlways).IsOpen());
    EXPECT_FALSE(PlatformFile::Open(nullptr, kFileRead, kOpenAlways).IsOpen());
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
}

// Only regular files open: a FIFO would hang the opener until a writer came, a device or a
// socket gives no file's bytes. Each is refused at once, whatever the access asked.
TEST_F(PlatformFileTest, RefusesFifosDevicesAndSockets) {
    const std::string fifo = Path("pipe"), socketPath = Path("sock");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero"), socketPath}) {
        SCOPED_TRACE(path);
        for (int kind : {kOpenExisting, kOpenAlways, kCreateAlways})
            for (unsigned access : {unsigned(kFileRead), unsigned(kFileWrite), unsigned(kFileRead | kFileWrite)})
                EXPECT_FALSE(PlatformFile::Open(path.c_str(), access, kind).IsOpen()) << kind << " " << access;
        FileStatus status;
        ASSERT_TRUE(GetFileStatus(path.c_str(), &status));
        EXPECT_TRUE(status.mSpecial);
    }
    FileStatus regular;
    ASSERT_TRUE(PlatformFile::Open(Path("plain").c_str(), kFileWrite, kCreateAlways).IsOpen());
    ASSERT_TRUE(GetFileStatus(Path("plain").c_str(), &regular));
    EXPECT_FALSE(regular.mSpecial);
    ::close(listener);
}

TEST_F(PlatformFileTest, AccessBitsLimitTransfers) {
    std::string path = Path("bytes");
    WriteText(path, "abc");
    PlatformFile reader = PlatformFile::Open(path.c_str(), kFileRead, kOpenExisting);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.WriteAt(0, "x", 1, nullptr));
    PlatformFile writer = PlatformFile::Open(path.c_str(), kFileWrite, kOpenExisting);
    char c;
    size_t done = 7;
    EXPECT_FALSE(writer.ReadAt(0, &c, 1, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(writer.WriteAt(1, "X", 1, &done));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(ReadAll(reader), "aXc");
}

TEST_F(PlatformFileTest, PositionalTransfersSizeAndEnd) {
    PlatformFile f = PlatformFile::Open(Path("p").c_str(), kFileRead | kFileWrite, kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    size_t done = 0;
    // A write past the end leaves a zero-filled gap.
    ASSERT_TRUE(f.WriteAt(4, "tail", 4, &done));
    ASSERT_TRUE(f.WriteAt(0, "head", 4, &done));
    EXPECT_EQ(ReadAll(f), "headtail");

    char buf[8] = {};
    EXPECT_TRUE(f.ReadAt(6, buf, 8, &done));  // short read at the end
    EXPECT_EQ(done, 2u);
    EXPECT_TRUE(f.ReadAt(8, buf, 8, &done));  // at the end: success with 0
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(f.ReadAt(1000, buf, 8, &done));  // beyond it too
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(f.ReadAt(uint64_t(1) << 63, buf, 8, &done));  // beyond any offset

    EXPECT_TRUE(f.SetSize(2));
    EXPECT_EQ(ReadAll(f), "he");
    EXPECT_TRUE(f.SetSize(4));
    EXPECT_EQ(ReadAll(f), std::string("he\0\0", 4));
    EXPECT_TRUE(f.Sync());

    PlatformFile twin = f.Duplicate();
    ASSERT_TRUE(twin.IsOpen());
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(f.ReadAt(0, buf, 1, &done));
    EXPECT_EQ(ReadAll(twin), std::string("he\0\0", 4));  // the twin outlives the original
}

TEST_F(PlatformFileTest, TemporaryFileLeavesNoVisibleFile) {
    {
        PlatformFile t = PlatformFile::CreateTemporary();
        ASSERT_TRUE(t.IsOpen());
        ASSERT_TRUE(t.WriteAt(0, "scratch", 7, nullptr));
        EXPECT_EQ(ReadAll(t), "scratch");
        EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));
    }
    EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));
}

TEST_F(PlatformFileTest, TemporaryFileFailsWithoutTempFolder) {
    ::setenv("TMPDIR", Path("missing").c_str(), 1);
    EXPECT_FALSE(PlatformFile::CreateTemporary().IsOpen());
}

// A read that fails after part of it arrived says how much did: here the kernel fills the
// first page of the buffer and then meets a page it may not write.
TEST_F(PlatformFileTest, AReadThatFailsPartWayReportsTheBytesItRead) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    PlatformFile f = PlatformFile::Open(Path("two-pages").c_str(), kFileRead | kFileWrite, kCreateAlways);
    ASSERT_TRUE(f.IsOpen());
    const std::string bytes(2 * page, 'x');
    size_t done = 0;
    ASSERT_TRUE(f.WriteAt(0, bytes.data(), bytes.size(), &done));
    void* map = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    EXPECT_FALSE(f.ReadAt(0, map, 2 * page, &done));
    EXPECT_EQ(done, page);
    EXPECT_EQ(static_cast<char*>(map)[page - 1], 'x');
    ::munmap(map, 2 * page);
}
