#include "meta/ContainerMeta.h"

#include <algorithm>

#include "core/CRC32.h"
#include "meta/ContainerInterface.h"
#include "meta/Meta.h"
#include "meta/SerializedVersionInfo.h"

namespace ContainerMeta {

MetaOperationFn ElementOperation(MetaClassDescription* elem, int id) {
    if (!elem) return nullptr;
    MetaOperationFn fn = elem->FindOperation(id);
    return fn ? fn : Meta::GetDefaultOperation(id);
}

uint32_t ElementUnits(MetaStreamInterface* s, MetaClassDescription* elem, MetaClassDescription* value) {
    if (s->GetStreamType() == MetaStreamInterface::eStreamType_JSON) return 1;
    const uint64_t units = uint64_t(Meta::GetMinStoredSize(elem)) + (value ? Meta::GetMinStoredSize(value) : 0);
    return uint32_t(std::min<uint64_t>(units, UINT32_MAX));
}

bool SerializeCount(MetaStreamInterface* s, int32_t& count) {
    uint32_t stored = s->IsWrite() ? uint32_t(count) : 0;
    if (!s->Serialize4Bytes(&stored)) return false;
    if (s->IsWrite()) return true;
    if (stored > uint32_t(INT32_MAX)) return false;
    count = int32_t(stored);
    return true;
}

bool CountFits(MetaStreamInterface* s, int32_t count, uint32_t units, uint64_t memoryPerElement) {
    if (count <= 0) return true;
    if (units == 0) {
        if (count > kMaxUnstoredElements) return false;
    } else {
        const uint64_t left = s->GetBytesLeft();
        // Every element takes units at least, so more than left / units cannot be there.
        if (left != MetaStreamInterface::kBytesLeftUnknown && uint64_t(count) > left / units) return false;
    }
    return memoryPerElement == 0 || s->ChargeMemory(uint64_t(count) * memoryPerElement);
}

int32_t ReserveFor(MetaStreamInterface* s, int32_t count, uint32_t units) {
    if (count <= 0) return 0;
    const int32_t ahead = std::min(count, kMaxElementsReservedAhead);
    if (units == 0) return ahead;
    const uint64_t left = s->GetBytesLeft();
    if (left == MetaStreamInterface::kBytesLeftUnknown) return ahead;
    return int32_t(std::min<uint64_t>(uint64_t(ahead), left / units));
}

bool ReadsAsOneBlock(MetaStreamInterface* s, int32_t count, size_t size) {
    if (count <= 0 || size == 0 || s->GetStreamType() != MetaStreamInterface::eStreamType_Binary) return false;
    const uint64_t left = s->GetBytesLeft();
    const uint64_t n = uint64_t(count) * size;
    return left != MetaStreamInterface::kBytesLeftUnknown && n <= left && n <= UINT32_MAX;
}

ContainerInterface* AsContainer(void* obj, MetaClassDescription* desc) {
    if (!obj || !desc) return nullptr;
    return static_cast<ContainerInterface*>(desc->CastToBase(obj, ::GetMetaClassDescription<ContainerInterface>()));
}

int ToString(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int FromString(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void*) {
    ContainerInterface* c = AsContainer(obj, desc);
    if (!c) return eMetaOp_Fail;
    if (!c->IsKeyed()) c->ClearElements();
    return eMetaOp_Succeed;
}

int VersionInfoByName(void*, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* info = static_cast<SerializedVersionInfo*>(arg);
    if (!desc || !info) return eMetaOp_Fail;
    if (member && (member->mFlags & MetaFlag_NotSerialized)) return eMetaOp_NotApplicable;
    info->mTypeSymbol = desc->GetNameSymbol();
    info->mSize = desc->mClassSize;
    info->mbFilled = 1;
    const String& name = desc->GetTypeName();
    info->mVersionCrc = CRC32_Compute(info->mVersionCrc, name.data(), name.size());
    return eMetaOp_Succeed;
}

String TemplateName(std::string_view templ, std::initializer_list<std::string_view> args) {
    String out(templ);
    out += '<';
    bool first = true;
    for (std::string_view a : args) {
        if (!first) out += ',';
        out += a;
        first = false;
    }
    out += '>';
    return out;
}

} // namespace ContainerMeta

// ---- ContainerInterface's own description ----

namespace {

int ReturnsOne(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int CollectObjectsInElements(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaCollectObjectsArgs*>(arg);
    auto* c = static_cast<ContainerInterface*>(obj);
    if (!c || !desc || !args || !args->mpWantedType || !args->mpCollect) return eMetaOp_Fail;
    if (c->GetSize() <= 0) return eMetaOp_Succeed;
    MetaClassDescription* elem = c->GetElementDescription();
    if (!elem) return eMetaOp_Succeed;
    // An element of the wanted type is collected as a member of that type would be.
    const bool wanted = elem == args->mpWantedType ||
                        ((args->mFlags & MetaCollectObjectsArgs::eFlag_Derived) && elem->IsDerivedFrom(args->mpWantedType));
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_CollectObjectsOfType);
    ContainerInterface::Iterator it = c->CreateIterator();
    for (; !c->IteratorAtEnd(it); c->IteratorAdvance(it)) {
        void* e = c->GetElementAtIterator(it);
        if (wanted) args->mpCollect(args->mpContext, e, elem);
        else ContainerMeta::Run(fn, e, elem, arg);
    }
    return eMetaOp_Succeed;
}

int CrcOfElementHeads(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaObjectCrcArgs*>(arg);
    auto* c = static_cast<ContainerInterface*>(obj);
    if (!c || !args) return eMetaOp_Fail;
    if (c->GetSize() <= 0) return eMetaOp_Succeed;
    MetaClassDescription* elem = c->GetElementDescription();
    // Never read past an element smaller than 4 bytes (the last one would overrun).
    const size_t n = std::min<size_t>(4, elem ? elem->mClassSize : 4);
    ContainerInterface::Iterator it = c->CreateIterator();
    for (; !c->IteratorAtEnd(it); c->IteratorAdvance(it))
        args->mCrc = CRC32_Compute(args->mCrc, c->GetElementAtIterator(it), n);
    return eMetaOp_Succeed;
}

} // namespace

void ContainerInterface::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ScriptLock, &ReturnsOne);
    d.InstallOperation(MetaOperation_ScriptUnlock, &ReturnsOne);
    d.InstallOperation(MetaOperation_CollectObjectsOfType, &CollectObjectsInElements);
    d.InstallOperation(MetaOperation_ObjectCrc, &CrcOfElementHeads);
}
