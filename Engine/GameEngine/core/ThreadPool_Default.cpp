#include "core/ThreadPool_Default.h"

ThreadPool_Default::ThreadPool_Default()
    : ThreadPool(ThreadPool::GetProcessorCount(), "DefaultPool") {}
