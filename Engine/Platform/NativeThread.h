#pragma once
// Native threads: the one place that starts, names and joins operating-system threads.
#include <cstddef>

namespace plat {

enum class ThreadPriority { Normal, Highest, Lowest };

struct NativeThread;
using NativeThreadEntry = void (*)(void* argument);

// Starts entry(argument) on a new thread with at least stackSize bytes of stack (0: the
// system default). The priority is applied by the new thread before entry runs, as far as
// the process may: raising it needs privileges Linux rarely grants, and is then skipped.
// Null when the thread cannot start (entry is then never called).
NativeThread* StartNativeThread(NativeThreadEntry entry, void* argument, size_t stackSize,
                                ThreadPriority priority);

// Waits for the thread to end, then frees the handle. Null is ignored.
void JoinNativeThread(NativeThread* thread);

// Lets the thread run on by itself and frees the handle. Null is ignored.
void DetachNativeThread(NativeThread* thread);

// Names the calling thread for debuggers; names longer than the 15 bytes Linux keeps are
// cut. Empty names are ignored. False when the system refused.
bool SetCurrentThreadName(const char* name);

// The calling thread's name into buffer (capacity bytes, zero-terminated); false on failure.
bool GetCurrentThreadName(char* buffer, size_t capacity);

// The calling thread's nice value (lower runs first); for checks of the priority mapping.
int GetCurrentThreadNice();

}  // namespace plat
