#pragma once
// PropertyValue: one typed value of a property-set key. A value whose class is at most
// 28 bytes lives in the holder's own storage; a larger one lives in an engine-heap block
// of its class size whose address the storage keeps. The holder owns the value: it is
// constructed, copied and destroyed through its type's lifecycle entries.
#include <cstddef>
#include <cstdint>

class MetaClassDescription;

class PropertyValue {
public:
    static constexpr size_t kInPlaceSize = 28;
    // Storage and out-of-place blocks are aligned for every described type (none needs
    // more than 8; blocks take 16 to be safe).
    static constexpr size_t kBlockAlignment = 16;

    PropertyValue() = default;
    // A copy holds its own copy of the other's value.
    PropertyValue(const PropertyValue& other);
    PropertyValue& operator=(const PropertyValue& other);
    ~PropertyValue() { Clear(); }

    // Destroys the present value (freeing its block), takes desc, and copy-constructs from
    // source, or default-constructs when source is null. A null desc leaves the holder
    // empty. False, and the holder empty, when desc cannot be built (no construct entry,
    // or a block cannot be had); true otherwise. source may be this holder's own value.
    bool SetValue(MetaClassDescription* desc, const void* source);
    // Destroys the value and forgets its type.
    void Clear();
    // Takes other's value, leaving other empty: a value held in a block changes hands
    // without a copy; one held in place is copied (its type may not move bytewise).
    // Other may not be this holder.
    void TakeFrom(PropertyValue& other);

    MetaClassDescription* GetDescription() const { return mpDataDescription; }
    bool HasValue() const { return mpDataDescription != nullptr; }
    // The value's address, null when empty.
    void* GetData() { return mpDataDescription ? Address() : nullptr; }
    const void* GetData() const { return mpDataDescription ? Address() : nullptr; }
    // Whether the value sits in the holder's storage (false for an empty holder).
    bool IsInPlace() const;

private:
    void* Address() const;

    MetaClassDescription* mpDataDescription = nullptr;
    alignas(8) unsigned char mStorage[kInPlaceSize] = {};
};
