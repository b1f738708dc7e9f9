#include "stream/AsyncStreamManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/AsyncHeap.h"
#include "core/CompletionEvent.h"
#include "core/Thread.h"
#include "stream/AsyncStreamRequest.h"
#include "stream/ContainerChunkFetch.h"

namespace {

std::atomic<AsyncStreamManager*> sInstance{nullptr};
std::atomic<AsyncStreamManager::GameTimeSource> sGameTime{nullptr};
std::atomic<bool> sPollsInStep{false};
AsyncStreamDecodeHooks sHooks = ContainerStreamDecodeHooks();
thread_local int32_t tCurrentLane = -1;

// Completions running on this thread, innermost first. A Poll from inside one does
// nothing, and a wait or cancel on one of them returns at once instead of waiting for
// itself.
struct CompletingFrame {
    const AsyncStreamRequest* mpRequest;
    CompletingFrame* mpOuter;
};
thread_local CompletingFrame* tCompleting = nullptr;

bool IsCompletingHere(const AsyncStreamRequest* request) {
    for (CompletingFrame* frame = tCompleting; frame; frame = frame->mpOuter)
        if (frame->mpRequest == request) return true;
    return false;
}

// The lane's scratch stack, for the bounce buffer of a copy.
constexpr size_t kLaneScratchSize = 8192;

bool IsDecodeKind(int32_t kind) { return kind >= 1 && kind <= 3; }

// The lane a stream's GetInfo names, or -1 when it names none.
int32_t LaneFor(const DataStreamInfo& info) {
    if (info.mLane == kDataStreamLaneDerived) {
        if (info.mSubLane < 0 || info.mSubLane >= AsyncStreamManager::kFirstDecodeLane) return -1;
        return AsyncStreamManager::kFirstDecodeLane + info.mSubLane;
    }
    return info.mLane >= 0 && info.mLane < AsyncStreamManager::kFirstDecodeLane ? info.mLane : -1;
}

void FailEvent(CompletionEvent* event) {
    if (!event) return;
    event->BeginPending();
    event->EndPending(false);
}

// The stream transfers a request makes: the same for the lane's synchronous path and the
// direct asynchronous one.
DataStreamCopyRequest CopyRequestFor(const AsyncStreamParams& params) {
    DataStreamCopyRequest copy;
    copy.mpDestination = params.mpStream;
    copy.mDestinationOffset = params.mOffset;
    copy.mSourceOffset = 0;
    copy.mSize = params.mSize;
    copy.mbEnd = true;
    copy.mPriorityClass = params.mPriorityClass;
    copy.mDeadline = params.mDeadline;
    return copy;
}

DataStreamIORequest TransferRequestFor(const AsyncStreamRequest& request) {
    const AsyncStreamParams& params = request.mParams;
    DataStreamIORequest io;
    io.mpBuffer = request.mpTransferBuffer;
    io.mSize = params.mSize;
    io.mOffset = params.mOffset;
    io.mbEnd = request.mKind == kAsyncWrite;
    io.mPriorityClass = params.mPriorityClass;
    io.mDeadline = params.mDeadline;
    return io;
}

} // namespace

// ---- lifetime ----

AsyncStreamManager::AsyncStreamManager() {
    for (int i = 0; i < kLaneCount; ++i) {
        mLanes[i].mpOwner = this;
        mLanes[i].mIndex = i;
        mLanes[i].mbDecodeLane = i >= kFirstDecodeLane;
    }
}

AsyncStreamManager::~AsyncStreamManager() {
    mbRunning = false;
    // A lane thread may still submit to another lane (a container read files its chunk
    // reads on its source's lane): closed lanes refuse, so no thread starts from here on.
    for (AsyncStreamLane& lane : mLanes) {
        std::lock_guard<std::mutex> lock(lane.mLock);
        lane.mbClosed = true;
    }
    for (AsyncStreamLane& lane : mLanes) {
        Thread* thread;
        {
            std::lock_guard<std::mutex> lock(lane.mLock);
            thread = std::exchange(lane.mpThread, nullptr);
        }
        if (!thread) continue;
        lane.Signal(1);
        thread->Wait();
        delete thread;
    }
    // Nothing runs any more: what is left is freed without completing.
    for (AsyncStreamLane& lane : mLanes) {
        for (;;) {
            AsyncStreamRequest* request;
            {
                std::lock_guard<std::mutex> lock(lane.mLock);
                request = lane.TakeFirstLocked();
            }
            if (!request) break;
            CompletionEvent* event = request->mpEvent;
            if (request->mHandle)
                mTable.Remove(request->mHandle);
            else
                delete request;
            if (event) event->EndPending(false);
        }
    }
    for (;;) {
        AsyncStreamRequest* request;
        {
            std::lock_guard<std::mutex> lock(mLock);
            request = mCompleted.GetHead();
            if (request) mCompleted.Remove(request);
        }
        if (!request) break;
        mTable.Remove(request->mHandle);
    }
}

