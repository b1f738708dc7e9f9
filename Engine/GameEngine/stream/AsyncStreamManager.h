#pragma once
// The asynchronous stream manager runs stream reads, writes and copies on eight worker
// lanes, each served by one thread started when its first request arrives. A stream's
// GetInfo names its lane: files 0, memory, buffer and null streams 3, container and
// append streams 4 + the lane of the stream under them. Lanes 4 to 7 are decode lanes:
// their threads keep a container chunk cache.
//
// Within a lane, higher priority classes go first, then earlier deadlines. A request's
// completion runs on the main thread at the next Poll (mode 0), or on the lane thread
// as soon as the transfer ends (mode 1). Requests are named by handles that stay safe to
// hold after the request is gone: a stale handle is invalid for good, and every
// operation on it does nothing.
//
// Locks: the request table's, each lane's and the manager's own; never two at once, and
// none is held while a stream transfers or a completion runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/IntrusiveList.h"
#include "stream/AsyncStreamLane.h"
#include "stream/AsyncStreamParams.h"
#include "stream/HandleTable.h"

class CompletionEvent;
struct AsyncStreamRequest;

// Seams for the container stream. The container stream's own hooks
// (ContainerStreamDecodeHooks) are installed from the start; replace them only before
// Create. The manager calls them from its lane threads.
struct AsyncStreamDecodeHooks {
    // On a decode lane's thread before it serves anything, and as it ends: the thread's
    // container chunk cache is made and destroyed here.
    void (*mpDecodeLaneStarted)() = nullptr;
    void (*mpDecodeLaneEnding)() = nullptr;
    // A chunk read with decode kind 1 to 3 succeeded: decode rawSize bytes at raw into
    // outSize bytes at out for event. The decoder owns raw (an asynchronous-buffer heap
    // block) from here on and frees it; it raises event's pending count for its own work
    // before returning. Without a decoder such reads fail.
    void (*mpDecodeChunk)(CompletionEvent& event, int32_t decodeKind, void* raw, uint32_t rawSize, void* out,
                          uint32_t outSize) = nullptr;
};

class AsyncStreamManager {
public:
    static constexpr int kLaneCount = 8;
    static constexpr int kFirstDecodeLane = 4;
    static constexpr uint32_t kRequestSlots = HandleTableBase::kDefaultCapacity;

    // Makes the single manager (false when it exists already or memory ran out).
    static bool Create();
    // Stops every lane and deletes the manager. Requests still queued or waiting for a
    // poll are freed without their completions running; a queued read with a
    // CompletionEvent counts a failure on it, so no waiter on the event is left hanging.
    static void Destroy();
    // Null before Create and after Destroy.
    static AsyncStreamManager* GetInstance();

    // Where deadlines count from: the game's total time in seconds. The engine installs
    // the frame timer's; null restores the default, which is always 0.
    using GameTimeSource = double (*)();
    static void SetGameTimeSource(GameTimeSource source);
    // In step (fixed-step runs): every Poll first waits for each request with a handle and
    // completion mode 0 that was queued before it and runs their completions in the order
    // they were queued, so what a completion does lands on the same frame on any machine
    // and under any load. Requests queued meanwhile wait for the next Poll. Set before the
    // first such request; off by default (a Poll runs what has finished, in finish order).
    static void SetPollsInStep(bool inStep);
    static void SetDecodeHooks(const AsyncStreamDecodeHooks& hooks);

    // The lane a request on stream goes to (what its GetInfo names); -1 when none.
    static int32_t GetLaneFor(DataStream& stream);
    // The lane the calling thread serves; -1 on any other thread. A lane thread that
    // waits for a request of its own lane would wait forever.
    static int32_t GetCurrentLane();

