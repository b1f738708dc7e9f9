// IK objects in their stored form (a binary meta stream holding the target animation's
// handle): what reads writes a form that reads back writing the same bytes, holding the
// same handle; nothing of the object's run-time part is read or touched.
#include <vector>

#include "anim/InverseKinematics.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

MetaClassDescription* IKFuzzDesc() { return GetMetaClassDescription<InverseKinematics>(); }

bool IKFuzzRead(const std::vector<uint8_t>& bytes, InverseKinematics& ik) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&ik, IKFuzzDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> IKFuzzWrite(InverseKinematics& ik) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.ikobj"), false)) return {};
    if (Meta::PerformOperation(&ik, IKFuzzDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

bool IKFuzzUntouched(const InverseKinematics& ik) {
    return ik.GetNumIKValues() == 0 && !ik.GetChain() && !ik.GetSkeletonInstance() && ik.GetChainEntries().empty();
}

} // namespace

GE_FUZZ_BUDGET(InverseKinematics, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(InverseKinematics, 8 << 20, fuzz::kRoundTripPerByte) {
    fuzz::EnsureEngine();
    InverseKinematics first;
    const bool read = IKFuzzRead(std::vector<uint8_t>(data, data + size), first);
    FUZZ_CHECK(IKFuzzUntouched(first));
    if (!read) return;
    const std::vector<uint8_t> written = IKFuzzWrite(first);
    FUZZ_CHECK(!written.empty());
    InverseKinematics second;
    FUZZ_CHECK(IKFuzzRead(written, second));
    FUZZ_CHECK(second.mhTargetAnimation.GetObjectName() == first.mhTargetAnimation.GetObjectName());
    FUZZ_CHECK(IKFuzzWrite(second) == written);
}

GE_FUZZ_SEEDS(InverseKinematics) {
    fuzz::EnsureEngine();
    InverseKinematics reach;
    reach.mhTargetAnimation = Handle<Animation>(ResourceAddress("reach.anm"));
    InverseKinematics empty;
    const std::vector<uint8_t> written = IKFuzzWrite(reach);
    // Damaged: cut short, cut inside the handle, and a class hash that names another type.
    const std::vector<uint8_t> cut(written.begin(), written.begin() + written.size() / 2);
    const std::vector<uint8_t> shorter(written.begin(), written.end() - 3);
    std::vector<uint8_t> otherClass = written;
    for (size_t i = otherClass.size() >= 8 ? otherClass.size() - 8 : 0; i < otherClass.size(); ++i) otherClass[i] ^= 0x5A;
    return {written, IKFuzzWrite(empty), cut, shorter, otherClass};
}
