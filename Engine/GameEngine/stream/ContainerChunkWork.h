#pragma once
// Where container chunks are encoded and decoded: the one seam between container streams
// and the thread pool. Work of several chunks runs on the chunk pool (the default thread
// pool unless one is set) with the calling thread taking its share; one chunk, or no pool
// at all, runs on the calling thread.
#include <cstddef>

class ThreadPool;

// The pool chunk work runs on; null (the default) means the default thread pool. For
// start-up, tests and benchmarks; not to be changed while containers are being read.
void SetContainerChunkPool(ThreadPool* pool);

// Workers of the chunk pool; 0 when there is none, and work runs on its caller.
unsigned GetContainerChunkWorkers();

// Runs work(context, i) for every i below count and returns when all have run. The
// calls are independent and may run on any thread, in any order.
void RunContainerChunkWork(size_t count, void (*work)(void* context, size_t index), void* context);

// Runs work(context) later on the chunk pool, or at once on the calling thread when
// there is no pool or it cannot take the job. For work started by a stream lane, which
// must not wait for it.
void SubmitContainerChunkWork(void (*work)(void* context), void* context);
