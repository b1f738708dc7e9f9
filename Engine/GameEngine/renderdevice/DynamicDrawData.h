#pragma once
// Vertex buffers for geometry made anew every frame (debug lines, text, screen quads, shadow
// volumes). A request takes the free record that fits best, or makes one a third larger than
// asked (rounded to 16 vertices) so that later, slightly larger requests reuse it. Records
// taken this frame become free at EndFrame; a free record no request took for 900 frames
// is destroyed there, and the object cache's spare-buffer release takes free records first.
// Ages count in ResourceRuntimeHooks::FrameNumber. Records come from the block pool
// "DynamicDrawData". Also: one-off buffers of the same vertex formats. Main thread only.
#include <cstdint>
#include <vector>

#include "core/IntrusiveList.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"

class DynamicDrawData : public ListNode<DynamicDrawData, 0> {
public:
    // Vertex formats: the components each vertex holds (stride in bytes).
    enum Format : int32_t {
        eFormatPosition3 = 0,         // position float3 (12)
        eFormatPosition2 = 1,         // position float2 (8)
        eFormatColor = 2,             // colour 4 x U8N (4)
        eFormatColor2 = 3,            // second colour float (4)
        eFormatPosition3Color = 4,    // position float3, colour 4 x U8N (16)
        eFormatPosition2UV2 = 5,      // position float2, first UV float2 (16)
        eFormatPosition3UV2 = 6,      // position float3, first UV float2 (20)
        eFormatPosition3UV3 = 7,      // position float3, first UV float3 (24)
        eFormatCount = 8,
    };
    enum Primitive : int32_t {
        ePrimitivePlain = 0,
        ePrimitiveQuads = 1, // drawn through the built-in quad index buffer
    };
    // No record holds more vertices.
    static constexpr int32_t kMaxCapacity = 0xFFFFFF;
    // A free record not taken for this many frames is destroyed at EndFrame.
    static constexpr int32_t kMaxIdleFrames = 900;

    // Takes a record of format and primitive with room for count vertices and locks its
    // buffer; out is the record, the answer the locked vertices. Null (out null, nothing
    // made) for a count below 1, a capacity past kMaxCapacity, an unknown format or
    // primitive, no pool memory, or a refused lock (the record then waits in use until
    // EndFrame). A record must be drawn within the frame that took it.
    static void* Begin(DynamicDrawData*& out, int32_t format, int32_t count, int32_t primitive);
    // Unlocks the record's buffer and clears the caller's pointer; the array to draw (null
    // for a null record).
    static K3VertexArray* End(DynamicDrawData*& record);
    // Once per frame (the scene render driver): destroys the aged free records, then frees
    // every record in use, in order.
    static void EndFrame();
    // Destroys free records from the head until their buffers' sizes reach bytes or none is
    // left; the bytes freed (0 with none free).
    static uint32_t FreeMemory(uint32_t bytes);
    // Destroys every record (before a device reset and when the built-ins go).
    static void ReleaseAll();

    // The components of format on buffer (other slots cleared); the stride, 0 for a format
    // outside the table.
    static int32_t SetupVertexFormat(K3VertexBuffer& buffer, int32_t format);
    static int32_t GetStride(int32_t format);
    // ((4 x count) / 3 + 15) rounded down to 16: a third more than asked, up to a multiple
    // of 16.
    static int64_t CapacityFor(int32_t count);

    // One-off static buffers on the caller's objects (stream kind 0, usage 0). The Create
    // and Lock forms answer the locked memory, null when a step failed.
    static bool CreateVertexBuffer(K3VertexBuffer_D3D& buffer, int32_t format, int32_t count);
    static void* CreateAndLockVertexBuffer(K3VertexBuffer_D3D& buffer, int32_t format, int32_t count);
    static bool UnlockVertexBuffer(K3VertexBuffer_D3D& buffer);
    // 16-bit indices.
    static void* CreateAndLockIndexBuffer(K3IndexBuffer_D3D& buffer, int32_t count);
    static bool UnlockIndexBuffer(K3IndexBuffer_D3D& buffer);

    // The two lists, head first (for tests and statistics).
    static std::vector<const DynamicDrawData*> GetInUseRecords();
    static std::vector<const DynamicDrawData*> GetFreeRecords();

    int32_t GetCapacity() const { return mVertexBuffer.mNumVerts; }
    int32_t GetFormat() const { return mFormat; }
    int32_t GetPrimitive() const { return mPrimitive; }
    int32_t GetLastUse() const { return mLastUse; }
    const K3VertexBuffer_D3D& GetVertexBuffer() const { return mVertexBuffer; }
    const K3VertexArray& GetVertexArray() const { return mVertexArray; }

    DynamicDrawData(const DynamicDrawData&) = delete;
    DynamicDrawData& operator=(const DynamicDrawData&) = delete;

private:
    DynamicDrawData() = default;
    ~DynamicDrawData() = default;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void Destroy(DynamicDrawData* record);

    // The array binds the buffer: declared after it, so it lets go first.
    K3VertexBuffer_D3D mVertexBuffer;
    K3VertexArray mVertexArray;
    int32_t mFormat = 0;
    int32_t mPrimitive = 0;
    int32_t mLastUse = 0;
};
