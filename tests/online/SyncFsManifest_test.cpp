// Sync manifests: the document read into entries and md5 chains, copies, comparison, and
// what an incomplete or odd document leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "meta/support/StreamBytes.h"
#include "online/SyncFsManifest.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"

namespace {

SyncFs::Manifest SyncFsManifestOf(const std::string& text) {
    SyncFs::Manifest manifest;
    manifest.LoadFromStream(StreamOf(text));
    return manifest;
}

// name:md5:url:length of every entry, in list order, joined by '|'.
std::string SyncFsManifestEntries(const SyncFs::Manifest& manifest) {
    std::string out;
    for (const SyncFs::FileInfo* e : manifest.GetFiles()) {
        if (!out.empty()) out += "|";
        out += std::string(e->mName.c_str()) + ":" + e->mMd5.c_str() + ":" + e->mUrl.c_str() + ":" +
               std::to_string(e->mContentLength);
    }
    return out;
}

} // namespace

TEST(SyncFsManifestRead, DocumentsGiveTheirEntries) {
    struct Case {
        const char* text;
        bool valid;
        const char* entries;
        uint32_t total;
    };
    const Case cases[] = {
        // keys in any order, extra keys, deeper maps and arrays inside an entry
        {R"({"objects":[{"name":"a","url":"u","md5":"m","content-length":3}]})", true, "a:m:u:3", 3},
        {R"({"x":1,"objects":[{"content-length":3,"deep":{"name":"no","md5":"no"},"md5":"m","list":[{"name":"no"}],
            "url":"u","other":"o","name":"a"}]})",
         true, "a:m:u:3", 3},
        {R"({"objects":[{"name":"a","content-length":5},{"name":"b","content-length":7}]})", true, "a:::5|b:::7", 12},
        // a string element creates nothing; an object with only a name makes an entry
        {R"({"objects":["a",{"name":"b"}]})", true, "b:::0", 0},
        // a length of another type leaves 0; a name of another type leaves it empty
        {R"({"objects":[{"name":"a","content-length":"5"},{"name":"b","content-length":5.5},{"name":7}]})", true,
         "a:::0|b:::0|:::0", 0},
        // a top-level name is not an entry; a key twice keeps the last value
        {R"({"name":"top","objects":[{"name":"a","name":"b","content-length":1,"content-length":2}]})", true, "b:::2",
         2},
        // "objects" anywhere but at the top level is not the list
        {R"({"inner":{"objects":[{"name":"a"}]}})", true, "", 0},
        // comments are accepted
        {"/* list */ {\"objects\":[{\"name\":\"a\" // the name\n}]}", true, "a:::0", 0},
        // a top-level array is valid and empty
        {R"([{"objects":[{"name":"a"}]}])", true, "", 0},
        {"{}", true, "", 0},
        // truncated: invalid, yet the entries finished before the cut are listed
        {R"({"objects":[{"name":"a","content-length":1},{"name":"b")", false, "a:::1", 1},
        // an integer outside 32 bits invalidates the document
        {R"({"objects":[{"name":"a","content-length":4294967296}]})", false, "", 0},
        {"", false, "", 0},
        {"{\"objects\":[{\"name\":\"\xff\"}]}", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SyncFs::Manifest manifest = SyncFsManifestOf(c.text);
        EXPECT_EQ(manifest.IsValid(), c.valid);
        EXPECT_EQ(SyncFsManifestEntries(manifest), c.entries);
        EXPECT_EQ(manifest.GetTotal(), c.total);
    }
}

TEST(SyncFsManifestRead, EntriesOfOneMd5AreChainedNewestFirst) {
    const SyncFs::Manifest manifest = SyncFsManifestOf(
        R"({"fsk":"k","objects":[{"name":"first","md5":"same"},{"name":"other","md5":"x"},{"name":"second","md5":"same"}]})");
    ASSERT_TRUE(manifest.IsValid());
    EXPECT_EQ(manifest.mFsk, "k");
    const SyncFs::FileInfo* head = manifest.FindByMd5("same");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->mName, "second");
    ASSERT_NE(head->mNextSameMd5, nullptr);
    EXPECT_EQ(head->mNextSameMd5->mName, "first");
    EXPECT_EQ(head->mNextSameMd5->mNextSameMd5, nullptr);
    EXPECT_EQ(manifest.FindByMd5("x")->mNextSameMd5, nullptr);
    EXPECT_EQ(manifest.FindByMd5("absent"), nullptr);
    EXPECT_TRUE(manifest.HasMd5("x"));
    EXPECT_FALSE(manifest.HasMd5("absent"));
}

