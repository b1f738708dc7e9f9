#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/support/MemoryMetaStream.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/VertexConversion.h"
#include "resource/support/ShortChunkBytes.h"
#include "renderdevice/D3DMesh.h"
#include "support/BitWriter.h"
#include "support/HeapGauge.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

using namespace texturetest;

class MeshBuffersTest : public TextureFixture {
protected:
    static std::string Console() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
    std::vector<std::string> Calls(const std::string& prefix) { return State().CallsStartingWith(prefix); }
};

TEST_F(MeshBuffersTest, UsageChoosesPoolAndFlags) {
    const struct {
        const char* what;
        bool direct3D9Ex;
        int32_t usage;
        const char* vertexCall;
        const char* indexCall;
    } rows[] = {
        {"dynamic", false, 1, "CreateVertexBuffer 240 0x208 0", "CreateIndexBuffer 20 0x8 101 0"},
        {"system memory", false, 2, "CreateVertexBuffer 240 0x0 2", "CreateIndexBuffer 20 0x0 101 1"},
        {"static", false, 0, "CreateVertexBuffer 240 0x0 1", "CreateIndexBuffer 20 0x0 101 1"},
        {"static on 9Ex", true, 0, "CreateVertexBuffer 240 0x0 0", "CreateIndexBuffer 20 0x0 101 0"},
        {"dynamic on 9Ex", true, 1, "CreateVertexBuffer 240 0x208 0", "CreateIndexBuffer 20 0x8 101 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        d3d::FakeProfile profile = d3d::FakeProfile::Capable();
        profile.has9Ex = row.direct3D9Ex;
        MakeDevice(profile);
        ASSERT_EQ(RenderDevice::HasCap(eRenderCap_Direct3D9Ex), row.direct3D9Ex);
        State().calls.clear();
        {
            K3VertexBuffer_D3D vb;
            ASSERT_TRUE(vb.Create(10, 24, 1, row.usage));
            K3IndexBuffer_D3D ib;
            ASSERT_TRUE(ib.Create(10, K3IndexBuffer::eFormatIndex16, row.usage));
            EXPECT_EQ(Calls("Create"), (std::vector<std::string>{row.vertexCall, row.indexCall}));
            EXPECT_EQ(vb.GetResourceType(), eRenderResource_StaticMesh);
            EXPECT_EQ(vb.GetResourceSize(), 240);
            EXPECT_EQ(ib.GetResourceSize(), 20);
        }
        EXPECT_EQ(State().vertexBuffersAlive, 0);
        EXPECT_EQ(State().indexBuffersAlive, 0);
    }
}

TEST_F(MeshBuffersTest, RefusedCreationRetriesThroughTheErrorHandler) {
    const struct {
        const char* what;
        std::vector<d3d::HRESULT> answers;
        int attempts;
        bool made;
        std::vector<const char*> hints;
    } rows[] = {
        {"made at once", {}, 1, true, {}},
        {"made at the second attempt", {d3d::kOutOfMemory}, 2, true, {"sizeHint is 240,"}},
        {"four attempts at most",
         {d3d::kOutOfMemory, d3d::kOutOfMemory, d3d::kOutOfMemory, d3d::kOutOfMemory},
         4,
         false,
         {"sizeHint is 240,", "sizeHint is 960,", "sizeHint is 2160,"}},
        {"another error is not retried", {d3d::kInvalidCall}, 1, false, {}},
    };
    for (const char* kind : {"Vertex", "Index"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind) + ": " + row.what);
            GetEngineConsole()->ClearLines();
            State().calls.clear();
            const std::string call = std::string("Create") + kind + "Buffer";
            for (d3d::HRESULT hr : row.answers) State().results[call].push_back(hr);
            K3VertexBuffer_D3D vb;
            K3IndexBuffer_D3D ib;
            const bool vertex = kind[0] == 'V';
            ASSERT_TRUE(vertex ? vb.Create(10, 24, 1, 0) : ib.Create(60, K3IndexBuffer::eFormatIndex32, 0));
            State().results[call].clear();
            EXPECT_EQ(int(Calls(call).size()), row.attempts);
            const bool made = vertex ? vb.GetDeviceBuffer() != nullptr : ib.GetDeviceBuffer() != nullptr;
            EXPECT_EQ(made, row.made);
            for (const char* hint : row.hints) EXPECT_NE(Console().find(hint), std::string::npos) << hint;
            EXPECT_EQ(Console().find("sizeHint is 3840,"), std::string::npos);
            if (!row.made) {
                EXPECT_FALSE(vertex ? vb.Lock(false) : ib.Lock());
                EXPECT_EQ(vertex ? vb.GetLockedData() : ib.GetLockedData(), nullptr);
            }
        }
    }
}

