#pragma once
// Layer-internal: opening a sound's content (the file callbacks, format detection, parsing,
// decoding) and the loader thread that does it for non-blocking opens.
#include "Platform/Audio/AudioState.h"

namespace plat::audio {

// Opens, reads and checks the sound's file and keeps what playing needs: a sample's or
// compressed sample's file bytes (an Ogg sample decoded), a stream's open file, header and
// feed. Answers the open's result; on failure everything taken is given back except the
// FileSource record, which the sound's release frees.
AudioResult OpenSoundContent(SoundObject* sound);
// Frees what OpenSoundContent kept (cancelling a read a stream still waits for) and the
// sound's name; the sound record itself stays.
void FreeSoundContent(SoundObject* sound);

bool StartLoader(SystemObject* system);
// Finishes the queue's opens as failures without callbacks and stops the thread.
void StopLoader(SystemObject* system);
// Hands a sound in state kAudioOpenLoading to the loader thread.
void QueueOpen(SystemObject* system, SoundObject* sound);
// For a sound about to be released: takes it off the queue, or cancels its reads and waits
// for its open (callback included) to finish. kAudioWrongState when called from that open's
// own callback.
AudioResult WithdrawOpen(SystemObject* system, SoundObject* sound);

}  // namespace plat::audio
