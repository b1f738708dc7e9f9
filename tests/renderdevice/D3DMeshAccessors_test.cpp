// The mesh accessors that answer from the mesh's records and buffer headers: which buffer
// carries a component or a texture kind's coordinates, the vertex count, texture types,
// vertex animations by name, property key names, reflection and palette sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "core/Color.h"
#include "renderdevice/D3DMesh.h"
#include "resource/EnumPlatformType.h"
#include "renderdevice/K3VertexBuffer.h"
#include "renderdevice/SystemMemoryMeshDevice.h"

namespace {

constexpr int32_t kAccessorNone = -1;

// A mesh holding the given streams, each carrying the listed slots (as 4 floats at offset 0;
// the layout does not matter here) over verts vertices.
struct AccessorStream {
    int32_t mStream;
    std::vector<int32_t> mSlots;
    int32_t mVerts = 4;
};
void AccessorMeshOf(D3DMesh& mesh, const std::vector<AccessorStream>& streams) {
    for (const AccessorStream& s : streams) {
        auto* buffer = new SystemMemoryVertexBuffer;
        buffer->mNumVerts = s.mVerts;
        buffer->mVertSize = 16;
        for (int32_t slot : s.mSlots) buffer->SetComponent(slot, 0, 4, K3VertexComponent::eVTypeFloat);
        mesh.SetVertexStream(s.mStream, buffer);
    }
}

int32_t AccessorStreamIndexOf(const D3DMesh& mesh, const K3VertexBuffer* buffer) {
    if (!buffer) return kAccessorNone;
    for (int32_t i = 0; i < D3DMesh::kStreamCount; ++i)
        if (mesh.GetVertexStream(i) == buffer) return i;
    return -2; // not one of the mesh's buffers
}

TEST(D3DMeshAccessors, ComponentSlotsAreFoundInterleavedThenSkinningThenInTheirOwnStream) {
    struct Case {
        const char* mWhat;
        std::vector<AccessorStream> mStreams;
        int32_t mSlot;
        int32_t mExpected;
    };
    const Case cases[] = {
        {"own stream", {{D3DMesh::ePosStream, {0}}}, 0, D3DMesh::ePosStream},
        {"interleaved first", {{D3DMesh::ePosStream, {0}}, {D3DMesh::eInterleavedStream, {0, 2}}, {D3DMesh::eSoftwareSkinningStream, {0}}},
         0, D3DMesh::eInterleavedStream},
        {"skinning before own", {{D3DMesh::ePosStream, {0}}, {D3DMesh::eSoftwareSkinningStream, {0}}}, 0,
         D3DMesh::eSoftwareSkinningStream},
        {"interleaved without the slot is passed", {{D3DMesh::eInterleavedStream, {2}}, {D3DMesh::eNormStream, {2}}, {D3DMesh::ePosStream, {0}}},
         0, D3DMesh::ePosStream},
        {"own stream without the slot", {{D3DMesh::ePosStream, {5}}}, 0, kAccessorNone},
        {"another stream's slot is not searched", {{D3DMesh::eUV2Stream, {1}}}, 1, kAccessorNone},
        {"second colours with component 6", {{D3DMesh::eColor2Stream, {6}}}, 6, D3DMesh::eColor2Stream},
        {"second colours without component 6", {{D3DMesh::eColor2Stream, {5}}}, 6, kAccessorNone},
        {"no streams", {}, 2, kAccessorNone},
        {"slot below range", {{D3DMesh::eInterleavedStream, {0}}}, -1, kAccessorNone},
        {"slot above range", {{D3DMesh::eInterleavedStream, {11}}}, 12, kAccessorNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        D3DMesh mesh;
        AccessorMeshOf(mesh, c.mStreams);
        EXPECT_EQ(AccessorStreamIndexOf(mesh, mesh.GetVertexBufferForComponent(c.mSlot)), c.mExpected);
        EXPECT_EQ(mesh.HasVertexComponent(c.mSlot), c.mExpected != kAccessorNone);
    }

    // Each slot's own stream, every stream carrying its slot.
    const std::pair<int32_t, int32_t> own[] = {
        {0, D3DMesh::ePosStream},         {1, D3DMesh::eUV1Stream},   {2, D3DMesh::eNormStream},
        {3, D3DMesh::eBlendWeightStream}, {4, D3DMesh::eBlendIdxStream}, {5, D3DMesh::eColorStream},
        {6, D3DMesh::eColor2Stream},      {7, D3DMesh::eTangentStream}, {8, D3DMesh::eSmoothNormStream},
        {9, D3DMesh::eUV2Stream},         {10, D3DMesh::eUV3Stream},  {11, D3DMesh::eUV4Stream},
    };
    D3DMesh every;
    for (const auto& [slot, stream] : own) AccessorMeshOf(every, {{stream, {slot}}});
    for (const auto& [slot, stream] : own)
        EXPECT_EQ(AccessorStreamIndexOf(every, every.GetVertexBufferForComponent(slot)), stream) << "slot " << slot;
}

TEST(D3DMeshAccessors, TextureKindsReadTheirCoordinateSetAndNameTheirTextureType) {
    // kind: coordinate stream (all four UV streams carrying their slots), uses UV, texture type.
    struct Case {
        int32_t mKind;
        int32_t mStream;
        bool mUsesUV;
        int32_t mType;
    };
    const Case cases[] = {
        {0, D3DMesh::eUV1Stream, true, 15},    {1, D3DMesh::eUV2Stream, true, 10},
        {2, D3DMesh::eUV1Stream, true, 3},     {3, kAccessorNone, false, 12},
        {4, D3DMesh::eUV3Stream, true, 8},     {5, D3DMesh::eUV3Stream, true, 3},
        {6, D3DMesh::eUV1Stream, true, 13},    {7, D3DMesh::eUV1Stream, true, 7},
        {8, kAccessorNone, false, 14},         {9, D3DMesh::eUV1Stream, true, 16},
        {10, D3DMesh::eUV4Stream, true, 9},    {-1, kAccessorNone, true, 0},
        {11, kAccessorNone, true, 0},          {std::numeric_limits<int32_t>::min(), kAccessorNone, true, 0},
    };
    D3DMesh mesh;
    AccessorMeshOf(mesh, {{D3DMesh::eUV1Stream, {1}}, {D3DMesh::eUV2Stream, {9}}, {D3DMesh::eUV3Stream, {10}},
                          {D3DMesh::eUV4Stream, {11}}, {D3DMesh::ePosStream, {0}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mKind);
        EXPECT_EQ(AccessorStreamIndexOf(mesh, mesh.GetUVBufferForTextureKind(c.mKind)), c.mStream);
        EXPECT_EQ(D3DMesh::TextureKindUsesUV(c.mKind), c.mUsesUV);
        EXPECT_EQ(D3DMesh::GetTextureTypeForKind(c.mKind), c.mType);
    }

    // The same search order as components: an interleaved stream with UV3 wins for kinds 4
    // and 5; a UV stream that lacks its slot gives nothing.
    D3DMesh interleaved;
    AccessorMeshOf(interleaved, {{D3DMesh::eUV3Stream, {10}}, {D3DMesh::eInterleavedStream, {0, 10}}, {D3DMesh::eUV4Stream, {1}}});
    EXPECT_EQ(AccessorStreamIndexOf(interleaved, interleaved.GetUVBufferForTextureKind(4)), D3DMesh::eInterleavedStream);
    EXPECT_EQ(AccessorStreamIndexOf(interleaved, interleaved.GetUVBufferForTextureKind(5)), D3DMesh::eInterleavedStream);
    EXPECT_EQ(interleaved.GetUVBufferForTextureKind(10), nullptr);
    EXPECT_EQ(interleaved.GetUVBufferForTextureKind(0), nullptr);
}

TEST(D3DMeshAccessors, VertexCountComesFromInterleavedElsePositions) {
    struct Case {
        const char* mWhat;
        std::vector<AccessorStream> mStreams;
        int32_t mCount;
    };
    const Case cases[] = {
        {"interleaved over positions", {{D3DMesh::ePosStream, {0}, 7}, {D3DMesh::eInterleavedStream, {0}, 5}}, 5},
        {"interleaved of none over positions", {{D3DMesh::ePosStream, {0}, 7}, {D3DMesh::eInterleavedStream, {}, 0}}, 0},
        {"positions", {{D3DMesh::ePosStream, {0}, 7}, {D3DMesh::eSoftwareSkinningStream, {0}, 9}}, 7},
        {"normals alone", {{D3DMesh::eNormStream, {2}, 4}}, 0},
        {"nothing", {}, 0},
        {"a damaged negative count", {{D3DMesh::ePosStream, {0}, -3}}, 0},
    };
    for (const Case& c : cases) {
        D3DMesh mesh;
        AccessorMeshOf(mesh, c.mStreams);
        EXPECT_EQ(mesh.GetVertexCount(), c.mCount) << c.mWhat;
    }
}

TEST(D3DMeshAccessors, VertexAnimationsAreFoundByNameFirstEntryFirst) {
    D3DMesh mesh;
    for (const char* name : {"blink", "smile", "blink"}) mesh.mVertexAnimations.PushBack(D3DMesh::VertexAnimation())->mName = Symbol(name);
    mesh.mVertexAnimations[2].mStartIndex = 9;
    EXPECT_EQ(mesh.FindVertexAnimation(Symbol("blink")), &mesh.mVertexAnimations[0]);
    EXPECT_EQ(mesh.FindVertexAnimation(Symbol("smile")), &mesh.mVertexAnimations[1]);
    EXPECT_EQ(mesh.FindVertexAnimation(Symbol("frown")), nullptr);
    EXPECT_EQ(mesh.FindVertexAnimation(Symbol()), nullptr);
    const D3DMesh& constMesh = mesh;
    EXPECT_EQ(constMesh.FindVertexAnimation(Symbol("smile")), &mesh.mVertexAnimations[1]);
}

TEST(D3DMeshAccessors, PropertyKeysAreTheSymbolOfTheWholeText) {
    EXPECT_EQ(MakePropertyKey(Symbol("Mesh hero"), "Visible"), Symbol("Mesh hero - Visible"));
    EXPECT_EQ(MakePropertyKey(Symbol(), "Visible"), Symbol(" - Visible"));
    D3DMesh mesh;
    mesh.mPropertyKeyPrefix = Symbol("Mesh hero");
    EXPECT_EQ(mesh.GetPropertyKey("Visible"), Symbol("Mesh hero - Visible"));
    EXPECT_EQ(mesh.mPropertyKeyPrefix, Symbol("Mesh hero")) << "the prefix is not changed by a key";
    D3DMesh::Texture texture;
    texture.mNameSymbol = Symbol("wall.d3dtx");
    EXPECT_EQ(texture.GetPropertyKey("Alpha Mode"), Symbol("wall.d3dtx - Alpha Mode"));
}

TEST(D3DMeshAccessors, ReflectionNeedsReflectivityAboveAHundredthAndSpecularTextureOrColour) {
    const float nan = std::nanf("");
    struct Case {
        float mReflectivity;
        int32_t mSpecularIndex;
        Color mSpecular;
        bool mExpected;
    };
    const Case cases[] = {
        {0.0f, 0, Color(1, 1, 1, 1), false},
        {0.01f, 0, Color(1, 1, 1, 1), false},         // the bound itself is not above it
        {0.011f, 0, Color(0, 0, 0, 1), true},          // a specular texture
        {0.5f, -1, Color(0, 0, 0, 1), false},          // neither
        {0.5f, -1, Color(0, 0, 0.1f, 1), true},        // blue alone: 0.011
        {0.5f, -1, Color(0, 0, 0, 0), false},          // alpha does not count
        {0.5f, -1, Color(-1.0f, 0.5f, 0, 1), false},   // -0.3 + 0.295 is below 0
        {0.5f, -1, Color(-1.0f, 0.6f, 0, 1), true},    // -0.3 + 0.354 is above 0
        {nan, 0, Color(1, 1, 1, 1), false},
    };
    for (const Case& c : cases) {
        D3DMesh::TriangleSet set;
        set.mfReflectivity = c.mReflectivity;
        set.mTxIndex[D3DMesh::eMeshTexSpecularColor] = c.mSpecularIndex;
        set.mSpecularColor = c.mSpecular;
        EXPECT_EQ(set.HasReflection(), c.mExpected)
            << c.mReflectivity << " " << c.mSpecularIndex << " " << c.mSpecular.r << "," << c.mSpecular.g << "," << c.mSpecular.b;
    }
    D3DMesh::TriangleSet other;
    other.mfReflectivity = 1.0f;
    other.mTxIndex[D3DMesh::eMeshTexDiffuse] = 0;
    EXPECT_FALSE(other.HasReflection()) << "only the specular-colour kind's texture counts";
}

TEST(D3DMeshAccessors, PalettesHold28BonesOnTheIPhoneAnd64Elsewhere) {
    const std::pair<int32_t, int32_t> cases[] = {{ePlatform_iPhone, 28}, {ePlatform_PC, 64}, {ePlatform_None, 64},
                                                 {ePlatform_Android, 64}, {ePlatform_Vita, 64}, {-7, 64}};
    for (const auto& [platform, bones] : cases) EXPECT_EQ(GetMaxBonesPerPalette(platform), bones) << platform;
}

} // namespace
