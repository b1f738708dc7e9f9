#include "anim/SingleValue.h"

#include <algorithm>

#include "anim/AnimationMixerBase.h"
#include "anim/PlaybackController.h"
#include "meta/IntrinsicTypes.h"

namespace {

int SerializeVector3(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* value = static_cast<SingleVector3Value*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!value || !stream) return eMetaOp_Fail;
    // Written whole (the all-ones code, then the vector): a packed code would lose precision.
    uint32_t code = SingleVector3Value::kFullVectorCode;
    if (!stream->Serialize4Bytes(&code)) return eMetaOp_Fail;
    if (code == SingleVector3Value::kFullVectorCode)
        return Meta::PerformOperation(&value->mValue, GetMetaClassDescription<Vector3>(), nullptr,
                                      MetaOperation_Serialize, stream) == eMetaOp_Fail
                   ? eMetaOp_Fail
                   : eMetaOp_Succeed;
    return SingleVector3Value::Unpack(code, value->mValue) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SerializeQuaternion(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* value = static_cast<SingleQuaternionValue*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!value || !stream) return eMetaOp_Fail;
    uint32_t code = stream->IsWrite() ? Quaternion::Compress32(value->mValue) : 0;
    if (!stream->Serialize4Bytes(&code)) return eMetaOp_Fail;
    if (!stream->IsWrite()) value->mValue = Quaternion::Decompress32(code);
    return eMetaOp_Succeed;
}

} // namespace

void SortValueListOf(AnimationValueInterfaceBase* value) { AnimationMixer_SortValuesIfNonNull(value); }

bool SingleVector3Value::Unpack(uint32_t code, Vector3& out) {
    static constexpr float kScales[3] = {1.0f, 1.5f, 2.0f};
    const uint32_t index = code >> 30;
    if (index > 2) return false;
    const float scale = kScales[index];
    auto field = [&](uint32_t shift) {
        const float v = -scale + float((code >> shift) & 0x3FFu) * (2.0f * scale) / 1023.0f;
        return std::clamp(v, -scale, scale);
    };
    out = Vector3(field(0), field(10), field(20));
    return true;
}

void SingleVector3Value::ComputeValue(void* result, PlaybackController*, float, const float* contribution) {
    if (!result) return;
    KeyedWriteResult(*static_cast<ComputedValue<Vector3>*>(result), mValue, contribution ? *contribution : 1.0f,
                     HasFlags(eValueAdditive));
}

void SingleQuaternionValue::ComputeValue(void* result, PlaybackController* controller, float,
                                         const float* contribution) {
    if (!result) return;
    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const float w = controller ? controller->GetEffectiveContribution() : contribution ? *contribution : 1.0f;
    KeyedWriteResult(*static_cast<ComputedValue<Quaternion>*>(result), mValue, w, HasFlags(eValueAdditive));
}

MetaClassDescription* SingleVector3Value::GetMetaClassDescription() {
    return ::GetMetaClassDescription<SingleVector3Value>();
}

MetaClassDescription* SingleQuaternionValue::GetMetaClassDescription() {
    return ::GetMetaClassDescription<SingleQuaternionValue>();
}

void SingleVector3Value::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, SingleVector3Value, AnimationValueInterfaceBase);
    d.InstallOperation(MetaOperation_Serialize, &SerializeVector3);
}

void SingleQuaternionValue::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, SingleQuaternionValue, AnimationValueInterfaceBase);
    d.InstallOperation(MetaOperation_Serialize, &SerializeQuaternion);
}
