// The effect archive: its index names exactly the binaries requests name and holds a key
// for every request; the archive the build wrote reads back, answers every key of its
// binaries and is what a game's requests find, above the game's own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectBinaryCatalog.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/support/EffectBinaryBytes.h"
#include "render/support/EffectFixture.h"
#include "resource/ResourceLocation_QMArchive.h"

namespace {

using namespace effecttest;

// Catalog entries by type, quality and features.
using EffectIndexKey = std::tuple<int32_t, int32_t, uint32_t>;
std::map<EffectIndexKey, const EffectBinaryCatalogEntry*> IndexEffectCatalog(
    const std::vector<EffectBinaryCatalogEntry>& catalog) {
    std::map<EffectIndexKey, const EffectBinaryCatalogEntry*> index;
    for (const EffectBinaryCatalogEntry& e : catalog) index[{e.mType, e.mQuality, e.mFeatures}] = &e;
    return index;
}

std::vector<uint8_t> EffectArchiveFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void EffectArchiveWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The binary a request finds: the resolved features at variance 0, as the manager asks.
uint32_t EffectRequestBinaryFeatures(int32_t type, int32_t quality, uint32_t features) {
    uint32_t variance = 0;
    ResolveEffectFeatures(type, quality, features, variance);
    return features;
}

class EffectArchiveIndex : public EffectFixture {};

TEST_F(EffectArchiveIndex, NamesExactlyTheBinariesRequestsName) {
    ASSERT_TRUE(IsEffectSystemInitialized());
    const std::vector<EffectBinaryCatalogEntry> catalog = BuildEffectBinaryCatalog();
    size_t entries = 0, mesh[2] = {0, 0};
    std::set<uint64_t> stored;
    for (const EffectBinaryCatalogEntry& e : catalog) {
        entries += e.mVariances.size();
        if (e.mType == 0) ++mesh[e.mQuality];
        const std::string text = EffectBinaryFileName(e.mType, e.mFeatures, e.mQuality);
        const Symbol name(text.c_str());
        EXPECT_TRUE(stored.insert(name.GetCRC()).second) << text;
        // The manager names the same resource for the binary's own features.
        EXPECT_EQ(GetEffectBinaryHandleAtQuality(e.mType, e.mFeatures, e.mQuality).GetObjectName(), name);
    }
    EXPECT_EQ(catalog.size(), 6887u);
    EXPECT_EQ(mesh[0], 3861u);
    EXPECT_EQ(mesh[1], 2853u);
    EXPECT_EQ(entries, 549337u);

    // Every request names a stored binary: every type but "Mesh" over every feature word
    // its masks can tell apart, "Mesh" over a fixed sample; above the limit, nothing.
    std::mt19937 random(90);
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        for (int32_t quality = 0; quality <= 2; ++quality) {
            std::vector<uint32_t> requests;
            if (type == 0) {
                for (int i = 0; i < 2000; ++i) requests.push_back(random());
            } else {
                const uint32_t mask = info->mFeatureMask | 0x3u | 0x80000000u;
                for (uint32_t sub = mask;; sub = (sub - 1) & mask) {
                    requests.push_back(sub);
                    if (!sub) break;
                }
            }
            for (uint32_t features : requests) {
                const Handle<K3EffectBinary> handle = GetEffectBinaryHandleAtQuality(type, features, quality);
                if (quality > info->mQualityLimit) {
                    EXPECT_TRUE(handle.IsEmpty()) << info->mpName;
                    continue;
                }
                EXPECT_TRUE(stored.count(handle.GetObjectName().GetCRC()))
                    << info->mpName << " quality " << quality << " features " << std::hex << features;
            }
        }
    }
}