TEST_F(MeshBuffersTest, VertexLocksNestAndEmptyBuffersAlwaysLock) {
    State().calls.clear();
    K3VertexBuffer_D3D empty;
    ASSERT_TRUE(empty.Create(0, 24, 1, 0));
    EXPECT_EQ(empty.GetDeviceBuffer(), nullptr);
    EXPECT_TRUE(empty.Lock(false));
    EXPECT_TRUE(empty.Unlock());
    EXPECT_TRUE(Calls("Create").empty());

    K3VertexBuffer_D3D vb;
    ASSERT_TRUE(vb.Create(2, 8, 1, 0));
    State().calls.clear();
    ASSERT_TRUE(vb.Lock(true));
    ASSERT_TRUE(vb.Lock(false));
    EXPECT_EQ(vb.GetLockCount(), 2);
    EXPECT_FALSE(vb.Unlock()); // the inner unlock keeps the buffer locked
    EXPECT_NE(vb.GetLockedData(), nullptr);
    EXPECT_TRUE(vb.Unlock());
    EXPECT_EQ(vb.GetLockedData(), nullptr);
    EXPECT_TRUE(vb.Unlock()); // not locked: nothing to do
    EXPECT_EQ(Calls("VertexBuffer"), (std::vector<std::string>{"VertexBufferLock 0 0 0x10", "VertexBufferUnlock"}));

    // A refused device lock leaves the buffer unlocked.
    State().results["VertexBufferLock"].push_back(d3d::kInvalidCall);
    EXPECT_FALSE(vb.Lock(false));
    EXPECT_EQ(vb.GetLockCount(), 0);
}

