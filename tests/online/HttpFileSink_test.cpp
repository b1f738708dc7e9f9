// A download's file sink over a real folder: resuming digests old then new bytes, the
// size limits refuse a runaway server, and a missing output fails cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/MD5.h"
#include "core/NumberText.h"
#include "online/HttpFileSink.h"
#include "online/support/HttpDigestText.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"

namespace {

std::string HttpFileSinkMd5(const std::string& bytes) {
    return test::HttpMd5Text(bytes);
}

std::string HttpFileSinkBytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

class HttpFileSinkTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mFolder = Path("downloads") + "/";
        std::filesystem::create_directories(mFolder);
        ResourceLogicalLocation::InitializeRegistry();
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Downloads"), mFolder, false);
        ASSERT_TRUE(mLocation);
    }
    void TearDown() override {
        mLocation = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }
    void Present(const std::string& bytes) {
        WriteText(mFolder + "file.bin", bytes);
        ResourceDirectory::RefreshAll();
    }
    static size_t Feed(HttpFileSink& sink, const std::string& bytes) {
        return HttpFileSink::Write(bytes.data(), 1, bytes.size(), &sink);
    }

    std::string mFolder;
    Ptr<ResourceConcreteLocation> mLocation;
};

TEST_F(HttpFileSinkTest, ResumeDigestsTheOldBytesThenTheNewOnes) {
    const std::string old = HttpFileSinkBytes(100, 'a'), fresh = HttpFileSinkBytes(200, 'q');
    Present(old);
    {
        HttpFileSink sink(mLocation, "file.bin", 300);
        EXPECT_EQ(sink.PrepareResume(), 100u);
        EXPECT_EQ(sink.mOffset, 100u);
        EXPECT_EQ(Feed(sink, fresh.substr(0, 50)), 50u);
        EXPECT_EQ(Feed(sink, fresh.substr(50)), 150u);
        sink.Finish();
        EXPECT_EQ(sink.mDigest, HttpFileSinkMd5(old + fresh));
        sink.Finish();
        EXPECT_EQ(sink.mDigest, HttpFileSinkMd5(old + fresh));
    }
    EXPECT_EQ(ReadText(mFolder + "file.bin"), old + fresh);
}

TEST_F(HttpFileSinkTest, CompleteEmptyAndRestartedFiles) {
    const std::string old = HttpFileSinkBytes(100, 'a');
    Present(old);
    {
        // the whole file present: its digest, with no transfer
        HttpFileSink sink(mLocation, "file.bin", 100);
        EXPECT_EQ(sink.PrepareResume(), 100u);
        sink.Finish();
        EXPECT_EQ(sink.mDigest, HttpFileSinkMd5(old));
    }
    {
        // more present than expected: fetched again from the start, replacing the file
        const std::string again = HttpFileSinkBytes(50, 'z');
        HttpFileSink sink(mLocation, "file.bin", 50);
        EXPECT_EQ(sink.PrepareResume(), 100u);
        sink.Restart();
        EXPECT_EQ(Feed(sink, again), 50u);
        sink.Finish();
        EXPECT_EQ(sink.mDigest, HttpFileSinkMd5(again));
        EXPECT_EQ(ReadText(mFolder + "file.bin"), again);
    }
    Present("");
    HttpFileSink empty(mLocation, "file.bin", 10);
    EXPECT_EQ(empty.PrepareResume(), 0u);
    EXPECT_EQ(empty.mOffset, 0u);
    HttpFileSink missing(mLocation, "absent.bin", 10);
    EXPECT_EQ(missing.PrepareResume(), 0u);
}

TEST_F(HttpFileSinkTest, SizeLimitsRefuseARunawayServer) {
    // twice the expected size may arrive (a server ignoring the range), not a byte more
    HttpFileSink sink(mLocation, "file.bin", 100);
    EXPECT_EQ(Feed(sink, HttpFileSinkBytes(150, 'a')), 150u);
    EXPECT_EQ(Feed(sink, HttpFileSinkBytes(50, 'b')), 50u);
    EXPECT_FALSE(sink.mTooLarge);
    EXPECT_EQ(Feed(sink, "x"), 0u);
    EXPECT_TRUE(sink.mTooLarge);
    EXPECT_EQ(sink.mOffset, 200u);

    // without an expected size the bound is just under 2 GiB; an overflowing count is refused
    HttpFileSink open(mLocation, "other.bin", 0);
    EXPECT_EQ(HttpFileSink::Write("x", size_t(1) << 31, 1, &open), 0u);
    EXPECT_EQ(HttpFileSink::Write("x", SIZE_MAX / 2, 3, &open), 0u);
    EXPECT_TRUE(open.mTooLarge);
}

TEST_F(HttpFileSinkTest, NoOutputFailsOnceAndKeepsFailing) {
    HttpFileSink sink(nullptr, "file.bin", 10);
    EXPECT_EQ(sink.PrepareResume(), 0u);
    EXPECT_EQ(Feed(sink, "abc"), 0u);
    EXPECT_TRUE(sink.mFailed);
    EXPECT_EQ(Feed(sink, "abc"), 0u);
    sink.Finish();
    EXPECT_TRUE(sink.mDigest.empty());
}

} // namespace
