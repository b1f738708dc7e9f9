#include "meta/IntrinsicTypes.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meta/DebugString.h"
#include "meta/EnumBase.h"
#include "meta/Flags.h"
#include "meta/Meta.h"
#include "core/CRC32.h"
#include "meta/MetaStreamInterface.h"
#include "meta/PtrBase.h"

namespace {

// In-memory type of a described value: the tags are 32-bit words.
template <class T> struct Stored { using type = T; };
template <> struct Stored<MetaLong> { using type = int32_t; };
template <> struct Stored<MetaULong> { using type = uint32_t; };
template <class T> using StoredT = typename Stored<T>::type;

template <class T> StoredT<T>& Value(void* obj) { return *static_cast<StoredT<T>*>(obj); }
template <class T> const StoredT<T>& Value(const void* obj) { return *static_cast<const StoredT<T>*>(obj); }

template <class T> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !s) return eMetaOp_Fail;
    using V = StoredT<T>;
    bool ok;
    if constexpr (std::is_same_v<V, bool>) ok = s->SerializeBool(static_cast<bool*>(obj));
    else if constexpr (std::is_same_v<V, float>) ok = s->SerializeFloat(static_cast<float*>(obj));
    else if constexpr (std::is_same_v<V, double>) ok = s->SerializeDouble(static_cast<double*>(obj));
    else if constexpr (sizeof(V) == 1) ok = s->Serialize1Byte(obj);
    else if constexpr (sizeof(V) == 2) ok = s->Serialize2Bytes(obj);
    else if constexpr (sizeof(V) == 4) ok = s->Serialize4Bytes(obj);
    else ok = s->Serialize8Bytes(obj);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T> int ToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    using V = StoredT<T>;
    const V v = Value<T>(obj);
    // "%f" of the largest double is 309 digits and ".000000": the text is never cut.
    char buf[352];
    if constexpr (std::is_same_v<V, bool>) std::snprintf(buf, sizeof buf, "%s", v ? "true" : "false");
    else if constexpr (std::is_floating_point_v<V>) std::snprintf(buf, sizeof buf, "%f", double(v));
    else if constexpr (std::is_same_v<V, int64_t>) std::snprintf(buf, sizeof buf, "%" PRId64, v);
    else if constexpr (std::is_same_v<V, uint64_t>) std::snprintf(buf, sizeof buf, "%" PRIu64, v);
    else if constexpr (std::is_signed_v<V>) std::snprintf(buf, sizeof buf, "%d", int(v));
    else std::snprintf(buf, sizeof buf, "%u", unsigned(v));
    *static_cast<String*>(arg) = buf;
    return eMetaOp_Succeed;
}

template <class T> int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    const String& text = *static_cast<const String*>(arg);
    const char* c = text.c_str();
    using V = StoredT<T>;
    if constexpr (std::is_same_v<T, bool>) {
        Value<T>(obj) = text == "true" || text == "1" || text == "True" || text == "TRUE" || text == "t" ||
                        text == "T";
    } else if constexpr (std::is_same_v<T, MetaLong>) {
        Value<T>(obj) = static_cast<int32_t>(std::strtol(c, nullptr, 10));
    } else if constexpr (std::is_same_v<T, MetaULong>) {
        Value<T>(obj) = static_cast<uint32_t>(std::strtoul(c, nullptr, 10));
    } else if constexpr (std::is_floating_point_v<V>) {
        Value<T>(obj) = static_cast<V>(std::atof(c));
    } else if constexpr (std::is_same_v<V, uint64_t>) {
        uint64_t v = 0;
        for (char ch : text) {
            if (ch < '0' || ch > '9') return eMetaOp_Fail;
            v = v * 10 + uint64_t(ch - '0');
        }
        Value<T>(obj) = v;
    } else {
        Value<T>(obj) = static_cast<V>(std::atoi(c));
    }
    return eMetaOp_Succeed;
}