TEST_F(EffectArchiveIndex, EveryRequestResolvesToAStoredKey) {
    const std::vector<EffectBinaryCatalogEntry> catalog = BuildEffectBinaryCatalog();
    const auto index = IndexEffectCatalog(catalog);
    size_t checked = 0;
    // What GetEffect looks up for a request: the binary's features against the variance.
    auto check = [&](int32_t type, int32_t quality, uint32_t features, uint32_t variance) {
        const uint32_t binaryFeatures = EffectRequestBinaryFeatures(type, quality, features);
        const auto found = index.find({type, quality, binaryFeatures});
        ASSERT_NE(found, index.end()) << type << " " << quality << " " << std::hex << features;
        uint32_t f = binaryFeatures, v = variance;
        ResolveEffectFeatures(type, quality, f, v);
        const std::vector<uint32_t>& keys = found->second->mVariances;
        ASSERT_TRUE(std::binary_search(keys.begin(), keys.end(), v))
            << GetEffectTypeInfo(type)->mpName << " " << quality << std::hex << " features " << features
            << " variance " << variance;
        ++checked;
    };
    for (int32_t type = 1; type < kEffectTypeCount; ++type) {
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        // Bit 31 stands for every bit outside the masks.
        const uint32_t featureMask = info->mFeatureMask | 0x3u | 0x80000000u;
        const uint32_t varianceMask = info->mVarianceMask | 0x80000000u;
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality)
            for (uint32_t f = featureMask;; f = (f - 1) & featureMask) {
                for (uint32_t v = varianceMask;; v = (v - 1) & varianceMask) {
                    ASSERT_NO_FATAL_FAILURE(check(type, quality, f, v));
                    if (!v) break;
                }
                if (!f) break;
            }
    }
    std::mt19937 random(1090);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t features = random(), variance = random();
        ASSERT_NO_FATAL_FAILURE(check(0, i % 2, features, variance));
    }
    EXPECT_GT(checked, 10000u);
}

TEST_F(EffectArchiveIndex, FamiliesWithoutProgramsCarryNullsPrograms) {
    K3EffectBinaryDataGlsl null;
    ASSERT_TRUE(BuildEffectEntry(39, 0, 0, 0, null));
    ASSERT_EQ(null.mPasses.size(), 1u);
    std::set<int32_t> own;
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        if (HasOwnEffectPrograms(type)) {
            own.insert(type);
            continue;
        }
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        // The widest request of the type: every feature and variance bit asked for.
        K3EffectBinaryDataGlsl entry;
        ASSERT_TRUE(BuildEffectEntry(type, 0, info->mFeatureMask, info->mVarianceMask, entry)) << info->mpName;
        uint32_t f = info->mFeatureMask, v = info->mVarianceMask;
        ResolveEffectFeatures(type, 0, f, v);
        EXPECT_EQ(entry.mVariance, v) << info->mpName;
        ASSERT_EQ(entry.mPasses.size(), 1u) << info->mpName;
        EXPECT_EQ(entry.mPasses[0].mVertexProgram, null.mPasses[0].mVertexProgram) << info->mpName;
        EXPECT_EQ(entry.mPasses[0].mFragmentProgram, null.mPasses[0].mFragmentProgram) << info->mpName;
    }
    EXPECT_EQ(own, (std::set<int32_t>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                      40, 41, 42, 43, 44}));
    K3EffectBinaryDataGlsl outside;
    EXPECT_FALSE(BuildEffectEntry(kEffectTypeCount, 0, 0, 0, outside));
}