bool AsyncStreamManager::Create() {
    if (sInstance.load()) return false;
    auto* manager = new (std::nothrow) AsyncStreamManager();
    if (!manager) return false;
    AsyncStreamManager* expected = nullptr;
    if (!sInstance.compare_exchange_strong(expected, manager)) {
        delete manager;
        return false;
    }
    return true;
}

void AsyncStreamManager::Destroy() {
    AsyncStreamManager* manager = sInstance.load();
    if (!manager) return;
    // Lanes stop taking requests before the manager stops being found.
    manager->mbRunning = false;
    sInstance = nullptr;
    delete manager;
}

AsyncStreamManager* AsyncStreamManager::GetInstance() { return sInstance.load(); }

void AsyncStreamManager::SetGameTimeSource(GameTimeSource source) { sGameTime = source; }

void AsyncStreamManager::SetPollsInStep(bool inStep) { sPollsInStep = inStep; }

void AsyncStreamManager::SetDecodeHooks(const AsyncStreamDecodeHooks& hooks) { sHooks = hooks; }

int32_t AsyncStreamManager::GetLaneFor(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info);
    return LaneFor(info);
}

int32_t AsyncStreamManager::GetCurrentLane() { return tCurrentLane; }

double AsyncStreamManager::Now() {
    GameTimeSource source = sGameTime.load();
    return source ? source() : 0.0;
}

// ---- submitting ----

AsyncStreamHandle AsyncStreamManager::QueueRead(const AsyncStreamParams& params) {
    return Submit(kAsyncRead, params, nullptr, nullptr);
}

AsyncStreamHandle AsyncStreamManager::QueueWrite(const AsyncStreamParams& params) {
    return Submit(kAsyncWrite, params, nullptr, nullptr);
}

AsyncStreamHandle AsyncStreamManager::QueueCopy(const AsyncStreamParams& params) {
    return Submit(kAsyncCopy, params, nullptr, nullptr);
}

void AsyncStreamManager::QueueReadWithEvent(CompletionEvent& event, const AsyncStreamParams& params) {
    Submit(kAsyncRead, params, &event, nullptr);
}

void AsyncStreamManager::QueueReadWithEventAndCounter(int32_t laneCounts[kLaneCount], CompletionEvent& event,
                                                      const AsyncStreamParams& params) {
    Submit(kAsyncRead, params, &event, laneCounts);
}

void AsyncStreamManager::ReleaseDeferredSignals(int32_t laneCounts[kLaneCount]) {
    for (int i = 0; i < kLaneCount; ++i) {
        mLanes[i].Signal(laneCounts[i]);
        laneCounts[i] = 0;
    }
}

