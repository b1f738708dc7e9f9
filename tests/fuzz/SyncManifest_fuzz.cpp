// Any text as a sync manifest: no crash, and whatever was read keeps the manifest's promises
// (the total is the sum of the lengths; every entry is listed once and sits in exactly one
// md5 chain, headed by the last entry of that md5). A copy compares equal to its source.
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/support/StreamBytes.h"
#include "online/SyncFsManifest.h"

namespace {

void SyncManifestFuzzCheck(const SyncFs::Manifest& manifest) {
    uint32_t sum = 0;
    std::set<const SyncFs::FileInfo*> listed;
    for (const SyncFs::FileInfo* entry : manifest.GetFiles()) {
        sum += uint32_t(entry->mContentLength);
        FUZZ_CHECK(listed.insert(entry).second);
    }
    FUZZ_CHECK(sum == manifest.GetTotal());
    std::set<const SyncFs::FileInfo*> chained;
    for (const auto& [md5, head] : manifest.GetByMd5()) {
        for (const SyncFs::FileInfo* e = head; e; e = e->mNextSameMd5) {
            FUZZ_CHECK(e->mMd5 == md5);
            FUZZ_CHECK(listed.count(e) == 1);
            FUZZ_CHECK(chained.insert(e).second);
        }
    }
    FUZZ_CHECK(chained.size() == listed.size());
    // the head is the entry of its md5 listed last
    std::set<String> seen;
    for (auto it = manifest.GetFiles().rbegin(); it != manifest.GetFiles().rend(); ++it)
        if (seen.insert((*it)->mMd5).second) FUZZ_CHECK(manifest.FindByMd5((*it)->mMd5) == *it);
}

} // namespace

GE_FUZZ_HARNESS(SyncManifest, 4 << 20, 96) {
    if (size > (2u << 20)) return;
    SyncFs::Manifest manifest;
    manifest.LoadFromStream(StreamOf(std::vector<uint8_t>(data, data + size)));
    SyncManifestFuzzCheck(manifest);
    SyncFs::Manifest copy;
    copy = manifest;
    FUZZ_CHECK(copy == manifest && copy.GetTotal() == manifest.GetTotal());
    SyncManifestFuzzCheck(copy);
}

GE_FUZZ_SEEDS(SyncManifest) {
    fuzz::Seeds seeds;
    for (const char* text : {
             R"({"fsk":"k","objects":[{"name":"a","url":"u","md5":"m","content-length":5},{"name":"b","md5":"m","content-length":7}]})",
             R"({"objects":[{"content-length":3,"deep":{"name":"x"},"md5":"m","list":[{"name":"y"}],"name":"a"}]})",
             R"({"objects":["a",{"name":"b"},{"name":"c","content-length":"5"},{"name":"d","content-length":5.5}]})",
             R"({"name":"top","objects":[{"name":"a","name":"b","content-length":1,"content-length":2}]})",
             "/* c */ {\"objects\":[{\"name\":\"a\" // n\n}]}",
             R"([{"objects":[{"name":"a"}]}])",
             R"({"objects":[{"name":"a","content-length":1},{"name":"b")",
             R"({"objects":[{"name":"a","content-length":4294967296}]})",
             R"({"objects":[{"content-length":2147483647},{"content-length":2147483647},{"content-length":-1}]})",
             R"({"objects":[{"name":"../x","md5":"a\u0000b"}]})",
         })
        seeds.push_back(fuzz::Bytes(text));
    std::string same = R"({"objects":[)";
    for (int i = 0; i < 100000; ++i)
        same += std::string(i ? "," : "") + R"({"md5":"m","content-length":1})";
    seeds.push_back(fuzz::Bytes(same + "]}"));
    seeds.push_back(fuzz::Bytes(std::string(10000, '[') + std::string(10000, ']')));
    return seeds;
}
