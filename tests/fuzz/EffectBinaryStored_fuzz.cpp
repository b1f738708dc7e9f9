// Stored effect binaries ("k3fxb"): a read either fails holding nothing or keeps exactly
// the entries the bytes could hold, and writes back to bytes that read to the same count.
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/support/EffectBinaryBytes.h"

namespace {

MetaClassDescription* EffectBinaryFuzzDesc() { return GetMetaClassDescription<K3EffectBinary>(); }

int EffectBinaryFuzzRead(const std::vector<uint8_t>& bytes, K3EffectBinary& binary) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    return Meta::PerformOperation(&binary, EffectBinaryFuzzDesc(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> EffectBinaryFuzzStored(const ByteBuilder& main) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.k3fxb"), false)) return {};
    std::vector<uint8_t> bytes = main.Get();
    s.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(s.CloseToStream());
}

ByteBuilder EffectBinaryFuzzHeader(uint32_t count) {
    return ByteBuilder().U32(GetEffectStateCrc()).U32(1).U32(16).U32(0).U32(0).U32(count);
}


} // namespace

GE_FUZZ_BUDGET(EffectBinaryStored, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(EffectBinaryStored, 1 << 20, fuzz::kRoundTripPerByte) {
    K3EffectBinary first;
    const int answer = EffectBinaryFuzzRead(std::vector<uint8_t>(data, data + size), first);
    if (answer != eMetaOp_Succeed) {
        FUZZ_CHECK(first.GetDataList().GetCount() == 0);
        FUZZ_CHECK(first.GetEffectList().GetCount() == 0);
        return;
    }
    FUZZ_CHECK(uint64_t(first.GetDataList().GetCount()) * 12 <= size);
    MetaStream out;
    if (!out.OpenForWrite(Symbol("again.k3fxb"), false)) return;
    if (Meta::PerformOperation(&first, EffectBinaryFuzzDesc(), nullptr, MetaOperation_Serialize, &out) !=
        eMetaOp_Succeed)
        return;
    K3EffectBinary second;
    FUZZ_CHECK(EffectBinaryFuzzRead(BytesOf(out.CloseToStream()), second) == eMetaOp_Succeed);
    FUZZ_CHECK(second.GetDataList().GetCount() == first.GetDataList().GetCount());
}

GE_FUZZ_SEEDS(EffectBinaryStored) {
    fuzz::EnsureEngine();
    GetMetaClassDescription<K3EffectBinaryDataHlsl_D3D>();
    const ByteBuilder one = EffectBinaryFuzzHeader(1), two = EffectBinaryFuzzHeader(2);
    const ByteBuilder entry = effecttest::Direct3DEffectEntryBytes();
    ByteBuilder good = one, twice = two, unknown = one, huge = EffectBinaryFuzzHeader(0x7FFFFFFF), cut = one;
    good.Bytes(entry.Get());
    twice.Bytes(entry.Get()).Bytes(entry.Get());
    unknown.Block(ByteBuilder().Sym("NoSuchEffectEntry").U32(1).U32(2));
    huge.Bytes(entry.Get());
    std::vector<uint8_t> shortEntry = entry.Get();
    shortEntry.erase(shortEntry.end() - 9, shortEntry.end());
    cut.Bytes(shortEntry);
    return {
        EffectBinaryFuzzStored(EffectBinaryFuzzHeader(0)),
        EffectBinaryFuzzStored(good),
        EffectBinaryFuzzStored(twice),
        EffectBinaryFuzzStored(unknown),
        EffectBinaryFuzzStored(huge),
        EffectBinaryFuzzStored(cut),
    };
}
