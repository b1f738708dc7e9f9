#pragma once
// One opened sound: a file's samples held in memory, its encoded bytes (a compressed
// sample) or a stream read ahead of the mixer. Made by AudioSystem::createSound.
// While a non-blocking open runs, getLength, getNumSubSounds, getSubSound, getDefaults,
// setLoopCount, setMode and playing it answer kAudioNotReady; after a failed open they answer
// the open's result. getOpenState, user data and release always answer.
#include "Platform/Audio/AudioTypes.h"

namespace plat {

class AudioSound {
public:
    // Length in milliseconds (unit kAudioTimeUnitMs only), truncated.
    AudioResult getLength(unsigned* length, unsigned unit);
    // kAudioOpenLoading, then kAudioOpenReady or kAudioOpenError. Any pointer may be null;
    // the percentage is 100 once ready, never starving, never busy.
    AudioResult getOpenState(int* state, unsigned* percentBuffered, bool* starving,
                             bool* diskBusy);
    // The layer makes no sub-sounds: 0, and every index of getSubSound is invalid.
    AudioResult getNumSubSounds(int* count);
    AudioResult getSubSound(int index, AudioSound** subSound);
    AudioResult getUserData(void** userData);
    AudioResult setUserData(void* userData);
    // Loop count (-1 for ever, 0 once, n: n more times) and loop mode (setMode with
    // kAudioModeLoopOff or kAudioModeLoopNormal; a mode without either keeps the loop mode)
    // that each new channel of the sound starts with. Default: -1 and the open's loop bits.
    AudioResult setLoopCount(int count);
    AudioResult getLoopCount(int* count);
    AudioResult setMode(unsigned mode);
    AudioResult getMode(unsigned* mode);
    // The file's sample rate, volume 1, pan 0, priority 128. Any pointer may be null.
    AudioResult getDefaults(float* frequency, float* volume, float* pan, int* priority);
    // Stops the sound's channels (delivering their ends), waits for an open in progress to
    // finish (not allowed from the sound's own open callback: kAudioWrongState), closes the
    // file and frees everything. The pointer is dead afterwards.
    AudioResult release();

protected:
    AudioSound() = default;
    ~AudioSound() = default;
};

}  // namespace plat
