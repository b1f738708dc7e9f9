#pragma once
// What one draw reads: the vertex buffer bound to each of the twelve component slots, an
// optional index buffer, and per effect pass a cached record of the declaration and stream
// bindings that match its inputs. The array never owns its buffers: their owner clears or
// destroys the array before the buffers go. Every change of a buffer, a Clear and a device
// reset drop the cached records, and so does a record found stale (renderdevice/VertexDeclarations.h).
// Main thread only.
#include <cstdint>

#include "core/IntrusiveSet.h"
#include "core/Symbol.h"
#include "renderdevice/K3RenderResource.h"
#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"

// The base of a cached per-effect record: the stream mask of the pass it serves (bit k =
// component slot k) and its kind. The array owns the records in its set and deletes them
// through the virtual destructor.
class K3VertexArrayEffectData : public IntrusiveSetHook<> {
public:
    K3VertexArrayEffectData(uint32_t streamMask, Symbol kind) : mStreamMask(streamMask), mKind(kind) {}
    virtual ~K3VertexArrayEffectData() = default;
    K3VertexArrayEffectData(const K3VertexArrayEffectData&) = delete;
    K3VertexArrayEffectData& operator=(const K3VertexArrayEffectData&) = delete;

    uint32_t mStreamMask = 0;
    Symbol mKind;
};

class K3VertexArray : public K3RenderResource {
public:
    K3VertexArray() = default;
    // The same buffers; no cached records.
    K3VertexArray(const K3VertexArray& other);
    K3VertexArray& operator=(const K3VertexArray&) = delete;
    ~K3VertexArray() override;

    // Binds buffer to every slot it carries a component for; other slots keep theirs. Null
    // changes nothing.
    void SetVertexBuffer(K3VertexBuffer* buffer);
    // Binds buffer (null allowed).
    void SetIndexBuffer(K3IndexBuffer* buffer);
    // Unbinds everything.
    void Clear();
    // The first record with this mask and kind; null when none.
    K3VertexArrayEffectData* FindEffectData(Symbol kind, uint32_t streamMask);
    // Takes record (it must be in no set); after the records already there with its mask.
    void AddEffectData(K3VertexArrayEffectData* record);
    size_t GetEffectDataCount() const;
    // Before a device reset: the declarations are built again afterwards.
    void ReleaseDeviceObjects() override;
    // Drops every cached record; they are built again when next used.
    void DropEffectData();

    K3VertexBuffer* GetVertexBuffer(int32_t slot) const;
    K3IndexBuffer* GetIndexBuffer() const { return mpIndexBuffer; }

private:
    struct MaskOf {
        using type = uint32_t;
        uint32_t operator()(const K3VertexArrayEffectData& d) const { return d.mStreamMask; }
    };
    K3VertexBuffer* mpVertexBuffers[K3VertexBuffer::kComponentSlots] = {};
    K3IndexBuffer* mpIndexBuffer = nullptr;
    IntrusiveMultiSet<K3VertexArrayEffectData, MaskOf> mEffectData;
};
