#pragma once
// Fetching the chunks one container read needs: the stored bytes are read from the
// source and decoded into their destinations. Today the reads run on the calling thread
// (the stream lanes take them over once the asynchronous stream manager exists) and the
// decodes through ContainerChunkWork.h.
#include <cstddef>
#include <cstdint>

class DataStreamContainerImpl;

struct ContainerChunkJob {
    uint32_t mChunk = 0;
    uint8_t* mpOut = nullptr; // W bytes
    bool mbOk = false;        // out
};

// Reads and decodes every job's chunk; each job's mbOk tells whether its W bytes are
// right. True when all are.
bool FetchContainerChunks(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, size_t count,
                          int32_t priorityClass, float deadline);
