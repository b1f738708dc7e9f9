#pragma once
// A concrete location holding a fixed set of names, for registry and mount tests. It
// answers every storage operation as a read-only store would.
#include <functional>

#include "stream/DataStream.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"

namespace test {

class FakeLocation final : public ResourceConcreteLocation {
public:
    // address: the location's own address, e.g. a folder "/fake/a/".
    FakeLocation(const char* name, const char* address, std::initializer_list<const char*> names, int32_t list = 1)
        : ResourceConcreteLocation(Symbol(name), list), mAddress(address, kAddressFile) {
        for (const char* n : names) mNames.insert(String(n));
    }
    ~FakeLocation() override {
        if (mOnDestroy) mOnDestroy(*this);
    }

    bool GetResourceNames(Set<Symbol>& names, const String* mask) override {
        for (const String& n : mNames)
            if (!mask || mask->WildcardMatch(n)) names.insert(Symbol(n));
        return true;
    }
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return !GetResourceName(name).empty(); }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 1 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol&) override { return false; }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo&) override { return HasResource(name); }
    String GetResourceName(const Symbol& name) override {
        for (const String& n : mNames)
            if (Symbol(n) == name) return n;
        return String();
    }
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    Ptr<DataStream> OpenResource(const Symbol&, int32_t, int32_t) override { return nullptr; }
    bool DeleteResource(const Symbol&) override { return false; }

    std::function<void(FakeLocation&)> mOnDestroy;

private:
    ResourceAddress mAddress;
    Set<String> mNames;
};

} // namespace test