    // A read of params.mSize bytes at params.mOffset of params.mpStream. The handle of
    // the request, or 0 with nothing queued (and no completion ever) when there is no
    // stream, its GetInfo names no lane, or all kRequestSlots handles are live.
    AsyncStreamHandle QueueRead(const AsyncStreamParams& params);
    // The same for a write.
    AsyncStreamHandle QueueWrite(const AsyncStreamParams& params);
    // A copy of mSize bytes (0: the whole source) from offset 0 of mpCopySource to
    // mOffset of mpStream, served on the destination's lane; 0 unless both are set.
    AsyncStreamHandle QueueCopy(const AsyncStreamParams& params);
    // A read that ends one pending count of event (raised here) instead of returning a
    // handle: as a failure when the read fails or moves fewer than mSize bytes, is
    // cancelled or cannot be queued.
    void QueueReadWithEvent(CompletionEvent& event, const AsyncStreamParams& params);
    // As QueueReadWithEvent, but the lane is not woken: its wake-up is added to
    // laneCounts, for ReleaseDeferredSignals to send in one go.
    void QueueReadWithEventAndCounter(int32_t laneCounts[kLaneCount], CompletionEvent& event,
                                      const AsyncStreamParams& params);
    // Wakes each lane by its count and zeroes the counts.
    void ReleaseDeferredSignals(int32_t laneCounts[kLaneCount]);

    // Runs the completions of finished mode-0 requests, in the order they finished (in
    // step: see SetPollsInStep). Called from inside a completion it does nothing.
    void Poll();

    // Returns when the request has ended and its completion has run. A queued request
    // moves to the front of its lane first. A finished request whose completion has not
    // run has it run here, on the calling thread. At once for an invalid handle, and
    // from inside the request's own completion.
    void WaitForRequest(AsyncStreamHandle handle);
    // Ends the request as cancelled: a queued one is never transferred and its
    // completion runs here with status -2, once. A mode-0 request that is running or
    // finished is waited for and completed here with status -2; a mode-1 request past
    // its queue is only waited for (its completion has its own status). Nothing from
    // inside the request's own completion.
    void CancelRequest(AsyncStreamHandle handle);
    // Cancels every request of stream still queued, as CancelRequest does; running and
    // finished requests are left alone.
    void CancelRequestsForStream(DataStream* stream);
    // Moves a queued request's deadline to now + seconds, only when that is earlier.
    void SetRequestDeadline(AsyncStreamHandle handle, float seconds);
    // Re-files a queued request with the class and now + seconds when the deadline is
    // earlier or the class differs.
    void SetRequestPriority(AsyncStreamHandle handle, int32_t priorityClass, float seconds);
    // A copy of the request's params (its deadline absolute) while the handle is valid.
    bool GetRequestParams(AsyncStreamHandle handle, AsyncStreamParams& out);

    // For tests and diagnostics.
    bool IsLaneStarted(int lane);
    uint32_t GetLiveRequestCount() { return mTable.GetLiveCount(); }
    int32_t GetQueuedCount(int lane);
    int32_t GetCompletedCount();

    ~AsyncStreamManager();

private:
    AsyncStreamManager();

    // Steps of a request's life; each says which lock it takes.
    AsyncStreamHandle Submit(int32_t kind, const AsyncStreamParams& params, CompletionEvent* event,
                             int32_t* laneCounts);
    void Execute(AsyncStreamRequest* request);
    void StartDirect(AsyncStreamRequest* request);
    static void DirectTransferDone(const DataStreamCompletion& completion);
    bool PrepareBuffer(AsyncStreamRequest* request);
    void Finish(AsyncStreamRequest* request, bool ok, uint64_t bytes);
    void RunCompletion(AsyncStreamRequest* request, int32_t status);
    // Ends a request unlinked from its queue before it ran: completion with status -2,
    // or a failure on its CompletionEvent.
    void CompleteCancelled(AsyncStreamRequest* request);
    // The completion has run: waiters are told and the handle (or the request) goes.
    void Conclude(AsyncStreamRequest* request);
    // Waits until the request has finished its transfer or been concluded; true when the
    // caller has claimed its completion (it was ready and not yet run) and must run it.
    bool WaitAndClaimCompletion(AsyncStreamRequest* request);
    void Refile(AsyncStreamHandle handle, bool setClass, int32_t priorityClass, float seconds);
    bool StartLaneThread(AsyncStreamLane& lane);
    static void LaneMain(void* lane);
    void RunLane(AsyncStreamLane& lane);
    static double Now();

    HandleTableBase mTable;
    AsyncStreamLane mLanes[kLaneCount];
    std::mutex mLock;  // completed list, phases and waiters
    std::condition_variable mPhaseChanged;
    IntrusiveList<AsyncStreamRequest, 0> mCompleted;
    std::vector<AsyncStreamHandle> mInStep;  // polls in step: mode-0 handles, queue order
    std::atomic<bool> mbRunning{true};  // cleared before the lanes are woken to end
};