AsyncStreamHandle AsyncStreamManager::Submit(int32_t kind, const AsyncStreamParams& params, CompletionEvent* event,
                                             int32_t* laneCounts) {
    if (!params.mpStream || (kind == kAsyncCopy && !params.mpCopySource)) {
        FailEvent(event);
        return 0;
    }
    DataStreamInfo info;
    params.mpStream->GetInfo(info);
    const int32_t laneIndex = LaneFor(info);
    if (laneIndex < 0) {
        FailEvent(event);
        return 0;
    }
    auto* request = new AsyncStreamRequest();
    if (!request) {
        FailEvent(event);
        return 0;
    }
    request->mpManager = this;
    request->mKind = kind;
    request->mParams = params;
    request->mpEvent = event;
    request->mLane = laneIndex;
    request->mDeadline = Now() + double(params.mDeadline);
    request->mParams.mDeadline = float(request->mDeadline);
    if (params.mSize == 0) {
        uint64_t whole = info.mSize;
        if (kind == kAsyncCopy) {
            DataStreamInfo sourceInfo;
            params.mpCopySource->GetInfo(sourceInfo);
            whole = sourceInfo.mSize;
        }
        // A size that does not fit the request fails it; moving only its low 32 bits
        // would pass for a whole-stream transfer.
        if (whole > UINT32_MAX)
            request->mbTooLarge = true;
        else
            request->mParams.mSize = uint32_t(whole);
    }
    // Requests with an event are never named by the caller and take no slot, so a
    // full table never holds up a container read.
    AsyncStreamHandle handle = 0;
    if (!event) {
        handle = mTable.Add(request);
        if (!handle) {
            delete request;
            return 0;
        }
        request->mHandle = handle;
        if (sPollsInStep.load() && params.mCompletionMode == kAsyncCompleteOnPoll) {
            std::lock_guard<std::mutex> lock(mLock);
            mInStep.push_back(handle);
        }
    } else {
        event->BeginPending();
    }

    if (info.mFlags & 1) {
        request->mState = kRequestRunning;
        StartDirect(request);
        return handle;
    }

    AsyncStreamLane& lane = mLanes[laneIndex];
    bool started = true;
    {
        std::lock_guard<std::mutex> lock(lane.mLock);
        request->mState = kRequestQueued;
        lane.FileLocked(request);
        if (lane.mbClosed)
            started = false;
        else if (!lane.mpThread)
            started = StartLaneThread(lane);
        if (!started) {
            lane.UnlinkLocked(request);
            request->mState = kRequestRunning;
        }
    }
    if (!started) {
        Finish(request, false, 0);
        return handle;
    }
    if (laneCounts)
        ++laneCounts[laneIndex];
    else
        lane.Signal(1);
    return handle;
}

// ---- lanes ----

bool AsyncStreamManager::StartLaneThread(AsyncStreamLane& lane) {
    char name[16];
    // Linux keeps 15 bytes of a thread name.
    std::snprintf(name, sizeof name, "AsyncStreamMgr%d", int(lane.mIndex));
    ThreadParams params;
    params.mName = String(name);
    params.mpEntry = &AsyncStreamManager::LaneMain;
    params.mpArgument = &lane;
    params.mPriority = Thread::kPriorityHighest;
    // The system's default stack: a few kilobytes, as some platforms allowed, is below
    // what Linux lets a thread start with, and stream code nests deeply.
    params.mStackSize = 0;
    params.mScratchSize = kLaneScratchSize;
    lane.mpThread = Thread::Create(params);
    return lane.mpThread != nullptr;
}

void AsyncStreamManager::LaneMain(void* argument) {
    auto* lane = static_cast<AsyncStreamLane*>(argument);
    lane->mpOwner->RunLane(*lane);
}

void AsyncStreamManager::RunLane(AsyncStreamLane& lane) {
    const AsyncStreamDecodeHooks hooks = sHooks;
    tCurrentLane = lane.mIndex;
    if (lane.mbDecodeLane && hooks.mpDecodeLaneStarted) hooks.mpDecodeLaneStarted();
    for (;;) {
        lane.WaitForSignal();
        if (!mbRunning) break;
        AsyncStreamRequest* request;
        {
            std::lock_guard<std::mutex> lock(lane.mLock);
            request = lane.TakeFirstLocked();
            if (request) request->mState = kRequestRunning;
        }
        if (request) Execute(request);
    }
    if (lane.mbDecodeLane && hooks.mpDecodeLaneEnding) hooks.mpDecodeLaneEnding();
}

bool AsyncStreamManager::PrepareBuffer(AsyncStreamRequest* request) {
    if (request->mbTooLarge) return false;
    if (request->mKind == kAsyncCopy) return true;
    const AsyncStreamParams& params = request->mParams;
    const uint32_t size = params.mSize;
    if (request->mpEvent && IsDecodeKind(params.mDecodeKind)) {
        // The stored chunk lands in a block of its own; the decoder expands it into the
        // caller's buffer.
        request->mpRawChunk = AsyncHeap::Alloc(size ? size : 1, 4);
        request->mpTransferBuffer = request->mpRawChunk;
        request->mTransferBufferSize = size;
        return request->mpRawChunk != nullptr;
    }
    if (params.mpBuffer) {
        request->mpTransferBuffer = params.mpBuffer;
        request->mTransferBufferSize = params.mBufferSize ? params.mBufferSize : size;
        return true;
    }
    // Never smaller than the transfer, whatever buffer size was asked for.
    uint32_t bytes = params.mBufferSize > size ? params.mBufferSize : size;
    void* block = AsyncHeap::AllocForOwner(request->mBlocks, bytes ? bytes : 1, 4);
    if (!block) return false;
    if (request->mKind == kAsyncWrite) std::memset(block, 0, bytes);
    request->mpTransferBuffer = block;
    request->mTransferBufferSize = bytes;
    return true;
}

