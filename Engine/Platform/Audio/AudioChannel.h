#pragma once
// A playing channel, as a handle: a copyable value naming one playSound's use of a mixer
// channel. Once that use is over the handle goes stale and every call answers
// kAudioInvalidHandle (the channel ended or was stopped) or kAudioChannelStolen (a newer
// playSound took the channel over, until the channel is stolen again). An empty handle
// answers kAudioInvalidHandle. Handles must not be used after their system is released.
//
// A channel that played to its end answers isPlaying false (and keeps its other values)
// until update delivers its end; a stolen one is stale at once and its end comes in the
// next update; stop delivers the end at once.
#include <cstdint>

#include "Platform/Audio/AudioTypes.h"

namespace plat {

namespace audio {
struct SystemObject;
}

class AudioChannel {
public:
    AudioChannel() = default;
    explicit operator bool() const { return mSystem != nullptr; }
    bool operator==(const AudioChannel& other) const = default;

    AudioResult isPlaying(bool* playing) const;
    // Position in the current pass through the sound, milliseconds (unit kAudioTimeUnitMs).
    AudioResult getPosition(unsigned* position, unsigned unit) const;
    // A position past the sound's end answers kAudioInvalidArgument.
    AudioResult setPosition(unsigned position, unsigned unit) const;
    AudioResult setPaused(bool paused) const;
    AudioResult getPaused(bool* paused) const;
    // Linear volume, 0 or more (negative values read as 0).
    AudioResult setVolume(float volume) const;
    AudioResult getVolume(float* volume) const;
    // Playback rate in Hz; the default is the sound's. Rates above 8 times the mix rate are
    // played at 8 times; 0 holds the channel still.
    AudioResult setFrequency(float frequency) const;
    AudioResult getFrequency(float* frequency) const;
    // -1 (left) .. 1 (right), clamped. Left gain min(1, 1 - pan), right min(1, 1 + pan).
    AudioResult setPan(float pan) const;
    AudioResult getPan(float* pan) const;
    // The loop bits (a mode without either keeps the loop mode) and the 2-D/3-D bits; a mode
    // naming 2-D or 3-D also sets or clears kAudioMode3DInverseRolloff.
    AudioResult setMode(unsigned mode) const;
    AudioResult getMode(unsigned* mode) const;
    // -1 for ever, 0 to end at the end of the current pass, n for n more passes.
    AudioResult setLoopCount(int count) const;
    AudioResult getLoopCount(int* count) const;
    // Null moves the channel to the master group.
    AudioResult setChannelGroup(AudioChannelGroup* group) const;
    AudioResult getChannelGroup(AudioChannelGroup** group) const;
    AudioResult getCurrentSound(AudioSound** sound) const;
    AudioResult setUserData(void* userData) const;
    AudioResult getUserData(void** userData) const;
    // The callback that the channel's end is delivered to (the one set at delivery time).
    AudioResult setCallback(AudioChannelCallback callback) const;
    // Ends the channel now and delivers its end to its callback before returning.
    AudioResult stop() const;
    // 3-D distances: gain 1 up to `minDistance`, minDistance / distance beyond it, held from
    // `maxDistance` on (defaults 1 and 10000). 0 <= min <= max, else kAudioInvalidArgument.
    AudioResult set3DMinMaxDistance(float minDistance, float maxDistance) const;
    AudioResult get3DMinMaxDistance(float* minDistance, float* maxDistance) const;
    // The source's position (null keeps it) and velocity (kept, unused: no Doppler). Only a
    // 3-D channel is placed; a 2-D one keeps its pan and ignores the listener.
    AudioResult set3DAttributes(const AudioVector* position, const AudioVector* velocity) const;
    AudioResult get3DAttributes(AudioVector* position, AudioVector* velocity) const;
    // The channel's dry level and reverb send (defaults 0 and 0). Flags 0 or
    // kAudioReverbChannelInstance0 and no connection point, else kAudioInvalidArgument.
    AudioResult setReverbProperties(const AudioReverbChannelProperties* properties) const;
    AudioResult getReverbProperties(AudioReverbChannelProperties* properties) const;
    // Puts a filter unit on this channel (off wherever it was); it is taken off when the
    // channel ends. `connection`, when given, receives null.
    AudioResult addDSP(AudioDsp* dsp, AudioDspConnection** connection) const;
    // The mixer channel's index (0..maxChannels-1).
    AudioResult getIndex(int* index) const;

private:
    friend struct audio::SystemObject;
    AudioChannel(audio::SystemObject* system, uint32_t index, uint32_t generation)
        : mSystem(system), mIndex(index), mGeneration(generation) {}

    audio::SystemObject* mSystem = nullptr;
    uint32_t mIndex = 0;
    uint32_t mGeneration = 0;
};

}  // namespace plat
