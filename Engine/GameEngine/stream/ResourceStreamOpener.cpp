#include "stream/ResourceStreamOpener.h"

#include <atomic>

#include "stream/DataStream.h"

namespace {

std::atomic<ResourceStreamOpenFn> gOpener{nullptr};

} // namespace

void SetResourceStreamOpener(ResourceStreamOpenFn fn) { gOpener.store(fn, std::memory_order_release); }

Ptr<DataStream> OpenResourceStream(const ResourceAddress& location, const Symbol& name, int32_t mode, int32_t create) {
    ResourceStreamOpenFn fn = gOpener.load(std::memory_order_acquire);
    return fn ? fn(location, name, mode, create) : nullptr;
}
