#include "stream/ResourceAddressResolver.h"

#include <atomic>

namespace {
ResourceAddressResolver gNoResolver;
// Atomic because workers resolve while the main thread may install the finder at start-up.
std::atomic<ResourceAddressResolver*> gpResolver{&gNoResolver};
} // namespace

ResourceAddressResolver& ResourceAddressResolver::Get() { return *gpResolver.load(std::memory_order_acquire); }

ResourceAddressResolver* ResourceAddressResolver::Set(ResourceAddressResolver* resolver) {
    ResourceAddressResolver* old = gpResolver.exchange(resolver ? resolver : &gNoResolver, std::memory_order_acq_rel);
    return old == &gNoResolver ? nullptr : old;
}
