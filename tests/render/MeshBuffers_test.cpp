#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/K3MeshBuffer_D3D.h"
#include "support/TextureFixture.h"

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

} // namespace
