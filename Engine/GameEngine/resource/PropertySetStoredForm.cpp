// The description of PropertySet, its stored form and its JSON reader.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "Platform/Json.h"
#include "core/CRC32.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/ValueTypes.h"
#include "stream/DataStream.h"
#include "resource/PropertySet.h"

namespace {

using KeyInfo = PropertySet::KeyInfo;

bool Storable(const PropertyValue& value) {
    return value.HasValue() && !(value.GetDescription()->mFlags & MetaFlag_NotSerialized);
}

// A count read from the stream must fit in what is left to read (one byte at least each).
bool CountFits(MetaStreamInterface* s, uint32_t count) {
    const uint64_t left = s->GetBytesLeft();
    return left == MetaStreamInterface::kBytesLeftUnknown || count <= left;
}

int SerializeValue(void* value, MetaClassDescription* desc, MetaStreamInterface* s) {
    void* cookie = s->BeginAnonObject(value);
    const int r = Meta::PerformOperation(value, desc, nullptr, MetaOperation_Serialize, s);
    s->EndAnonObject(cookie);
    return r;
}

int WriteSet(PropertySet& set, MetaStreamInterface* s) {
    uint32_t version = PropertySet::kStoredVersion;
    uint32_t flags = set.mPropertyFlags & ~PropertySet::kRuntimeOnlyFlags;
    bool ok = s->Serialize4Bytes(&version) && s->Serialize4Bytes(&flags);
    ok = ok && set.SerializeParents(s);

    std::map<Symbol, std::vector<std::pair<Symbol, KeyInfo*>>> groups; // by type, keys ascending
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    for (Symbol key : keys) {
        KeyInfo* info = set.GetKeyInfo(key, PropertySet::eKeyMode_Own);
        if (info && Storable(info->mValue))
            groups[info->mValue.GetDescription()->GetNameSymbol()].emplace_back(key, info);
    }
    uint32_t groupCount = uint32_t(groups.size());
    ok = ok && s->Serialize4Bytes(&groupCount);
    for (auto& [type, members] : groups) {
        if (!ok) break;
        void* cookie = s->BeginAnonObject(nullptr);
        Symbol typeName = type;
        uint32_t count = uint32_t(members.size());
        ok = s->SerializeSymbol(&typeName) && s->BeginBlock() && s->Serialize4Bytes(&count);
        for (auto& [key, info] : members) {
            if (!ok) break;
            Symbol keyName = key;
            ok = s->SerializeSymbol(&keyName) &&
                 SerializeValue(info->mValue.GetData(), info->mValue.GetDescription(), s) != eMetaOp_Fail;
        }
        ok = s->EndBlock() && ok;
        s->EndAnonObject(cookie);
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ReadGroup(PropertySet& set, MetaStreamInterface* s) {
    Symbol typeName;
    if (!s->SerializeSymbol(&typeName) || !s->BeginBlock()) return eMetaOp_Fail;
    MetaClassDescription* desc = MetaClassDescription::FindBySymbol(typeName);
    if (!desc) {
        // Descriptions are built on first use: the basic types must be findable by name
        // before a set that holds them is first read.
        RegisterIntrinsicMetaClasses();
        RegisterValueTypeMetaClasses();
        desc = MetaClassDescription::FindBySymbol(typeName);
    }
    if (!desc || (desc->mFlags & MetaFlag_NotSerialized) || !desc->mLifecycle.mpConstruct) {
        // A value type this build does not know: skip its keys, and say the set read is
        // not the one stored.
        s->SkipToEndOfBlock();
        s->SetStreamFlags(s->GetStreamFlags() | MetaStreamInterface::eStreamFlag_Corrected);
        return s->EndBlock() ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    uint32_t count = 0;
    if (!s->Serialize4Bytes(&count) || !CountFits(s, count)) return eMetaOp_Fail;
    for (uint32_t i = 0; i < count; ++i) {
        Symbol key;
        PropertyValue value;
        if (!s->SerializeSymbol(&key) || !value.SetValue(desc, nullptr)) return eMetaOp_Fail;
        if (SerializeValue(value.GetData(), desc, s) == eMetaOp_Fail) return eMetaOp_Fail;
        PropertySet::KeyInfo* info = set.GetKeyInfo(key, PropertySet::eKeyMode_Own);
        if (!info) info = set.CreateOwnKey(key);
        if (!info) return eMetaOp_Fail;
        // Moved, not copied: a value that is itself a set would otherwise be copied once
        // per level above it.
        info->TakeValue(&set, value);
    }
    return s->EndBlock() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Sets read inside sets on this thread: each level is a few calls deep on the stack.
thread_local int tNestedSetReads = 0;

struct NestedSetRead {
    NestedSetRead() { ++tNestedSetReads; }
    ~NestedSetRead() { --tNestedSetReads; }
};

int ReadSet(PropertySet& set, MetaStreamInterface* s) {
    if (tNestedSetReads >= PropertySet::kMaxNestedSets) return eMetaOp_Fail;
    NestedSetRead level;
    uint32_t version = 0;
    uint32_t flags = 0;
    if (!s->Serialize4Bytes(&version) || version != PropertySet::kStoredVersion) return eMetaOp_Fail;
    if (!s->Serialize4Bytes(&flags)) return eMetaOp_Fail;
    set.mPropVersion = version;
    set.mPropertyFlags = (flags & ~PropertySet::kRuntimeOnlyFlags) | (set.mPropertyFlags & PropertySet::kRuntimeOnlyFlags);
    if (!set.SerializeParents(s)) return eMetaOp_Fail;
    uint32_t groupCount = 0;
    if (!s->Serialize4Bytes(&groupCount) || !CountFits(s, groupCount)) return eMetaOp_Fail;
    for (uint32_t i = 0; i < groupCount; ++i) {
        void* cookie = s->BeginAnonObject(nullptr);
        const int r = ReadGroup(set, s);
        s->EndAnonObject(cookie);
        if (r == eMetaOp_Fail) return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

int PropertySetEquivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaEquivalenceArgs*>(arg);
    if (!obj || !args || !args->mpOther) return eMetaOp_Fail;
    args->mbEqual = static_cast<PropertySet*>(obj)->IsEquivalentTo(*static_cast<const PropertySet*>(args->mpOther));
    return eMetaOp_Succeed;
}

int PropertySetObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaObjectCrcArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    auto& set = *static_cast<PropertySet*>(obj);
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    bool ok = true;
    for (Symbol key : keys) {
        const uint64_t crc = key.GetCRC();
        args->mCrc = CRC32_Compute(args->mCrc, &crc, sizeof(crc));
        KeyInfo* info = set.GetKeyInfo(key, PropertySet::eKeyMode_Own);
        if (!info->mValue.HasValue()) continue;
        if (Meta::PerformOperation(info->mValue.GetData(), info->mValue.GetDescription(), nullptr,
                                   MetaOperation_ObjectCrc, args) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int PropertySetPreload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<PropertySet*>(obj)->PreloadDependants(arg);
    return eMetaOp_Succeed;
}

void* NewSet() { return new PropertySet(); }
void DeleteSet(void* obj) { delete static_cast<PropertySet*>(obj); }

} // namespace

int PropertySet::MetaOperation_Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !s) return eMetaOp_Fail;
    auto& set = *static_cast<PropertySet*>(obj);
    if (s->IsWrite()) return WriteSet(set, s);
    return ReadSet(set, s);
}

void PropertySet::BuildMetaClass(MetaClassDescription& d) {
    // Sets come from their pool, also when made through the description.
    d.mLifecycle.mpNew = &NewSet;
    d.mLifecycle.mpDelete = &DeleteSet;
    d.InstallOperation(::MetaOperation_Serialize, &PropertySet::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_Equivalence, &PropertySetEquivalence);
    d.InstallOperation(MetaOperation_ObjectCrc, &PropertySetObjectCrc);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PropertySetPreload);
    InstallHandleOperations(d);
}

PropertySet::KeyInfo* PropertySet::CreateOwnKey(Symbol key) { return CreateOwn(key); }

bool PropertySet::IsEquivalentTo(const PropertySet& other) const {
    if (mKeyMap.size() != other.mKeyMap.size() || !SameParents(other)) return false;
    for (const auto& [key, info] : mKeyMap) {
        KeyInfo* theirs = other.FindOwn(key);
        if (!theirs || theirs->mValue.GetDescription() != info->mValue.GetDescription()) return false;
        if (!info->mValue.HasValue()) continue;
        MetaEquivalenceArgs args;
        args.mpOther = theirs->mValue.GetData();
        Meta::PerformOperation(info->mValue.GetData(), info->mValue.GetDescription(), nullptr, MetaOperation_Equivalence,
                               &args);
        if (!args.mbEqual) return false;
    }
    return true;
}

// ---------------------------------------------------------------- JSON

namespace {

constexpr std::string_view kSymbolPrefix = "#symbol:";

bool ParseSymbolText(const std::string& text, Symbol* out) {
    if (text.size() != kSymbolPrefix.size() + 16 || text.compare(0, kSymbolPrefix.size(), kSymbolPrefix) != 0)
        return false;
    uint64_t value = 0;
    for (size_t i = kSymbolPrefix.size(); i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = (value << 4) | uint64_t(digit);
    }
    *out = Symbol(value);
    return true;
}

} // namespace

bool PropertySet::ReadJSON(const Ptr<DataStream>& stream) {
    if (!stream) return false;
    const uint64_t size = stream->GetSize();
    if (size == 0 || size > kMaxJSONSize) return false;
    std::string text(size_t(size), '\0');
    if (!stream->ReadExact(0, text.data(), uint32_t(size))) return false;
    return ReadJSONText(text.data(), text.size());
}

bool PropertySet::ReadJSONText(const char* text, size_t n) {
    if (!text || n == 0) return false;
    plat::JsonValue doc;
    if (!plat::JsonParse(text, n, &doc, 64) || doc.mType != plat::JsonValue::eObject) return false;
    for (size_t i = 0; i < doc.mItems.size(); ++i) {
        const Symbol key(std::string_view(doc.mKeys[i]));
        const plat::JsonValue& v = doc.mItems[i];
        switch (v.mType) {
        case plat::JsonValue::eString: {
            Symbol symbol;
            if (ParseSymbolText(v.mText, &symbol)) SetKeyValue(key, symbol, true);
            else SetKeyValue(key, String(v.mText.data(), v.mText.size()), true);
            break;
        }
        case plat::JsonValue::eBool:
            SetKeyValue(key, v.mBool, true);
            break;
        case plat::JsonValue::eInteger:
            if (v.mInteger >= std::numeric_limits<int32_t>::min() && v.mInteger <= std::numeric_limits<int32_t>::max())
                SetKeyValue(key, int32_t(v.mInteger), true);
            else
                SetKeyValue(key, float(v.mInteger), true);
            break;
        case plat::JsonValue::eNumber:
            SetKeyValue(key, float(v.mNumber), true);
            break;
        default: // null, nested objects and arrays carry no key value
            break;
        }
    }
    return true;
}
