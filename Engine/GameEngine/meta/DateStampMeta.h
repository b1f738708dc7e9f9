#pragma once
// Description of "DateStamp": its nine fields in order, each bare, so a stamp stores as
// seven bytes, a 16-bit day of the year and one more byte.
#include "core/DateStamp.h"
#include "meta/MetaClass.h"

template <> struct MetaClassTraits<DateStamp> {
    static constexpr const char* kName = "DateStamp";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
