#pragma once
// ObjectList<T,N>: an intrusive list that owns its elements.
#include <type_traits>

#include "core/IntrusiveList.h"

template <class T, int N = 0> class ObjectList : public IntrusiveList<T, N> {
    static_assert(std::has_virtual_destructor_v<T>, "elements are deleted through their virtual destructor");

public:
    // Unlinks the first element and deletes it, until the list is empty. Each element is
    // unlinked before its destructor runs, so a destructor that unlinks itself again
    // finds it already gone.
    void DeleteAll() {
        while (T* head = this->mpHead) {
            this->Remove(head);
            delete head;
        }
    }
};
