// Reading an array-heavy object through the binary meta stream (open, header, the vertex
// array through DCArray's serializer), stored plain and as a compressed section, beside a
// memcpy of the plain stored bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "stream/DataStreamBuffer.h"

namespace {

// Five floats stored in memory order: the shape of the sample and vertex arrays.
struct BenchVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
    GE_META_CLASS("BenchVertex", 0);
};

} // namespace

template <> struct ContainerMeta::StoresOwnBytes<BenchVertex> : std::true_type {};

namespace {

int VertexSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* v = static_cast<BenchVertex*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    bool ok = s->SerializeFloat(&v->x);
    ok = s->SerializeFloat(&v->y) && ok;
    ok = s->SerializeFloat(&v->z) && ok;
    ok = s->SerializeFloat(&v->u) && ok;
    ok = s->SerializeFloat(&v->v) && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// A count, then five floats per vertex.
struct BenchMesh {
    DCArray<BenchVertex> mVertices;
    int32_t mFlags = 0;
    GE_META_CLASS("BenchMesh", 0);
};

int MeshSerialize(void* obj, MetaClassDescription* d, MetaMemberDescription* m, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    int r = Meta::MetaOperation_Serialize(obj, d, m, arg);
    s->BeginBlock();
    int v = Meta::PerformOperation(&static_cast<BenchMesh*>(obj)->mVertices,
                                   GetMetaClassDescription<DCArray<BenchVertex>>(), nullptr,
                                   MetaOperation_Serialize, s);
    s->EndBlock();
    return r && v ? eMetaOp_Succeed : eMetaOp_Fail;
}

std::vector<uint8_t> StoredMesh(size_t vertices, bool compress = false) {
    BenchMesh mesh;
    for (size_t i = 0; i < vertices; ++i) mesh.mVertices.PushBack({float(i), 1, 2, 0.5f, 0.25f});
    MetaStream s;
    s.OpenForWrite(Symbol(), compress);
    Meta::PerformOperation(&mesh, GetMetaClassDescription<BenchMesh>(), nullptr, MetaOperation_Serialize, &s);
    Ptr<DataStream> out = s.CloseToStream();
    std::vector<uint8_t> bytes(size_t(out->GetSize()));
    out->ReadExact(0, bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// range(1): the main section stored as a QMCZ container.
void BM_MetaStreamReadArrayObject(benchmark::State& state) {
    const auto bytes = StoredMesh(size_t(state.range(0)), state.range(1) != 0);
    std::vector<uint8_t> held = bytes;
    Ptr<DataStream> in = DataStreamBuffer::CreateForName(Symbol("bench.mesh"), held.data(), held.size());
    for (auto _ : state) {
        MetaStream s;
        s.Open(in, MetaStream::eMode_Read, 0);
        BenchMesh mesh;
        int r = Meta::PerformOperation(&mesh, GetMetaClassDescription<BenchMesh>(), nullptr, MetaOperation_Serialize, &s);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(mesh.mVertices.begin());
    }
    // Counted as the bytes of the plain stored form, so both rows compare with memcpy.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StoredMesh(size_t(state.range(0))).size()));
}
BENCHMARK(BM_MetaStreamReadArrayObject)->Args({100000, 0})->Args({100000, 1});

void BM_MetaStreamReadArrayObject_MemcpyBaseline(benchmark::State& state) {
    const auto bytes = StoredMesh(size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<uint8_t> copy(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MetaStreamReadArrayObject_MemcpyBaseline)->Arg(100000);

} // namespace

void BenchVertex::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BenchVertex, x, 0);
    GE_META_MEMBER(d, BenchVertex, y, 0);
    GE_META_MEMBER(d, BenchVertex, z, 0);
    GE_META_MEMBER(d, BenchVertex, u, 0);
    GE_META_MEMBER(d, BenchVertex, v, 0);
    d.InstallOperation(MetaOperation_Serialize, &VertexSerialize);
}

void BenchMesh::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BenchMesh, mFlags, 0);
    d.InstallOperation(MetaOperation_Serialize, &MeshSerialize);
}
