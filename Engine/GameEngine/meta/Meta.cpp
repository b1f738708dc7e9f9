#include "meta/Meta.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "meta/ContainerInterface.h"
#include "meta/EnumBase.h"
#include "meta/IntrinsicTypes.h"
#include "core/CRC32.h"
#include "meta/MetaStreamInterface.h"
#include "meta/SerializedVersionInfo.h"

namespace Meta {
namespace {

void* MemberAddress(void* obj, const MetaMemberDescription* m) {
    return obj ? static_cast<char*>(obj) + m->mOffset : nullptr;
}

const void* MemberAddress(const void* obj, const MetaMemberDescription* m) {
    return obj ? static_cast<const char*>(obj) + m->mOffset : nullptr;
}

// Runs the member type's own body for id, else fallback; 2 when neither.
int RunOnMember(void* obj, MetaMemberDescription* m, int id, MetaOperationFn fallback, void* arg) {
    MetaClassDescription* md = m->GetMemberClassDescription();
    if (!md) return eMetaOp_NotApplicable;
    MetaOperationFn fn = md->FindOperation(id);
    if (!fn) fn = fallback;
    return fn ? fn(MemberAddress(obj, m), md, m, arg) : eMetaOp_NotApplicable;
}

// The int member that holds an enumeration-like value: "mVal" or the first plain member.
MetaMemberDescription* ValueMember(MetaClassDescription* d) {
    if (MetaMemberDescription* m = d->GetMemberDescription("mVal")) return m;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember)
        if (!(m->mFlags & MemberFlag_BaseClass)) return m;
    return nullptr;
}

int32_t ReadInt32(const void* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A new object of desc holding from converted (desc's own ConvertFrom, else the default;
// a copy when the types are the same, which no ConvertFrom body handles); null when desc
// cannot make objects. A failed conversion leaves the new object as its type constructs it.
void* NewConverted(MetaClassDescription* desc, const void* from, MetaClassDescription* fromDesc) {
    void* obj = desc ? desc->NewObject() : nullptr;
    if (obj && desc == fromDesc && desc->mLifecycle.mpCopyConstruct && desc->mLifecycle.mpDestroy) {
        desc->DestroyObject(obj);
        desc->CopyConstructObject(obj, from);
    } else if (obj) {
        MetaConvertFromArgs args;
        args.mpFromObject = from;
        args.mpFromObjDescription = fromDesc;
        PerformOperation(obj, desc, nullptr, ::MetaOperation_ConvertFrom, &args);
    }
    return obj;
}

// Element by element from one container into another, keys and values converted where
// the types differ; every source element adds one, whatever its own conversion gave.
int ConvertContainer(ContainerInterface* to, ContainerInterface* from) {
    MetaClassDescription* toKey = to->GetKeyDescription();
    MetaClassDescription* fromKey = from->GetKeyDescription();
    MetaClassDescription* toValue = to->GetElementDescription();
    MetaClassDescription* fromValue = from->GetElementDescription();
    MetaClassDescription* intDesc = GetMetaClassDescription<int32_t>();
    const int32_t n = from->GetSize();
    for (int32_t i = 0; i < n; ++i) {
        const void* key = nullptr;
        void* madeKey = nullptr;
        if (from->IsKeyed()) {
            key = from->GetKey(i);
            if (to->IsKeyed() && toKey != fromKey) key = madeKey = NewConverted(toKey, key, fromKey);
        } else if (to->IsKeyed()) {
            const int32_t index = i;
            key = madeKey = NewConverted(toKey, &index, intDesc);
        }
        const void* value = from->GetElement(i);
        void* madeValue = nullptr;
        if (toValue != fromValue) value = madeValue = NewConverted(toValue, value, fromValue);
        to->AddElement(i, key, value, toValue);
        if (madeKey) toKey->DeleteObject(madeKey);
        if (madeValue) toValue->DeleteObject(madeValue);
    }
    return eMetaOp_Succeed;
}

} // namespace

int PerformOperation(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, int id, void* arg) {
    if (!desc) return eMetaOp_Fail;
    MetaOperationFn fn = desc->FindOperation(id);
    if (!fn) fn = GetDefaultOperation(id);
    return fn ? fn(obj, desc, member, arg) : eMetaOp_NotApplicable;
}

int PerformOperationOnMembers(void* obj, MetaClassDescription* desc, MetaMemberDescription*, int id,
                              MetaOperationFn fallback, void* arg) {
    bool ok = true;
    for (MetaMemberDescription* m = desc ? desc->GetFirstMember() : nullptr; m; m = m->mpNextMember)
        if (RunOnMember(obj, m, id, fallback, arg) == eMetaOp_Fail) ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int MetaOperation_Equivalence(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaEquivalenceArgs*>(arg);
    if (!args) return eMetaOp_Fail;
    args->mbEqual = false;
    if (!obj || !args->mpOther || !desc) return eMetaOp_Fail;
    if (!desc->GetFirstMember()) {
        args->mbEqual = std::memcmp(obj, args->mpOther, desc->mClassSize) == 0;
        return eMetaOp_Succeed;
    }
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        if (m->mFlags & MemberFlag_NoEquivalence) continue;
        MetaEquivalenceArgs inner;
        inner.mpOther = MemberAddress(args->mpOther, m);
        RunOnMember(obj, m, ::MetaOperation_Equivalence, &MetaOperation_Equivalence, &inner);
        if (!inner.mbEqual) return eMetaOp_Succeed;
    }
    args->mbEqual = true;
    return eMetaOp_Succeed;
}

int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    if (!desc || !arg) return eMetaOp_Fail;
    if (desc->mFlags & MetaFlag_NoObjectCrc) return eMetaOp_Succeed;
    bool ok = true;
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        if ((m->mFlags & MetaFlag_NoObjectCrc) || !md || (md->mFlags & MetaFlag_NoObjectCrc)) continue;
        if (RunOnMember(obj, m, ::MetaOperation_ObjectCrc, &MetaOperation_ObjectCrc, arg) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int MetaOperation_ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<const MetaConvertFromArgs*>(arg);
    if (!obj || !desc || !args || !args->mpFromObject || !args->mpFromObjDescription) return eMetaOp_Fail;
    MetaClassDescription* from = args->mpFromObjDescription;
    MetaClassDescription* intDesc = GetMetaClassDescription<int32_t>();

    MetaClassDescription* containerDesc = GetMetaClassDescription<ContainerInterface>();
    if (desc->IsDerivedFrom(containerDesc) && from->IsDerivedFrom(containerDesc)) {
        auto* to = static_cast<ContainerInterface*>(desc->CastToBase(obj, containerDesc));
        auto* src = static_cast<ContainerInterface*>(from->CastToBase(const_cast<void*>(args->mpFromObject), containerDesc));
        return ConvertContainer(to, src);
    }

    if (desc == intDesc && from->IsDerivedFrom(GetMetaClassDescription<EnumBase>())) {
        MetaMemberDescription* v = ValueMember(from);
        if (!v) return eMetaOp_Fail;
        *static_cast<int32_t*>(obj) = ReadInt32(MemberAddress(args->mpFromObject, v));
        return eMetaOp_Succeed;
    }
    if (from == intDesc) {
        int32_t value = ReadInt32(args->mpFromObject);
        if (desc == GetMetaClassDescription<short>()) {
            *static_cast<short*>(obj) = static_cast<short>(static_cast<uint16_t>(value & 0xFFFF));
            return eMetaOp_Succeed;
        }
        if (desc == GetMetaClassDescription<MetaLong>()) {
            std::memcpy(obj, &value, 4);
            return eMetaOp_Succeed;
        }
    }
    if (from->GetNameSymbol() == Symbol("TextAlignmentType")) {
        MetaMemberDescription* src = ValueMember(from);
        MetaMemberDescription* dst = ValueMember(desc);
        if (!src || !dst) return eMetaOp_Fail;
        int32_t align = ReadInt32(MemberAddress(args->mpFromObject, src));
        int32_t result;
        if (desc->GetNameSymbol() == Symbol("EnumHTextAlignmentType"))
            result = align == 1 ? 1 : align == 2 ? 2 : align == 4 ? 3 : 0;
        else if (desc->GetNameSymbol() == Symbol("EnumVTextAlignmentType"))
            result = align == 8 ? 1 : align == 16 ? 2 : align == 32 ? 3 : 0;
        else
            return eMetaOp_Fail;
        std::memcpy(MemberAddress(obj, dst), &result, 4);
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!desc || !stream) return eMetaOp_Fail;
    if ((desc->mFlags & MetaFlag_NotSerialized) || (member && (member->mFlags & MetaFlag_NotSerialized)))
        return eMetaOp_NotApplicable;
    if (stream->IsWrite()) {
        stream->AddVersionInfo(desc);
    } else if (!(stream->GetStreamFlags() & MetaStreamInterface::eStreamFlag_SkipVersionCheck)) {
        const SerializedVersionInfo* stored = stream->FindVersionInfo(desc->GetNameSymbol());
        if (!stored || stored->mVersionCrc != desc->GetSerializedVersionInfo()->mVersionCrc) {
            stream->NoteVersionMismatch(desc);
            return eMetaOp_Fail;
        }
    }
    bool ok = true;
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        if (!md) continue;
        uint32_t flags = m->mFlags | md->mFlags;
        if (flags & MetaFlag_NotSerialized) continue;
        bool block = !(flags & MetaFlag_NoBlock);
        stream->BeginObject(m->mpName);
        if (block && !stream->BeginBlock()) ok = false;
        if (RunOnMember(obj, m, ::MetaOperation_Serialize, &MetaOperation_Serialize, stream) == eMetaOp_Fail)
            ok = false;
        if (block && !stream->EndBlock()) ok = false;
        stream->EndObject(m->mpName);
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

namespace {
uint32_t MemberSum(MetaClassDescription* desc, int depth);

uint32_t MinStoredSize(MetaClassDescription* desc, int depth) {
    if (!desc || (desc->mFlags & MetaFlag_NotSerialized)) return 0;
    if (desc->FindOperation(::MetaOperation_Serialize)) return desc->mMinStoredSize ? desc->mMinStoredSize : 1;
    // A type cannot hold itself by value; the depth only guards a broken description.
    if (depth > 32) return 1;
    return MemberSum(desc, depth);
}

uint32_t MemberSum(MetaClassDescription* desc, int depth) {
    uint64_t total = 0;
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        if (!md) continue;
        const uint32_t flags = m->mFlags | md->mFlags;
        if (flags & MetaFlag_NotSerialized) continue;
        if (!(flags & MetaFlag_NoBlock)) total += 4;
        total += MinStoredSize(md, depth + 1);
    }
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}
} // namespace

uint32_t GetMinStoredSize(MetaClassDescription* desc) { return MinStoredSize(desc, 0); }

uint32_t GetMemberwiseMinStoredSize(MetaClassDescription* desc) { return desc ? MemberSum(desc, 0) : 0; }

int MetaOperation_SerializedVersionInfo(void*, MetaClassDescription* desc, MetaMemberDescription* member,
                                        void* arg) {
    auto* info = static_cast<SerializedVersionInfo*>(arg);
    if (!desc || !info) return eMetaOp_Fail;
    if ((desc->mFlags & MetaFlag_NotSerialized) || (member && (member->mFlags & MetaFlag_NotSerialized)))
        return eMetaOp_NotApplicable;
    info->mTypeSymbol = desc->GetNameSymbol();
    info->mSize = desc->mClassSize;
    info->mbFilled = 1;
    const String& name = desc->GetTypeName();
    uint32_t crc = CRC32_Compute(info->mVersionCrc, name.data(), name.size());
    // Names and nested versions only, never sizes or offsets: the CRC must not depend on
    // the build.
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        if (!md) continue;
        uint32_t flags = m->mFlags | md->mFlags;
        if (flags & MetaFlag_NotSerialized) continue;
        crc = CRC32_Compute(crc, m->mpName, std::strlen(m->mpName));
        uint32_t nested = md->GetSerializedVersionInfo()->mVersionCrc;
        const uint8_t le[4] = {uint8_t(nested), uint8_t(nested >> 8), uint8_t(nested >> 16), uint8_t(nested >> 24)};
        crc = CRC32_Compute(crc, le, 4);
        const uint8_t block = (flags & MetaFlag_NoBlock) ? 0 : 1;
        crc = CRC32_Compute(crc, &block, 1);
    }
    info->mVersionCrc = crc;
    return eMetaOp_Succeed;
}

int CollectObjectsOfTypeDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaCollectObjectsArgs*>(arg);
    if (!obj || !desc || !args || !args->mpWantedType || !args->mpCollect) return eMetaOp_Fail;
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        if (!md) continue;
        void* sub = MemberAddress(obj, m);
        bool wanted = md == args->mpWantedType ||
                      ((args->mFlags & MetaCollectObjectsArgs::eFlag_Derived) && md->IsDerivedFrom(args->mpWantedType));
        if (wanted) args->mpCollect(args->mpContext, sub, md);
        else RunOnMember(obj, m, MetaOperation_CollectObjectsOfType, &CollectObjectsOfTypeDefault, arg);
    }
    return eMetaOp_Succeed;
}

