#include "anim/Animation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimationMixerBase.h"
#include "anim/KeyDataLoadContext.h"
#include "anim/KeyframedValue.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"

namespace {

using Base = AnimationValueInterfaceBase;

constexpr size_t kBlockAlignment = 32;
// Every stored value takes at least one byte, so a count the bytes left cannot hold lies.
constexpr uint32_t kMinValueBytes = 1;
// The most a value's key data can take beyond its stored bytes: the 32-byte alignment
// before it and its pieces' rounding (three pieces rounded up to 4, or pose data of S
// stored bytes after its 4-byte size rounded up to 32).
constexpr uint64_t kKeyDataSlackPerValue = 31 + 31;
// The most type entries made room for before they are read.
constexpr uint32_t kTypesReservedAhead = 256;

// The description of an animated value class a stored type names, or null when none
// matches or it cannot make an object (an interface).
MetaClassDescription* FindValueClass(Symbol type) {
    MetaClassDescription* desc = MetaClassDescription::FindBySymbol(type);
    if (!desc || !desc->mLifecycle.mpNew || !desc->mLifecycle.mpConstruct || desc->mClassSize == 0) return nullptr;
    return desc->IsDerivedFrom(GetMetaClassDescription<Base>()) ? desc : nullptr;
}

Base* AsValue(void* object, MetaClassDescription* desc) {
    return static_cast<Base*>(desc->CastToBase(object, GetMetaClassDescription<Base>()));
}

uint64_t AlignUp(uint64_t n, uint64_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// A stored value: the compressed ones read their keys into the key-data block, the others
// through their own Serialize.
bool LoadValue(Base& value, KeyDataLoadContext& context, uint16_t param) {
    if (value.ReadsKeyData()) return value.LoadKeyData(context, param);
    return value.Serialize(context.mpStream, param) != eMetaOp_Fail;
}

// ---- installed operations

int SerializeAnimation(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<Animation*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg)) ? eMetaOp_Succeed
                                                                                             : eMetaOp_Fail;
}

int AddAnimationToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<Animation*>(obj)->AddToChore(*static_cast<AddToChoreContext*>(arg));
}

int GetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<Animation*>(obj)->mLength;
    return eMetaOp_Succeed;
}

int SetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<Animation*>(obj)->mName = Symbol(*static_cast<const String*>(arg));
    return eMetaOp_Succeed;
}

int ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    int result = Meta::MetaOperation_ObjectCrc(obj, desc, member, arg);
    for (const Ptr<Base>& value : static_cast<Animation*>(obj)->GetValues()) {
        if (!value) continue;
        if (Meta::PerformOperation(value->GetObjectPtr(), value->GetMetaClassDescription(), nullptr,
                                   MetaOperation_ObjectCrc, arg) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

int AttachAnimation(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<Animation*>(obj)->AttachToHandle(static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

} // namespace

Animation::~Animation() {
    ClearValues();
    mpHandle = nullptr;
}

void Animation::MoveConstruct(Animation& source) {
    if (&source == this) return;
    ClearValues();
    mName = source.mName;
    mLength = source.mLength;
    mValues = std::move(source.mValues);
    source.mValues = ValueList();
    mpValueBlock = std::exchange(source.mpValueBlock, nullptr);
    mValueBlockSize = std::exchange(source.mValueBlockSize, 0u);
    mpKeyDataBlock = std::exchange(source.mpKeyDataBlock, nullptr);
}

Ptr<AnimationValueInterfaceBase> Animation::FindValue(Symbol name, MetaClassDescription* type,
                                                      uint32_t classNumber) const {
    for (const Ptr<Base>& value : mValues) {
        if (!value || value->mName != name) continue;
        if (type && value->GetValueType() != type) continue;
        if (classNumber != 0 && value->GetFlagsHighByte() != classNumber) continue;
        return value;
    }
    return nullptr;
}

Ptr<AnimationValueInterfaceBase> Animation::AddKeyframedFloatValue(Symbol name, uint32_t classNumber) {
    MetaClassDescription* desc = ::GetMetaClassDescription<KeyframedValue<float>>();
    auto* value = static_cast<KeyframedValue<float>*>(desc->NewObject());
    if (!value) return nullptr;
    value->SetName(name);
    value->SetFlagsHighByte(classNumber);
    value->AnimationValueInterfaceBase::SetFlags(AnimationValueInterfaceBase::eValueTransientProperty);
    if (!AddValue(value)) {
        desc->DeleteObject(value);
        return nullptr;
    }
    return value;
}

bool Animation::AddValue(AnimationValueInterfaceBase* value) {
    if (!value) return true;
    return mValues.PushBack(Ptr<Base>(value)) != nullptr;
}

void Animation::RemoveValue(Ptr<AnimationValueInterfaceBase>& value) {
    Base* target = value.get();
    if (!target) return;
    for (int32_t i = 0; i < mValues.GetSize(); ++i) {
        if (mValues[i].get() != target) continue;
        mValues.RemoveElement(i);
        value = nullptr;
        ReleaseValue(target);
        return;
    }
}

bool Animation::InValueBlock(const void* object) const {
    const auto* p = static_cast<const uint8_t*>(object);
    const auto* block = static_cast<const uint8_t*>(mpValueBlock);
    return block && p >= block && p < block + mValueBlockSize;
}

void Animation::ReleaseValue(AnimationValueInterfaceBase* value) {
    if (!value) return;
    // A value inside the block has its base part there too.
    if (InValueBlock(value)) {
        value->~Base();
        return;
    }
    if (value->HasFlags(Base::eValueNotOwned)) return;
    value->GetMetaClassDescription()->DeleteObject(value->GetObjectPtr());
}

void Animation::ClearValues() {
    // Taken out first, so a value's destructor never sees a half-cleared list.
    ValueList values = std::move(mValues);
    mValues = ValueList();
    for (Ptr<Base>& value : values) ReleaseValue(std::exchange(value, nullptr).get());
    FreeBlocks();
    mLength = 0.0f;
}

void Animation::FreeBlocks() {
    EngineHeap::Free(std::exchange(mpValueBlock, nullptr));
    EngineHeap::Free(std::exchange(mpKeyDataBlock, nullptr));
    mValueBlockSize = 0;
}

bool Animation::HasAdditiveValues() {
    for (const Ptr<Base>& value : mValues) {
        if (!value) continue;
        if (value->HasFlags(Base::eValueListDirty)) AnimationMixer_SortValuesIfNonNull(value.get());
        if (value->HasFlags(Base::eValueAdditive)) return true;
    }
    return false;
}

bool Animation::HasValueOfClass(uint32_t classNumber) const {
    for (const Ptr<Base>& value : mValues)
        if (value && value->GetFlagsHighByte() == classNumber) return true;
    return false;
}

bool Animation::AreAllValuesConstant() const {
    for (const Ptr<Base>& value : mValues)
        if (value && !value->IsConstantValue()) return false;
    return true;
}

bool Animation::AreAllValuesEmpty() const {
    for (const Ptr<Base>& value : mValues)
        if (value && !value->IsEmptyValue()) return false;
    return true;
}

// ---- stored form

int Animation::AddToChore(AddToChoreContext& context) {
    AddToChoreGatherer gatherer(context, GetHandle());
    for (const Ptr<Base>& value : mValues) gatherer.Add(value.get());
    return gatherer.Finish();
}

bool Animation::Serialize(MetaStreamInterface& stream) {
    if (!stream.IsWrite()) return Load(stream);
    mVersion = kCurrentVersion;
    bool ok = Meta::MetaOperation_Serialize(this, ::GetMetaClassDescription<Animation>(), nullptr, &stream) != eMetaOp_Fail;
    // The values are not written, so the count says none: a reader must not expect any.
    uint32_t count = 0;
    BeginValueBlock(stream);
    ok = stream.BeginBlock() && ok;
    ok = stream.Serialize4Bytes(&count) && ok;
    ok = stream.EndBlock() && ok;
    stream.EndObject(kValueBlockName);
    return ok;
}

// The block is an array of its own in JSON, so a reader sees where it ends as it does in
// the binary form (no-ops there).
void Animation::BeginValueBlock(MetaStreamInterface& stream) {
    stream.BeginObject(kValueBlockName);
    stream.SetObjectAsArrayType();
}

bool Animation::Load(MetaStreamInterface& stream) {
    ClearValues();
    if (Meta::MetaOperation_Serialize(this, ::GetMetaClassDescription<Animation>(), nullptr, &stream) == eMetaOp_Fail) return false;
    if (mVersion < 0 || mVersion > kCurrentVersion) return false;
    // A length that is no time (no number, infinite or negative) could never be played out.
    if (!std::isfinite(mLength) || mLength < 0.0f) {
        if (ConsoleBase* console = GetEngineConsole())
            console->WriteMessage(0, "Animation",
                                  String::Format("animation %s refused: its length %g is no time\n",
                                                 mName.DisplayText().c_str(), double(mLength))
                                      .c_str());
        mLength = 0.0f;
        return false;
    }
    BeginValueBlock(stream);
    bool ok = stream.BeginBlock();
    if (ok) {
        // The length came from the members; keep it over a failed block (ClearValues zeroes it).
        const float length = mLength;
        ok = LoadBlock(stream);
        if (!ok) ClearValues();
        mLength = length;
        ok = stream.EndBlock() && ok;
    }
    stream.EndObject(kValueBlockName);
    return ok;
}

bool Animation::LoadBlock(MetaStreamInterface& stream) {
    uint32_t count = 0;
    if (!stream.Serialize4Bytes(&count)) return false;
    // The written form ends here: an animation stored without its values.
    if (mVersion == kCurrentVersion && stream.GetBytesLeft() == 0) return true;
    // No values: nothing that follows can add any.
    if (count == 0) return true;
    if (count > uint32_t(INT32_MAX)) return false;
    if (!mValues.Reserve(ContainerMeta::ReserveFor(&stream, int32_t(count), kMinValueBytes))) return false;
    const bool ok = mVersion == 4 ? LoadVersion4(stream, count) : LoadGroups(stream, count);
    return ok && LoadFlagsAndNames(stream, count);
}

bool Animation::LoadVersion4(MetaStreamInterface& stream, uint32_t count) {
    struct TypeEntry {
        MetaClassDescription* desc;
        uint16_t count;
        uint16_t param;
    };
    uint32_t keyDataSize = 0, typeCount = 0;
    if (!stream.Serialize4Bytes(&keyDataSize) || !stream.Serialize4Bytes(&typeCount)) return false;
    if (!ContainerMeta::CountFits(&stream, int32_t(std::min<uint32_t>(typeCount, INT32_MAX)), 12)) return false;
    // Grown as the entries arrive: the bytes left of a compressed section are a promise.
    std::vector<TypeEntry> types;
    types.reserve(std::min<uint32_t>(typeCount, kTypesReservedAhead));
    uint64_t blockSize = 0, values = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        Symbol type;
        TypeEntry entry{};
        if (!stream.SerializeSymbol(&type) || !stream.Serialize2Bytes(&entry.count) ||
            !stream.Serialize2Bytes(&entry.param))
            return false;
        entry.desc = FindValueClass(type);
        if (!entry.desc) return false;
        // Positions follow each other by object size, each group on its type's alignment.
        blockSize = AlignUp(blockSize, entry.desc->mClassAlign) + uint64_t(entry.count) * entry.desc->mClassSize;
        values += entry.count;
        types.push_back(entry);
    }
    if (values < count || values > uint64_t(INT32_MAX) ||
        !ContainerMeta::CountFits(&stream, int32_t(values), kMinValueBytes))
        return false;
    // The key data comes from the stored bytes: a total beyond what they could fill lies.
    const uint64_t bytesLeft = stream.GetBytesLeft();
    if (bytesLeft != MetaStreamInterface::kBytesLeftUnknown &&
        keyDataSize > bytesLeft + (values + 1) * kKeyDataSlackPerValue)
        return false;
    if (blockSize > UINT32_MAX) return false;
    if (blockSize > 0) {
        mpValueBlock = EngineHeap::Alloc(size_t(blockSize), kBlockAlignment);
        if (!mpValueBlock) return false;
        mValueBlockSize = uint32_t(blockSize);
    }
    if (keyDataSize > 0) {
        mpKeyDataBlock = EngineHeap::Alloc(keyDataSize, kBlockAlignment);
        if (!mpKeyDataBlock) return false;
    }
    KeyDataLoadContext context{&stream, static_cast<uint8_t*>(mpKeyDataBlock), keyDataSize, 0};
    uint64_t position = 0;
    for (const TypeEntry& entry : types) {
        position = AlignUp(position, entry.desc->mClassAlign);
        for (uint32_t i = 0; i < entry.count; ++i, position += entry.desc->mClassSize) {
            void* object = static_cast<uint8_t*>(mpValueBlock) + position;
            entry.desc->ConstructObject(object);
            Base* value = AsValue(object, entry.desc);
            if (!mValues.PushBack(Ptr<Base>(value))) {
                value->~Base();
                return false;
            }
            context.AlignTo32();
            if (!LoadValue(*value, context, entry.param)) return false;
        }
    }
    return true;
}

bool Animation::LoadGroups(MetaStreamInterface& stream, uint32_t count) {
    uint32_t typeCount = 0;
    if (!stream.Serialize4Bytes(&typeCount)) return false;
    // Without a key-data block: a value that needs one cannot load here.
    KeyDataLoadContext context{&stream, nullptr, 0, 0};
    uint64_t values = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        Symbol type;
        if (mVersion == 0) {
            String name;
            if (!stream.SerializeString(&name)) return false;
            type = Symbol(name);
        } else if (!stream.SerializeSymbol(&type)) {
            return false;
        }
        MetaClassDescription* desc = FindValueClass(type);
        uint32_t groupCount = 0;
        if (!desc || !stream.Serialize4Bytes(&groupCount)) return false;
        if (!ContainerMeta::CountFits(&stream, int32_t(std::min<uint32_t>(groupCount, INT32_MAX)), kMinValueBytes))
            return false;
        for (uint32_t i = 0; i < groupCount; ++i) {
            void* object = desc->NewObject();
            if (!object) return false;
            Base* value = AsValue(object, desc);
            if (!mValues.PushBack(Ptr<Base>(value))) {
                desc->DeleteObject(object);
                return false;
            }
            if (value->ReadsKeyData() || !LoadValue(*value, context, 0)) return false;
        }
        values += groupCount;
    }
    return values >= count;
}

bool Animation::LoadFlagsAndNames(MetaStreamInterface& stream, uint32_t count) {
    constexpr uint32_t kPropertyKinds = Base::eValueRuntimeProperty | Base::eValueTransientProperty;
    if (mVersion >= 3) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t flags = 0;
            if (!stream.Serialize4Bytes(&flags)) return false;
            mValues[int32_t(i)]->mFlags = flags;
            if (!(flags & kPropertyKinds)) {
                mValues[int32_t(i)]->mFlags |= Base::eValueRuntimeProperty;
                stream.SetStreamFlags(stream.GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
            }
        }
    } else {
        // No flag words stored: the values' own flags decide.
        for (const Ptr<Base>& value : mValues)
            if (!value->HasFlags(kPropertyKinds)) value->SetFlags(Base::eValueRuntimeProperty);
    }
    if (mVersion < 2) return true;
    uint16_t namesOmitted = 0;
    if (!stream.Serialize2Bytes(&namesOmitted)) return false;
    if (namesOmitted != 0) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (!stream.SerializeSymbol(&mValues[int32_t(i)]->mName)) return false;
    return true;
}

// ---- description

void Animation::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Animation, mVersion, 0);
    GE_META_MEMBER(d, Animation, mFlags, 0);
    GE_META_MEMBER(d, Animation, mName, 0);
    GE_META_MEMBER(d, Animation, mLength, 0);
    GE_META_MEMBER(d, Animation, mAdditiveMask, 0);
    GE_META_MEMBER(d, Animation, mValues, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Animation, mToolProps, MemberFlag_NoEquivalence);
    d.InstallOperation(MetaOperation_AddToChore, &AddAnimationToChore);
    d.InstallOperation(MetaOperation_GetLength, &GetLength);
    d.InstallOperation(MetaOperation_ObjectCrc, &ObjectCrc);
    d.InstallOperation(MetaOperation_SetObjectName, &SetObjectName);
    d.InstallOperation(MetaOperation_Serialize, &SerializeAnimation);
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachAnimation);
}

bool Animation::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet none;
    return MergeDefaultsIntoPropertyResource(location, "module_animation.prop", none);
}
