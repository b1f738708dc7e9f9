#pragma once
// "TRange<unsigned long>" (flags 0x6, members min and max as the stored 32-bit unsigned
// long): an inclusive range of record ids. Stored bare: min then max, 4 bytes each.
// TRange<float> is with the maths value types (meta/ValueTypes.h).
#include "core/TRange.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

template <> struct MetaClassTraits<TRange<MetaULong>> {
    static constexpr const char* kName = "TRange<unsigned long>";
    static constexpr uint32_t kFlags = 0x6;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