template <class T> int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaEquivalenceArgs*>(arg);
    if (!a) return eMetaOp_Fail;
    a->mbEqual = obj && a->mpOther && Value<T>(obj) == Value<T>(a->mpOther);
    return obj && a->mpOther ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T> int ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaObjectCrcArgs*>(arg);
    if (!obj || !a) return eMetaOp_Fail;
    a->mCrc = CRC32_Compute(a->mCrc, obj, sizeof(StoredT<T>));
    return eMetaOp_Succeed;
}

const MetaConvertFromArgs* ConvertArgs(void* obj, void* arg) {
    auto* a = static_cast<const MetaConvertFromArgs*>(arg);
    return obj && a && a->mpFromObject && a->mpFromObjDescription ? a : nullptr;
}

// unsigned long from int only.
int ULongConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    const MetaConvertFromArgs* a = ConvertArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    if (a->mpFromObjDescription == GetMetaClassDescription<int32_t>()) {
        std::memcpy(obj, a->mpFromObject, 4);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, m, arg);
}

// int from Flags, unsigned int and bool; anything else goes to the default, so that an
// enumeration still converts into an int.
int IntConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    const MetaConvertFromArgs* a = ConvertArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    MetaClassDescription* from = a->mpFromObjDescription;
    if (from == GetMetaClassDescription<Flags>() || from == GetMetaClassDescription<uint32_t>()) {
        std::memcpy(obj, a->mpFromObject, 4);
        return eMetaOp_Succeed;
    }
    if (from == GetMetaClassDescription<bool>()) {
        *static_cast<int32_t*>(obj) = *static_cast<const bool*>(a->mpFromObject) ? 1 : 0;
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, m, arg);
}

// Arithmetic, comparison, interpolation and operation 14 come from their installers
// (meta/ValueOperations.h).
enum : unsigned {
    kSerialize = 1, kToString = 2, kFromString = 4, kCrc = 16, kEquivalence = 32,
    kAll = kSerialize | kToString | kFromString | kCrc | kEquivalence,
};

template <class T, unsigned ops> void InstallNumeric(MetaClassDescription& d) {
    if constexpr (ops & kSerialize) {
        d.InstallOperation(MetaOperation_Serialize, &Serialize<T>);
        d.mMinStoredSize = sizeof(StoredT<T>); // bool: one character
    }
    if constexpr (ops & kToString) d.InstallOperation(MetaOperation_ToString, &ToString<T>);
    if constexpr (ops & kFromString) d.InstallOperation(MetaOperation_FromString, &FromString<T>);
    if constexpr (ops & kCrc) d.InstallOperation(MetaOperation_ObjectCrc, &ObjectCrc<T>);
    if constexpr (ops & kEquivalence) d.InstallOperation(MetaOperation_Equivalence, &Equivalence<T>);
}

// ---- String, DebugString, Symbol ----

int StringSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    return obj && s && s->SerializeString(static_cast<String*>(obj)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int StringToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = *static_cast<const String*>(obj);
    return eMetaOp_Succeed;
}

int StringFromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(obj) = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

int StringCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaObjectCrcArgs*>(arg);
    if (!obj || !a) return eMetaOp_Fail;
    const String& s = *static_cast<const String*>(obj);
    a->mCrc = CRC32_Compute(a->mCrc, s.data(), s.size());
    return eMetaOp_Succeed;
}

int StringEquivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaEquivalenceArgs*>(arg);
    if (!a) return eMetaOp_Fail;
    a->mbEqual = obj && a->mpOther && *static_cast<const String*>(obj) == *static_cast<const String*>(a->mpOther);
    return obj && a->mpOther ? eMetaOp_Succeed : eMetaOp_Fail;
}

int NeverConverts(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

// Stores the empty String; reads one String and drops it.
int DebugStringSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!s) return eMetaOp_Fail;
    String scratch;
    return s->SerializeString(&scratch) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DebugStringConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    const MetaConvertFromArgs* a = ConvertArgs(obj, arg);
    if (a && a->mpFromObjDescription == GetMetaClassDescription<String>()) {
        *static_cast<String*>(obj) = *static_cast<const String*>(a->mpFromObject);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, m, arg);
}

int SymbolSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    return obj && s && s->SerializeSymbol(static_cast<Symbol*>(obj)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The text is not kept, so a Symbol has no text form: empty, and done.
int SymbolToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<String*>(arg)->clear();
    return eMetaOp_Succeed;
}

int SymbolFromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<Symbol*>(obj) = Symbol(*static_cast<const String*>(arg));
    return eMetaOp_Succeed;
}

int SymbolEquivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaEquivalenceArgs*>(arg);
    if (!a) return eMetaOp_Fail;
    a->mbEqual = obj && a->mpOther && *static_cast<const Symbol*>(obj) == *static_cast<const Symbol*>(a->mpOther);
    return obj && a->mpOther ? eMetaOp_Succeed : eMetaOp_Fail;
}

int SymbolConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    const MetaConvertFromArgs* a = ConvertArgs(obj, arg);
    if (a && a->mpFromObjDescription == GetMetaClassDescription<String>()) {
        *static_cast<Symbol*>(obj) = Symbol(*static_cast<const String*>(a->mpFromObject));
        return eMetaOp_Succeed;
    }
    if (a && a->mpFromObjDescription == GetMetaClassDescription<Symbol>()) {
        *static_cast<Symbol*>(obj) = *static_cast<const Symbol*>(a->mpFromObject);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, m, arg);
}

int FlagsSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    return obj && s && s->Serialize4Bytes(&static_cast<Flags*>(obj)->mFlags) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace

void MetaClassTraits<bool>::Build(MetaClassDescription& d) {
    InstallNumeric<bool, kSerialize | kToString | kFromString | kCrc | kEquivalence>(d);
}
void MetaClassTraits<char>::Build(MetaClassDescription& d) { InstallNumeric<char, kAll>(d); }
void MetaClassTraits<unsigned char>::Build(MetaClassDescription& d) { InstallNumeric<unsigned char, kAll>(d); }
void MetaClassTraits<short>::Build(MetaClassDescription& d) {
    InstallNumeric<short, kSerialize | kCrc | kEquivalence>(d);
}
void MetaClassTraits<unsigned short>::Build(MetaClassDescription& d) {
    InstallNumeric<unsigned short, kSerialize | kToString | kCrc | kEquivalence>(d);
}
void MetaClassTraits<int32_t>::Build(MetaClassDescription& d) {
    InstallNumeric<int32_t, kAll>(d);
    d.InstallOperation(MetaOperation_ConvertFrom, &IntConvertFrom);
}
void MetaClassTraits<uint32_t>::Build(MetaClassDescription& d) {
    InstallNumeric<uint32_t, kSerialize | kToString | kFromString>(d);
}
void MetaClassTraits<MetaLong>::Build(MetaClassDescription& d) { InstallNumeric<MetaLong, kAll>(d); }
void MetaClassTraits<MetaULong>::Build(MetaClassDescription& d) {
    InstallNumeric<MetaULong, kAll>(d);
    d.InstallOperation(MetaOperation_ConvertFrom, &ULongConvertFrom);
}
void MetaClassTraits<int64_t>::Build(MetaClassDescription& d) { InstallNumeric<int64_t, kSerialize>(d); }
void MetaClassTraits<uint64_t>::Build(MetaClassDescription& d) {
    InstallNumeric<uint64_t, kSerialize | kToString | kFromString | kCrc>(d);
}
void MetaClassTraits<float>::Build(MetaClassDescription& d) { InstallNumeric<float, kAll>(d); }
void MetaClassTraits<double>::Build(MetaClassDescription& d) { InstallNumeric<double, kAll>(d); }

