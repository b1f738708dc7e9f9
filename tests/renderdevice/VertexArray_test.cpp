#include <gtest/gtest.h>

#include <string>

#include "renderdevice/K3VertexArray.h"

namespace {

int gVertexArrayRecordsAlive = 0;
int gVertexArrayBuffersAlive = 0;

struct VertexArrayRecord : K3VertexArrayEffectData {
    VertexArrayRecord(uint32_t mask, const char* kind) : K3VertexArrayEffectData(mask, Symbol(kind)) {
        ++gVertexArrayRecordsAlive;
    }
    ~VertexArrayRecord() override { --gVertexArrayRecordsAlive; }
};

struct VertexArrayBuffer : K3VertexBuffer {
    explicit VertexArrayBuffer(std::initializer_list<int32_t> slots) {
        ++gVertexArrayBuffersAlive;
        for (int32_t s : slots) SetComponent(s, 0, 3, K3VertexComponent::eVTypeFloat);
    }
    ~VertexArrayBuffer() override { --gVertexArrayBuffersAlive; }
};

class VertexArrayTest : public ::testing::Test {
protected:
    void SetUp() override { gVertexArrayRecordsAlive = gVertexArrayBuffersAlive = 0; }
    // Gives the array two records of one mask and one of another.
    static void AddRecords(K3VertexArray& a) {
        a.AddEffectData(new VertexArrayRecord(0x5, "Mesh"));
        a.AddEffectData(new VertexArrayRecord(0x5, "Shadow"));
        a.AddEffectData(new VertexArrayRecord(0x1, "Mesh"));
        ASSERT_EQ(a.GetEffectDataCount(), 3u);
    }
};

TEST_F(VertexArrayTest, BuffersBindTheSlotsTheyCarry) {
    VertexArrayBuffer positions({K3VertexBuffer::eSlotPosition});
    VertexArrayBuffer normals({K3VertexBuffer::eSlotNormal});
    VertexArrayBuffer interleaved({K3VertexBuffer::eSlotPosition, K3VertexBuffer::eSlotUV1});
    K3VertexArray a;
    a.SetVertexBuffer(&positions);
    a.SetVertexBuffer(&normals);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotPosition), &positions);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotNormal), &normals);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotUV1), nullptr);
    a.SetVertexBuffer(&interleaved);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotPosition), &interleaved);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotUV1), &interleaved);
    EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotNormal), &normals);
    EXPECT_EQ(a.GetVertexBuffer(12), nullptr);
    EXPECT_EQ(a.GetVertexBuffer(-1), nullptr);

    K3VertexArray copy(a);
    EXPECT_EQ(copy.GetVertexBuffer(K3VertexBuffer::eSlotNormal), &normals);
    EXPECT_EQ(copy.GetResourceType(), eRenderResource_Unknown);
}

TEST_F(VertexArrayTest, FindEffectDataMatchesMaskAndKind) {
    K3VertexArray a;
    AddRecords(a);
    K3VertexArrayEffectData* shadow = a.FindEffectData(Symbol("Shadow"), 0x5);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->mStreamMask, 0x5u);
    EXPECT_EQ(shadow->mKind, Symbol("Shadow"));
    ASSERT_NE(a.FindEffectData(Symbol("Mesh"), 0x1), nullptr);
    EXPECT_EQ(a.FindEffectData(Symbol("Mesh"), 0x1)->mStreamMask, 0x1u);
    EXPECT_EQ(a.FindEffectData(Symbol("Shadow"), 0x1), nullptr); // the mask is there, the kind is not
    EXPECT_EQ(a.FindEffectData(Symbol("Mesh"), 0x4), nullptr);
}

TEST_F(VertexArrayTest, EveryChangeEmptiesTheRecordsAndNoBufferIsFreed) {
    auto* positions = new VertexArrayBuffer({K3VertexBuffer::eSlotPosition});
    K3IndexBuffer indices;
    const struct {
        const char* what;
        void (*change)(K3VertexArray&, K3VertexBuffer*, K3IndexBuffer*);
        bool emptied;
    } rows[] = {
        {"a null vertex buffer", [](K3VertexArray& a, K3VertexBuffer*, K3IndexBuffer*) { a.SetVertexBuffer(nullptr); },
         false},
        {"a vertex buffer", [](K3VertexArray& a, K3VertexBuffer* v, K3IndexBuffer*) { a.SetVertexBuffer(v); }, true},
        {"the same index buffer", [](K3VertexArray& a, K3VertexBuffer*, K3IndexBuffer* i) { a.SetIndexBuffer(i); },
         true},
        {"Clear", [](K3VertexArray& a, K3VertexBuffer*, K3IndexBuffer*) { a.Clear(); }, true},
        {"a device reset", [](K3VertexArray&, K3VertexBuffer*, K3IndexBuffer*) { K3RenderResource::ReleaseAllDeviceObjects(); },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        K3VertexArray a;
        a.SetVertexBuffer(positions);
        a.SetIndexBuffer(&indices);
        AddRecords(a);
        row.change(a, positions, &indices);
        EXPECT_EQ(a.GetEffectDataCount(), row.emptied ? 0u : 3u);
        EXPECT_EQ(gVertexArrayRecordsAlive, row.emptied ? 0 : 3);
        if (std::string(row.what) == "Clear") {
            EXPECT_EQ(a.GetIndexBuffer(), nullptr);
            EXPECT_EQ(a.GetVertexBuffer(K3VertexBuffer::eSlotPosition), nullptr);
        } else {
            EXPECT_EQ(a.GetIndexBuffer(), &indices);
        }
    }
    EXPECT_EQ(gVertexArrayRecordsAlive, 0); // destruction deletes the rest
    EXPECT_EQ(gVertexArrayBuffersAlive, 1);
    delete positions;
}

} // namespace
