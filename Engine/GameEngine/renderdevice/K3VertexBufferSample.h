#pragma once
// K3VertexBufferSample<Kind, Allocator>: the value of vertex animation, one counted
// reference to a sample buffer (null: no buffer). Copying takes a reference on the new
// buffer before dropping the old one. Two kinds exist, the positions and the normals of
// the animated vertices; both keep their samples on the engine heap.
//
// Descriptions "K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>" and
// "K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>": no members, flags 0 (stored in
// a block when a member). Serialize gives a value without a buffer an empty one first,
// then stores the buffer (K3VertexSampleDataBase's stored form); 1 when that succeeds.
#include "core/K3Allocator.h"
#include "meta/MetaClass.h"
#include "renderdevice/K3VertexSampleDataBase.h"

struct K3PositionSampleData {};
struct K3NormalSampleData {};

// What both kinds hold (and what their shared operations work on).
struct K3VertexBufferSampleBase {
    K3VertexSampleDataBasePtr mpData;
};

template <class Kind, class Allocator> struct K3VertexBufferSample : K3VertexBufferSampleBase {};

using K3PositionBufferSample = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
using K3NormalBufferSample = K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>;

namespace K3VertexBufferSampleMeta {
// Meta operation 20 of either kind.
int Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
void Build(MetaClassDescription& d);
} // namespace K3VertexBufferSampleMeta

template <> struct MetaClassTraits<K3PositionBufferSample> {
    static constexpr const char* kName = "K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { K3VertexBufferSampleMeta::Build(d); }
};

template <> struct MetaClassTraits<K3NormalBufferSample> {
    static constexpr const char* kName = "K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { K3VertexBufferSampleMeta::Build(d); }
};