void AsyncStreamManager::Execute(AsyncStreamRequest* request) {
    if (!PrepareBuffer(request)) {
        Finish(request, false, 0);
        return;
    }
    const AsyncStreamParams& params = request->mParams;
    bool ok = false;
    uint64_t bytes = 0;
    if (request->mKind == kAsyncCopy) {
        DataStreamCopyRequest copy = CopyRequestFor(params);
        ok = params.mpCopySource->Copy(copy);
        bytes = copy.mBytesCopied;
    } else {
        DataStreamIORequest io = TransferRequestFor(*request);
        ok = request->mKind == kAsyncWrite ? params.mpStream->Write(io) : params.mpStream->Read(io);
        bytes = io.mBytesDone;
    }
    Finish(request, ok, bytes);
}

void AsyncStreamManager::DirectTransferDone(const DataStreamCompletion& completion) {
    auto* request = static_cast<AsyncStreamRequest*>(completion.mpUserData);
    request->mpManager->Finish(request, completion.mbSuccess, completion.mBytes);
}

void AsyncStreamManager::StartDirect(AsyncStreamRequest* request) {
    if (!PrepareBuffer(request)) {
        Finish(request, false, 0);
        return;
    }
    const AsyncStreamParams& params = request->mParams;
    DataStreamCallback callback;
    callback.mpFunction = &DirectTransferDone;
    callback.mpUserData = request;
    if (request->mKind == kAsyncCopy) {
        DataStreamCopyRequest copy = CopyRequestFor(params);
        // The request may be finished and gone before the call returns.
        Ptr<DataStream> source = params.mpCopySource;
        source->CopyAsync(callback, copy);
        return;
    }
    DataStreamIORequest io = TransferRequestFor(*request);
    Ptr<DataStream> stream = params.mpStream;
    if (request->mKind == kAsyncWrite)
        stream->WriteAsync(callback, io);
    else
        stream->ReadAsync(callback, io);
}

// ---- finishing and completions ----

void AsyncStreamManager::Finish(AsyncStreamRequest* request, bool ok, uint64_t bytes) {
    request->mBytesDone = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
    const AsyncStreamParams& params = request->mParams;
    // Here, off the main thread: a completion that renames the file over another then
    // costs no wait for the disk.
    if (ok && params.mbSyncWhenDone && request->mKind != kAsyncRead && params.mpStream) ok = params.mpStream->Sync();
    const int32_t status = ok ? kAsyncStreamDone : kAsyncStreamFailed;
    const bool onLane = params.mCompletionMode == kAsyncCompleteOnLane;
    if (onLane && params.mpCallback) RunCompletion(request, status);

    if (CompletionEvent* event = request->mpEvent) {
        // A short read would leave stale bytes behind a success, and only a whole stored
        // chunk can be decoded.
        bool result = ok && request->mBytesDone == params.mSize;
        if (request->mpRawChunk) {
            result = result && sHooks.mpDecodeChunk;
            if (result) {
                void* raw = std::exchange(request->mpRawChunk, nullptr);
                const uint32_t outSize = params.mBufferSize ? params.mBufferSize : params.mSize;
                sHooks.mpDecodeChunk(*event, params.mDecodeKind, raw, params.mSize, params.mpBuffer, outSize);
            }
        }
        delete request;
        // Last: a waiter released here may destroy the event at once.
        event->EndPending(result);
        return;
    }

    if (!onLane) {
        std::lock_guard<std::mutex> lock(mLock);
        request->mState = status;
        request->mPhase = kPhaseReady;
        mCompleted.PushBack(request);
        if (request->mWaiters) mPhaseChanged.notify_all();
        return;
    }
    request->mState = status;
    Conclude(request);
}

