#pragma once
// Map<K,V,Less>: the engine's ordered map, a red-black tree of unique keys (std::map with
// the engine allocator) that is also a ContainerInterface.
//
// - Walks run in ascending key order under Less: a Symbol as an unsigned 64-bit number,
//   a String byte-wise as unsigned bytes (a proper prefix first), int signed, pointers by
//   address.
// - An element keeps its address until it is erased; operator[] inserts a default value
//   for a missing key.
// - Through the interface an index is a position in key order, reached by walking from
//   the first element: a negative index counts as 0 for GetElement and GetKey, anything
//   at or past the end gives null, and RemoveElement ignores both. Resize and
//   ClearElements do nothing (clear() empties the map). Interface iterators hold a tree
//   position, which stays valid while other elements come and go.
// - An element's name is its key's text (the key type's ToString; empty when it has none,
//   and for Symbol keys). AddElement is SetElement: the value is stored under the key.
//
// Reflection: "Map<K,V,less<K>>" (registered names), flags 0x100, one member
// "Baseclass_ContainerInterface", operations Serialize (count, then key and value of each
// element in key order; reading finds or inserts, so the later of two equal keys wins),
// ObjectCrc (key then value of each element) and Equivalence (counts, then the pairs in
// key order).
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <utility>

#include "meta/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "meta/ContainerMeta.h"

template <class K, class V, class Less = std::less<K>>
class Map : public ContainerInterface, public std::map<K, V, Less, StdAllocator<std::pair<const K, V>>> {
public:
    using Tree = std::map<K, V, Less, StdAllocator<std::pair<const K, V>>>;
    using typename Tree::const_iterator;
    using typename Tree::iterator;
    using Tree::Tree;

    Map() = default;

    // Every entry := a copy of o's, without throwing: when the heap refuses a node the map
    // is left empty and the answer is false. Assigning a map to itself changes nothing.
    bool AssignEntries(const Map& o) noexcept {
        if (this == &o) return true;
        this->clear();
        try {
            for (const auto& entry : o) this->emplace_hint(this->end(), entry.first, entry.second);
        } catch (const std::bad_alloc&) {
            this->clear();
            return false;
        }
        return true;
    }

    // ContainerInterface.
    MetaClassDescription* GetElementDescription() override { return GetMetaClassDescriptionOrNull<V>(); }
    MetaClassDescription* GetKeyDescription() override { return GetMetaClassDescriptionOrNull<K>(); }
    String GetElementName(int32_t index) override {
        auto it = Nth(index < 0 ? 0 : index);
        return it == this->end() ? String() : KeyText(it->first);
    }
    String GetElementNameAtIterator(const Iterator& it) override {
        return IteratorAtEnd(it) ? String() : KeyText((*PositionOf<iterator>(it))->first);
    }
    void AddElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) override {
        SetElement(index, key, value, valueDesc);
    }
    void SetElement(int32_t, const void* key, const void* value, MetaClassDescription*) override {
        if (!key) return;
        const size_t before = this->size();
        V& slot = (*this)[*static_cast<const K*>(key)];
        if (this->size() != before) this->NoteChange();
        if (value) slot = *static_cast<const V*>(value);
        else slot = V();
    }
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        auto it = Nth(index < 0 ? 0 : index);
        return it == this->end() ? nullptr : &it->second;
    }
    void* GetKey(int32_t index) override {
        auto it = Nth(index < 0 ? 0 : index);
        return it == this->end() ? nullptr : const_cast<K*>(&it->first);
    }
    bool IsKeyed() const override { return true; }
    void RemoveElement(int32_t index) override {
        if (index < 0) return;
        auto it = Nth(index);
        if (it == this->end()) return;
        this->NoteChange();
        this->erase(it);
    }

    Iterator CreateIterator() override { return MakePositionIterator(this->begin()); }
    bool IteratorAtEnd(const Iterator& it) override {
        const iterator* pos = PositionOf<iterator>(it);
        return !pos || *pos == this->end();
    }
    bool IteratorAdvance(Iterator& it) override {
        iterator* pos = PositionOf<iterator>(it);
        if (!pos || *pos == this->end()) return false;
        return ++*pos != this->end();
    }
    void* GetElementAtIterator(const Iterator& it) override {
        return IteratorAtEnd(it) ? nullptr : &(*PositionOf<iterator>(it))->second;
    }
    void* GetKeyAtIterator(const Iterator& it) override {
        return IteratorAtEnd(it) ? nullptr : const_cast<K*>(&(*PositionOf<iterator>(it))->first);
    }

    // The key's text through its type's ToString (nothing when it has none).
    static String KeyText(const K& key) {
        String text;
        if (MetaClassDescription* d = GetMetaClassDescriptionOrNull<K>())
            Meta::PerformOperation(const_cast<K*>(&key), d, nullptr, MetaOperation_ToString, &text);
        return text;
    }

private:
    iterator Nth(int32_t index) {
        iterator it = this->begin();
        while (index-- > 0 && it != this->end()) ++it;
        return it;
    }
};

// ---- reflection ----

