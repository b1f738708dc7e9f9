#pragma once
// GetMetaClassDescription<T>(): the one typed entry point into reflection. The first call
// builds T's description from MetaClassTraits<T>: the explicit type name (never a typeid
// name), the flags, the optional file extension, and a builder that adds members and
// operations. Size and a lifecycle table derived from T's constructors are stored before
// the builder runs, so a builder may replace lifecycle entries.
//
// Reflecting a class (see docs/reflection.md):
//   struct Foo : Bar {
//       int mCount; String mName;
//       GE_META_CLASS("Foo", 0)            // leaves the access at public
//   };
//   void Foo::BuildMetaClass(MetaClassDescription& d) {
//       GE_META_BASE(d, Foo, Bar);          // "Baseclass_Bar", flag 0x10
//       GE_META_MEMBER(d, Foo, mCount, 0);
//       GE_META_MEMBER(d, Foo, mName, MemberFlag_NoEquivalence);
//       d.InstallOperation(MetaOperation_ToString, &FooToString);
//   }
// Types that cannot hold the macro specialise MetaClassTraits<T> with the same four items
// (a template may give `static String Name()` in place of kName).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/EngineHeap.h"
#include "meta/MetaClassDescription.h"

template <class T> concept MetaHasExtension = requires { { T::kMetaExtension } -> std::convertible_to<const char*>; };
// Traits of a template (containers) may give the name as `static String Name()`, built from
// the element types' names, instead of a fixed kName.
template <class Traits> concept MetaHasBuiltName = requires { { Traits::Name() } -> std::convertible_to<String>; };

// A class that holds GE_META_CLASS itself (not only through a base, which would pass it
// off under the base's name).
template <class T> concept MetaDeclaresItself =
    requires { &T::MetaClassDeclaredHere; } &&
    std::is_same_v<decltype(&T::MetaClassDeclaredHere), void (T::*)() const>;

// Undefined for types without a description: asking for one is a compile error.
template <class T> struct MetaClassTraits;

// The statics declared by GE_META_CLASS (and optionally kMetaExtension).
template <class T> requires MetaDeclaresItself<T> struct MetaClassTraits<T> {
    static constexpr const char* kName = T::kMetaTypeName;
    static constexpr uint32_t kFlags = T::kMetaClassFlags;
    static constexpr const char* kExtension = [] {
        if constexpr (MetaHasExtension<T>) return T::kMetaExtension;
        else return static_cast<const char*>(nullptr);
    }();
    static void Build(MetaClassDescription& d) { T::BuildMetaClass(d); }
};

// Whether T has a description (its traits are visible here).
template <class T> concept MetaDescribed = requires { MetaClassTraits<T>::kFlags; };

#define GE_META_CLASS(NameText, FlagBits)                                                        \
public:                                                                                          \
    static constexpr const char* kMetaTypeName = NameText;                                       \
    static constexpr uint32_t kMetaClassFlags = FlagBits;                                        \
    void MetaClassDeclaredHere() const {}                                                        \
    static void BuildMetaClass(MetaClassDescription& d)

// A class whose objects can tell their complete type (the primary interface of a
// polymorphic family) gets a CastToConcrete entry.
template <class T> concept MetaKnowsConcreteType = std::is_polymorphic_v<T> && requires(T* p) {
    { p->GetMetaClassDescription() } -> std::convertible_to<MetaClassDescription*>;
};

