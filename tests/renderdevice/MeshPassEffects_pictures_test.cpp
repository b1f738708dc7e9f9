// The mesh pass families on the OpenGL device: every feature and variance bit compiles and
// links (each family's representative variants plus a sampled set of requests).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/GlFunctions.h"
#include "Platform/GlPrograms.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/MeshEffectPrograms.h"
#include "renderdevice/support/GlDevicePictures.h"

namespace {

class MeshPassEffectPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Mesh pass effect pictures", 64, 64));
        ASSERT_TRUE(CreateDevice(64, 64));
    }
};

// Requests per family: no bits, each feature bit alone, each variance bit alone, every bit,
// then random words (all of them for families with few bits), at every quality.
std::vector<std::pair<uint32_t, uint32_t>> MeshPassCompileRequests(const EffectTypeInfo& info, std::mt19937& random) {
    // Every bit but the ones that push the others out ("_TENV", "_SSUV", "_SSS").
    const uint32_t most = info.mFeatureMask & ~0xC000u, many = most & ~0x40u;
    std::vector<std::pair<uint32_t, uint32_t>> out{{0, 0},
                                                   {info.mFeatureMask, info.mVarianceMask},
                                                   {most, 0},
                                                   {most, info.mVarianceMask},
                                                   {many, 0},
                                                   {many, info.mVarianceMask & ~0x1u}};
    for (uint32_t bit = 1; bit; bit <<= 1) {
        if (info.mFeatureMask & bit) out.push_back({bit | (bit == 0x2 ? 0x1 : 0), 0});
        if (info.mVarianceMask & bit) out.push_back({0, bit});
    }
    const uint32_t f = info.mFeatureMask, v = info.mVarianceMask;
    if (__builtin_popcount(f) + __builtin_popcount(v) <= 6) {
        for (uint32_t a = f;; a = (a - 1) & f) {
            for (uint32_t b = v;; b = (b - 1) & v) {
                out.push_back({a, b});
                if (!b) break;
            }
            if (!a) break;
        }
    } else {
        for (int i = 0; i < 48; ++i) out.push_back({uint32_t(random()) & f, uint32_t(random()) & v});
    }
    return out;
}

TEST_F(MeshPassEffectPictures, EveryBitOfEveryFamilyCompilesAndLinks) {
    std::mt19937 random(98);
    std::set<std::pair<std::string, std::string>> linked;
    int32_t families = 0;
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        if (!IsMeshPassEffectType(type)) continue;
        ++families;
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(info->mpName);
        uint32_t featuresSeen = 0, varianceSeen = 0;
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality)
            for (const auto& [features, variance] : MeshPassCompileRequests(*info, random)) {
                uint32_t f = features, v = variance;
                ResolveEffectFeatures(type, quality, f, v);
                featuresSeen |= f;
                varianceSeen |= v;
                K3EffectBinaryDataGlsl entry;
                ASSERT_TRUE(BuildEffectEntry(type, quality, f, v, entry));
                ASSERT_EQ(entry.mPasses.size(), 1u);
                const K3EffectBinaryDataGlsl::Pass& pass = entry.mPasses[0];
                if (!linked.insert({pass.mVertexProgram.c_str(), pass.mFragmentProgram.c_str()}).second) continue;
                std::string vertex, fragment, log;
                ASSERT_TRUE(ExpandEffectProgramText(pass.mVertexProgram.c_str(), vertex, log) &&
                            ExpandEffectProgramText(pass.mFragmentProgram.c_str(), fragment, log))
                    << log;
                const GLuint program = plat::gl::BuildProgram(vertex, fragment, log);
                ASSERT_NE(program, 0u) << "features 0x" << std::hex << f << " variance 0x" << v << "\n"
                                       << log << "\n"
                                       << pass.mVertexProgram.c_str() << pass.mFragmentProgram.c_str();
                plat::gl::Get().DeleteProgram(program);
            }
        // Every bit a request can keep after resolution.
        uint32_t featuresReachable = 0, varianceReachable = 0;
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality) {
            for (uint32_t a = info->mFeatureMask;; a = (a - 1) & info->mFeatureMask) {
                for (uint32_t b : {0u, info->mVarianceMask}) {
                    uint32_t f = a, v = b;
                    ResolveEffectFeatures(type, quality, f, v);
                    featuresReachable |= f, varianceReachable |= v;
                }
                if (!a) break;
            }
            for (uint32_t b = info->mVarianceMask;; b = (b - 1) & info->mVarianceMask) {
                uint32_t f = 0, v = b;
                ResolveEffectFeatures(type, quality, f, v);
                varianceReachable |= v;
                if (!b) break;
            }
        }
        EXPECT_EQ(featuresSeen, featuresReachable);
        EXPECT_EQ(varianceSeen, varianceReachable);
    }
    EXPECT_EQ(families, 17);
    EXPECT_GT(linked.size(), 100u);
}

} // namespace
