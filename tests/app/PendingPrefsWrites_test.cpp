#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "resource/PendingPrefsWrites.h"
#include "stream/AsyncStreamManager.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "stream/support/FakeStream.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "(missing)";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PendingPrefsWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ge_prefs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        std::ofstream(mFolder + "/prefs.prop") << "old";
        ASSERT_TRUE(AsyncStreamManager::Create());
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<PrefsTest>/"), mFolder, false);
        ASSERT_TRUE(mLocation);
    }
    void TearDown() override {
        PendingPrefsWrites::WaitForAll();
        AsyncStreamManager::Destroy();
        mLocation = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseCached();
        std::system(("rm -rf '" + mFolder + "'").c_str());
    }
    static Ptr<DataStream> Bytes(const std::string& text, bool failReads = false) {
        Ptr<FakeStream> s = FakeStream::Make(std::vector<uint8_t>(text.begin(), text.end()), kDataStreamLaneMemory);
        s->mbFailEveryRead = failReads;
        return Ptr<DataStream>(s.get());
    }

    std::string mFolder;
    Ptr<ResourceConcreteLocation> mLocation;
};

TEST_F(PendingPrefsWritesTest, NewFileReplacesTheOldOnlyWhenTheCopyCompleted) {
    ASSERT_TRUE(PendingPrefsWrites::Queue(mLocation, "prefs.prop", Bytes("new contents")));
    EXPECT_EQ(PendingPrefsWrites::GetPendingCount(), 1);
    // Until the main thread takes the completion the old file stands.
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop"), "old");
    PendingPrefsWrites::WaitForAll();
    EXPECT_EQ(PendingPrefsWrites::GetPendingCount(), 0);
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop"), "new contents");
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop.new"), "(missing)");
    EXPECT_TRUE(mLocation->HasResource(Symbol("prefs.prop")));
    EXPECT_FALSE(mLocation->HasResource(Symbol("prefs.prop.new")));
}

TEST_F(PendingPrefsWritesTest, FailedCopyKeepsTheOldFileAndLeavesNoSibling) {
    ASSERT_TRUE(PendingPrefsWrites::Queue(mLocation, "prefs.prop", Bytes("never written", true)));
    PendingPrefsWrites::WaitForAll();
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop"), "old");
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop.new"), "(missing)");
}

TEST_F(PendingPrefsWritesTest, CompletionAtThePollPlacesTheFile) {
    ASSERT_TRUE(PendingPrefsWrites::Queue(mLocation, "prefs.prop", Bytes("polled")));
    for (int i = 0; i < 4000 && PendingPrefsWrites::GetPendingCount() != 0; ++i) {
        AsyncStreamManager::GetInstance()->Poll();
        usleep(1000);
    }
    EXPECT_EQ(PendingPrefsWrites::GetPendingCount(), 0);
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop"), "polled");
}

TEST_F(PendingPrefsWritesTest, RefusedWritesQueueNothing) {
    EXPECT_FALSE(PendingPrefsWrites::Queue(nullptr, "prefs.prop", Bytes("x")));
    EXPECT_FALSE(PendingPrefsWrites::Queue(mLocation, "prefs.prop", nullptr));
    EXPECT_FALSE(PendingPrefsWrites::Queue(mLocation, "", Bytes("x")));
    EXPECT_FALSE(PendingPrefsWrites::Queue(mLocation, "../escape.prop", Bytes("x")));
    AsyncStreamManager::Destroy();
    EXPECT_FALSE(PendingPrefsWrites::Queue(mLocation, "prefs.prop", Bytes("x")));
    EXPECT_EQ(PendingPrefsWrites::GetPendingCount(), 0);
    EXPECT_EQ(ReadFile(mFolder + "/prefs.prop"), "old");
}

} // namespace