TEST(SyncFsManifestCopy, CopiesCompareAndKeepTheirChains) {
    const std::string text =
        R"({"fsk":"k","objects":[{"name":"a","md5":"m","url":"u","content-length":5},{"name":"b","md5":"m","content-length":7}]})";
    SyncFs::Manifest source = SyncFsManifestOf(text);
    source.mETag = "tag";
    SyncFs::Manifest copy;
    copy = SyncFsManifestOf(R"({"objects":[{"name":"old"}]})");
    copy = source;
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.GetTotal(), 12u);
    EXPECT_EQ(copy.mFsk, "k");
    EXPECT_EQ(copy.mETag, "tag");
    EXPECT_EQ(SyncFsManifestEntries(copy), SyncFsManifestEntries(source));
    // the copy's chain is its own
    const SyncFs::FileInfo* head = copy.FindByMd5("m");
    ASSERT_NE(head, nullptr);
    EXPECT_NE(head, source.FindByMd5("m"));
    EXPECT_EQ(head->mName, "b");
    ASSERT_NE(head->mNextSameMd5, nullptr);
    EXPECT_EQ(head->mNextSameMd5, copy.GetFiles()[0]);

    SyncFs::Manifest& self = copy;
    copy = self;
    EXPECT_EQ(SyncFsManifestEntries(copy), SyncFsManifestEntries(source));
    EXPECT_EQ(copy.GetTotal(), 12u);
    EXPECT_EQ(copy.FindByMd5("m"), head);
}

TEST(SyncFsManifestCopy, ComparisonLooksAtEntriesAndValidityOnly) {
    const char* base = R"({"fsk":"one","objects":[{"name":"a","md5":"m","url":"u","content-length":5}]})";
    SyncFs::Manifest a = SyncFsManifestOf(base);
    SyncFs::Manifest otherFsk = SyncFsManifestOf(R"({"fsk":"two","objects":[{"name":"a","md5":"m","url":"u","content-length":5}]})");
    otherFsk.mETag = "different";
    EXPECT_TRUE(a == otherFsk);
    struct Case {
        const char* text;
        bool equal;
    };
    const Case cases[] = {
        {R"({"objects":[{"name":"b","md5":"m","url":"u","content-length":5}]})", false},
        {R"({"objects":[{"name":"a","md5":"n","url":"u","content-length":5}]})", false},
        {R"({"objects":[{"name":"a","md5":"m","url":"v","content-length":5}]})", false},
        {R"({"objects":[{"name":"a","md5":"m","url":"u","content-length":6}]})", false},
        {R"({"objects":[{"name":"a","md5":"m","url":"u","content-length":5},{"name":"c"}]})", false},
        {R"({"objects":[{"name":"a","md5":"m","url":"u","content-length":5}])", false}, // truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SyncFs::Manifest other = SyncFsManifestOf(c.text);
        EXPECT_EQ(a == other, c.equal);
        EXPECT_EQ(a != other, !c.equal);
    }
    // two invalid manifests are equal whatever they list
    EXPECT_TRUE(SyncFsManifestOf(R"({"objects":[{"name":"a"})") == SyncFsManifestOf("not json"));
}

class SyncFsManifestLoadTest : public test::ScratchFolder {};

TEST_F(SyncFsManifestLoadTest, LoadOfAMissingFileLeavesTheManifest) {
    const std::string folder = Path("meta") + "/";
    std::filesystem::create_directories(folder);
    WriteText(folder + "fs.json", R"({"objects":[{"name":"disk","content-length":2}]})");
    ResourceLogicalLocation::InitializeRegistry();
    {
        Ptr<ResourceConcreteLocation> location =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("SyncFsManifestMeta"), String(folder), false);
        ASSERT_TRUE(location);
        SyncFs::Manifest manifest = SyncFsManifestOf(R"({"objects":[{"name":"kept","content-length":4}]})");
        EXPECT_FALSE(manifest.Load(location, Symbol("absent.json")));
        EXPECT_TRUE(manifest.IsValid());
        EXPECT_EQ(SyncFsManifestEntries(manifest), "kept:::4");
        EXPECT_TRUE(manifest.Load(location, Symbol("fs.json")));
        EXPECT_EQ(SyncFsManifestEntries(manifest), "disk:::2");
        EXPECT_EQ(manifest.GetTotal(), 2u);
    }
    ResourceLogicalLocation::DestroyAll();
    ForgetMasterLocation();
    ResourceDirectory::ReleaseCached();
}

TEST(SyncFsManifestRead, ADocumentLongerThanOneBlockReadsWhole) {
    std::string text = R"({"objects":[)";
    for (int i = 0; i < 300; ++i)
        text += std::string(i ? "," : "") + R"({"name":"file)" + std::to_string(i) + R"(","content-length":)" +
                std::to_string(i) + "}";
    text += R"(],"fsk":"end"})";
    ASSERT_GT(text.size(), 8000u);
    const SyncFs::Manifest manifest = SyncFsManifestOf(text);
    EXPECT_TRUE(manifest.IsValid());
    ASSERT_EQ(manifest.GetFiles().size(), 300u);
    EXPECT_EQ(manifest.GetFiles()[299]->mName, "file299");
    EXPECT_EQ(manifest.GetTotal(), 299u * 300u / 2u);
    EXPECT_EQ(manifest.mFsk, "end");
}