TEST_F(MeshBuffersTest, AResetTakesOnlyDynamicBuffersWhichComeBackAtTheirNextLock) {
    K3VertexBuffer_D3D dynamic, fixed, system;
    K3IndexBuffer_D3D index;
    ASSERT_TRUE(dynamic.Create(4, 12, 1, K3VertexBuffer::eUsageDynamic));
    ASSERT_TRUE(fixed.Create(4, 12, 1, K3VertexBuffer::eUsageStatic));
    ASSERT_TRUE(system.Create(4, 12, 1, K3VertexBuffer::eUsageSystemMemory));
    ASSERT_TRUE(index.Create(6, K3IndexBuffer::eFormatIndex16, K3VertexBuffer::eUsageDynamic));
    K3RenderResource::ReleaseAllDeviceObjects();
    EXPECT_EQ(dynamic.GetDeviceBuffer(), nullptr);
    EXPECT_NE(fixed.GetDeviceBuffer(), nullptr);
    EXPECT_NE(system.GetDeviceBuffer(), nullptr);
    EXPECT_NE(index.GetDeviceBuffer(), nullptr);
    K3RenderResource::RestoreAllDeviceObjects();
    EXPECT_EQ(dynamic.GetDeviceBuffer(), nullptr);
    State().calls.clear();
    ASSERT_TRUE(dynamic.Lock(true)); // dynamic buffers always lock with DISCARD
    EXPECT_NE(dynamic.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(Calls(""), (std::vector<std::string>{"CreateVertexBuffer 48 0x208 0", "VertexBufferLock 0 0 0x2000"}));
    EXPECT_TRUE(dynamic.Unlock());
}

TEST_F(MeshBuffersTest, IndexBuffersFormatsLocksAndSharedCopies) {
    const struct {
        int32_t format;
        int32_t indexBytes;
        bool made;
    } formats[] = {{101, 2, true}, {102, 4, true}, {100, 0, false}, {103, 0, false}, {0, 0, false}};
    for (const auto& row : formats) {
        SCOPED_TRACE(row.format);
        State().calls.clear();
        K3IndexBuffer_D3D ib;
        EXPECT_EQ(ib.Create(3, row.format, 0), row.made);
        EXPECT_EQ(ib.GetDeviceBuffer() != nullptr, row.made);
        if (row.made) {
            EXPECT_EQ(ib.GetIndexBytes(), row.indexBytes);
            EXPECT_EQ(ib.GetDeviceBuffer()->GetSize(), uint32_t(3 * row.indexBytes));
        } else {
            EXPECT_TRUE(Calls("Create").empty());
        }
    }
    K3IndexBuffer_D3D empty;
    EXPECT_TRUE(empty.Create(0, 101, 0));
    EXPECT_FALSE(empty.Lock());
    K3IndexBuffer_D3D huge;
    EXPECT_FALSE(huge.Create(0x40000000, 102, 0)); // 4 GiB of indices
    EXPECT_FALSE(huge.Create(-1, 101, 0));
    EXPECT_EQ(huge.GetDeviceBuffer(), nullptr);

    auto* ib = new K3IndexBuffer_D3D;
    ASSERT_TRUE(ib->Create(3, 101, 0));
    ib->mFlags.Set(K3IndexBuffer::eFlagCompressed);
    ASSERT_TRUE(ib->Lock());
    EXPECT_TRUE(ib->Lock());
    EXPECT_TRUE(ib->Unlock()); // no nesting: the first unlock unlocks
    EXPECT_FALSE(ib->IsLocked());
    EXPECT_EQ(int(Calls("IndexBufferLock").size()), 1);
    ASSERT_TRUE(ib->Lock());
    std::memcpy(ib->GetLockedData(), "\x01\x00\x02\x00\x03\x00", 6);

    K3IndexBuffer_D3D copy(*ib);
    EXPECT_EQ(copy.GetDeviceBuffer(), ib->GetDeviceBuffer());
    EXPECT_FALSE(copy.IsLocked());
    EXPECT_FALSE(copy.IsCompressed());
    EXPECT_EQ(copy.mNumIndicies, 3);
    EXPECT_EQ(copy.GetIndexBytes(), 2);
    EXPECT_TRUE(ib->Unlock());
    delete ib;
    EXPECT_EQ(State().indexBuffersAlive, 1); // the copy still holds it
    ASSERT_TRUE(copy.Lock());
    EXPECT_EQ(std::memcmp(copy.GetLockedData(), "\x01\x00\x02\x00\x03\x00", 6), 0);
    copy.ReleaseDeviceBuffer();
    EXPECT_EQ(State().indexBuffersAlive, 0);
    EXPECT_EQ(copy.mNumIndicies, 0);
    EXPECT_FALSE(copy.IsLocked());
}

TEST_F(MeshBuffersTest, SizesBeyondThirtyTwoBitsMakeNoBuffer) {
    const struct {
        int32_t numVerts, vertSize;
    } rows[] = {{0x10000, 0x10000}, {-1, 12}, {4, -12}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.numVerts);
        State().calls.clear();
        K3VertexBuffer_D3D vb;
        EXPECT_FALSE(vb.Create(row.numVerts, row.vertSize, 1, 0));
        EXPECT_EQ(vb.GetDeviceBuffer(), nullptr);
        EXPECT_TRUE(Calls("Create").empty());
        EXPECT_FALSE(vb.Lock(false));
    }
}

// position 3 floats at 0, normal 3 x S8N at 12, UV1 2 floats at 16: 24 bytes a vertex.
void MeshBuffersStoredLayout(K3VertexBuffer& b, int32_t numVerts) {
    b.mNumVerts = numVerts;
    b.mVertSize = 24;
    b.mType = 1;
    b.SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
    b.SetComponent(K3VertexBuffer::eSlotNormal, 12, 3, K3VertexComponent::eVTypeS8N);
    b.SetComponent(K3VertexBuffer::eSlotUV1, 16, 2, K3VertexComponent::eVTypeFloat);
}

