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
#include <functional>
#include <set>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"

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
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        auto it = Nth(index < 0 ? 0 : index);
        return it == this->end() ? nullptr : const_cast<T*>(&*it);
    }
    void RemoveElement(int32_t index) override {
        if (index < 0) return;
        auto it = Nth(index);
        if (it != this->end()) this->erase(it);
    }

private:
    iterator Nth(int32_t index) {
        iterator it = this->begin();
        while (index-- > 0 && it != this->end()) ++it;
        return it;
    }
};
