#pragma once
// Stored phoneme tables for the chore tests and the fuzz seeds: a table's whole stream, and
// one whose phoneme count claims far more entries than its bytes hold.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "chore/PhonemeTable.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace choretest {

inline std::vector<uint8_t> PhonemeTableBytes(PhonemeTable& table) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&table, GetMetaClassDescription<PhonemeTable>(), nullptr, MetaOperation_Serialize,
                               &s) != eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

// A new table's stream with its phoneme count (12, stored after the scaler 1.0) raised to
// 0x7FFFFFFF; empty when the count is not where it is expected.
inline std::vector<uint8_t> PhonemeTableHugeCountBytes() {
    PhonemeTable table;
    std::vector<uint8_t> bytes = PhonemeTableBytes(table);
    const uint8_t scaler[4] = {0x00, 0x00, 0x80, 0x3F};
    auto at = std::search(bytes.begin(), bytes.end(), scaler, scaler + 4);
    if (at == bytes.end()) return {};
    const uint8_t twelve[4] = {0x0C, 0x00, 0x00, 0x00};
    auto count = std::search(at + 4, bytes.end(), twelve, twelve + 4);
    if (count == bytes.end()) return {};
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    std::copy(huge, huge + 4, count);
    return bytes;
}

} // namespace choretest
