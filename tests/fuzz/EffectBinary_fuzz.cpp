// Effect binaries ("k3fxb") holding entries of every variant type (the engine's own GLSL
// type, the Direct3D type and a test type), read on a device so that effects are made: a read
// either fails holding nothing or keeps entries the bytes could hold; every effect made has
// passes it can begin and unbind; what was read writes back to bytes that read again to the
// same entries and write the same bytes.
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/support/EffectBinaryBytes.h"
#include "renderdevice/support/TestEffectEntry.h"

namespace {

MetaClassDescription* FxbAllDesc() { return GetMetaClassDescription<K3EffectBinary>(); }

void FxbAllTypes() {
    GetMetaClassDescription<K3EffectBinaryDataHlsl_D3D>();
    GetMetaClassDescription<K3EffectBinaryDataGlsl>();
    GetMetaClassDescription<effecttest::TestEffectEntry>();
}

int FxbAllRead(const std::vector<uint8_t>& bytes, K3EffectBinary& binary) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    return Meta::PerformOperation(&binary, FxbAllDesc(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> FxbAllWrite(K3EffectBinary& binary) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("again.k3fxb"), false)) return {};
    if (Meta::PerformOperation(&binary, FxbAllDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

// A main section written by hand, as a stream.
std::vector<uint8_t> FxbAllStored(const ByteBuilder& main) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.k3fxb"), false)) return {};
    std::vector<uint8_t> bytes = main.Get();
    s.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(s.CloseToStream());
}

ByteBuilder FxbAllHeader(uint32_t count) {
    return ByteBuilder().U32(GetEffectStateCrc()).U32(1).U32(16).U32(0).U32(0).U32(count);
}

K3EffectBinaryDataGlsl* FxbAllGlslEntry(uint32_t variance, std::vector<uint8_t> vertexIds,
                                        std::vector<uint8_t> fragmentIds) {
    auto* e = static_cast<K3EffectBinaryDataGlsl*>(GetMetaClassDescription<K3EffectBinaryDataGlsl>()->NewObject());
    e->mVariance = variance;
    K3EffectBinaryDataGlsl::Pass p;
    p.mVertexProgram = "void main() { gl_Position = vc[0]; }";
    p.mFragmentProgram = "void main() { oC0 = pc[0]; }";
    p.mStreamFlags = 0x3;
    p.mNeededInterface = 0x1;
    p.mVertexParameters = std::move(vertexIds);
    p.mFragmentParameters = std::move(fragmentIds);
    e->mPasses = {p, p};
    e->mSamplerState = {{64, K3SamplerStateBlock(0x1), K3SamplerStateBlock(0x3)}};
    return e;
}

// One stored GLSL entry in its block, with chosen counts.
ByteBuilder FxbAllGlslBlock(uint32_t passes, uint32_t textLength, uint32_t idCount, uint32_t samplers) {
    ByteBuilder e;
    e.Sym("K3EffectBinaryDataGlsl").U32(ePlatform_PC).U32(0).U32(passes);
    e.U32(textLength).Chars("void main() {}").Str("").U32(1);
    for (int i = 0; i < 6; ++i) e.U32(0);
    e.U32(1).U32(idCount).U8(36).U8(200).U32(0).U32(samplers);
    return ByteBuilder().Block(e);
}

} // namespace

GE_FUZZ_BUDGET(EffectBinary, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(EffectBinary, 1 << 20, fuzz::kRoundTripPerByte) {
    FxbAllTypes();
    fuzz::EnsureFakeRenderDevice();
    K3EffectBinary first;
    if (FxbAllRead(std::vector<uint8_t>(data, data + size), first) != eMetaOp_Succeed) {
        FUZZ_CHECK(first.GetDataList().GetCount() == 0);
        FUZZ_CHECK(first.GetEffectList().GetCount() == 0);
        return;
    }
    FUZZ_CHECK(uint64_t(first.GetDataList().GetCount()) * 12 <= size);
    for (K3Effect* e = first.GetEffectList().GetHead(); e; e = IntrusiveList<K3Effect, 0>::Next(e)) {
        for (int32_t pass = 0; pass < e->GetPassCount(); ++pass) {
            e->BeginPass(pass);
            e->EndPass();
        }
        e->UnbindAll();
    }
    const std::vector<uint8_t> written = FxbAllWrite(first);
    if (written.empty()) return;
    K3EffectBinary second;
    FUZZ_CHECK(FxbAllRead(written, second) == eMetaOp_Succeed);
    FUZZ_CHECK(second.GetDataList().GetCount() == first.GetDataList().GetCount());
    FUZZ_CHECK(FxbAllWrite(second) == written);
}

GE_FUZZ_SEEDS(EffectBinary) {
    fuzz::EnsureEngine();
    FxbAllTypes();
    std::vector<std::vector<uint8_t>> seeds;
    {
        K3EffectBinary mixed(16, 0x5, 0);
        mixed.AddData(FxbAllGlslEntry(0x40, {36, 59, 64, 66}, {59, 121, 64}));
        mixed.AddData(FxbAllGlslEntry(0x2000, {158, 108}, {65}));
        mixed.AddData(effecttest::NewTestEntry(ePlatform_PC, 0x1, 64));
        seeds.push_back(FxbAllWrite(mixed));
    }
    {
        // A pass the effect cannot use: an id past the table.
        K3EffectBinary refused(16, 0, 0);
        refused.AddData(FxbAllGlslEntry(0, {36, 170}, {}));
        seeds.push_back(FxbAllWrite(refused));
    }
    ByteBuilder withDirect3D = FxbAllHeader(2);
    withDirect3D.Bytes(effecttest::Direct3DEffectEntryBytes().Get()).Bytes(FxbAllGlslBlock(1, 14, 2, 0).Get());
    seeds.push_back(FxbAllStored(withDirect3D));
    // Hostile counts: passes, text length, ids and sampler states far past the bytes.
    for (const ByteBuilder& entry : {FxbAllGlslBlock(0x0FFFFFFF, 14, 2, 0), FxbAllGlslBlock(1, 0x7FFFFFF0, 2, 0),
                                     FxbAllGlslBlock(1, 14, 0x40000000, 0), FxbAllGlslBlock(1, 14, 2, 0x30000000)}) {
        ByteBuilder main = FxbAllHeader(1);
        main.Bytes(entry.Get());
        seeds.push_back(FxbAllStored(main));
    }
    ByteBuilder many = FxbAllHeader(0x7FFFFFFF);
    many.Bytes(FxbAllGlslBlock(1, 14, 2, 0).Get());
    seeds.push_back(FxbAllStored(many));
    return seeds;
}
