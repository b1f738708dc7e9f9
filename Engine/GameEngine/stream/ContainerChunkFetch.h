#pragma once
// Fetching the chunks one container read needs: the stored bytes are read from the
// source and decoded into their destinations.
//
// While the asynchronous stream manager exists, the reads of one batch are queued on
// the source's lane with a single wake-up and the reader waits for them; each stored
// chunk that needs decoding is handed by the lane to the chunk pool
// (ContainerStreamDecodeHooks), so reading and decoding overlap. Without a manager, or
// on the thread of the very lane the source names (a container inside a container read
// by its lane), the reads run on the calling thread and the decodes through
// ContainerChunkWork.h.
#include <cstddef>
#include <cstdint>

class DataStreamContainerImpl;
struct AsyncStreamDecodeHooks;

struct ContainerChunkJob {
    uint32_t mChunk = 0;
    uint8_t* mpOut = nullptr; // W bytes
    bool mbOk = false;        // out
};

// Reads and decodes every job's chunk; each job's mbOk tells whether its W bytes are
// right (through the lanes, a failure in a batch of 32 marks the whole batch). True
// when all are.
bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline);

// Reads and decodes one chunk into out (W bytes) on the calling thread, the stored
// bytes read through the source's lane when the stream manager exists and the caller
// is not that lane's thread. For work on the chunk pool: it never waits for a pool job.
bool FetchContainerChunkHere(DataStreamContainerImpl& impl, uint32_t chunk, uint8_t* out, int32_t priorityClass,
                             float deadline);

// The stream manager's hooks for container streams: decode lanes make their thread's
// chunk cache as they start and destroy it as they end; a stored chunk read by a lane is
// decoded on the chunk pool.
AsyncStreamDecodeHooks ContainerStreamDecodeHooks();