std::vector<uint8_t> MeshBuffersStoredVertices() {
    std::vector<uint8_t> bytes(48, 0);
    const float pos[2][3] = {{1, 2, 3}, {4, 5, 6}}, uv[2][2] = {{0.25f, 0.5f}, {0.75f, 1}};
    const int8_t normal[2][3] = {{127, -127, 0}, {0, 127, -127}};
    for (int v = 0; v < 2; ++v) {
        std::memcpy(&bytes[24 * v], pos[v], 12);
        std::memcpy(&bytes[24 * v + 12], normal[v], 3);
        std::memcpy(&bytes[24 * v + 16], uv[v], 8);
    }
    return bytes;
}

MemoryMetaStream MeshBuffersReader(const std::vector<uint8_t>& bytes) {
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    if (!bytes.empty()) writer.SerializeBytes(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    return MemoryMetaStream::ReaderOf(writer);
}

TEST_F(MeshBuffersTest, StoredVerticesLoadInTheLayoutTheDeviceTakes) {
    d3d::FakeProfile profile = d3d::FakeProfile::Capable();
    profile.caps.DeclTypes &= ~(d3d::Caps::kDeclShort2N | d3d::Caps::kDeclShort4N);
    profile.hardwareCaps = profile.caps;
    MakeDevice(profile);
    State().calls.clear();
    K3VertexBuffer_D3D vb;
    MeshBuffersStoredLayout(vb, 2);
    MemoryMetaStream in = MeshBuffersReader(MeshBuffersStoredVertices());
    ASSERT_TRUE(vb.SerializeData(in));
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(vb.mVertSize, 32);
    EXPECT_EQ(vb.mVertexComponents[K3VertexBuffer::eSlotNormal].mOffset, 12u);
    EXPECT_EQ(vb.mVertexComponents[K3VertexBuffer::eSlotNormal].mType, K3VertexComponent::eVTypeFloat);
    EXPECT_EQ(vb.mVertexComponents[K3VertexBuffer::eSlotUV1].mOffset, 24u);
    EXPECT_EQ(Calls("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer 64 0x0 1"}));
    float normals[2][4] = {};
    ASSERT_TRUE(vb.ReadComponentAsFloats(&normals[0][0], 16, 5, K3VertexBuffer::eSlotNormal));
    EXPECT_FLOAT_EQ(normals[0][0], 1.0f);
    EXPECT_FLOAT_EQ(normals[0][1], -1.0f);
    EXPECT_FLOAT_EQ(normals[1][2], -1.0f);
    EXPECT_EQ(normals[0][3], 0.0f); // the stride gap stays untouched
    float uv[2][2] = {};
    ASSERT_TRUE(vb.ReadComponentAsFloats(&uv[0][0], 8, 2, K3VertexBuffer::eSlotUV1));
    EXPECT_EQ(uv[1][0], 0.75f);
    float none[2];
    EXPECT_FALSE(vb.ReadComponentAsFloats(none, 4, 2, K3VertexBuffer::eSlotColor));
    EXPECT_EQ(vb.GetLockCount(), 0);
}

