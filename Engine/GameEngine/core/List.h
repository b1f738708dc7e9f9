#pragma once
// List<T>: the engine's doubly linked list (a circular list with a sentinel, std::list with
// the engine allocator) that is also a ContainerInterface. Elements stay in insertion
// order and keep their addresses until erased.
//
// Through the interface an index counts from the first element: GetElement gives null for
// a negative index or one at or past the end, and RemoveElement ignores those. Interface
// iterators hold a node position (at the end on the sentinel). Resize and ClearElements
// do nothing (clear() empties the list).
#include <list>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"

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
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        auto it = Nth(index);
        return it == this->end() ? nullptr : &*it;
    }
    void RemoveElement(int32_t index) override {
        auto it = Nth(index);
        if (it != this->end()) this->erase(it);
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
