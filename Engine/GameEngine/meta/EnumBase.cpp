#include "meta/EnumBase.h"

#include <cstring>

#include "meta/Meta.h"

void EnumBase::BuildMetaClass(MetaClassDescription&) {}

namespace MetaEnum {
namespace {
MetaMemberDescription* ValueMember(MetaClassDescription* desc) {
    MetaMemberDescription* m = desc ? desc->GetFirstMember() : nullptr;
    return m && !(m->mFlags & MemberFlag_BaseClass) ? m : nullptr;
}

int32_t* ValueOf(void* obj, MetaMemberDescription* m) {
    return reinterpret_cast<int32_t*>(static_cast<char*>(obj) + m->mOffset);
}
} // namespace

int ToString(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    MetaMemberDescription* m = ValueMember(desc);
    if (!obj || !arg || !m) return eMetaOp_Fail;
    int32_t value = *ValueOf(obj, m);
    for (MetaEnumDescription* e = m->mpEnumDescriptions; e; e = e->mpNext) {
        if (e->mEnumIntValue != value) continue;
        *static_cast<String*>(arg) = e->mpEnumName ? e->mpEnumName : "";
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

int FromString(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    MetaMemberDescription* m = ValueMember(desc);
    if (!obj || !arg || !m) return eMetaOp_Fail;
    const String& text = *static_cast<const String*>(arg);
    for (MetaEnumDescription* e = m->mpEnumDescriptions; e; e = e->mpNext) {
        if (e->mpEnumName && text == e->mpEnumName) {
            *ValueOf(obj, m) = e->mEnumIntValue;
            return eMetaOp_Succeed;
        }
    }
    return eMetaOp_Fail;
}

int ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* args = static_cast<MetaConvertFromArgs*>(arg);
    MetaMemberDescription* m = ValueMember(desc);
    if (obj && m && args && args->mpFromObject &&
        args->mpFromObjDescription == GetMetaClassDescription<int32_t>()) {
        std::memcpy(ValueOf(obj, m), args->mpFromObject, 4);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, member, arg);
}

void InstallOperations(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ConvertFrom, &ConvertFrom);
    d.InstallOperation(MetaOperation_FromString, &FromString);
    d.InstallOperation(MetaOperation_ToString, &ToString);
}

} // namespace MetaEnum
