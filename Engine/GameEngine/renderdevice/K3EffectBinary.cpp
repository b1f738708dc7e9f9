// Effect binaries: descriptions, stored form, the variant look-up and the effect manager.
#include "renderdevice/K3EffectBinary.h"

#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "resource/HandleObjectInfo.h"

namespace {

// Variants of another platform are kept and stored but never made into effects.
constexpr int32_t kRunningPlatform = ePlatform_PC;

// A stored entry takes at least its block word and its type Symbol.
constexpr uint64_t kMinEntryBytes = 4 + 8;

void ReportRender(int level, const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(level, "Render", text.c_str());
}

void DeleteEntry(K3EffectBinaryData* entry) {
    if (!entry) return;
    // Entries come from their description's New (the engine heap).
    entry->GetMetaClassDescription()->DeleteObject(entry->GetObjectPtr());
}

int SerializeBinary(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<K3EffectBinary*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg));
}

int AttachBinary(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<K3EffectBinary*>(obj)->AttachToHandle(static_cast<HandleObjectInfo*>(arg));
}

// The abstract variant types make no objects through their description.
template <class T> void NotCreatable(MetaClassDescription& d) {
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
}

} // namespace

// ---- descriptions

void K3VertexDeclaration::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, K3VertexDeclaration, mStreamFlags, MetaULong, 0);
}

void K3EffectBinaryData::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3EffectBinaryData, mPlatform, 0);
    GE_META_MEMBER_AS(d, K3EffectBinaryData, mVariance, MetaULong, 0);
    NotCreatable<K3EffectBinaryData>(d);
}

void K3EffectBinaryDataCg::ParameterLocation::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ParameterLocation, mParameter, 0);
    GE_META_MEMBER(d, ParameterLocation, mLocation, 0);
}

void K3EffectBinaryDataCg::ParameterOffsets::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ParameterOffsets, mParameter, 0);
    GE_META_MEMBER(d, ParameterOffsets, mArrayIndex, 0);
    GE_META_MEMBER(d, ParameterOffsets, mOffsetCount, 0);
    GE_META_MEMBER(d, ParameterOffsets, mFirstOffset, 0);
}

void K3EffectBinaryDataCg::SamplerState::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, SamplerState, mParameter, 0);
    GE_META_MEMBER(d, SamplerState, mStateBlock, 0);
    GE_META_MEMBER(d, SamplerState, mStateMask, 0);
}

void K3EffectBinaryDataCg::Pass::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Pass, mVertexProgram, 0);
    GE_META_MEMBER(d, Pass, mFragmentProgram, 0);
    GE_META_MEMBER(d, Pass, mVertexDecl, 0);
    GE_META_MEMBER(d, Pass, mVertexParameters, 0);
    GE_META_MEMBER(d, Pass, mFragmentParameters, 0);
    GE_META_MEMBER(d, Pass, mFragmentParameterOffsets, 0);
    GE_META_MEMBER(d, Pass, mStateBlock, 0);
    GE_META_MEMBER(d, Pass, mStateMask, 0);
    GE_META_MEMBER(d, Pass, mParameters, 0);
    GE_META_MEMBER(d, Pass, mFragmentOffsets, 0);
    GE_META_MEMBER_AS(d, Pass, mNeededInterface, MetaULong, 0);
}

void K3EffectBinaryDataCg::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, K3EffectBinaryDataCg, K3EffectBinaryData);
    GE_META_MEMBER(d, K3EffectBinaryDataCg, mPasses, 0);
    GE_META_MEMBER(d, K3EffectBinaryDataCg, mSamplerState, 0);
    GE_META_MEMBER(d, K3EffectBinaryDataCg, mParameters, 0);
    NotCreatable<K3EffectBinaryDataCg>(d);
}

void K3EffectBinaryDataHlsl_D3D::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, K3EffectBinaryDataHlsl_D3D, K3EffectBinaryDataCg);
}

void K3EffectBinary::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, K3EffectBinary, mStateCrc, MetaULong, 0);
    GE_META_MEMBER(d, K3EffectBinary, mVersion, 0);
    GE_META_MEMBER(d, K3EffectBinary, mEffectType, 0);
    GE_META_MEMBER_AS(d, K3EffectBinary, mEffectFeatures, MetaULong, 0);
    GE_META_MEMBER(d, K3EffectBinary, mEffectTechnique, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 4;
    d.InstallOperation(MetaOperation_Serialize, &SerializeBinary);
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachBinary);
}

// ---- variants

K3Effect* K3EffectBinaryData::CreateEffect(K3EffectBinary&) { return nullptr; }

MetaClassDescription* K3EffectBinaryData::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<K3EffectBinaryData>();
}

K3EffectBinaryDataCg::K3EffectBinaryDataCg(const K3EffectBinaryDataCg& o)
    : K3EffectBinaryData(o), mPasses(o.mPasses), mSamplerState(o.mSamplerState), mParameters(o.mParameters) {}

