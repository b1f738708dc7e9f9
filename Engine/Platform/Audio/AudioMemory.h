#pragma once
// The sound output layer's memory: every block it keeps comes from the callbacks installed
// here (the default is malloc), so a caller's pool sees and bounds all of it. libvorbis'
// own allocations (its decoder tables) do not pass through them.
#include <cstddef>
#include <new>
#include <utility>

#include "Platform/Audio/AudioTypes.h"

namespace plat {

// Installs the allocation callbacks. `pool` must be null (the layer keeps no pool of its
// own); all three callbacks are needed; `typeFlags` is taken and ignored. Refused with
// kAudioWrongState while any block of the layer is still held.
AudioResult AudioMemoryInitialize(void* pool, int poolLength, AudioAllocCallback alloc,
                                  AudioReallocCallback realloc, AudioFreeCallback free,
                                  unsigned typeFlags);

// Bytes the layer holds now and the most it has held since the callbacks were installed:
// the sizes it asked the callbacks for. `blocking` is taken and ignored; either pointer may
// be null.
AudioResult AudioMemoryGetStats(int* current, int* maximum, bool blocking);

namespace audio {

// A block from the installed callbacks, 16-byte aligned, or null; a null answer also marks
// an allocation failure that the next AudioSystem::update reports (system event 2).
void* MemAlloc(size_t size);
// Resizes a MemAlloc block, keeping its bytes; null (the old block untouched) on failure.
void* MemRealloc(void* block, size_t size);
// Frees a MemAlloc block; null is ignored.
void MemFree(void* block);
// True once since the last call when an allocation failed anywhere in the layer.
bool TakeAllocationFailure();

template <class T, class... Args>
T* MemNew(Args&&... args) {
    void* p = MemAlloc(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void MemDelete(T* object) {
    if (!object) return;
    object->~T();
    MemFree(object);
}

}  // namespace audio
}  // namespace plat
