#pragma once
// List<T>: the engine's doubly linked list (a circular list with a sentinel, std::list with
// the engine allocator) that is also a ContainerInterface. Elements stay in insertion
// order and keep their addresses until erased.
//
// Through the interface an index counts from the first element: GetElement gives null for
// a negative index or one at or past the end, and RemoveElement ignores those. Interface
// iterators hold a node position (at the end on the sentinel). Resize and ClearElements
// do nothing (clear() empties the list). AddElement inserts before index (appends at or past
// the count), SetElement replaces the element at index; a null value means T's default.
//
// Reflection: "List<T>", flags 0x100, one member "Baseclass_ContainerInterface", operations
// Serialize (count, then the elements; reading appends), ObjectCrc (every element's) and
// Equivalence (counts, then element by element: lists compare by their contents).
#include <list>
#include <utility>

#include "meta/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "meta/ContainerMeta.h"

template <class T> class List : public ContainerInterface, public std::list<T, StdAllocator<T>> {
public:
    using Base = std::list<T, StdAllocator<T>>;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using Base::Base;

    List() = default;

    // Inserts value before the element at index (a negative index counts as 0; one at or
    // past the count appends) and answers its address.
    T* InsertAt(int32_t index, T value) {
        return &*this->insert(Nth(index < 0 ? 0 : index), std::move(value));
    }
    // Replaces the element at index with value; false (nothing changes) when there is no
    // element there.
    bool ReplaceAt(int32_t index, T value) {
        auto it = Nth(index);
        if (it == this->end()) return false;
        *it = std::move(value);
        return true;
    }

    // ContainerInterface.
    MetaClassDescription* GetElementDescription() override { return GetMetaClassDescriptionOrNull<T>(); }
    String GetElementName(int32_t index) override { return IndexName(index); }
    // The node's position counted from the first node.
    String GetElementNameAtIterator(const Iterator& it) override {
        if (IteratorAtEnd(it)) return String();
        return IndexName(int32_t(std::distance(this->begin(), *PositionOf<iterator>(it))));
    }
    void AddElement(int32_t index, const void*, const void* value, MetaClassDescription*) override {
        this->NoteChange();
        InsertAt(index, value ? *static_cast<const T*>(value) : T());
    }
    void SetElement(int32_t index, const void*, const void* value, MetaClassDescription*) override {
        ReplaceAt(index, value ? *static_cast<const T*>(value) : T());
    }
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        auto it = Nth(index);
        return it == this->end() ? nullptr : &*it;
    }
    void RemoveElement(int32_t index) override {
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
        return IteratorAtEnd(it) ? nullptr : &**PositionOf<iterator>(it);
    }
    void* GetKeyAtIterator(const Iterator&) override { return nullptr; }

private:
    iterator Nth(int32_t index) {
        if (index < 0) return this->end();
        iterator it = this->begin();
        while (index-- > 0 && it != this->end()) ++it;
        return it;
    }
};

// ---- reflection ----

namespace ListMeta {

template <class C> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename C::value_type;
    auto* list = static_cast<C*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!list || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    int32_t count = writing ? list->GetSize() : 0;
    if (!ContainerMeta::SerializeCount(s, count)) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Serialize);
    s->BeginObject("List");
    s->SetObjectAsArrayType();
    bool ok = true;
    if (writing) {
        for (T& e : *list) {
            void* cookie = s->BeginAnonObject(&e);
            ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s));
            s->EndAnonObject(cookie);
        }
    } else {
        ok = ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, elem), sizeof(T));
        // Stops at the first element that does not read: the rest cannot be trusted.
        for (int32_t i = 0; ok && i < count; ++i) {
            T& e = list->emplace_back();
            void* cookie = s->BeginAnonObject(nullptr);
            ok = ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s));
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("List");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace ListMeta

template <class T> struct MetaClassTraits<List<T>> {
    using C = List<T>;
    static String Name() { return ContainerMeta::TemplateName("List", {ContainerMeta::NameOf<T>()}); }
    static constexpr uint32_t kFlags = MetaFlag_ContainerType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("Baseclass_ContainerInterface", MetaBaseOffset<C, ContainerInterface>(),
                    &::GetMetaClassDescription<ContainerInterface>, MemberFlag_BaseClass);
        d.InstallOperation(MetaOperation_Serialize, &ListMeta::Serialize<C>);
        d.mMinStoredSize = 4; // the count
        d.InstallOperation(MetaOperation_ObjectCrc, &ContainerMeta::CrcInOrder<C>);
        d.InstallOperation(MetaOperation_Equivalence, &ContainerMeta::EquivalenceInOrder<C>);
    }
};
