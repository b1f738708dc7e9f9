#include "app/PendingPrefsWrites.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/PlatformFiles.h"
#include "stream/AsyncStreamManager.h"
#include "resource/ResourceConcreteLocation_Directory.h"

namespace {

struct PendingWrite {
    AsyncStreamHandle handle = 0;
    Ptr<ResourceConcreteLocation> location;
    String name;
    String written;   // the file the copy goes to: the sibling, or name itself
    uint64_t size = 0;
};

std::vector<std::unique_ptr<PendingWrite>> gPending;

ResourceDirectory* FolderOf(const Ptr<ResourceConcreteLocation>& location) {
    auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(location.get());
    return folder ? folder->GetDirectory() : nullptr;
}

String PathIn(ResourceDirectory* folder, const String& name) {
    String path = folder->GetPath();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

void Finish(PendingWrite& write, bool complete) {
    ResourceDirectory* folder = FolderOf(write.location);
    if (write.written != write.name) {
        bool placed = false;
        if (complete && folder)
            placed = plat::ReplaceFileDurably(PathIn(folder, write.written).c_str(), PathIn(folder, write.name).c_str());
        if (!placed)
            write.location->DeleteResource(Symbol(write.written));
    }
    if (folder)
        folder->Refresh();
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
    write->written = FolderOf(location) ? String(name + ".new") : name;
    write->size = SizeOf(bytes);
    Ptr<DataStream> file = location->CreateResource(write->written, 2);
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
    write.written = FolderOf(location) ? String(name + ".new") : name;
    write.size = SizeOf(bytes);
    Ptr<DataStream> file = location->CreateResource(write.written, 2);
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
    ResourceDirectory* folder = FolderOf(location);
    if (!folder || !location->HasResource(name))
        return false;
    const String path = PathIn(folder, location->GetResourceName(name));
    const bool moved = plat::MoveAsideKeepingNewest(path.c_str(), kAsideSuffix, kAsideCopies);
    folder->Refresh();
    return moved;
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