MetaClassDescription* K3EffectBinaryDataCg::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<K3EffectBinaryDataCg>();
}

K3Effect* K3EffectBinaryDataHlsl_D3D::CreateEffect(K3EffectBinary& binary) {
    ReportRender(1, "Effect binary " + binary.GetReportName() +
                        ": Direct3D byte code cannot run on this device; its effect draws nothing.\n");
    return new K3Effect(&binary, binary.mEffectType, mVariance);
}

int32_t K3EffectBinaryDataHlsl_D3D::GetByteSize() const {
    int64_t bytes = 0;
    for (const Pass& pass : mPasses) bytes += int64_t(pass.mVertexProgram.GetSize()) + pass.mFragmentProgram.GetSize();
    return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

MetaClassDescription* K3EffectBinaryDataHlsl_D3D::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<K3EffectBinaryDataHlsl_D3D>();
}

// ---- the binary

K3EffectBinary::K3EffectBinary() { SetResourceType(eRenderResource_Effect); }

K3EffectBinary::K3EffectBinary(int32_t type, uint32_t features, int32_t technique)
    : mVersion(1), mEffectType(type), mEffectFeatures(features), mEffectTechnique(technique) {
    SetResourceType(eRenderResource_Effect);
}

K3EffectBinary::K3EffectBinary(const K3EffectBinary& o)
    : K3RenderResource(o), mStateCrc(o.mStateCrc), mVersion(o.mVersion), mEffectType(o.mEffectType),
      mEffectFeatures(o.mEffectFeatures), mEffectTechnique(o.mEffectTechnique) {
    // Without effects the copy holds no device memory.
    SetResourceSize(0);
}

K3EffectBinary::~K3EffectBinary() {
    DeleteData();
    DeleteEffects();
    mpHandleInfo = nullptr;
}

void K3EffectBinary::DeleteEffects() {
    mEffectMap.clear();
    while (K3Effect* effect = mEffects.GetHead()) {
        mEffects.Remove(effect);
        delete effect;
    }
}

void K3EffectBinary::DeleteData() {
    while (K3EffectBinaryData* entry = mData.GetHead()) {
        mData.Remove(entry);
        DeleteEntry(entry);
    }
}

K3Effect* K3EffectBinary::Keep(K3Effect* effect, uint32_t key) {
    mEffects.PushFront(effect);
    mEffectMap[key] = effect;
    return effect;
}

K3EffectBinaryData* K3EffectBinary::FindData(uint32_t variance) const {
    for (K3EffectBinaryData* e = mData.GetHead(); e; e = IntrusiveList<K3EffectBinaryData, 0>::Next(e))
        if (e->mPlatform == kRunningPlatform && e->mVariance == variance) return e;
    return nullptr;
}

K3Effect* K3EffectBinary::GetEffect(uint32_t key) {
    if (auto it = mEffectMap.find(key); it != mEffectMap.end()) return it->second;
    uint32_t features = mEffectFeatures, variance = key;
    ResolveEffectFeatures(mEffectType, mEffectTechnique, features, variance);
    if (auto it = mEffectMap.find(variance); it != mEffectMap.end()) {
        mEffectMap[key] = it->second;
        return it->second;
    }
    K3Effect* effect = nullptr;
    int32_t bytes = 0;
    if (K3EffectManagerImpl* manager = GetEffectManager())
        effect = manager->CreateEffect(mEffectType, mEffectTechnique, features, variance);
    if (!effect) {
        K3EffectBinaryData* data = FindData(variance);
        if (!data || !(effect = data->CreateEffect(*this))) return nullptr;
        bytes = data->GetByteSize();
    }
    Keep(effect, key);
    // Also under the resolved key, so that every other key resolving to it shares it.
    mEffectMap[variance] = effect;
    AddResourceSize(bytes);
    return effect;
}

void K3EffectBinary::ReleaseDeviceObjects() {
    if (!mpHandleInfo) return;
    DeleteEffects();
    SetResourceSize(0);
    if (!mData.IsEmpty()) return;
    // Reloading replaces (destroys) this binary: never while the release walk still runs.
    Handle<K3EffectBinary> handle(mpHandleInfo);
    K3RenderResource::RunAfterReleaseWalk([handle] {
        if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) info->Reload();
    });
}

int K3EffectBinary::AttachToHandle(HandleObjectInfo* info) {
    mpHandleInfo = info;
    if (info && GetResourceSize() != 0) {
        info->SetObjectSizeKB(sizeof(K3EffectBinary));
        info->SetSecondarySizeKB(uint64_t(GetResourceSize()));
    }
    return eMetaOp_Succeed;
}

String K3EffectBinary::GetReportName() const {
    if (mpHandleInfo) return mpHandleInfo->GetObjectName().DisplayText();
    const EffectTypeInfo* type = GetEffectTypeInfo(mEffectType);
    return type ? String(type->mpName) : String("(unnamed)");
}

