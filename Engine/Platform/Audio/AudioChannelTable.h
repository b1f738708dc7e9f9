#pragma once
// Layer-internal: the mixer's channel slots and their handles: taking a slot for a new
// channel (stealing the oldest), ending a slot's use, and delivering ends.
#include <cstdint>

#include "Platform/Audio/AudioState.h"

namespace plat::audio {

// A slot for a new channel, needs the system's lock: a free one, else the oldest in use is
// stolen (its end queued for the next update). kAudioOutOfMemory when that end cannot be
// queued; nothing changed then.
AudioResult TakeSlot(SystemObject* system, uint32_t* index);
// Steals slot `index` (in use): queues its end, marks its handle stolen, frees the slot.
AudioResult StealSlot(SystemObject* system, uint32_t index);
// Ends slot `index`'s use now, needs the lock: its feed stops (a compressed sample's is
// destroyed), the slot is freed and its handle answers kAudioInvalidHandle; `end` receives
// what the end's delivery needs.
void EndSlot(SystemObject* system, uint32_t index, PendingEnd* end);
// Calls the end's callback on this thread, without the lock; meanwhile getUserData on the
// ended handle answers the end's user data.
void DeliverEnd(SystemObject* system, const PendingEnd& end);

}  // namespace plat::audio
