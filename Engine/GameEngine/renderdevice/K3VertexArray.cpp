#include "renderdevice/K3VertexArray.h"

#include "renderdevice/K3GlslEffect.h"

K3VertexArray::K3VertexArray(const K3VertexArray& other) : K3RenderResource(other), mpIndexBuffer(other.mpIndexBuffer) {
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) mpVertexBuffers[s] = other.mpVertexBuffers[s];
}

K3VertexArray::~K3VertexArray() { Clear(); }

void K3VertexArray::DropEffectData() {
    // The bindings the effects remember for this array are gone with its records.
    ForgetEffectVertexArray(this);
    mEffectData.clear_and_dispose([](K3VertexArrayEffectData* d) { delete d; });
}

void K3VertexArray::SetVertexBuffer(K3VertexBuffer* buffer) {
    if (!buffer) return;
    DropEffectData();
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s)
        if (buffer->HasComponent(s)) mpVertexBuffers[s] = buffer;
}

void K3VertexArray::SetIndexBuffer(K3IndexBuffer* buffer) {
    DropEffectData();
    mpIndexBuffer = buffer;
}

void K3VertexArray::Clear() {
    DropEffectData();
    mpIndexBuffer = nullptr;
    for (K3VertexBuffer*& b : mpVertexBuffers) b = nullptr;
}

K3VertexArrayEffectData* K3VertexArray::FindEffectData(Symbol kind, uint32_t streamMask) {
    auto range = mEffectData.equal_range(streamMask);
    for (auto it = range.first; it != range.second; ++it)
        if (it->mKind == kind) return &*it;
    return nullptr;
}

void K3VertexArray::AddEffectData(K3VertexArrayEffectData* record) {
    if (record) mEffectData.Insert(*record);
}

size_t K3VertexArray::GetEffectDataCount() const { return mEffectData.size(); }

void K3VertexArray::ReleaseDeviceObjects() { DropEffectData(); }

K3VertexBuffer* K3VertexArray::GetVertexBuffer(int32_t slot) const {
    return slot >= 0 && slot < K3VertexBuffer::kComponentSlots ? mpVertexBuffers[slot] : nullptr;
}