TEST_F(MeshBuffersTest, VerticesTheDeviceTakesAsStoredRoundTripUnchanged) {
    const std::vector<uint8_t> stored = MeshBuffersStoredVertices();
    K3VertexBuffer_D3D vb; // the capable profile takes SHORT2N/4N: S8N becomes S16N
    MeshBuffersStoredLayout(vb, 2);
    vb.SetComponent(K3VertexBuffer::eSlotNormal, 12, 4, K3VertexComponent::eVTypeU8N);
    MemoryMetaStream in = MeshBuffersReader(stored);
    ASSERT_TRUE(vb.SerializeData(in));
    EXPECT_EQ(vb.mVertSize, 24);
    MemoryMetaStream out(MetaStreamInterface::eMode_Write);
    ASSERT_TRUE(vb.SerializeData(out));
    MemoryMetaStream back = MemoryMetaStream::ReaderOf(out);
    std::vector<uint8_t> bytes(stored.size());
    ASSERT_TRUE(back.SerializeBytes(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(bytes, stored);
}

TEST_F(MeshBuffersTest, DamagedHeadersAndStreamsAreRefusedBeforeAnyBufferOrLock) {
    const struct {
        const char* what;
        void (*damage)(K3VertexBuffer&);
        size_t streamBytes;
    } rows[] = {
        {"a short stream", [](K3VertexBuffer&) {}, 47},
        {"a count x size past 32 bits", [](K3VertexBuffer& b) { b.mNumVerts = 0x10000; b.mVertSize = 0x10000; }, 48},
        {"more bytes than the stream has", [](K3VertexBuffer& b) { b.mNumVerts = 3; }, 48},
        {"a component past the vertex",
         [](K3VertexBuffer& b) { b.SetComponent(K3VertexBuffer::eSlotUV1, 20, 2, K3VertexComponent::eVTypeFloat); }, 48},
        {"a component far past the vertex",
         [](K3VertexBuffer& b) { b.mVertexComponents[K3VertexBuffer::eSlotNormal].mOffset = 0xFFFFFFFEu; }, 48},
        {"an unknown component type", [](K3VertexBuffer& b) { b.mVertexComponents[5] = {0, 1, 12}; }, 48},
        {"vertices of size 0", [](K3VertexBuffer& b) { b.mVertSize = 0; b.mVertexComponents = VertexComponentSlots(); }, 48},
        {"a negative vertex count", [](K3VertexBuffer& b) { b.mNumVerts = -2; }, 48},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        State().calls.clear();
        K3VertexBuffer_D3D vb;
        MeshBuffersStoredLayout(vb, 2);
        row.damage(vb);
        std::vector<uint8_t> bytes = MeshBuffersStoredVertices();
        bytes.resize(row.streamBytes);
        MemoryMetaStream in = MeshBuffersReader(bytes);
        EXPECT_FALSE(vb.SerializeData(in));
        EXPECT_EQ(vb.GetDeviceBuffer(), nullptr);
        EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
        EXPECT_TRUE(Calls("VertexBufferLock").empty());
    }
    // No vertices: nothing to exchange.
    K3VertexBuffer_D3D empty;
    MeshBuffersStoredLayout(empty, 0);
    MemoryMetaStream in = MeshBuffersReader({});
    EXPECT_TRUE(empty.SerializeData(in));
}

TEST_F(MeshBuffersTest, PositionsOfAMeshWithAnimatedVerticesAreReadVerbatim) {
    d3d::FakeProfile profile = d3d::FakeProfile::Capable();
    profile.caps.DeclTypes &= ~(d3d::Caps::kDeclShort2N | d3d::Caps::kDeclShort4N);
    profile.hardwareCaps = profile.caps;
    MakeDevice(profile);
    const std::vector<uint8_t> stored = MeshBuffersStoredVertices();
    for (int32_t animated : {0, 1}) {
        SCOPED_TRACE(animated);
        D3DMesh mesh;
        mesh.mAnimatedVertexCount = animated;
        K3VertexBuffer_D3D vb;
        MeshBuffersStoredLayout(vb, 2);
        MemoryMetaStream in = MeshBuffersReader(stored);
        ASSERT_TRUE(vb.SerializePositions(mesh, in));
        EXPECT_EQ(in.GetBytesLeft(), 0u);
        EXPECT_EQ(vb.mVertSize, animated ? 24 : 32);
        ASSERT_TRUE(vb.Lock(true));
        if (animated) {
            EXPECT_EQ(std::memcmp(vb.GetLockedData(), stored.data(), stored.size()), 0);
        }
        vb.Unlock();

        // A short stream or a compressed buffer answers false without a device buffer.
        for (bool compressed : {false, true}) {
            State().calls.clear();
            K3VertexBuffer_D3D bad;
            MeshBuffersStoredLayout(bad, 2);
            if (compressed) bad.mFlags.Set(K3VertexBuffer::eFlagCompressed);
            MemoryMetaStream shortIn = MeshBuffersReader(std::vector<uint8_t>(stored.begin(), stored.end() - (compressed ? 0 : 1)));
            EXPECT_FALSE(bad.SerializePositions(mesh, shortIn)) << compressed;
            EXPECT_TRUE(Calls("CreateVertexBuffer").empty()) << compressed;
        }
    }
}

TEST_F(MeshBuffersTest, IndexDataRoundTripsAndDamagedHeadersAreRefused) {
    for (int32_t format : {101, 102}) {
        SCOPED_TRACE(format);
        K3IndexBuffer_D3D ib;
        ASSERT_TRUE(ib.Create(3, format, 0));
        ASSERT_TRUE(ib.Lock());
        for (int i = 0; i < 3 * ib.GetIndexBytes(); ++i) ib.GetLockedData()[i] = uint8_t(i + 1);
        ASSERT_TRUE(ib.Unlock());
        MemoryMetaStream out(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(ib.SerializeData(out));
        MemoryMetaStream in = MemoryMetaStream::ReaderOf(out);
        K3IndexBuffer_D3D back;
        back.mFormat = format;
        back.mNumIndicies = 3;
        ASSERT_TRUE(back.SerializeData(in));
        EXPECT_EQ(in.GetBytesLeft(), 0u);
        EXPECT_EQ(back.GetIndexBytes(), format == 101 ? 2 : 4);
        ASSERT_TRUE(back.Lock());
        for (int i = 0; i < 3 * back.GetIndexBytes(); ++i) EXPECT_EQ(back.GetLockedData()[i], uint8_t(i + 1)) << i;
        back.Unlock();
    }
    const struct {
        const char* what;
        int32_t format, count;
        bool compressed;
        size_t streamBytes;
    } rows[] = {
        {"a short stream", 101, 3, false, 5},
        {"an unknown format", 103, 3, false, 12},
        {"a count past 32 bits", 102, 0x40000000, false, 12},
        {"a negative count", 101, -1, false, 12},
        {"compressed bits past the section", 101, 3, true, 12},
        {"compressed 32-bit indices", 102, 3, true, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        State().calls.clear();
        K3IndexBuffer_D3D ib;
        ib.mFormat = row.format;
        ib.mNumIndicies = row.count;
        if (row.compressed) ib.mFlags.Set(K3IndexBuffer::eFlagCompressed);
        MemoryMetaStream in = MeshBuffersReader(std::vector<uint8_t>(row.streamBytes, 7));
        EXPECT_FALSE(ib.SerializeData(in));
        EXPECT_EQ(ib.GetDeviceBuffer(), nullptr);
        EXPECT_TRUE(Calls("CreateIndexBuffer").empty());
    }
}

// A stream of a byte count and bits, after the given fixed fields.
MemoryMetaStream MeshBuffersCompressed(const std::vector<uint8_t>& fields, const testbits::BitWriter& bits,
                                       uint32_t extraCount = 0) {
    std::vector<uint8_t> bytes = fields;
    const uint32_t count = uint32_t(bits.Bytes().size()) + extraCount;
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&count);
    bytes.insert(bytes.end(), c, c + 4);
    bytes.insert(bytes.end(), bits.Bytes().begin(), bits.Bytes().end());
    return MeshBuffersReader(bytes);
}

TEST_F(MeshBuffersTest, CompressedStreamsDecodeIntoTheBuffers) {
    // UVs: header (3-bit ranges, 3-bit widths, 4-bit runs, range [0.5, 2], first (0.25, 0.75)),
    // then one group of a raw range 0.5 and widths (0, 2): v rises by 0.5.
    std::vector<uint8_t> header = {3, 3, 3, 4};
    for (float f : {0.5f, 2.0f, 0.25f, 0.75f}) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&f);
        header.insert(header.end(), b, b + 4);
    }
    testbits::BitWriter uvBits;
    uvBits.WriteBits(0, 1).WriteFloat(0.5f).WriteBits(0, 3).WriteBits(2, 3).WriteBits(1, 4).WriteBits(3, 2);
    // Indices: 10, then +5.
    testbits::BitWriter indexBits;
    indexBits.WriteBits(3, 4).WriteBits(1, 7).WriteBits(0, 1).WriteBits(5, 3);
    for (uint32_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra ? "a byte count past the section" : "whole");
        State().calls.clear();
        K3VertexBuffer_D3D uv;
        uv.mNumVerts = 2;
        uv.mVertSize = 12;
        uv.mType = 3;
        uv.mFlags.Set(K3VertexBuffer::eFlagCompressed);
        MemoryMetaStream in = MeshBuffersCompressed(header, uvBits, extra);
        EXPECT_EQ(uv.SerializeUVs(in), extra == 0);
        K3IndexBuffer_D3D ib;
        ib.mNumIndicies = 2;
        ib.mFlags.Set(K3IndexBuffer::eFlagCompressed);
        MemoryMetaStream indexIn = MeshBuffersCompressed({10, 0}, indexBits, extra);
        EXPECT_EQ(ib.SerializeData(indexIn), extra == 0);
        if (extra) {
            EXPECT_TRUE(Calls("Create").empty());
            continue;
        }
        ASSERT_TRUE(uv.Lock(true));
        float got[6];
        std::memcpy(got, uv.GetLockedData(), sizeof got);
        EXPECT_EQ(got[0], 0.25f);
        EXPECT_EQ(got[1], 0.75f);
        EXPECT_EQ(got[3], 0.25f);
        EXPECT_EQ(got[4], 1.25f);
        uv.Unlock();
        ASSERT_TRUE(ib.Lock());
        uint16_t indices[2];
        std::memcpy(indices, ib.GetLockedData(), 4);
        EXPECT_EQ(indices[0], 10);
        EXPECT_EQ(indices[1], 15);
        ib.Unlock();
        // Writing a compressed buffer stores nothing.
        MemoryMetaStream out(MetaStreamInterface::eMode_Write);
        EXPECT_FALSE(uv.SerializeUVs(out));
    }
    // A vertex too small for the decoded values is refused before anything is made.
    State().calls.clear();
    K3VertexBuffer_D3D narrow;
    narrow.mNumVerts = 2;
    narrow.mVertSize = 8;
    narrow.mFlags.Set(K3VertexBuffer::eFlagCompressed);
    MemoryMetaStream in = MeshBuffersCompressed(header, uvBits);
    EXPECT_FALSE(narrow.SerializeNormals(nullptr, in));
    EXPECT_TRUE(Calls("Create").empty());
}

} // namespace

