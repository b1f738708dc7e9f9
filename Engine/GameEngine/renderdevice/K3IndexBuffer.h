#pragma once
// The index buffer of a mesh as its stored form sees it: a header (format, index count,
// flags, usage) in front of the index data. As with K3VertexBuffer, the data belongs to
// the mesh device, whose buffers derive from this one; the mesh deletes them through the
// virtual destructor.
//
// Description "K3IndexBuffer", flags 0, members mFormat, mNumIndicies, mFlags, mUsage;
// its own Serialize is member-wise (0 when a member could not be read). A copy is a
// header without data and without flags.
#include <cstdint>

#include "meta/Flags.h"
#include "meta/MetaClass.h"

class K3IndexBuffer {
public:
    enum Format : int32_t { eFormatIndex16 = 101, eFormatIndex32 = 102 };
    enum : uint32_t { eFlagCompressed = 0x1 };

    K3IndexBuffer() = default;
    // The header without data (see above).
    K3IndexBuffer(const K3IndexBuffer& o) : mFormat(o.mFormat), mNumIndicies(o.mNumIndicies), mUsage(o.mUsage) {}
    K3IndexBuffer& operator=(const K3IndexBuffer&) = delete;
    virtual ~K3IndexBuffer() = default;

    // Bytes of one index: 2 for 16-bit indices (format 101), else 4.
    int32_t GetIndexSize() const { return mFormat == eFormatIndex16 ? 2 : 4; }
    bool IsCompressed() const { return mFlags.Test(eFlagCompressed); }

    int32_t mFormat = eFormatIndex16;
    int32_t mNumIndicies = 0;
    Flags mFlags;
    int32_t mUsage = 0;

    GE_META_CLASS("K3IndexBuffer", 0);
};
