#pragma once
// What the container descriptions share (DCArray, DArray, SArray, Map, Set, List, Deque):
// the element operation look-up, the check of a stored count, the shared text and version
// bodies and the registered names. The typed operations live beside each container.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "meta/MetaStreamInterface.h"

class ContainerInterface;

namespace ContainerMeta {

// The element type's installed body for id, else the default body; null when neither.
MetaOperationFn ElementOperation(MetaClassDescription* elem, int id);

// fn on one element (no member); 2 (not applicable) without a body.
inline int Run(MetaOperationFn fn, void* obj, MetaClassDescription* elem, void* arg) {
    return fn ? fn(obj, elem, nullptr, arg) : eMetaOp_NotApplicable;
}
// Folds one element result into the running "every element succeeded" answer.
inline bool Ok(int result) { return result != eMetaOp_Fail; }

// Elements that store nothing cost no bytes, so the bytes left cannot bound their
// count: a stored count of such elements above this is refused.
constexpr int32_t kMaxUnstoredElements = 65536;

// The fewest units one element of elem (and, for maps, its value) takes where s stands:
// bytes in a binary stream (Meta::GetMinStoredSize), one entry in a JSON stream.
uint32_t ElementUnits(MetaStreamInterface* s, MetaClassDescription* elem, MetaClassDescription* value = nullptr);

// Writes count, or reads a stored count into it. The stored count is unsigned: false when
// the stream fails or, reading, when it is above INT32_MAX (more than any container holds
// or any section's bytes could), so a count with its top bit set never reads as empty.
bool SerializeCount(MetaStreamInterface* s, int32_t& count);

// Whether a count read from s may be acted on. Asked once the container's own level is
// open (where a JSON stream counts the elements). True for 0 or less (nothing to read);
// for elements taking units, counts the bytes or entries left could hold at units each; for
// elements taking none, counts up to kMaxUnstoredElements. memoryPerElement (bytes each
// element takes in memory; 0 for none) is charged to the stream's memory budget, so that
// many cheap elements in few decoded bytes are refused before they are built.
bool CountFits(MetaStreamInterface* s, int32_t count, uint32_t units, uint64_t memoryPerElement = 0);

// The most elements made room for ahead of their reading: the bytes left of a compressed
// section are a promise until inflated, so beyond this a container grows as elements arrive.
constexpr int32_t kMaxElementsReservedAhead = 4096;
// The most bytes of an array read as one block at a time, for the same reason.
constexpr uint32_t kMaxBlockPiece = 1u << 20;

// How many of count elements to make room for before they are read: no more than the
// units left could hold at units per element, nor kMaxElementsReservedAhead, so a count
// that lies costs nothing; the container grows as elements really arrive.
int32_t ReserveFor(MetaStreamInterface* s, int32_t count, uint32_t units);

// Whether T stores as its own bytes in a binary stream, on a little-endian host: a
// registered integer type (not bool, stored as '1'/'0'), float, double, or a plain struct of
// floats stored member by member in memory order. An array of them reads as one block.
template <class T>
struct StoresOwnBytes
    : std::bool_constant<std::endian::native == std::endian::little &&
                         (std::is_same_v<T, char> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                          std::is_same_v<T, uint16_t> || std::is_same_v<T, int32_t> ||
                          std::is_same_v<T, uint32_t> || std::is_same_v<T, int64_t> ||
                          std::is_same_v<T, uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, double>)> {};
template <> struct StoresOwnBytes<Vector3> : std::bool_constant<std::endian::native == std::endian::little> {
    static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8);
};
template <> struct StoresOwnBytes<Quaternion> : std::bool_constant<std::endian::native == std::endian::little> {
    static_assert(sizeof(Quaternion) == 16 && offsetof(Quaternion, z) == 8 && offsetof(Quaternion, w) == 12);
};

// Whether count elements of size bytes each may be read from s as one block: a binary
// stream whose bytes left are known and hold them all (so the block cannot stop part way).
bool ReadsAsOneBlock(MetaStreamInterface* s, int32_t count, size_t size);

// The container reached from an object of a container description (through its
// "Baseclass_ContainerInterface" member); null when desc is not a container.
ContainerInterface* AsContainer(void* obj, MetaClassDescription* desc);

// The shared container text operations: to text gives no text (the output is left as it
// was) and answers 1; from text empties an unkeyed container (ClearElements), leaves a
// keyed one alone, and answers 1.
int ToString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int FromString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

// Version record from the type name alone (fixed-size arrays): 2 for a member flagged
// never-stored, else the name CRC, the size and the filled mark, and 1.
int VersionInfoByName(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

// "Templ<a,b,...>" from registered (already normalised) names.
String TemplateName(std::string_view templ, std::initializer_list<std::string_view> args);

// The registered name of T.
template <class T> const String& NameOf() { return ::GetMetaClassDescription<T>()->GetTypeName(); }

// Equivalence of two containers of type C (a std container of value_type): equal counts
// and, in order, elements equal through the element type's own operation.
template <class C> int EquivalenceInOrder(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename C::value_type;
    auto* a = static_cast<C*>(obj);
    auto* eq = static_cast<MetaEquivalenceArgs*>(arg);
    if (!eq) return eMetaOp_Fail;
    eq->mbEqual = false;
    const auto* b = static_cast<const C*>(eq->mpOther);
    if (!a || !b) return eMetaOp_Fail;
    if (a->size() != b->size()) return eMetaOp_Succeed;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ElementOperation(elem, MetaOperation_Equivalence);
    // a is mutable and b const: their iterators differ in type, so one declaration each.
    auto ib = b->begin();
    for (auto ia = a->begin(); ia != a->end(); ++ia, ++ib) {
        MetaEquivalenceArgs inner;
        inner.mpOther = &*ib;
        Run(fn, const_cast<T*>(&*ia), elem, &inner);
        if (!inner.mbEqual) return eMetaOp_Succeed;
    }
    eq->mbEqual = true;
    return eMetaOp_Succeed;
}

// Object CRC of a container of type C: every element's own CRC step, in order.
template <class C> int CrcInOrder(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename C::value_type;
    auto* c = static_cast<C*>(obj);
    if (!c || !arg) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ElementOperation(elem, MetaOperation_ObjectCrc);
    bool ok = true;
    for (auto& e : *c) ok &= Ok(Run(fn, const_cast<T*>(&e), elem, arg));
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace ContainerMeta

// The registered name of an ordered container's comparator: "less<K>" for std::less<K>.
// Other comparators specialise this with their own Get().
template <class Less> struct MetaComparatorName;
template <class K> struct MetaComparatorName<std::less<K>> {
    static String Get() { return ContainerMeta::TemplateName("less", {ContainerMeta::NameOf<K>()}); }
};