void AsyncStreamManager::RunCompletion(AsyncStreamRequest* request, int32_t status) {
    AsyncStreamResult result;
    static_cast<AsyncStreamParams&>(result) = request->mParams;
    if (request->mKind != kAsyncCopy && request->mpTransferBuffer && !request->mpRawChunk) {
        result.mpBuffer = request->mpTransferBuffer;
        result.mBufferSize = request->mTransferBufferSize;
    }
    result.mStatus = status;
    result.mBytesDone = request->mBytesDone;
    Ptr<DataStream> dropped;
    {
        // The request lets go of its stream now; the result's copy holds it for the call.
        std::lock_guard<std::mutex> lock(mLanes[request->mLane].mLock);
        dropped = std::move(request->mParams.mpStream);
    }
    if (result.mpCallback) {
        CompletingFrame frame{request, tCompleting};
        tCompleting = &frame;
        result.mpCallback(result);
        tCompleting = frame.mpOuter;
    }
}

void AsyncStreamManager::Conclude(AsyncStreamRequest* request) {
    if (!request->mHandle) {
        delete request;
        return;
    }
    // The handle goes before waiters are told, so a wait that returns leaves it
    // invalid; the lookup keeps the request alive until they have been.
    const AsyncStreamHandle handle = request->mHandle;
    mTable.Lookup(handle);
    mTable.Remove(handle);
    {
        std::lock_guard<std::mutex> lock(mLock);
        request->mPhase = kPhaseCompleted;
        if (request->mWaiters) mPhaseChanged.notify_all();
    }
    mTable.ReleaseLookup(handle);
}

void AsyncStreamManager::CompleteCancelled(AsyncStreamRequest* request) {
    CompletionEvent* event = request->mpEvent;
    if (request->mParams.mpCallback) RunCompletion(request, kAsyncStreamCancelled);
    Conclude(request);
    if (event) event->EndPending(false);
}

void AsyncStreamManager::Poll() {
    if (tCompleting) return;
    if (sPollsInStep.load()) {
        std::vector<AsyncStreamHandle> due;
        {
            std::lock_guard<std::mutex> lock(mLock);
            due.swap(mInStep);
        }
        // A cancelled or already completed request's handle is stale: nothing to wait for.
        for (AsyncStreamHandle handle : due) WaitForRequest(handle);
        return;
    }
    for (;;) {
        AsyncStreamRequest* request;
        {
            std::lock_guard<std::mutex> lock(mLock);
            request = mCompleted.GetHead();
            if (!request) return;
            mCompleted.Remove(request);
            request->mPhase = kPhaseCompleting;
        }
        RunCompletion(request, request->mState);
        Conclude(request);
    }
}

// ---- waiting, cancelling, re-filing ----

void AsyncStreamManager::WaitForRequest(AsyncStreamHandle handle) {
    auto* request = static_cast<AsyncStreamRequest*>(mTable.Lookup(handle));
    if (!request) return;
    if (IsCompletingHere(request)) {
        mTable.ReleaseLookup(handle);
        return;
    }
    AsyncStreamLane& lane = mLanes[request->mLane];
    {
        std::lock_guard<std::mutex> lock(lane.mLock);
        if (request->mState == kRequestQueued) {
            lane.UnlinkLocked(request);
            request->mParams.mPriorityClass = 1;
            request->mDeadline = -1.0;
            request->mParams.mDeadline = -1.0f;
            lane.PushFrontLocked(request);
        }
    }
    const bool run = WaitAndClaimCompletion(request);
    if (run) {
        RunCompletion(request, request->mState);
        Conclude(request);
    }
    mTable.ReleaseLookup(handle);
}

bool AsyncStreamManager::WaitAndClaimCompletion(AsyncStreamRequest* request) {
    std::unique_lock<std::mutex> lock(mLock);
    ++request->mWaiters;
    mPhaseChanged.wait(lock, [request] {
        return request->mPhase == kPhaseReady || request->mPhase == kPhaseCompleted;
    });
    --request->mWaiters;
    if (request->mPhase != kPhaseReady) return false;
    mCompleted.Remove(request);
    request->mPhase = kPhaseCompleting;
    return true;
}

