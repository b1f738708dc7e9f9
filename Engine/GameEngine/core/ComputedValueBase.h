#pragma once
// ComputedValueBase: the box in which a consumer receives one computed (animated or
// mixed) value. ComputedValueDerived<T> holds the value record; see there.
class BlockPool;

class ComputedValueBase {
public:
    ComputedValueBase() = default;
    ComputedValueBase(const ComputedValueBase&) = delete;
    ComputedValueBase& operator=(const ComputedValueBase&) = delete;
    virtual ~ComputedValueBase();

    // The ComputedValue<T> record inside the box (both give the same address).
    virtual void* GetComputedValue() = 0;
    virtual const void* GetComputedValueConst() const = 0;
    // The strength of the value as its type understands it.
    virtual float GetContribution() const = 0;
    // Blends the T at target toward the value by the type's rule, with factor scaling
    // the contribution. A null target is ignored.
    virtual void ApplyToValue(void* target, float factor) const = 0;

    // Ends a value made by ComputedValueDerived<T>::Create: destroys it and frees its
    // block, unless it was built in the caller's own storage (which stays the caller's).
    // Null is ignored.
    static void Release(ComputedValueBase* value);

protected:
    // The block the value lives in (null when it is the caller's storage) and the pool it
    // came from (null for an engine-heap block).
    void* mpOwnBlock = nullptr;
    BlockPool* mpOwnPool = nullptr;

    template <class T> friend class ComputedValueDerived;
};
