// Looks in their stored form (a binary meta stream holding the Animation part): a look that
// reads keeps its own value as its only value, owned by it, and writes a form that reads back
// writing the same bytes.
#include <limits>
#include <vector>

#include "anim/KeyframedValue.h"
#include "anim/ProceduralLookAt.h"
#include "anim/support/AnimEncoder.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

MetaClassDescription* LookFuzzDesc() { return GetMetaClassDescription<Procedural_LookAt>(); }

bool LookFuzzRead(const std::vector<uint8_t>& bytes, Procedural_LookAt& look) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&look, LookFuzzDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> LookFuzzWrite(Procedural_LookAt& look) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.look"), false)) return {};
    if (Meta::PerformOperation(&look, LookFuzzDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

bool LookFuzzHoldsOnlyItsValue(Procedural_LookAt& look) {
    return look.GetNumValues() == 1 && look.GetValue(0) == &look.GetLookValue() &&
           look.GetLookValue().mpOwner == &look;
}

} // namespace

GE_FUZZ_BUDGET(ProceduralLookAt, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(ProceduralLookAt, 8 << 20, fuzz::kRoundTripPerByte) {
    fuzz::EnsureEngine();
    Procedural_LookAt first;
    const bool read = LookFuzzRead(std::vector<uint8_t>(data, data + size), first);
    // Read or refused, the look keeps its value.
    FUZZ_CHECK(LookFuzzHoldsOnlyItsValue(first));
    if (!read) return;
    const std::vector<uint8_t> written = LookFuzzWrite(first);
    FUZZ_CHECK(!written.empty());
    Procedural_LookAt second;
    FUZZ_CHECK(LookFuzzRead(written, second));
    FUZZ_CHECK(LookFuzzHoldsOnlyItsValue(second));
    FUZZ_CHECK(LookFuzzWrite(second) == written);
}

GE_FUZZ_SEEDS(ProceduralLookAt) {
    fuzz::EnsureEngine();
    Procedural_LookAt look;
    look.mName = Symbol("glance");
    look.mHostNode = "neck";
    const std::vector<uint8_t> written = LookFuzzWrite(look);
    // Damaged: cut short, a version no reader knows, a length that is no time, and a block
    // carrying a stored value (read, then dropped for the look's own).
    const std::vector<uint8_t> cut(written.begin(), written.begin() + written.size() / 2);
    anmenc::Header future;
    future.version = 9;
    anmenc::Header endless;
    endless.length = std::numeric_limits<float>::infinity();
    KeyframedValue<float> curve;
    curve.AddSample(0.0f, 0.0f, eTangentKnot);
    MetaClassDescription* curveDesc = GetMetaClassDescription<KeyframedValue<float>>();
    anmenc::Header carrying;
    carrying.length = 1.0f;
    return {written,
            cut,
            anmenc::EncodeAnimation(future, {}),
            anmenc::EncodeAnimation(endless, {}),
            anmenc::EncodeAnimation(carrying, {{curveDesc, anmenc::StoredFormOf(&curve, curveDesc), {}, 0x80000,
                                                Symbol("glow")}})};
}
