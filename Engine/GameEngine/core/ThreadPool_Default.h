#pragma once
// The process's default pool: one worker per processor, as ThreadPool::GetProcessorCount
// reports when the pool is made.
#include "core/ThreadPool.h"

class ThreadPool_Default : public ThreadPool {
public:
    ThreadPool_Default();
};
