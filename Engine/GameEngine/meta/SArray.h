#pragma once
// SArray<T,N>: exactly N elements of T in place, element 0 first, and nothing else (no
// count, no heap block, no ContainerInterface). Default construction value-initialises
// every element, so plain elements start as zero.
//
// Reflection: "SArray<T,N>", no flags, no members, operations Serialize (the N elements in
// place, no count; a read goes on past a failed element only when elements are stored as
// their own fixed bytes, else it stops at the first failure) and
// SerializedVersionInfo (from the name alone).
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "meta/ContainerMeta.h"
#include "meta/Meta.h"

template <class T, int32_t N> struct SArray {
    static_assert(N > 0, "an SArray holds at least one element");
    using value_type = T;

    static constexpr int32_t GetSize() { return N; }
    T& operator[](int32_t i) { return mData[i]; }
    const T& operator[](int32_t i) const { return mData[i]; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }

    friend bool operator==(const SArray& a, const SArray& b) {
        for (int32_t i = 0; i < N; ++i)
            if (!(a.mData[i] == b.mData[i])) return false;
        return true;
    }

    T mData[N]{};
};

namespace SArrayMeta {

template <class A> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename A::value_type;
    auto* a = static_cast<A*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!a || !s) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Serialize);
    s->BeginObject("SArray");
    s->SetObjectAsArrayType();
    bool ok = true;
    // An element stored as its own fixed bytes cannot leave the read out of step, so the
    // others are still read after one fails. Any other element stops the read at the first
    // failure: what follows it cannot be trusted (a damaged String length).
    constexpr bool kReadOnAfterFailure = ContainerMeta::StoresOwnBytes<T>::value || std::is_same_v<T, MetaLong> ||
                                         std::is_same_v<T, MetaULong>;
    for (T& e : *a) {
        if (!ok && !kReadOnAfterFailure && !s->IsWrite()) break;
        void* cookie = s->BeginAnonObject(&e);
        ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s));
        s->EndAnonObject(cookie);
    }
    s->EndObject("SArray");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace SArrayMeta

template <class T, int32_t N> struct MetaClassTraits<SArray<T, N>> {
    static String Name() {
        return ContainerMeta::TemplateName("SArray", {ContainerMeta::NameOf<T>(), std::to_string(N)});
    }
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.InstallOperation(MetaOperation_Serialize, &SArrayMeta::Serialize<SArray<T, N>>);
        d.InstallOperation(MetaOperation_SerializedVersionInfo, &ContainerMeta::VersionInfoByName);
        d.mMinStoredSize = uint32_t(N) * Meta::GetMinStoredSize(::GetMetaClassDescription<T>());
    }
};
