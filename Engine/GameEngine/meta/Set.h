#pragma once
// Set<T,Less>: the engine's ordered set, a red-black tree of unique elements (std::set
// with the engine allocator) that is also a ContainerInterface.
//
// - Walks run in ascending order under Less (see Map.h for the orders of Symbol, String,
//   int and pointers); element addresses stay stable until erased.
// - Inserting an element equal to a present one keeps the present one.
// - Through the interface an index is a position in order, reached by walking from the
//   first element (so a whole interface walk costs the square of the size; sets stay
//   small): a negative index counts as 0 for GetElement, at or past the end gives null,
//   and RemoveElement ignores both. The iterator is the base's index. Resize and
//   ClearElements do nothing (clear() empties the set). The interface hands out element
//   addresses for reading; changing an element's order through one breaks the set.
// - AddElement inserts the value (the default for a null value) unless an equal element is
//   present; SetElement does nothing. Element names are the index as "%d".
//
// Reflection: "Set<T,less<T>>", flags 0x100, one member "Baseclass_ContainerInterface",
// operations Serialize (count, then the elements ascending; reading drops duplicates),
// then Equivalence and ObjectCrc over the elements' own operations: a set compares and
// checksums by its contents, never by the bytes of its elements.
#include <functional>
#include <set>

#include "meta/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "meta/ContainerMeta.h"

template <class T, class Less = std::less<T>>
class Set : public ContainerInterface, public std::set<T, Less, StdAllocator<T>> {
public:
    using Tree = std::set<T, Less, StdAllocator<T>>;
    using typename Tree::const_iterator;
    using typename Tree::iterator;
    using Tree::Tree;

    Set() = default;

    bool Contains(const T& value) const { return this->find(value) != this->end(); }

    // ContainerInterface.
    MetaClassDescription* GetElementDescription() override { return GetMetaClassDescriptionOrNull<T>(); }
    String GetElementName(int32_t index) override { return IndexName(index); }
    void AddElement(int32_t, const void*, const void* value, MetaClassDescription*) override {
        const size_t before = this->size();
        if (value) this->insert(*static_cast<const T*>(value));
        else this->insert(T());
        if (this->size() != before) this->NoteChange();
    }
    void SetElement(int32_t, const void*, const void*, MetaClassDescription*) override {}
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        auto it = Nth(index < 0 ? 0 : index);
        return it == this->end() ? nullptr : const_cast<T*>(&*it);
    }
    void RemoveElement(int32_t index) override {
        if (index < 0) return;
        auto it = Nth(index);
        if (it == this->end()) return;
        this->NoteChange();
        this->erase(it);
    }

private:
    iterator Nth(int32_t index) {
        iterator it = this->begin();
        while (index-- > 0 && it != this->end()) ++it;
        return it;
    }
};

// ---- reflection ----

namespace SetMeta {

template <class C> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    using T = typename C::value_type;
    auto* set = static_cast<C*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!set || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    int32_t count = writing ? set->GetSize() : 0;
    if (!ContainerMeta::SerializeCount(s, count)) return eMetaOp_Fail;
    MetaClassDescription* elem = ::GetMetaClassDescription<T>();
    MetaOperationFn fn = ContainerMeta::ElementOperation(elem, MetaOperation_Serialize);
    s->BeginObject("Set");
    s->SetObjectAsArrayType();
    bool ok = true;
    if (writing) {
        for (const T& e : *set) {
            void* cookie = s->BeginAnonObject(const_cast<T*>(&e));
            ok &= ContainerMeta::Ok(ContainerMeta::Run(fn, const_cast<T*>(&e), elem, s));
            s->EndAnonObject(cookie);
        }
    } else {
        ok = ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, elem), sizeof(T));
        // Stops at the first element that does not read: the rest cannot be trusted.
        for (int32_t i = 0; ok && i < count; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            T e{};
            ok = ContainerMeta::Ok(ContainerMeta::Run(fn, &e, elem, s));
            if (ok) set->insert(std::move(e));
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("Set");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace SetMeta

template <class T, class Less> struct MetaClassTraits<Set<T, Less>> {
    using C = Set<T, Less>;
    static String Name() {
        return ContainerMeta::TemplateName("Set", {ContainerMeta::NameOf<T>(), MetaComparatorName<Less>::Get()});
    }
    static constexpr uint32_t kFlags = MetaFlag_ContainerType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        d.AddMember("Baseclass_ContainerInterface", MetaBaseOffset<C, ContainerInterface>(),
                    &::GetMetaClassDescription<ContainerInterface>, MemberFlag_BaseClass);
        d.InstallOperation(MetaOperation_Serialize, &SetMeta::Serialize<C>);
        d.mMinStoredSize = 4; // the count
        d.InstallOperation(MetaOperation_Equivalence, &ContainerMeta::EquivalenceInOrder<C>);
        d.InstallOperation(MetaOperation_ObjectCrc, &ContainerMeta::CrcInOrder<C>);
    }
};
