#include "resource/support/MemoryLocation.h"

#include <algorithm>
#include <cstring>

namespace test {
namespace {

class MemoryResourceStream final : public DataStream {
public:
    MemoryResourceStream(const ResourceAddress& address, std::shared_ptr<MemoryLocation::Bytes> bytes,
                         MemoryLocation& owner)
        : DataStream(address), mpBytes(std::move(bytes)), mOwner(owner) {}
    static void* operator new(size_t size) noexcept { return AllocRecord(size, "MemoryResourceStream"); }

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

} // namespace

MemoryLocation::MemoryLocation(const char* name, const char* address)
    : ResourceConcreteLocation(Symbol(name), 1), mAddress(address, kAddressFile) {}

void MemoryLocation::Put(const String& name, Bytes bytes) {
    mEntries[Symbol(name)] = Entry{name, std::make_shared<Bytes>(std::move(bytes))};
}

const MemoryLocation::Bytes* MemoryLocation::Get(const String& name) const {
    auto it = mEntries.find(Symbol(name));
    return it == mEntries.end() ? nullptr : it->second.mpBytes.get();
}

std::vector<ReadRecord> MemoryLocation::TakeReads() {
    std::lock_guard guard(mLogLock);
    return std::exchange(mReads, {});
}

bool MemoryLocation::GetResourceNames(Set<Symbol>& names, const String* mask) {
    for (auto& [symbol, entry] : mEntries)
        if (!mask || mask->WildcardMatch(entry.mName)) names.insert(symbol);
    return true;
}

bool MemoryLocation::GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) {
    auto it = mEntries.find(name);
    if (it == mEntries.end()) return false;
    info.mSize = it->second.mpBytes->size();
    info.mPreloadSize = mPreloadSize;
    return true;
}

String MemoryLocation::GetResourceName(const Symbol& name) {
    auto it = mEntries.find(name);
    return it == mEntries.end() ? String() : it->second.mName;
}

Ptr<DataStream> MemoryLocation::CreateResource(const String& name, int32_t mode) {
    if (!(mode & 2) || !mbWritable) return nullptr;
    Put(name, {});
    return OpenResource(Symbol(name), mode, 0);
}

Ptr<DataStream> MemoryLocation::OpenResource(const Symbol& name, int32_t mode, int32_t create) {
    auto it = mEntries.find(name);
    if (it == mEntries.end()) return nullptr;
    if ((mode & 2) && !mbWritable) return nullptr;
    if ((mode & 2) && create) it->second.mpBytes->clear();
    return new MemoryResourceStream(mAddress.MakeChildAddress(name), it->second.mpBytes, *this);
}

bool MemoryLocation::DeleteResource(const Symbol& name) {
    if (mbDeleteFails) return false;
    return mEntries.erase(name) != 0;
}

} // namespace test