void AsyncStreamManager::CancelRequest(AsyncStreamHandle handle) {
    auto* request = static_cast<AsyncStreamRequest*>(mTable.Lookup(handle));
    if (!request) return;
    if (IsCompletingHere(request)) {
        mTable.ReleaseLookup(handle);
        return;
    }
    AsyncStreamLane& lane = mLanes[request->mLane];
    bool unlinked = false;
    {
        std::lock_guard<std::mutex> lock(lane.mLock);
        if (request->mState == kRequestQueued) {
            unlinked = lane.UnlinkLocked(request);
            request->mState = kRequestCancelled;
        }
    }
    if (unlinked) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            request->mPhase = kPhaseCompleting;
        }
        CompleteCancelled(request);
        mTable.ReleaseLookup(handle);
        return;
    }
    const bool run = WaitAndClaimCompletion(request);
    if (run) {
        request->mState = kRequestCancelled;
        RunCompletion(request, kAsyncStreamCancelled);
        Conclude(request);
    }
    mTable.ReleaseLookup(handle);
}

void AsyncStreamManager::CancelRequestsForStream(DataStream* stream) {
    if (!stream) return;
    DataStreamInfo info;
    stream->GetInfo(info);
    const int32_t laneIndex = LaneFor(info);
    if (laneIndex < 0) return;
    AsyncStreamLane& lane = mLanes[laneIndex];
    IntrusiveList<AsyncStreamRequest, 0> cancelled;
    {
        std::lock_guard<std::mutex> lock(lane.mLock);
        AsyncStreamRequest* request = lane.GetFirstLocked();
        while (request) {
            AsyncStreamRequest* next = AsyncStreamLane::NextOf(request);
            if (request->mParams.mpStream.get() == stream) {
                lane.UnlinkLocked(request);
                request->mState = kRequestCancelled;
                cancelled.PushBack(request);
            }
            request = next;
        }
    }
    while (AsyncStreamRequest* request = cancelled.GetHead()) {
        cancelled.Remove(request);
        {
            std::lock_guard<std::mutex> lock(mLock);
            request->mPhase = kPhaseCompleting;
        }
        CompleteCancelled(request);
    }
}

void AsyncStreamManager::Refile(AsyncStreamHandle handle, bool setClass, int32_t priorityClass, float seconds) {
    auto* request = static_cast<AsyncStreamRequest*>(mTable.Lookup(handle));
    if (!request) return;
    const double deadline = Now() + double(seconds);
    AsyncStreamLane& lane = mLanes[request->mLane];
    {
        std::lock_guard<std::mutex> lock(lane.mLock);
        const bool earlier = deadline < request->mDeadline;
        const bool newClass = setClass && priorityClass != request->mParams.mPriorityClass;
        if (request->mState == kRequestQueued && (earlier || newClass)) {
            lane.UnlinkLocked(request);
            request->mDeadline = deadline;
            request->mParams.mDeadline = float(deadline);
            if (setClass) request->mParams.mPriorityClass = priorityClass;
            lane.FileLocked(request);
        }
    }
    mTable.ReleaseLookup(handle);
}

void AsyncStreamManager::SetRequestDeadline(AsyncStreamHandle handle, float seconds) {
    Refile(handle, false, 0, seconds);
}

void AsyncStreamManager::SetRequestPriority(AsyncStreamHandle handle, int32_t priorityClass, float seconds) {
    Refile(handle, true, priorityClass, seconds);
}

bool AsyncStreamManager::GetRequestParams(AsyncStreamHandle handle, AsyncStreamParams& out) {
    auto* request = static_cast<AsyncStreamRequest*>(mTable.Lookup(handle));
    if (!request) return false;
    AsyncStreamParams copy;
    {
        std::lock_guard<std::mutex> lock(mLanes[request->mLane].mLock);
        copy = request->mParams;
    }
    mTable.ReleaseLookup(handle);
    // Outside the lock: what out held may be a stream's last reference.
    out = std::move(copy);
    return true;
}

// ---- diagnostics ----

bool AsyncStreamManager::IsLaneStarted(int lane) {
    if (lane < 0 || lane >= kLaneCount) return false;
    std::lock_guard<std::mutex> lock(mLanes[lane].mLock);
    return mLanes[lane].mpThread != nullptr;
}

int32_t AsyncStreamManager::GetQueuedCount(int lane) {
    if (lane < 0 || lane >= kLaneCount) return 0;
    std::lock_guard<std::mutex> lock(mLanes[lane].mLock);
    return mLanes[lane].GetCountLocked();
}

int32_t AsyncStreamManager::GetCompletedCount() {
    std::lock_guard<std::mutex> lock(mLock);
    return mCompleted.GetCount();
}
