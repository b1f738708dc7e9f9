#pragma once
// The depth-test function of a mesh render object: one int, 4 after construction.
// Description "ZTestFunction", flags 0, member mZTestType (no named values), operations 4
// and 34 installed (each answers 1).
#include <cstdint>

#include "meta/MetaClass.h"

struct ZTestFunction {
    int32_t mZTestType = 4;

    GE_META_CLASS("ZTestFunction", 0);
};