// Operations 7 and 48 without an installed body: no mixer, no computed value.
int CreateNothingDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

int MetaOperation_AddToChoreDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOp_Fail;
}

int DefaultToString(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

int DefaultFromString(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

int DefaultObjectToString(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (arg) *static_cast<String*>(arg) = "K3 Object";
    return eMetaOp_Fail;
}

int NotApplicable(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_NotApplicable; }

namespace {
// No length known: 0 seconds, and say so.
int GetLengthDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (arg) *static_cast<float*>(arg) = 0.0f;
    return eMetaOp_Fail;
}

int ClearDlgObjIDsDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    return PerformOperationOnMembers(obj, desc, m, MetaOperation_ClearDlgObjIDs, &ClearDlgObjIDsDefault, arg);
}
std::atomic<MetaOperationFn> sSetupChoreResourceDefault{nullptr};
} // namespace

void SetSetupChoreResourceDefault(MetaOperationFn body) { sSetupChoreResourceDefault.store(body); }

MetaOperationFn GetDefaultOperation(int id) {
    switch (id) {
    case MetaOperation_SetupChoreResource: return sSetupChoreResourceDefault.load();
    case MetaOperation_AddToChore: return &MetaOperation_AddToChoreDefault;
    case ::MetaOperation_ConvertFrom: return &MetaOperation_ConvertFrom;
    case ::MetaOperation_Equivalence: return &MetaOperation_Equivalence;
    case MetaOperation_FromString: return &DefaultFromString;
    case MetaOperation_GetLength: return &GetLengthDefault;
    case ::MetaOperation_ObjectCrc: return &MetaOperation_ObjectCrc;
    case ::MetaOperation_Serialize: return &MetaOperation_Serialize;
    case ::MetaOperation_SerializedVersionInfo: return &MetaOperation_SerializedVersionInfo;
    case MetaOperation_ToString: return &DefaultToString;
    case MetaOperation_GetObjectName: return &DefaultObjectToString;
    case MetaOperation_CollectObjectsOfType: return &CollectObjectsOfTypeDefault;
    case MetaOperation_ClearDlgObjIDs: return &ClearDlgObjIDsDefault;
    case MetaOperation_Comparison: return &MetaOperation_ComparisonDefault;
    case MetaOperation_Arithmetic: return &MetaOperation_ArithmeticDefault;
    case MetaOperation_CreateAnimationMixer:
    case MetaOperation_CreateComputedValue: return &CreateNothingDefault;
    default: return nullptr; // SetObjectName, ScriptLock/Unlock, (Pre)LoadDependantResources... answer 2
    }
}

} // namespace Meta