// Data in a compressed section whose damaged chunks promise 57 MB: the bytes are taken as
// they arrive, before any device buffer is made, so the read costs what the section holds.
TEST_F(MeshBuffersTest, DataOfASectionPromisingMoreThanItHoldsMakesNoBuffer) {
    const uint64_t claim = kShortChunksUndecodable.Claim() - 64;
    std::vector<uint8_t> uvHead = {3, 3, 3, 4};
    uvHead.resize(20, 0);
    const uint32_t bitBytes = uint32_t(claim - 64);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&bitBytes);
    uvHead.insert(uvHead.end(), b, b + 4);
    const struct {
        const char* what;
        std::vector<uint8_t> head;
        bool (*read)(MetaStreamInterface& s, uint64_t claim);
    } rows[] = {
        {"vertices", {},
         [](MetaStreamInterface& s, uint64_t c) {
             K3VertexBuffer_D3D vb;
             vb.mNumVerts = int32_t(c / 12);
             vb.mVertSize = 12;
             vb.SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
             return vb.SerializeUVs(s) || vb.GetDeviceBuffer() != nullptr;
         }},
        {"indices", {},
         [](MetaStreamInterface& s, uint64_t c) {
             K3IndexBuffer_D3D ib;
             ib.mNumIndicies = int32_t(c / 2);
             return ib.SerializeData(s) || ib.GetDeviceBuffer() != nullptr;
         }},
        {"compressed bits", uvHead,
         [](MetaStreamInterface& s, uint64_t) {
             K3VertexBuffer_D3D vb;
             vb.mNumVerts = 2;
             vb.mVertSize = 12;
             vb.mFlags.Set(K3VertexBuffer::eFlagCompressed);
             return vb.SerializeUVs(s) || vb.GetDeviceBuffer() != nullptr;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> stored =
            ShortChunkStoredForm(std::vector<uint8_t>(4, 0), HandShortChunkContainer(row.head, kShortChunksUndecodable));
        MetaStream s;
        ASSERT_TRUE(s.Open(StreamOf(stored), MetaStreamInterface::eMode_Read, 0));
        ASSERT_GT(s.GetBytesLeft(), claim / 2);
        State().calls.clear();
        const test::HeapPeak peak;
        EXPECT_FALSE(row.read(s, claim));
        EXPECT_TRUE(Calls("Create").empty());
        if (test::HeapGauge::kGauged) {
            EXPECT_LE(peak.Growth(), 16 << 20);
        }
    }
}
