#include "resource/PendingPrefsWrites.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "stream/AsyncStreamManager.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceSiblingFile.h"

namespace {

struct PendingWrite {
    AsyncStreamHandle handle = 0;
    Ptr<ResourceConcreteLocation> location;
    String name;
    String written;   // the file the copy goes to: the sibling, or name itself
    uint64_t size = 0;
};

std::vector<std::unique_ptr<PendingWrite>> gPending;

void Finish(PendingWrite& write, bool complete) {
    if (write.written == write.name)
        return;
    if (complete)
        ResourceSiblingFile::Place(write.location, write.written, write.name);
    else
        ResourceSiblingFile::Discard(write.location, write.written);
}

// The file a write goes to: the sibling in a folder, else name itself.
String WrittenName(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    return ResourceSiblingFile::IsSupported(location) ? ResourceSiblingFile::NameFor(name) : name;
}

Ptr<DataStream> PrefsWriteTarget(const Ptr<ResourceConcreteLocation>& location, const String& name, const String& written) {
    return written == name ? location->CreateResource(written, 2) : ResourceSiblingFile::Create(location, written);
}

void Done(const AsyncStreamResult& result) {
    auto* write = static_cast<PendingWrite*>(result.mpCallbackData);
    auto it = std::find_if(gPending.begin(), gPending.end(),
                           [write](const std::unique_ptr<PendingWrite>& p) { return p.get() == write; });
    if (it == gPending.end())
        return;
    Finish(*write, result.mStatus == kAsyncStreamDone && result.mBytesDone == write->size);
    gPending.erase(it);
}

uint64_t SizeOf(const Ptr<DataStream>& stream) {
    DataStreamInfo info;
    stream->GetInfo(info);
    return info.mSize;
}

}  // namespace

namespace PendingPrefsWrites {

bool Queue(const Ptr<ResourceConcreteLocation>& location, const String& name, const Ptr<DataStream>& bytes) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (!manager || !location || !bytes || name.empty())
        return false;
    auto write = std::make_unique<PendingWrite>();
    write->location = location;
    write->name = name;
    write->written = WrittenName(location, name);
    write->size = SizeOf(bytes);
    Ptr<DataStream> file = PrefsWriteTarget(location, write->name, write->written);
    if (!file)
        return false;

    AsyncStreamParams params;
    params.mpStream = file;
    params.mpCopySource = bytes;
    params.mCompletionMode = kAsyncCompleteOnPoll;
    params.mpCallback = Done;
    params.mpCallbackData = write.get();
    PendingWrite* record = write.get();
    gPending.push_back(std::move(write));
    record->handle = manager->QueueCopy(params);
    if (record->handle == 0) {
        Finish(*record, false);
        gPending.pop_back();
        return false;
    }
    return true;
}

bool WriteNow(const Ptr<ResourceConcreteLocation>& location, const String& name, const Ptr<DataStream>& bytes) {
    if (!location || name.empty() || !bytes)
        return false;
    PendingWrite write;
    write.location = location;
    write.name = name;
    write.written = WrittenName(location, name);
    write.size = SizeOf(bytes);
    Ptr<DataStream> file = PrefsWriteTarget(location, write.name, write.written);
    if (!file)
        return false;
    DataStreamCopyRequest request;
    request.mpDestination = file;
    request.mSize = write.size;
    const bool complete = write.size == 0 || (bytes->Copy(request) && request.mBytesCopied == write.size);
    file = nullptr;
    Finish(write, complete);
    return complete;
}

bool MoveAside(const Ptr<ResourceConcreteLocation>& location, const Symbol& name) {
    if (!location || !location->HasResource(name))
        return false;
    return ResourceSiblingFile::SetAside(location, location->GetResourceName(name), kAsideSuffix, kAsideCopies);
}

void WaitForAll() {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    while (manager && !gPending.empty()) {
        const size_t before = gPending.size();
        manager->WaitForRequest(gPending.front()->handle);
        // A request the manager no longer knows ends without its completion: give it up.
        if (gPending.size() == before) {
            Finish(*gPending.front(), false);
            gPending.erase(gPending.begin());
        }
    }
}

int32_t GetPendingCount() { return static_cast<int32_t>(gPending.size()); }

}  // namespace PendingPrefsWrites
