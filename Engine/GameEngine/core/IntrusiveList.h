#pragma once
// Intrusive doubly linked lists: an element carries its own previous and next links, one
// ListNode<T,N> base per list N it can be in, and a list is {count, head, tail}
// (LinkedList<T,N> is the same record). Linking and unlinking never allocate. Lists take
// no locks. The list does not own its elements (ObjectList.h deletes them).
#include <cstdint>

template <class T, int N = 0> struct ListNode {
    ListNode() = default;
    // A copy is a new, unlinked element: copying the links would make it look like a
    // member of its source's list, and unlinking it would then damage that list.
    ListNode(const ListNode&) {}
    ListNode& operator=(const ListNode&) { return *this; }

    T* mpPrev = nullptr;
    T* mpNext = nullptr;
};

template <class T, int N = 0> class IntrusiveList {
public:
    using Node = ListNode<T, N>;

    IntrusiveList() = default;
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    T* GetHead() const { return mpHead; }
    T* GetTail() const { return mpTail; }
    static T* Next(T* element) { return Links(element).mpNext; }
    static T* Prev(T* element) { return Links(element).mpPrev; }

    // Links element in front of position (a member of this list), or at the tail when
    // position is null; the count grows by one. False, and nothing changes, for a null
    // element or one that is already linked.
    bool InsertBefore(T* position, T* element);
    bool PushFront(T* element) { return InsertBefore(mpHead, element); }
    bool PushBack(T* element) { return InsertBefore(nullptr, element); }

    // Unlinks element, clears its links and lowers the count. False when the element is
    // not linked: null, or neither head nor tail with a missing or inconsistent link.
    bool Remove(T* element);

    // An element is linked when it is this list's head or has a link (an element alone
    // in another list cannot be told apart from an unlinked one).
    bool IsLinked(T* element) const {
        return element == mpHead || Links(element).mpPrev || Links(element).mpNext;
    }

    int32_t mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;

private:
    static Node& Links(T* element) { return static_cast<Node&>(*element); }
};

template <class T, int N> using LinkedList = IntrusiveList<T, N>;

// Removes element from list; see IntrusiveList::Remove.
template <class T, int N> bool IntrusiveListUnlink(IntrusiveList<T, N>& list, T* element) {
    return list.Remove(element);
}

template <class T, int N> bool IntrusiveList<T, N>::InsertBefore(T* position, T* element) {
    if (!element || IsLinked(element)) return false;
    Node& e = Links(element);
    if (!position) {
        e.mpPrev = mpTail;
        e.mpNext = nullptr;
        if (mpTail) Links(mpTail).mpNext = element;
        else mpHead = element;
        mpTail = element;
    } else {
        Node& p = Links(position);
        e.mpPrev = p.mpPrev;
        e.mpNext = position;
        if (p.mpPrev) Links(p.mpPrev).mpNext = element;
        else mpHead = element;
        p.mpPrev = element;
    }
    ++mCount;
    return true;
}

template <class T, int N> bool IntrusiveList<T, N>::Remove(T* element) {
    if (!element || mCount == 0) return false;
    Node& e = Links(element);
    if (element != mpHead && element != mpTail) {
        if (!e.mpPrev || !e.mpNext) return false;
        if (Links(e.mpPrev).mpNext != element || Links(e.mpNext).mpPrev != element) return false;
    }
    if (e.mpPrev) Links(e.mpPrev).mpNext = e.mpNext;
    else mpHead = e.mpNext;
    if (e.mpNext) Links(e.mpNext).mpPrev = e.mpPrev;
    else mpTail = e.mpPrev;
    e.mpPrev = e.mpNext = nullptr;
    --mCount;
    return true;
}