// What each unlit pass reads: vertex components, parameter ids and the groups that fill them.
TEST(EffectProgramEntries, PassesReadWhatTheirBitsAsk) {
    struct Row {
        const char* what;
        int32_t type;
        uint32_t features, variance;
        uint32_t streams;
        std::set<int> vertexIds, fragmentIds;
        uint32_t groups;
    };
    const Row rows[] = {
        {"SceneSimple", 2, 0, 0, 0x01, {43}, {27}, 0x11},
        {"SceneSimple_SKN", 2, 0x1, 0, 0x19, {43, 158}, {27}, 0x13},
        {"SceneSimple_1SKN", 2, 0x3, 0, 0x11, {43, 158}, {27}, 0x13},
        {"SceneSimple_VCOL _CLP", 2, 0x400, 0x2000, 0x21, {36, 43, 60}, {27}, 0x11},
        {"SceneSimple_Texture", 3, 0, 0, 0x03, {43}, {27, 64}, 0x19},
        {"SceneSimple_Texture_1SKN_VCOL", 3, 0x403, 0, 0x33, {43, 158}, {27, 64}, 0x1B},
        {"Movie", 1, 0, 0, 0x03, {43}, {80, 81, 82}, 0x09},
        {"DebugMipUsage_Tool", 44, 0, 0, 0x03, {43}, {79, 107}, 0x09},
        {"FX_Copy", 40, 0, 0, 0x03, {}, {83}, 0x40},
        {"FX_Null", 39, 0, 0, 0x01, {147}, {}, 0x40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        K3EffectBinaryDataGlsl entry;
        ASSERT_TRUE(BuildEffectEntry(row.type, 0, row.features, row.variance, entry));
        EXPECT_EQ(entry.mVariance, row.variance);
        ASSERT_EQ(entry.mPasses.size(), 1u);
        const K3EffectBinaryDataGlsl::Pass& pass = entry.mPasses[0];
        EXPECT_EQ(pass.mStreamFlags, row.streams);
        EXPECT_EQ(std::set<int>(pass.mVertexParameters.begin(), pass.mVertexParameters.end()), row.vertexIds);
        EXPECT_EQ(std::set<int>(pass.mFragmentParameters.begin(), pass.mFragmentParameters.end()), row.fragmentIds);
        EXPECT_EQ(pass.mNeededInterface, row.groups);
        EXPECT_FALSE(pass.mVertexProgram.empty());
        EXPECT_FALSE(pass.mFragmentProgram.empty());
    }
    // The copy imposes what makes it exact whatever the draw asks; the null pass writes nothing.
    K3EffectBinaryDataGlsl copy, null;
    ASSERT_TRUE(BuildEffectEntry(40, 0, 0, 0, copy));
    ASSERT_TRUE(BuildEffectEntry(39, 0, 0, 0, null));
    K3RenderStateBlock asked = K3RenderStateBlock::GetDefault();
    asked.SetField(eRenderState_ZEnable, 1);
    asked.SetField(eRenderState_AlphaBlendEnable, 1);
    asked.SetField(eRenderState_ColorWriteMask, 0x1);
    const K3RenderStateBlock copied =
        K3RenderStateBlock::Merge(asked, copy.mPasses[0].mStateBlock, copy.mPasses[0].mStateMask);
    EXPECT_EQ(copied.GetField(eRenderState_ZEnable), 0u);
    EXPECT_EQ(copied.GetField(eRenderState_AlphaBlendEnable), 0u);
    EXPECT_EQ(copied.GetField(eRenderState_ColorWriteMask), 0xFu);
    const K3RenderStateBlock nulled =
        K3RenderStateBlock::Merge(asked, null.mPasses[0].mStateBlock, null.mPasses[0].mStateMask);
    EXPECT_EQ(nulled.GetField(eRenderState_ColorWriteMask), 0u);
    EXPECT_EQ(nulled.GetField(eRenderState_ZWriteEnable), 0u);
}

// The archive the build wrote beside the program, mounted as the program mounts it.
class EffectArchiveFile : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        mPath = GE_EFFECT_ARCHIVE;
        mFolder = std::filesystem::temp_directory_path() /
                  ("effect-archive-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override {
        UnmountEffectArchive();
        EffectFixture::TearDown();
        std::filesystem::remove_all(mFolder);
    }
    ResourceLocation_QMArchive* Archive() {
        Ptr<ResourceConcreteLocation> at = ResourceConcreteLocation::FindByName(Symbol(kEffectArchiveLocationName));
        return dynamic_cast<ResourceLocation_QMArchive*>(at.get());
    }
    std::vector<uint8_t> StoredBinary(const std::string& name) {
        Ptr<DataStream> stream = Archive()->OpenResource(Symbol(name.c_str()), 1, 0);
        return stream ? BytesOf(stream) : std::vector<uint8_t>();
    }
    size_t RenderLinesNaming(const std::string& text) const {
        size_t n = 0;
        for (const SeenLine& line : RenderLines())
            if (line.text.find(text) != std::string::npos) ++n;
        return n;
    }

    std::string mPath;
    std::filesystem::path mFolder;
};

TEST_F(EffectArchiveFile, SampledBinariesAnswerEveryKeyAndWriteBackIdentical) {
    ASSERT_TRUE(MountEffectArchive(mPath.c_str()));
    const std::vector<EffectBinaryCatalogEntry> catalog = BuildEffectBinaryCatalog();
    std::vector<const EffectBinaryCatalogEntry*> sample;
    const EffectBinaryCatalogEntry* widest = &catalog[0];
    for (size_t i = 0; i < catalog.size(); i += 211) sample.push_back(&catalog[i]);
    for (const EffectBinaryCatalogEntry& e : catalog)
        if (e.mVariances.size() > widest->mVariances.size()) widest = &e;
    sample.push_back(widest);
    ASSERT_GE(sample.size(), 30u);
    for (const EffectBinaryCatalogEntry* e : sample) {
        const std::string name = EffectBinaryFileName(e->mType, e->mFeatures, e->mQuality);
        SCOPED_TRACE(name);
        Handle<K3EffectBinary> handle = GetEffectBinaryHandleAtQuality(e->mType, e->mFeatures, e->mQuality);
        K3EffectBinary* binary = handle.GetObject();
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(handle.GetLocation().get(), Archive());
        EXPECT_EQ(binary->mStateCrc, GetEffectStateCrc());
        EXPECT_EQ(binary->GetDataList().GetCount(), int32_t(e->mVariances.size()));
        // Every request of this binary gets an effect: every variance word its mask tells apart.
        const uint32_t mask = GetEffectTypeInfo(e->mType)->mVarianceMask;
        for (uint32_t v = mask;; v = (v - 1) & mask) {
            ASSERT_NE(binary->GetEffect(v), nullptr) << std::hex << v;
            if (!v) break;
        }
        std::vector<uint8_t> again;
        ASSERT_EQ(WriteBinary(*binary, again), eMetaOp_Succeed);
        EXPECT_TRUE(again == StoredBinary(name));
    }
    EXPECT_TRUE(RenderLines().empty());
}