int K3EffectBinary::Serialize(MetaStreamInterface& s) { return s.IsWrite() ? Write(s) : Read(s); }

int K3EffectBinary::Write(MetaStreamInterface& s) {
    mStateCrc = GetEffectStateCrc();
    MetaClassDescription* desc = ::GetMetaClassDescription<K3EffectBinary>();
    if (Meta::MetaOperation_Serialize(this, desc, nullptr, &s) == eMetaOp_Fail) return eMetaOp_Fail;
    uint32_t count = uint32_t(mData.GetCount());
    if (!s.Serialize4Bytes(&count)) return eMetaOp_Fail;
    bool ok = true;
    for (K3EffectBinaryData* e = mData.GetHead(); e; e = IntrusiveList<K3EffectBinaryData, 0>::Next(e)) {
        MetaClassDescription* type = e->GetMetaClassDescription();
        Symbol name = type->GetNameSymbol();
        ok = s.BeginBlock() && ok;
        ok = s.SerializeSymbol(&name) && ok;
        if (Meta::PerformOperation(e->GetObjectPtr(), type, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Fail)
            ok = false;
        ok = s.EndBlock() && ok;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int K3EffectBinary::Read(MetaStreamInterface& s) {
    // What the stream holds replaces what the binary held.
    DeleteEffects();
    DeleteData();
    SetResourceSize(0);
    // A refused binary keeps nothing of what it read, and says why once.
    auto refuse = [&](const String& why) {
        ReportRender(0, "Effect binary " + GetReportName() + ": " + why + "\n");
        DeleteEffects();
        DeleteData();
        SetResourceSize(0);
        return eMetaOp_Fail;
    };
    MetaClassDescription* desc = ::GetMetaClassDescription<K3EffectBinary>();
    if (Meta::MetaOperation_Serialize(this, desc, nullptr, &s) == eMetaOp_Fail)
        return refuse("its header is cut short.");
    uint32_t count = 0;
    if (!s.Serialize4Bytes(&count)) return refuse("the entry count is missing.");
    // A count the stream cannot hold is refused before anything is read for it.
    // (A JSON stream counts entries, not bytes.)
    const uint64_t left = s.GetBytesLeft();
    const uint64_t unit = s.GetStreamType() == MetaStreamInterface::eStreamType_Binary ? kMinEntryBytes : 1;
    if (left != MetaStreamInterface::kBytesLeftUnknown && uint64_t(count) * unit > left)
        return refuse("the entry count exceeds the stored data.");
    MetaClassDescription* base = ::GetMetaClassDescription<K3EffectBinaryData>();
    // The engine's own variant types are found by name from the first read on.
    ::GetMetaClassDescription<K3EffectBinaryDataHlsl_D3D>();
    ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
    for (uint32_t i = 0; i < count; ++i) {
        const String which = "entry " + String(std::to_string(i).c_str());
        Symbol typeName;
        if (!s.BeginBlock() || !s.SerializeSymbol(&typeName))
            return refuse(which + " is cut short; the binary is refused.");
        MetaClassDescription* type = MetaClassDescription::FindBySymbol(typeName);
        void* obj = type && type != base && type->IsDerivedFrom(base) ? type->NewObject() : nullptr;
        if (!obj) {
            ReportRender(0, "Effect binary " + GetReportName() + ": unknown entry type " + typeName.DisplayText() +
                                "; the entry is skipped.\n");
            s.SkipToEndOfBlock();
            if (!s.EndBlock()) return refuse(which + " overruns the stored data; the binary is refused.");
            continue;
        }
        auto* entry = static_cast<K3EffectBinaryData*>(type->CastToBase(obj, base));
        if (Meta::PerformOperation(obj, type, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Fail) {
            type->DeleteObject(obj);
            return refuse(which + " (" + typeName.DisplayText() + ") is malformed; the binary is refused.");
        }
        if (entry->mPlatform == kRunningPlatform) {
            AddResourceSize(entry->GetByteSize());
            if (K3Effect* effect = entry->CreateEffect(*this)) Keep(effect, entry->mVariance);
        }
        mData.PushBack(entry);
        if (!s.EndBlock()) return refuse(which + " overruns its block; the binary is refused.");
    }
    return eMetaOp_Succeed;
}

// ---- managers

K3Effect* K3EffectManagerImpl::CreateEffect(int32_t, int32_t, uint32_t, uint32_t) { return nullptr; }

Handle<K3EffectBinary> K3EffectManagerFXBImpl::GetEffectBinaryHandle(int32_t type, uint32_t features, int32_t quality) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    if (!info) return Handle<K3EffectBinary>();
    Symbol name;
    BuildEffectBinaryName(name, Symbol(info->mpName), features, quality);
    name.Concat(".");
    name.Concat(::GetMetaClassDescription<K3EffectBinary>()->GetExtension());
    return Handle<K3EffectBinary>(ResourceAddress(name));
}
