// What the mesh pass families' entries read and impose, and the compact form they are stored
// in (the library is expanded by the device).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/MeshEffectPrograms.h"

namespace {

class MeshEffectProgramEntries : public ::testing::Test {
protected:
    static K3EffectBinaryDataGlsl::Pass Pass(int32_t type, uint32_t features, uint32_t variance) {
        K3EffectBinaryDataGlsl entry;
        EXPECT_TRUE(BuildEffectEntry(type, 0, features, variance, entry));
        EXPECT_EQ(entry.mPasses.size(), 1u);
        return entry.mPasses.empty() ? K3EffectBinaryDataGlsl::Pass() : entry.mPasses[0];
    }
    static std::set<int> Ids(const std::vector<uint8_t>& ids) { return {ids.begin(), ids.end()}; }
    static bool Reads(const std::vector<uint8_t>& ids, std::initializer_list<int> want) {
        const std::set<int> have = Ids(ids);
        for (int id : want)
            if (!have.count(id)) return false;
        return true;
    }
};

// Each bit brings in the vertex components and parameters its formula needs, and the groups
// whose handlers fill them.
TEST_F(MeshEffectProgramEntries, BitsReadWhatTheirFormulasNeed) {
    struct Row {
        const char* what;
        int32_t type;
        uint32_t features, variance;
        uint32_t streams;                         // exactly
        std::initializer_list<int> vertex, fragment; // at least these
        std::initializer_list<int> notFragment;   // none of these
        uint32_t groups;                          // exactly
    };
    const Row rows[] = {
        {"Mesh, ambient only", 0, 0, 0x7, 0x07, {43}, {27, 64}, {156, 157, 0, 20, 23}, 0x19},
        {"Mesh, SH and pixel lights", 0, 0, 0x0, 0x07, {43},
         {0, 1, 3, 4, 7, 8, 9, 20, 21, 22, 23, 24, 25, 27, 55, 111, 156, 157}, {}, 0x1D},
        {"Mesh_SKN", 0, 0x1, 0x7, 0x1F, {43, 158}, {27, 64}, {}, 0x1B},
        {"Mesh_1SKN", 0, 0x3, 0x7, 0x17, {43, 158}, {27, 64}, {}, 0x1B},
        {"Mesh_BMP", 0, 0x4, 0x7, 0x87, {43}, {66, 113, 114}, {}, 0x1D},
        {"Mesh_LGT", 0, 0x10, 0x7, 0x207, {43, 53}, {68, 126}, {}, 0x19},
        {"Mesh_VCOL _A _ATST", 0, 0x400, 0x187, 0x27, {43}, {64, 109, 128}, {}, 0x1D},
        {"Mesh _FOG", 0, 0, 0x47, 0x07, {43, 46}, {59, 121}, {}, 0x19},
        {"Mesh_SSUV", 0, 0x8000, 0x0, 0x05, {43}, {62, 63, 64}, {}, 0x1D},
        {"ScenePreZ", 4, 0, 0, 0x01, {43}, {}, {64}, 0x01},
        {"ScenePreZ _ATST", 4, 0, 0x100, 0x03, {43}, {64, 128}, {}, 0x0D},
        {"SceneGlowAlphaTest", 6, 0, 0, 0x03, {43}, {64, 128, 134}, {}, 0x0D},
        // Shadow maps: depth alone; vertex colour only counts for the alpha test.
        {"SceneShadowMap_VCOL", 8, 0x400, 0, 0x01, {43}, {}, {64, 128}, 0x01},
        {"SceneShadowMap_SKN", 8, 0x1, 0, 0x19, {43, 158}, {}, {64}, 0x03},
        {"SceneShadowMapAlpha", 9, 0, 0, 0x03, {43}, {64, 128}, {109}, 0x0D},
        {"SceneShadowMapAlpha_VCOL", 9, 0x400, 0, 0x23, {43}, {64, 128}, {}, 0x0D},
        {"SceneGBuffer", 10, 0, 0, 0x05, {42, 43, 46}, {57}, {64}, 0x01},
        {"SceneToonOutline", 12, 0, 0, 0x05, {43, 46, 110, 120}, {118}, {64}, 0x05},
        {"SceneToonOutline2 _SHDW", 13, 0, 0x20, 0x07, {43, 46, 110, 120}, {56, 64, 101, 118}, {}, 0x4D},
        {"SceneDepthOfFieldAlphaTest", 25, 0, 0, 0x03, {43, 46}, {57, 64, 128}, {}, 0x0D},
        {"DynamicLightMap", 24, 0, 0, 0x205, {53}, {20, 27, 156}, {64}, 0x1D},
        {"SceneVelocity", 28, 0, 0, 0x01, {43, 44}, {}, {}, 0x01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const K3EffectBinaryDataGlsl::Pass pass = Pass(row.type, row.features, row.variance);
        EXPECT_EQ(pass.mStreamFlags, row.streams);
        EXPECT_TRUE(Reads(pass.mVertexParameters, row.vertex));
        EXPECT_TRUE(Reads(pass.mFragmentParameters, row.fragment));
        for (int id : row.notFragment) EXPECT_FALSE(Ids(pass.mFragmentParameters).count(id)) << id;
        EXPECT_EQ(pass.mNeededInterface, row.groups);
    }
}

TEST_F(MeshEffectProgramEntries, PassesImposeOnlyWhatTheirJobNeeds) {
    K3RenderStateBlock asked = K3RenderStateBlock::GetDefault();
    asked.SetField(eRenderState_CullMode, 2);
    asked.SetField(eRenderState_ColorWriteMask, 0xF);
    asked.SetField(eRenderState_ZEnable, 1);
    asked.SetField(eRenderState_AlphaBlendEnable, 1);
    const auto merged = [&](int32_t type, uint32_t variance) {
        const K3EffectBinaryDataGlsl::Pass pass = Pass(type, 0, variance);
        return K3RenderStateBlock::Merge(asked, pass.mStateBlock, pass.mStateMask);
    };
    // "Mesh" leaves blending, culling and depth to the draw.
    EXPECT_EQ(merged(0, 0x80).GetField(eRenderState_AlphaBlendEnable), 1u);
    EXPECT_EQ(merged(0, 0).GetField(eRenderState_CullMode), 2u);
    // The pre-pass and the shadow maps write depth only.
    for (int32_t type : {4, 8, 9}) {
        EXPECT_EQ(merged(type, 0).GetField(eRenderState_ColorWriteMask), 0u) << type;
        EXPECT_EQ(merged(type, 0).GetField(eRenderState_ZEnable), 1u) << type;
        EXPECT_EQ(merged(type, 0).GetField(eRenderState_CullMode), 2u) << type;
    }
    // Outline hulls draw their far side.
    for (int32_t type : {12, 13, 14}) EXPECT_EQ(merged(type, 0).GetField(eRenderState_CullMode), 1u) << type;
    // The dynamic light map is written whole.
    EXPECT_EQ(merged(24, 0).GetField(eRenderState_ZEnable), 0u);
    EXPECT_EQ(merged(24, 0).GetField(eRenderState_CullMode), 0u);
}

// The stored text is the switches and the include; the library comes from the program.
TEST_F(MeshEffectProgramEntries, EntriesStoreSwitchesAndTheDeviceExpandsTheLibrary) {
    const K3EffectBinaryDataGlsl::Pass pass = Pass(0, 0x7FFFF, 0x1FF);
    EXPECT_LT(pass.mVertexProgram.size(), 120u);
    EXPECT_LT(pass.mFragmentProgram.size(), 120u);
    std::string vertex, fragment, why;
    ASSERT_TRUE(ExpandEffectProgramText(std::string(pass.mVertexProgram.c_str()), vertex, why)) << why;
    ASSERT_TRUE(ExpandEffectProgramText(std::string(pass.mFragmentProgram.c_str()), fragment, why)) << why;
    EXPECT_NE(vertex.find(*FindMeshProgramLibrary("mesh_vertex")), std::string::npos);
    EXPECT_NE(fragment.find(*FindMeshProgramLibrary("mesh_fragment")), std::string::npos);
    EXPECT_EQ(fragment.find("#include"), std::string::npos);

    // Text without includes is kept as is; an unknown library is refused by name.
    std::string out;
    EXPECT_TRUE(ExpandEffectProgramText("void main() {}\n", out, why));
    EXPECT_EQ(out, "void main() {}\n");
    EXPECT_FALSE(ExpandEffectProgramText("#include \"nowhere\"\n", out, why));
    EXPECT_NE(why.find("nowhere"), std::string::npos);
    EXPECT_EQ(FindMeshProgramLibrary("nowhere"), nullptr);
}

} // namespace