namespace MetaLifecycle {

template <class T> void* New() {
    void* block = EngineHeap::Alloc(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    return block ? new (block) T() : nullptr;
}

template <class T> void* CompleteObject(T* p) {
    if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<void*>(p);
    else return p;
}

template <class T> void Delete(void* obj) {
    if (!obj) return;
    T* p = static_cast<T*>(obj);
    void* block = CompleteObject(p);
    p->~T();
    EngineHeap::Free(block);
}

template <class T> void Construct(void* place) {
    if (place) new (place) T();
}

template <class T> void CopyConstruct(void* place, const void* src) {
    if (place && src) new (place) T(*static_cast<const T*>(src));
}

template <class T> void Destroy(void* obj) {
    if (obj) static_cast<T*>(obj)->~T();
}

inline void DoNothing(void*) {}
inline void DoNothingCopy(void*, const void*) {}

template <class T> void CastToConcrete(void** obj, MetaClassDescription** desc) {
    T* p = static_cast<T*>(*obj);
    if (MetaClassDescription* concrete = p->GetMetaClassDescription()) {
        *obj = dynamic_cast<void*>(p);
        *desc = concrete;
    }
}

// The table every type gets unless its builder replaces entries.
// An abstract type cannot be built in place: no construct and no copy, so whatever
// builds by description (a property value, a script container) refuses it.
template <class T> MetaLifecycleTable Make() {
    MetaLifecycleTable t;
    if constexpr (!std::is_abstract_v<T>) {
        if constexpr (std::is_default_constructible_v<T>) {
            t.mpNew = &New<T>;
            t.mpConstruct = &Construct<T>;
        }
        if constexpr (std::is_copy_constructible_v<T>) t.mpCopyConstruct = &CopyConstruct<T>;
    }
    if constexpr (std::is_destructible_v<T>) {
        t.mpDelete = &Delete<T>;
        t.mpDestroy = &Destroy<T>;
    }
    if constexpr (MetaKnowsConcreteType<T>) t.mpCastToConcrete = &CastToConcrete<T>;
    return t;
}

} // namespace MetaLifecycle

template <class T> MetaClassDescription* GetMetaClassDescription();

namespace MetaDetail {
template <class T> void Build(MetaClassDescription& d) {
    using Traits = MetaClassTraits<T>;
    if constexpr (MetaHasBuiltName<Traits>) d.Initialize(Traits::Name(), Traits::kFlags);
    else d.Initialize(Traits::kName, Traits::kFlags);
    d.mClassSize = sizeof(T);
    d.mClassAlign = alignof(T);
    d.mpExtension = Traits::kExtension;
    d.mLifecycle = MetaLifecycle::Make<T>();
    Traits::Build(d);
}
} // namespace MetaDetail

// Thread-safe: the first callers race for the registry lock and one builds.
template <class T> MetaClassDescription* GetMetaClassDescription() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady())
        MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<T>, &MetaDetail::Build<T>);
    return &sDesc;
}

// T's description, or null for a type that has none (the elements of containers of plain
// pointers or of unreflected records).
template <class T> MetaClassDescription* GetMetaClassDescriptionOrNull() {
    if constexpr (MetaDescribed<T>) return ::GetMetaClassDescription<T>();
    else return nullptr;
}

// Offset of a data member, read from its member pointer (the Itanium ABI stores the
// offset there); works for private members inside the class's own builder and avoids
// offsetof's warning on classes with bases.
template <class Class, class M, class Owner> size_t MetaMemberOffset(M Owner::*member) {
    M Class::*p = member;
    return static_cast<size_t>(std::bit_cast<ptrdiff_t>(p));
}

// Offset of the Base sub-object inside Derived (non-virtual bases only).
template <class Derived, class Base> size_t MetaBaseOffset() {
    static_assert(std::is_base_of_v<Base, Derived>);
    constexpr uintptr_t kProbe = 0x10000; // any aligned non-null address: nothing is read
    auto* derived = reinterpret_cast<Derived*>(kProbe);
    return reinterpret_cast<uintptr_t>(static_cast<Base*>(derived)) - kProbe;
}

#define GE_META_MEMBER(desc, Class, field, flags)                                                \
    (desc).AddMember(#field, MetaMemberOffset<Class>(&Class::field),                             \
                     &::GetMetaClassDescription<std::remove_cv_t<decltype(Class::field)>>, (flags))

// A member described by another type than its C++ one (a uint32_t described as the
// stored "unsignedlong", a raw pointer as Ptr<PtrBase>).
#define GE_META_MEMBER_AS(desc, Class, field, Type, flags)                                       \
    (desc).AddMember(#field, MetaMemberOffset<Class>(&Class::field), &::GetMetaClassDescription<Type>, \
                     (flags))

#define GE_META_BASE(desc, Class, Base)                                                          \
    (desc).AddMember("Baseclass_" #Base, MetaBaseOffset<Class, Base>(), &::GetMetaClassDescription<Base>, \
                     MemberFlag_BaseClass)
