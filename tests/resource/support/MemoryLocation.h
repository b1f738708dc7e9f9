#pragma once
// A concrete location that keeps its resources in memory, for the resource runtime's
// tests: readable, writable and deletable, with a preload size to report and a log of
// every read its streams serve.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "resource/DataStream.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"

namespace test {

struct ReadRecord {
    uint64_t mOffset;
    uint32_t mSize;
    bool operator==(const ReadRecord&) const = default;
};

class MemoryLocation final : public ResourceConcreteLocation {
public:
    using Bytes = std::vector<uint8_t>;
    struct Entry {
        String mName;
        std::shared_ptr<Bytes> mpBytes;
    };

    // address: the location's own (folder) address, e.g. "/mem/game/".
    MemoryLocation(const char* name, const char* address);

    void Put(const String& name, Bytes bytes);
    // The bytes stored under name, or null.
    const Bytes* Get(const String& name) const;
    std::vector<ReadRecord> TakeReads();

    bool GetResourceNames(Set<Symbol>& names, const String* mask) override;
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return mEntries.count(name) != 0; }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 3 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return true; }
    bool MakeResourceWritable(const Symbol& name) override { return mbWritable && HasResource(name); }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override;
    String GetResourceName(const Symbol& name) override;
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override;
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;
    bool DeleteResource(const Symbol& name) override;

    uint64_t mPreloadSize = 0;
    bool mbWritable = true;
    bool mbDeleteFails = false;
    std::mutex mLogLock;
    std::vector<ReadRecord> mReads;

private:
    ResourceAddress mAddress;
    std::map<Symbol, Entry> mEntries;
};

} // namespace test