namespace MapMeta {

template <class C> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using K = typename C::key_type;
    using V = typename C::mapped_type;
    auto* map = static_cast<C*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!map || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    int32_t count = writing ? map->GetSize() : 0;
    if (!ContainerMeta::SerializeCount(s, count)) return eMetaOp_Fail;
    if (count <= 0) return eMetaOp_Succeed;
    MetaClassDescription* keyDesc = ::GetMetaClassDescription<K>();
    MetaClassDescription* valueDesc = ::GetMetaClassDescription<V>();
    // A map opens no level of its own: its count is checked where it stands.
    if (!writing && !ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, keyDesc, valueDesc),
                                                  sizeof(K) + sizeof(V)))
        return eMetaOp_Fail;
    MetaOperationFn keyFn = ContainerMeta::ElementOperation(keyDesc, MetaOperation_Serialize);
    MetaOperationFn valueFn = ContainerMeta::ElementOperation(valueDesc, MetaOperation_Serialize);
    bool ok = true;
    // The value's level is named by a String or Symbol key, unnamed for other keys.
    auto value = [&](const K& key, V& v) {
        void* cookie = nullptr;
        if constexpr (std::is_same_v<K, String>) s->BeginObject(key.c_str());
        else if constexpr (std::is_same_v<K, Symbol>) s->BeginObject(key);
        else cookie = s->BeginAnonObject(nullptr);
        ok &= ContainerMeta::Ok(ContainerMeta::Run(valueFn, &v, valueDesc, s));
        if constexpr (std::is_same_v<K, String>) s->EndObject(key.c_str());
        else if constexpr (std::is_same_v<K, Symbol>) s->EndObject(key);
        else s->EndAnonObject(cookie);
    };
    if (writing) {
        for (auto& [key, v] : *map) {
            ok &= ContainerMeta::Ok(ContainerMeta::Run(keyFn, const_cast<K*>(&key), keyDesc, s));
            value(key, v);
        }
    } else {
        // Stops at the first entry that does not read: the rest cannot be trusted.
        for (int32_t i = 0; ok && i < count; ++i) {
            K key{};
            ok = ContainerMeta::Ok(ContainerMeta::Run(keyFn, &key, keyDesc, s));
            if (ok) value(key, (*map)[key]);
        }
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class C> int ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using K = typename C::key_type;
    using V = typename C::mapped_type;
    auto* map = static_cast<C*>(obj);
    if (!map || !arg) return eMetaOp_Fail;
    MetaClassDescription* keyDesc = ::GetMetaClassDescription<K>();
    MetaClassDescription* valueDesc = ::GetMetaClassDescription<V>();
    MetaOperationFn keyFn = ContainerMeta::ElementOperation(keyDesc, MetaOperation_ObjectCrc);
    MetaOperationFn valueFn = ContainerMeta::ElementOperation(valueDesc, MetaOperation_ObjectCrc);
    bool ok = true;
    for (auto& [key, v] : *map) {
        ok &= ContainerMeta::Ok(ContainerMeta::Run(keyFn, const_cast<K*>(&key), keyDesc, arg));
        ok &= ContainerMeta::Ok(ContainerMeta::Run(valueFn, &v, valueDesc, arg));
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class C> int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using K = typename C::key_type;
    using V = typename C::mapped_type;
    auto* a = static_cast<C*>(obj);
    auto* eq = static_cast<MetaEquivalenceArgs*>(arg);
    if (!eq) return eMetaOp_Fail;
    eq->mbEqual = false;
    const auto* b = static_cast<const C*>(eq->mpOther);
    if (!a || !b) return eMetaOp_Fail;
    if (a->size() != b->size()) return eMetaOp_Succeed;
    MetaClassDescription* keyDesc = ::GetMetaClassDescription<K>();
    MetaClassDescription* valueDesc = ::GetMetaClassDescription<V>();
    MetaOperationFn keyFn = ContainerMeta::ElementOperation(keyDesc, MetaOperation_Equivalence);
    MetaOperationFn valueFn = ContainerMeta::ElementOperation(valueDesc, MetaOperation_Equivalence);
    // a is mutable and b const: their iterators differ in type, so one declaration each.
    auto ib = b->begin();
    for (auto ia = a->begin(); ia != a->end(); ++ia, ++ib) {
        MetaEquivalenceArgs keys;
        keys.mpOther = &ib->first;
        ContainerMeta::Run(keyFn, const_cast<K*>(&ia->first), keyDesc, &keys);
        if (!keys.mbEqual) return eMetaOp_Succeed;
        MetaEquivalenceArgs values;
        values.mpOther = &ib->second;
        ContainerMeta::Run(valueFn, &ia->second, valueDesc, &values);
        if (!values.mbEqual) return eMetaOp_Succeed;
    }
    eq->mbEqual = true;
    return eMetaOp_Succeed;
}

// The description of a map type C (a Map, or a class derived from one that is stored as it).
template <class C> void Build(MetaClassDescription& d) {
    d.AddMember("Baseclass_ContainerInterface", MetaBaseOffset<C, ContainerInterface>(),
                &::GetMetaClassDescription<ContainerInterface>, MemberFlag_BaseClass);
    d.InstallOperation(MetaOperation_Serialize, &MapMeta::Serialize<C>);
    d.mMinStoredSize = 4; // the count
    d.InstallOperation(MetaOperation_ObjectCrc, &MapMeta::ObjectCrc<C>);
    d.InstallOperation(MetaOperation_Equivalence, &MapMeta::Equivalence<C>);
}

} // namespace MapMeta

template <class K, class V, class Less> struct MetaClassTraits<Map<K, V, Less>> {
    using C = Map<K, V, Less>;
    static String Name() {
        return ContainerMeta::TemplateName(
            "Map", {ContainerMeta::NameOf<K>(), ContainerMeta::NameOf<V>(), MetaComparatorName<Less>::Get()});
    }
    static constexpr uint32_t kFlags = MetaFlag_ContainerType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { MapMeta::Build<C>(d); }
};
