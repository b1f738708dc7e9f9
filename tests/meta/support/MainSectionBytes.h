#pragma once
// One object's main section written alone into a version-5 binary meta stream, without
// gtest, so fuzz harnesses can use it too (tests take MainSectionOf in MainSection.h).
#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

// The main-section bytes of obj into out; false (out empty) when the write fails.
inline bool WriteMainSection(void* obj, MetaClassDescription* desc, std::vector<uint8_t>& out) {
    out.clear();
    MetaStream meta;
    Ptr<DataStream> stream = EmptyStream();
    if (!meta.Open(stream, MetaStreamInterface::eMode_Write, 0) ||
        Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &meta) != eMetaOp_Succeed || !meta.Close())
        return false;
    const std::vector<uint8_t> all = BytesOf(stream);
    if (all.size() < 20) return false;
    uint32_t mainSize, records;
    std::memcpy(&mainSize, all.data() + 4, 4);
    std::memcpy(&records, all.data() + 16, 4);
    const size_t start = 20 + size_t(records) * 12;
    if (start + mainSize > all.size()) return false;
    out.assign(all.begin() + long(start), all.begin() + long(start + mainSize));
    return true;
}
