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
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"

template <class K, class V, class Less = std::less<K>>
class Map : public ContainerInterface, public std::map<K, V, Less, StdAllocator<std::pair<const K, V>>> {
public:
    using Tree = std::map<K, V, Less, StdAllocator<std::pair<const K, V>>>;
    using typename Tree::const_iterator;
    using typename Tree::iterator;
    using Tree::Tree;

    Map() = default;

    // ContainerInterface.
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
        return IteratorAtEnd(it) ? nullptr : &(*PositionOf<iterator>(it))->second;
    }
    void* GetKeyAtIterator(const Iterator& it) override {
        return IteratorAtEnd(it) ? nullptr : const_cast<K*>(&(*PositionOf<iterator>(it))->first);
    }

private:
    iterator Nth(int32_t index) {
        iterator it = this->begin();
        while (index-- > 0 && it != this->end()) ++it;
        return it;
    }
};
