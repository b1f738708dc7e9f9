#pragma once
// Layer-internal: feeds and the file thread that fills them. Stream reads and Ogg decoding
// happen only here, ahead of the mixer; the mixer only copies from a feed's ring.
#include <cstdint>

#include "Platform/Audio/AudioState.h"

namespace plat::audio {

// Starts and stops the file thread. Stop frees no feed: their owners destroy them first.
bool StartFeedService(SystemObject* system);
void StopFeedService(SystemObject* system);

// A feed for `sound` (a stream, or a compressed Ogg sample), not attached. Null when memory
// runs out. A VorbisFile feed takes over `openDecoder` (the decoder the open used).
Feed* CreateFeed(SystemObject* system, const SoundObject* sound, VorbisDecoder* openDecoder);
// Unlinks the feed, waits while the file thread works on it, and frees it.
void DestroyFeed(SystemObject* system, Feed* feed);
// Empties the ring and makes the feed produce from source frame `frame` on, as virtual frame
// 0; attaches it to its reader.
void SeekFeed(SystemObject* system, Feed* feed, uint32_t frame);
// The reader is gone: the feed stops filling.
void DetachFeed(SystemObject* system, Feed* feed);

// Mixer side. Makes sure virtual frames below `need` are produced or never will be (the
// feed stopped at the end of a pass that does not loop); waits for them when `wait`, else
// answers false at once when they are missing. `loop` tells the feed whether the reader
// wraps at the pass's end. *written is the end of the produced frames.
bool FeedReady(SystemObject* system, Feed* feed, uint64_t need, bool loop, bool wait,
               uint64_t* written);
// The mixer no longer needs virtual frames below `read`.
void FeedConsumed(SystemObject* system, Feed* feed, uint64_t read);

}  // namespace plat::audio