TEST_F(EffectArchiveFile, EveryBinaryCarriesTheStateCrc) {
    ASSERT_TRUE(MountEffectArchive(mPath.c_str()));
    size_t count = 0;
    for (const EffectBinaryCatalogEntry& e : BuildEffectBinaryCatalog()) {
        const std::string name = EffectBinaryFileName(e.mType, e.mFeatures, e.mQuality);
        Ptr<DataStream> stream = Archive()->OpenResource(Symbol(name.c_str()), 1, 0);
        ASSERT_TRUE(stream) << name;
        MetaStream meta;
        ASSERT_TRUE(meta.Open(stream, MetaStreamInterface::eMode_Read, 0)) << name;
        uint32_t crc = 0;
        ASSERT_TRUE(meta.Serialize4Bytes(&crc)) << name;
        ASSERT_EQ(crc, GetEffectStateCrc()) << name;
        ++count;
    }
    EXPECT_EQ(count, 6887u);
}

TEST_F(EffectArchiveFile, TwoRunsWriteTheSameBytes) {
    const std::string again = (mFolder / kEffectArchiveFileName).string();
    String why;
    ASSERT_TRUE(WriteEffectArchive(again.c_str(), why)) << why.c_str();
    const std::vector<uint8_t> built = EffectArchiveFileBytes(mPath), rewritten = EffectArchiveFileBytes(again);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == rewritten);
    EXPECT_FALSE(std::filesystem::exists(again + ".partial"));
}

TEST_F(EffectArchiveFile, MountedArchiveWinsOverTheGamesOwnBinary) {
    // The game ships its own binary of that name, holding Direct3D byte code.
    std::vector<uint8_t> own = BinaryHeader(0, 1, 2, 0, 0, 1).Get();
    const std::vector<uint8_t> entry = Direct3DEffectEntryBytes().Get();
    own.insert(own.end(), entry.begin(), entry.end());
    mGame->Put("SceneSimple_QHi.k3fxb", JoinStream({own, {}}));
    ASSERT_TRUE(MountEffectArchive(mPath.c_str()));
    Handle<K3EffectBinary> handle = GetEffectBinaryHandleAtQuality(2, 0, 0);
    EXPECT_EQ(handle.GetObjectName(), Symbol("SceneSimple_QHi.k3fxb"));
    K3EffectBinary* binary = handle.GetObject();
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(handle.GetLocation().get(), Archive());
    ASSERT_GT(binary->GetDataList().GetCount(), 0);
    EXPECT_NE(dynamic_cast<K3EffectBinaryDataGlsl*>(binary->GetDataList().GetHead()), nullptr);
    K3Effect* effect = binary->GetEffect(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(effect->GetPassCount(), 0);
    EXPECT_TRUE(RenderLines().empty());
}

TEST_F(EffectArchiveFile, MissingOrDamagedArchiveIsReportedOnceAndLeavesEffectsAbsent) {
    const std::vector<uint8_t> real = EffectArchiveFileBytes(mPath);
    ASSERT_GT(real.size(), 4096u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool write;
    };
    std::vector<uint8_t> cut(real.begin(), real.begin() + real.size() / 2);
    std::vector<uint8_t> garbage(4096, 0x5A);
    const Case cases[] = {
        {"absent.qma", {}, false},
        {"garbage.qma", garbage, true},
        {"cut.qma", cut, true},
        {"empty.qma", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (mFolder / c.name).string();
        if (c.write) EffectArchiveWriteFile(path, c.bytes);
        mLines.clear();
        EXPECT_FALSE(MountEffectArchive(path.c_str()));
        EXPECT_EQ(RenderLines().size(), 1u);
        EXPECT_EQ(RenderLinesNaming(path), 1u);
        // Nothing is found: the request's handle never loads, and nothing crashes.
        Handle<K3EffectBinary> handle = GetEffectBinaryHandleAtQuality(2, 0, 0);
        EXPECT_EQ(handle.GetObject(), nullptr);
    }
}

} // namespace
