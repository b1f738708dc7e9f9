#pragma once
// WeakPointerID: the base of objects that WeakPtr<T> may watch. It holds the object's
// slot (null until the first weak pointer takes one); when the object dies its weak
// pointers read null.
struct WeakPointerSlot;

class WeakPointerID {
public:
    WeakPointerID() = default;
    // A copy is another object: the weak pointers to the original do not see it, so it
    // starts without a slot, and assignment keeps each object's own slot.
    WeakPointerID(const WeakPointerID&) {}
    WeakPointerID& operator=(const WeakPointerID&) { return *this; }
    // Clears the slot's object while weak pointers still count on it, else frees it.
    virtual ~WeakPointerID();

    WeakPointerSlot* mpWeakPointerSlot = nullptr;
};
