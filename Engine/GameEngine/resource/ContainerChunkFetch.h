#pragma once
// Fetching the chunks one container read needs: the stored bytes are read from the
// source and decoded into their destinations. This is the one place that decides where
// that work runs: today the reads run on the calling thread and, when a read needs
// more than one chunk decoded, the decodes run in parallel on the decode pool (the
// default thread pool unless one is set). The stream lanes take the reads over once
// the asynchronous stream manager exists.
#include <cstddef>
#include <cstdint>

class DataStreamContainerImpl;

struct ContainerChunkJob {
    uint32_t mChunk = 0;
    uint8_t* mpOut = nullptr; // W bytes
    bool mbOk = false;        // out
};

class ThreadPool;

// The pool decodes run on; null (the default) means the default thread pool. Without
// any pool the decodes run on the calling thread. For start-up, tests and benchmarks.
void SetContainerDecodePool(ThreadPool* pool);

// Reads and decodes every job's chunk; each job's mbOk tells whether its W bytes are
// right. True when all are.
bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline);
