#pragma once
// A concrete location that keeps its resources in memory, for the meta and resource
// tests: readable, writable and deletable, with a preload size to report, a log of every
// read its streams serve and a count of opens by mode. Installed as the address resolver
// (ResolveNames), it makes names it holds resolve to itself until it is destroyed.
// Header-only: the meta and resource test programs both use it.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "stream/DataStream.h"
#include "stream/ResourceAddressResolver.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"

namespace test {

struct ReadRecord {
    uint64_t mOffset;
    uint32_t mSize;
    bool operator==(const ReadRecord&) const = default;
};

class MemoryLocation final : public ResourceConcreteLocation, public ResourceAddressResolver {
public:
    using Bytes = std::vector<uint8_t>;
    struct Entry {
        String mName;
        std::shared_ptr<Bytes> mpBytes;
    };

    // address: the location's own (folder) address, e.g. "/mem/game/".
    MemoryLocation(const char* name, const char* address)
        : ResourceConcreteLocation(Symbol(name), 1), mAddress(address, kAddressFile) {}
    ~MemoryLocation() override {
        if (mbResolving) ResourceAddressResolver::Set(mpPrevious);
    }

    // Installs this location as the address resolver until it is destroyed.
    void ResolveNames() {
        if (!mbResolving) mpPrevious = ResourceAddressResolver::Set(this);
        mbResolving = true;
    }

    void Put(const String& name, Bytes bytes) {
        mEntries[Symbol(name)] = Entry{name, std::make_shared<Bytes>(std::move(bytes))};
    }
    // The bytes stored under name, or null.
    const Bytes* Get(const String& name) const {
        auto it = mEntries.find(Symbol(name));
        return it == mEntries.end() ? nullptr : it->second.mpBytes.get();
    }
    std::vector<ReadRecord> TakeReads() {
        std::lock_guard guard(mLogLock);
        return std::exchange(mReads, {});
    }

    // ResourceAddressResolver
    ResourceAddress FindResourceLocation(const Symbol& name) override {
        return HasResource(name) ? mAddress : ResourceAddress();
    }

    // ResourceConcreteLocation
    bool GetResourceNames(::Set<Symbol>& names, const String* mask) override {
        for (auto& [symbol, entry] : mEntries)
            if (!mask || mask->WildcardMatch(entry.mName)) names.insert(symbol);
        return true;
    }
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return mEntries.count(name) != 0; }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 3 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return true; }
    bool MakeResourceWritable(const Symbol& name) override { return mbWritable && HasResource(name); }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override {
        auto it = mEntries.find(name);
        if (it == mEntries.end()) return false;
        info.mSize = it->second.mpBytes->size();
        info.mPreloadSize = mPreloadSize;
        return true;
    }
    String GetResourceName(const Symbol& name) override {
        auto it = mEntries.find(name);
        return it == mEntries.end() ? String() : it->second.mName;
    }
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override {
        if (!(mode & 2) || !mbWritable) return nullptr;
        Put(name, {});
        return OpenResource(Symbol(name), mode, 0);
    }
    // Existing resources only; a write open with create truncates.
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;
    bool DeleteResource(const Symbol& name) override {
        if (mbDeleteFails) return false;
        return mEntries.erase(name) != 0;
    }

    uint64_t mPreloadSize = 0;
    bool mbWritable = true;
    bool mbDeleteFails = false;
    std::map<int32_t, int> mOpens; // successful opens by mode
    std::mutex mLogLock;
    std::vector<ReadRecord> mReads;

private:
    ResourceAddress mAddress;
    std::map<Symbol, Entry> mEntries;
    ResourceAddressResolver* mpPrevious = nullptr;
    bool mbResolving = false;
};

namespace detail {

// A resource's stream over the bytes it shares with its location.
class MemoryResourceStream final : public DataStream {
public:
    MemoryResourceStream(const ResourceAddress& address, std::shared_ptr<MemoryLocation::Bytes> bytes,
                         MemoryLocation& owner)
        : DataStream(address), mpBytes(std::move(bytes)), mOwner(owner) {}
    static void* operator new(size_t size) noexcept { return AllocRecord(size, "MemoryResourceStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    bool Read(DataStreamIORequest& request) override {
        {
            std::lock_guard guard(mOwner.mLogLock);
            mOwner.mReads.push_back({request.mOffset, request.mSize});
        }
        request.mBytesDone = 0;
        if (request.mOffset >= mpBytes->size()) return true;
        size_t n = size_t(std::min<uint64_t>(request.mSize, mpBytes->size() - request.mOffset));
        std::memcpy(request.mpBuffer, mpBytes->data() + request.mOffset, n);
        request.mBytesDone = uint32_t(n);
        return true;
    }
    bool Write(DataStreamIORequest& request) override {
        if (request.mOffset + request.mSize > mpBytes->size()) mpBytes->resize(request.mOffset + request.mSize);
        if (request.mSize) std::memcpy(mpBytes->data() + request.mOffset, request.mpBuffer, request.mSize);
        request.mBytesDone = request.mSize;
        return true;
    }
    void GetInfo(DataStreamInfo& info) override {
        info.mSize = mpBytes->size();
        info.mLane = kDataStreamLaneMemory;
    }

private:
    std::shared_ptr<MemoryLocation::Bytes> mpBytes;
    MemoryLocation& mOwner;
};

} // namespace detail

inline Ptr<DataStream> MemoryLocation::OpenResource(const Symbol& name, int32_t mode, int32_t create) {
    auto it = mEntries.find(name);
    if (it == mEntries.end() || !(mode & 3)) return nullptr;
    if ((mode & 2) && !mbWritable) return nullptr;
    if ((mode & 2) && create) it->second.mpBytes->clear();
    ++mOpens[mode];
    return new detail::MemoryResourceStream(mAddress.MakeChildAddress(name), it->second.mpBytes, *this);
}

} // namespace test
