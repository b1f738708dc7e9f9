#include "anim/PhonemeKey.h"

#include <cstdio>

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

Symbol PhonemeKey::NeutralPhoneme() {
    static const Symbol sNeutral("Neutral");
    return sNeutral;
}

const PhonemeKey& PhonemeKey::Default() {
    static const PhonemeKey sDefault;
    return sDefault;
}

namespace {

// A key has no text form of its own.
int ToString(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

// "name fadeIn hold fadeOut contribution"; missing numbers take 0, 0, 0 and 1.0. Without
// even a name the key stays as it was.
int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* key = static_cast<PhonemeKey*>(obj);
    const auto* text = static_cast<const String*>(arg);
    if (!key || !text) return eMetaOp_Fail;
    char name[256] = {};
    float in = 0.0f, hold = 0.0f, out = 0.0f, target = 1.0f;
    if (std::sscanf(text->c_str(), "%255s %f %f %f %f", name, &in, &hold, &out, &target) < 1) return eMetaOp_Fail;
    key->mPhoneme = Symbol(name);
    key->mFadeInTime = in;
    key->mHoldTime = hold;
    key->mFadeOutTime = out;
    key->mTargetContribution = target;
    return eMetaOp_Succeed;
}

int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* eq = static_cast<MetaEquivalenceArgs*>(arg);
    if (!obj || !eq || !eq->mpOther) return eMetaOp_Fail;
    eq->mbEqual = *static_cast<const PhonemeKey*>(obj) == *static_cast<const PhonemeKey*>(eq->mpOther);
    return eMetaOp_Succeed;
}

} // namespace

void PhonemeKey::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PhonemeKey, mPhoneme, 0);
    GE_META_MEMBER(d, PhonemeKey, mFadeInTime, 0);
    GE_META_MEMBER(d, PhonemeKey, mHoldTime, 0);
    GE_META_MEMBER(d, PhonemeKey, mFadeOutTime, 0);
    GE_META_MEMBER(d, PhonemeKey, mTargetContribution, 0);
    d.InstallOperation(MetaOperation_ToString, &ToString);
    d.InstallOperation(::MetaOperation_Serialize, &Meta::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_FromString, &FromString);
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence);
}
