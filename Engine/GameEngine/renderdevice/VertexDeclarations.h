#pragma once
// Per (vertex array, stream mask) the vertex declaration and stream sources a pass binds,
// built on first use and kept in the array's record set; identical declarations are shared
// by every array through one cache keyed by the CRC-32 of their elements, each entry living
// exactly as long as a record holds it. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Direct3D9.h"
#include "core/Symbol.h"
#include "renderdevice/K3VertexArray.h"

struct VertexDeclarationCacheEntry;
class K3IndexBuffer_D3D;
class K3VertexBuffer_D3D;

class K3VertexArrayEffectData_D3D : public K3VertexArrayEffectData {
public:
    explicit K3VertexArrayEffectData_D3D(uint32_t streamMask);
    // Lets go of the declaration (the cache entry goes with its last holder).
    ~K3VertexArrayEffectData_D3D() override;

    // The kind every record of this type carries.
    static Symbol Kind();

    // The streams and elements of the mask's slots that have a device buffer, sorted by
    // stream then offset; the declaration shared or made (none when the device refuses it,
    // for instance an element of a type the declaration cannot express).
    void Build(const K3VertexArray& array);

    plat::d3d9::VertexDeclaration* GetDeclaration() const;
    const std::vector<plat::d3d9::VertexElement>& GetElements() const { return mElements; }
    // False once a buffer it was built from holds another device buffer than then (one made
    // anew in place, such as a grown default colour stream): its stream sources name a
    // device buffer that is gone.
    bool IsCurrent() const;

    uint32_t mDeclarationCrc = 0;
    plat::d3d9::IndexBuffer* mpIndexBuffer = nullptr;
    std::array<plat::d3d9::VertexBuffer*, K3VertexBuffer::kComponentSlots> mpStreamBuffers{};
    std::array<uint32_t, K3VertexBuffer::kComponentSlots> mStreamStrides{};
    int32_t mStreamCount = 0;

private:
    std::vector<plat::d3d9::VertexElement> mElements; // without the end marker
    VertexDeclarationCacheEntry* mpDeclaration = nullptr;
    // The buffers read at Build and the device-buffer numbers they then had (the array
    // drops its records before it binds other buffers, so these stay valid).
    std::array<const K3VertexBuffer_D3D*, K3VertexBuffer::kComponentSlots> mpSlotBuffers{};
    std::array<uint64_t, K3VertexBuffer::kComponentSlots> mSlotSerials{};
    const K3IndexBuffer_D3D* mpIndexOwner = nullptr;
    uint64_t mIndexSerial = 0;
};

// The array's record for the mask, built and added on first use; the array's records are
// built again when that one is no longer current.
K3VertexArrayEffectData_D3D* GetVertexArrayEffectData(K3VertexArray& array, uint32_t streamMask);

// The declaration type of a component: 0xFF when it has none.
uint8_t VertexDeclarationType(int32_t componentType, uint32_t count);
// Entries in the declaration cache.
size_t GetVertexDeclarationCacheSize();
// The CRC the cache is keyed by (null: CRC-32 of the elements, eight bytes each); tests
// force collisions with it.
using VertexDeclarationCrcFunction = uint32_t (*)(const plat::d3d9::VertexElement* elements, size_t count);
void SetVertexDeclarationCrcForTest(VertexDeclarationCrcFunction crc);