void MetaClassTraits<String>::Build(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &StringSerialize);
    d.mMinStoredSize = 4; // the length word
    d.InstallOperation(MetaOperation_ToString, &StringToString);
    d.InstallOperation(MetaOperation_FromString, &StringFromString);
    d.InstallOperation(MetaOperation_ObjectCrc, &StringCrc);
    d.InstallOperation(MetaOperation_Equivalence, &StringEquivalence);
    d.InstallOperation(MetaOperation_ConvertFrom, &NeverConverts);
}

void MetaClassTraits<Symbol>::Build(MetaClassDescription& d) {
    d.AddMember("mCrc64", MetaMemberOffset<Symbol>(&Symbol::mCrc64), &GetMetaClassDescription<uint64_t>);
    d.InstallOperation(MetaOperation_Equivalence, &SymbolEquivalence);
    d.InstallOperation(MetaOperation_ConvertFrom, &SymbolConvertFrom);
    d.InstallOperation(MetaOperation_ToString, &SymbolToString);
    d.InstallOperation(MetaOperation_FromString, &SymbolFromString);
    d.InstallOperation(MetaOperation_Serialize, &SymbolSerialize);
    d.mMinStoredSize = 8;
}

void DebugString::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ToString, &StringToString);
    d.InstallOperation(MetaOperation_FromString, &StringFromString);
    d.InstallOperation(MetaOperation_Serialize, &DebugStringSerialize);
    d.mMinStoredSize = 4;
    d.InstallOperation(MetaOperation_ObjectCrc, &StringCrc);
    d.InstallOperation(MetaOperation_ConvertFrom, &DebugStringConvertFrom);
}

void Flags::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Flags, mFlags, 0);
    d.InstallOperation(MetaOperation_Serialize, &FlagsSerialize);
    d.mMinStoredSize = 4;
}

void RegisterIntrinsicMetaClasses() {
    GetMetaClassDescription<float>();
    GetMetaClassDescription<double>();
    GetMetaClassDescription<bool>();
    GetMetaClassDescription<int32_t>();
    GetMetaClassDescription<uint32_t>();
    GetMetaClassDescription<char>();
    GetMetaClassDescription<short>();
    GetMetaClassDescription<MetaLong>();
    GetMetaClassDescription<unsigned char>();
    GetMetaClassDescription<unsigned short>();
    GetMetaClassDescription<MetaULong>();
    GetMetaClassDescription<String>();
    GetMetaClassDescription<int64_t>();
    GetMetaClassDescription<uint64_t>();
    GetMetaClassDescription<DebugString>();
    GetMetaClassDescription<Symbol>();
    GetMetaClassDescription<Flags>();
    GetMetaClassDescription<EnumBase>();
    GetMetaClassDescription<Ptr<PtrBase>>();
}

// ---- The intrinsic installers ----
// The builders above already carry these bodies; the installers attach them again in the
// start-up order, keeping whatever body a type already has for the id.

namespace {
template <class T> void IntrinsicInstallOn(int id, MetaOperationFn fn) {
    GetMetaClassDescription<T>()->InstallOperation(id, fn);
}
template <class T> void IntrinsicInstallSerialize() { IntrinsicInstallOn<T>(MetaOperation_Serialize, &Serialize<T>); }
template <class T> void IntrinsicInstallToString() { IntrinsicInstallOn<T>(MetaOperation_ToString, &ToString<T>); }
template <class T> void IntrinsicInstallFromString() { IntrinsicInstallOn<T>(MetaOperation_FromString, &FromString<T>); }
template <class T> void IntrinsicInstallCrc() { IntrinsicInstallOn<T>(MetaOperation_ObjectCrc, &ObjectCrc<T>); }
template <class T> void IntrinsicInstallEquivalence() { IntrinsicInstallOn<T>(MetaOperation_Equivalence, &Equivalence<T>); }
} // namespace

