#pragma once
// Decoding ahead of a sequential reader. A read that starts in the chunk where the
// previous read of the same container ended counts as sequential; the chunks from its
// first on, up to the read-ahead depth, are then queued on the chunk pool, each into a
// slot of its own (chunk c in slot c mod depth), and every chunk the reader finishes
// queues the one depth further on. The reader copies its bytes out of the slots; one it
// reaches before a worker did, it decodes itself, so it never waits for a job still
// queued. Without a chunk pool nothing is read ahead.
//
// Each slot has its own state (empty, queued, running, ready, failed) under one lock. A
// slot is taken for another chunk only while nobody writes or copies it: a queued job
// whose slot was taken finds so when it runs and does nothing. Jobs hold a reference on
// the container state, which therefore outlives them.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class DataStreamContainerImpl;

class ContainerReadAhead {
public:
    static constexpr uint32_t kMaxDepth = 32;

    ContainerReadAhead() = default;
    ~ContainerReadAhead();
    ContainerReadAhead(const ContainerReadAhead&) = delete;
    ContainerReadAhead& operator=(const ContainerReadAhead&) = delete;

    // A read of size bytes (> 0) at decoded position starts: when it is sequential and
    // there is a pool to decode on, the chunks from its first one up to the depth are
    // queued.
    void BeginRead(DataStreamContainerImpl& impl, uint64_t position, uint64_t size, int32_t priorityClass,
                   float deadline);

    enum CopyResult { kNotHeld, kCopied, kFailed };
    // Copies size bytes at offset within chunk when a slot holds or is decoding it (a
    // queued chunk is decoded here). finished: the reader is done with the chunk, so
    // the chunk depth further on is queued in its slot.
    CopyResult Copy(DataStreamContainerImpl& impl, uint32_t chunk, uint32_t offset, uint32_t size, void* out,
                    bool finished, int32_t priorityClass, float deadline);

    // The last stream is gone: queued chunks are dropped (their jobs find their slots
    // empty).
    void DropQueued();

private:
    enum SlotState : uint8_t { kEmpty, kQueued, kRunning, kReady, kBad };
    struct Slot {
        int32_t mChunk = -1;
        SlotState mState = kEmpty;
        uint16_t mCopying = 0; // readers copying out of the slot
    };
    struct Job;

    // Points chunk's slot at it and adds its job to jobs, unless the slot holds it
    // already or is busy.
    void QueueLocked(DataStreamContainerImpl& impl, uint32_t chunk, int32_t priorityClass, float deadline,
                     Job** jobs, uint32_t& jobCount);
    static void Submit(Job** jobs, uint32_t count);
    static void RunJob(void* job);
    // Decodes chunk into its slot (already set running) and publishes the result.
    void Decode(DataStreamContainerImpl& impl, uint32_t slot, uint32_t chunk, int32_t priorityClass,
                float deadline);

    std::mutex mLock;
    std::condition_variable mDecoded;
    uint64_t mEnd = 0;    // decoded position where the last read ended
    uint32_t mDepth = 0;  // 0 until the first sequential read with a pool
    uint8_t* mpBlock = nullptr; // mDepth slots of W bytes
    Slot mSlots[kMaxDepth];
};
