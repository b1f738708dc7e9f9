#include "movement/support/WalkFloor.h"

#include <gtest/gtest.h>

#include "meta/support/MainSection.h"

namespace walkfloor {

WalkBoxes Load(const WalkBoxes& stored) {
    WalkBoxes written = stored;
    MetaClassDescription* d = GetMetaClassDescription<WalkBoxes>();
    const std::vector<uint8_t> section = MainSectionOf(&written, d);
    WalkBoxes read;
    EXPECT_EQ(ReadSection(&read, d, section), eMetaOp_Succeed);
    return read;
}

} // namespace walkfloor
