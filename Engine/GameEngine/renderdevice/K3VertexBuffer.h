#pragma once
// The vertex streams of a mesh as its stored form sees them: a header (vertex count and
// size, stream kind, flags, usage, the twelve component slots) in front of the vertex
// data. The data and whatever holds it on a device belong to the mesh device
// (renderdevice/MeshDevice.h), which derives its buffers from this one; a mesh deletes the
// buffers it holds through the virtual destructor.
//
// Descriptions (stored forms):
//   K3VertexComponent  flags 0, members mOffset (unsigned int), mCount (unsigned int),
//                      mType (int, named eVTypeNone .. eVTypeU16N): 12 bytes
//   K3VertexBuffer     flags 0, members mNumVerts, mVertSize, mType, mFlags, mUsage,
//                      mVertexComponents (SArray<K3VertexComponent,12> in a block); its
//                      own Serialize is member-wise (0 when a member could not be read, so
//                      the mesh stops before reading data out of step), except that
//                      writing a dynamic buffer (mUsage 1) writes nothing and answers 0.
// A copy (the description's CopyConstruct) is a header without data: the counts, kind and
// usage, with no components and no flags.
#include <cstdint>

#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"

struct K3VertexComponent {
    enum Type : int32_t {
        eVTypeNone = 0,
        eVTypeFloat = 1,
        eVTypeS8N = 2,
        eVTypeU8N = 3,
        eVTypeS16N = 4,
        eVTypeU16N = 5,
        eVTypeN11_11_10 = 6,
        eVTypeS8 = 7,
        eVTypeU8 = 8,
        eVTypeS16 = 9,
        eVTypeU16 = 10,
    };

    // Bytes of a component of count elements of type: 4 x count for floats; count for
    // the byte types; 2 x count for the 16-bit types; 4 for the packed type; 0 otherwise.
    static int32_t ByteSize(int32_t type, uint32_t count);

    uint32_t mOffset = 0;
    uint32_t mCount = 0;
    int32_t mType = eVTypeNone; // eVTypeNone: the slot is absent

    GE_META_CLASS("K3VertexComponent", 0);
};

class K3VertexBuffer {
public:
    static constexpr int32_t kComponentSlots = 12;
    enum Usage : int32_t { eUsageStatic = 0, eUsageDynamic = 1, eUsageSystemMemory = 2 };
    enum : uint32_t { eFlagCompressed = 0x1 };
    // Component slots.
    enum Slot : int32_t {
        eSlotPosition = 0,
        eSlotUV1 = 1,
        eSlotNormal = 2,
        eSlotBlendWeight = 3,
        eSlotBlendIndex = 4,
        eSlotColor = 5,
        eSlotColor2 = 6,
        eSlotTangent = 7,
        eSlotSmoothNormal = 8,
        eSlotUV2 = 9,
        eSlotUV3 = 10,
        eSlotUV4 = 11,
    };

    K3VertexBuffer() = default;
    // The header without data (see above).
    K3VertexBuffer(const K3VertexBuffer& o)
        : mNumVerts(o.mNumVerts), mVertSize(o.mVertSize), mType(o.mType), mUsage(o.mUsage) {}
    K3VertexBuffer& operator=(const K3VertexBuffer&) = delete;
    virtual ~K3VertexBuffer() = default;

    // Stores component slot (0 .. 11) and answers its byte size; 0 and nothing stored
    // for a slot out of range.
    int32_t SetComponent(int32_t slot, uint32_t offset, uint32_t count, int32_t type);
    // Whether the slot carries a component (a type other than eVTypeNone).
    bool HasComponent(int32_t slot) const;
    bool IsCompressed() const { return mFlags.Test(eFlagCompressed); }

    SArray<K3VertexComponent, kComponentSlots> mVertexComponents;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 0;
    int32_t mType = 0; // stream kind: 1 positions, 2 normals, 3 UVs, 4 blend weights, 5 blend indices, 6 colours
    int32_t mUsage = eUsageStatic;
    Flags mFlags;

    GE_META_CLASS("K3VertexBuffer", 0);
};