void InstallIntrinsicSerializeOperations() {
    IntrinsicInstallSerialize<float>();
    IntrinsicInstallSerialize<double>();
    IntrinsicInstallSerialize<bool>();
    IntrinsicInstallSerialize<int32_t>();
    IntrinsicInstallSerialize<uint32_t>();
    IntrinsicInstallSerialize<char>();
    IntrinsicInstallSerialize<short>();
    IntrinsicInstallSerialize<MetaLong>();
    IntrinsicInstallSerialize<unsigned char>();
    IntrinsicInstallSerialize<unsigned short>();
    IntrinsicInstallSerialize<MetaULong>();
    IntrinsicInstallOn<String>(MetaOperation_Serialize, &StringSerialize);
    IntrinsicInstallSerialize<int64_t>();
    IntrinsicInstallSerialize<uint64_t>();
}

void InstallToStringOperations() {
    IntrinsicInstallOn<String>(MetaOperation_ToString, &StringToString);
    IntrinsicInstallOn<DebugString>(MetaOperation_ToString, &StringToString);
    IntrinsicInstallToString<bool>();
    IntrinsicInstallToString<int32_t>();
    IntrinsicInstallToString<float>();
    IntrinsicInstallToString<double>();
    IntrinsicInstallToString<MetaULong>();
    IntrinsicInstallToString<uint32_t>();
    IntrinsicInstallToString<MetaLong>();
    IntrinsicInstallToString<unsigned char>();
    IntrinsicInstallToString<char>();
    IntrinsicInstallToString<unsigned short>();
    IntrinsicInstallToString<uint64_t>();
}

void InstallFromStringOperations() {
    IntrinsicInstallOn<String>(MetaOperation_FromString, &StringFromString);
    IntrinsicInstallOn<DebugString>(MetaOperation_FromString, &StringFromString);
    IntrinsicInstallFromString<bool>();
    IntrinsicInstallFromString<char>();
    IntrinsicInstallFromString<unsigned char>();
    IntrinsicInstallFromString<int32_t>();
    IntrinsicInstallFromString<uint32_t>();
    IntrinsicInstallFromString<float>();
    IntrinsicInstallFromString<double>();
    IntrinsicInstallFromString<MetaLong>();
    IntrinsicInstallFromString<MetaULong>();
    IntrinsicInstallFromString<uint64_t>();
}

void InstallIntrinsicCrcOperations() {
    IntrinsicInstallCrc<bool>();
    IntrinsicInstallCrc<char>();
    IntrinsicInstallCrc<unsigned char>();
    IntrinsicInstallCrc<short>();
    IntrinsicInstallCrc<unsigned short>();
    IntrinsicInstallCrc<int32_t>();
    IntrinsicInstallCrc<MetaLong>();
    IntrinsicInstallCrc<MetaULong>();
    IntrinsicInstallCrc<uint64_t>();
    IntrinsicInstallCrc<float>();
    IntrinsicInstallCrc<double>();
    IntrinsicInstallOn<String>(MetaOperation_ObjectCrc, &StringCrc);
}

void InstallEquivalenceOperations() {
    IntrinsicInstallEquivalence<bool>();
    IntrinsicInstallEquivalence<char>();
    IntrinsicInstallEquivalence<unsigned char>();
    IntrinsicInstallEquivalence<short>();
    IntrinsicInstallEquivalence<unsigned short>();
    IntrinsicInstallEquivalence<int32_t>();
    IntrinsicInstallEquivalence<MetaLong>();
    IntrinsicInstallEquivalence<MetaULong>();
    IntrinsicInstallEquivalence<float>();
    IntrinsicInstallEquivalence<double>();
    IntrinsicInstallOn<String>(MetaOperation_Equivalence, &StringEquivalence);
}

void InstallConvertFromOperations() {
    IntrinsicInstallOn<MetaULong>(MetaOperation_ConvertFrom, &ULongConvertFrom);
    IntrinsicInstallOn<int32_t>(MetaOperation_ConvertFrom, &IntConvertFrom);
    IntrinsicInstallOn<String>(MetaOperation_ConvertFrom, &NeverConverts);
}
