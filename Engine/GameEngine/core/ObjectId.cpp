#include "core/ObjectId.h"

#include <atomic>

namespace {
std::atomic<uint32_t> gObjectIdCounter{0};
} // namespace

uint32_t NewObjectId() {
    // Wrapping would take 2^32 objects in one run; 0 stays "no object" even then.
    uint32_t id = gObjectIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return id ? id : gObjectIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}
