// Older language databases ("langdb"): a database that reads writes a form that reads back
// equal, line by line, and writes the same bytes again; every line read is named by its id.
#include <string>
#include <vector>

#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/MainSectionBytes.h"
#include "meta/support/StreamBytes.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "text/LanguageResource.h"

namespace {

MetaClassDescription* LangDbFuzzDesc() { return GetMetaClassDescription<LanguageDatabase>(); }

// A fresh object cache per input, so the handles one input names do not pile up.
class LangDbFuzzRuntime {
public:
    LangDbFuzzRuntime() {
        static const bool registry = (ResourceLogicalLocation::InitializeRegistry(), true);
        (void)registry;
        mCache = new ObjCacheMgr;
    }
    ~LangDbFuzzRuntime() { test::ShutDownObjectCache(mCache); }
    LangDbFuzzRuntime(const LangDbFuzzRuntime&) = delete;
    LangDbFuzzRuntime& operator=(const LangDbFuzzRuntime&) = delete;

private:
    ObjCacheMgr* mCache = nullptr;
};

bool LangDbFuzzRead(const std::vector<uint8_t>& bytes, LanguageDatabase& db) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&db, LangDbFuzzDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> LangDbFuzzWrite(LanguageDatabase& db, bool compress) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.langdb"), compress)) return {};
    if (Meta::PerformOperation(&db, LangDbFuzzDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

bool LangDbFuzzEqual(LanguageDatabase& a, LanguageDatabase& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    Meta::PerformOperation(&a, LangDbFuzzDesc(), nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual && a.mName == b.mName;
}

bool LangDbFuzzNamed(const LanguageDatabase& db) {
    for (const auto& [key, line] : db.mLanguageResources)
        if (line.GetResourceName() != Symbol(std::string_view(std::to_string(line.mId) + ".langres"))) return false;
    return true;
}

} // namespace

// A stored line of at least 55 bytes makes a map node, two strings and two handle records.
GE_FUZZ_BUDGET(LanguageDatabase, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(LanguageDatabase, 8 << 20, 1200) {
    fuzz::EnsureEngine();
    LangDbFuzzRuntime runtime;
    LanguageDatabase first;
    if (!LangDbFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    FUZZ_CHECK(LangDbFuzzNamed(first));
    const std::vector<uint8_t> written = LangDbFuzzWrite(first, false);
    FUZZ_CHECK(!written.empty());
    LanguageDatabase second;
    FUZZ_CHECK(LangDbFuzzRead(written, second));
    FUZZ_CHECK(LangDbFuzzEqual(first, second));
    FUZZ_CHECK(second.mLanguageResources.size() == first.mLanguageResources.size());
    FUZZ_CHECK(LangDbFuzzWrite(second, false) == written);
}

GE_FUZZ_SEEDS(LanguageDatabase) {
    fuzz::EnsureEngine();
    LangDbFuzzRuntime runtime;
    fuzz::Seeds seeds;
    LanguageDatabase english, german, empty;
    BuildSampleLanguageDatabase("english", english);
    BuildSampleLanguageDatabase("german", german);
    german.FindResource(1)->mhVoiceData.SetObject(ResourceAddress("1.wav"));
    german.FindResource(3)->mhAnimation.SetObject(ResourceAddress("open.anm"));
    seeds.push_back(LangDbFuzzWrite(english, false));
    seeds.push_back(LangDbFuzzWrite(german, true));
    seeds.push_back(LangDbFuzzWrite(empty, false));
    // The first seed's count of lines claims 1,000,000 in bytes that hold three: the count
    // follows the main section's first block size, and the section ends the file.
    std::vector<uint8_t> millions = seeds[0];
    std::vector<uint8_t> section;
    WriteMainSection(&english, LangDbFuzzDesc(), section);
    const size_t at = millions.size() - section.size() + 4;
    millions[at] = 0x40;
    millions[at + 1] = 0x42;
    millions[at + 2] = 0x0F;
    millions[at + 3] = 0x00;
    seeds.push_back(millions);
    return seeds;
}
