#pragma once
// Deque<T>: the engine's double-ended queue (std::deque with the engine allocator) that
// is also a ContainerInterface; callers push at the back and pop at the front, so
// elements leave in the order they came.
//
// Through the interface an index counts from the front: GetElement gives null outside
// 0 .. size-1 and RemoveElement ignores such an index. The iterator is the base's index.
// Resize and ClearElements do nothing (clear() empties the queue). AddElement inserts
// before index (clamped to 0 .. size), SetElement replaces the element at index; a null
// value means T's default. Element names are the index as "%d".
//
// A deque is never stored: it has the interface but no description of its own.
#include <algorithm>
#include <deque>
#include <utility>

#include "meta/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "meta/ContainerMeta.h"

template <class T> class Deque : public ContainerInterface, public std::deque<T, StdAllocator<T>> {
public:
    using Base = std::deque<T, StdAllocator<T>>;
    using Base::Base;

    Deque() = default;

    // Takes the front element into out; false (out untouched) when empty.
    bool PopFront(T& out) {
        if (this->empty()) return false;
        out = std::move(this->front());
        this->pop_front();
        return true;
    }

    // ContainerInterface.
    MetaClassDescription* GetElementDescription() override { return GetMetaClassDescriptionOrNull<T>(); }
    String GetElementName(int32_t index) override { return IndexName(index); }
    void AddElement(int32_t index, const void*, const void* value, MetaClassDescription*) override {
        index = std::clamp(index, 0, GetSize());
        this->NoteChange();
        this->insert(this->begin() + index, value ? *static_cast<const T*>(value) : T());
    }
    void SetElement(int32_t index, const void*, const void* value, MetaClassDescription*) override {
        if (index < 0 || index >= GetSize()) return;
        (*this)[size_t(index)] = value ? *static_cast<const T*>(value) : T();
    }
    int32_t GetSize() const override { return int32_t(this->size()); }
    void* GetElement(int32_t index) override {
        return index >= 0 && index < GetSize() ? &(*this)[size_t(index)] : nullptr;
    }
    void RemoveElement(int32_t index) override {
        if (index < 0 || index >= GetSize()) return;
        this->NoteChange();
        this->erase(this->begin() + index);
    }
};
