#pragma once
// A concrete location holding resources in memory streams, and an address resolver that
// finds names in it, so that meta stream tests can open resources by address.
#include <map>

#include "resource/DataStreamMemory.h"
#include "resource/ResourceAddressResolver.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"

class MemoryLocation final : public ResourceConcreteLocation, public ResourceAddressResolver {
public:
    // Registered as a concrete location and installed as the resolver until destroyed.
    explicit MemoryLocation(const char* folder)
        : ResourceConcreteLocation(Symbol(folder), 1), mAddress(folder, kAddressFile) {
        mpPrevious = ResourceAddressResolver::Set(this);
    }
    ~MemoryLocation() override { ResourceAddressResolver::Set(mpPrevious); }

    // The resource's stream, made empty when absent.
    Ptr<DataStream>& Resource(const char* name) {
        Ptr<DataStream>& s = mResources[Symbol(name)];
        if (!s) s = DataStreamMemory::Create(mAddress.MakeChildAddress(Symbol(name)));
        return s;
    }

    // ResourceAddressResolver
    ResourceAddress FindResourceLocation(const Symbol& name) override {
        return HasResource(name) ? mAddress : ResourceAddress();
    }

    // ResourceConcreteLocation
    bool GetResourceNames(::Set<Symbol>& names, const String*) override {
        for (auto& [name, stream] : mResources) names.insert(name);
        return true;
    }
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return mResources.count(name) != 0; }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 3 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol& name) override { return HasResource(name); }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo&) override { return HasResource(name); }
    String GetResourceName(const Symbol&) override { return String(); }
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    // Existing resources only; create 1 with the write bit truncates.
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override {
        auto it = mResources.find(name);
        if (it == mResources.end() || !(mode & 3)) return nullptr;
        if ((mode & 2) && create == 1) it->second = DataStreamMemory::Create(mAddress.MakeChildAddress(name));
        ++mOpens[mode];
        return it->second;
    }
    bool DeleteResource(const Symbol&) override { return false; }

    std::map<int32_t, int> mOpens; // opens by mode

private:
    ResourceAddress mAddress;
    std::map<Symbol, Ptr<DataStream>> mResources;
    ResourceAddressResolver* mpPrevious = nullptr;
};
