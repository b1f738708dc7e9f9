#pragma once
// The sound output system: one object per process owns the mixer, its channels and channel
// groups, the sounds, the loader and file threads and the output. Its calls have the shape
// of the engine's sound-library calls; docs/audio-output.md says what each answers.
//
// Threads: any thread may call, one call at a time per object is not required (every call
// takes the system's lock), and calls may be made from inside the layer's callbacks. Channel
// ends and system events are delivered only inside update (and a channel's own stop), on the
// calling thread; open-complete callbacks run on the loader thread.
#include "Platform/Audio/AudioTypes.h"

namespace plat {

class AudioClock;

class AudioSystem {
public:
    // --- set-up, before init (afterwards they answer kAudioWrongState) ---------------------
    // System events (kAudioEvent...), delivered inside update. Allowed at any time.
    AudioResult setCallback(AudioSystemCallback callback);
    // The file system every sound is read through. The asynchronous read callback is required;
    // the synchronous read and seek callbacks must be null. `blockAlign` > 0 is the largest
    // read the layer asks for; -1 keeps the default (16 KB).
    AudioResult setFileSystem(AudioFileOpenCallback open, AudioFileCloseCallback close,
                              AudioFileReadCallback read, AudioFileSeekCallback seek,
                              AudioFileAsyncReadCallback asyncRead,
                              AudioFileAsyncCancelCallback asyncCancel, int blockAlign);
    AudioResult getVersion(unsigned* version);
    // Output devices: the no-sound output has none, so this answers 0 and the driver calls
    // below answer kAudioInvalidArgument for every id.
    AudioResult getNumDrivers(int* count);
    AudioResult setDriver(int driver);
    AudioResult getDriverCaps(int id, unsigned* caps, int* controlPanelRate, int* speakerMode);
    AudioResult getDriverInfo(int id, char* name, int nameLength, void* guid);
    // Only stereo (2) is accepted: the mix is always stereo.
    AudioResult setSpeakerMode(int mode);
    // Frames per mix block (clamped to 64..8192) and the output's block count.
    AudioResult setDSPBufferSize(unsigned bufferLength, int numBuffers);
    AudioResult getDSPBufferSize(unsigned* bufferLength, int* numBuffers);
    // Always 48000 Hz, 32-bit float (5), 2 output channels, linear resampling (1), 32 bits,
    // with the input-channel limit last set. Any pointer may be null.
    AudioResult getSoftwareFormat(int* rate, int* format, int* outputChannels,
                                  int* maxInputChannels, int* resampler, int* bits);
    // Accepted and recorded; the mix stays 48 kHz stereo float with linear resampling
    // whatever is asked. Sounds of more than two channels are refused in any case.
    AudioResult setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels,
                                  int resampler);
    // kAudioOutputNoSound only (the layer's only output yet).
    AudioResult setOutput(int output);
    // The layer's own: the clock the no-sound output mixes by (default: the monotonic
    // clock). The clock must outlive the system.
    AudioResult setOutputClock(AudioClock* clock);
    // The layer's own: called with every mixed block; null removes it. Allowed at any time.
    AudioResult setOutputTap(AudioOutputTap tap, void* user);
    // Starts the mixer with `maxChannels` (1..4096) channels; `flags` and the driver data are
    // taken and ignored. A second init answers kAudioWrongState.
    AudioResult init(int maxChannels, unsigned flags, void* extraDriverData);

    // --- groups, sounds and channels, after init (before: kAudioWrongState) -----------------
    // A new, empty group playing through the master group until addGroup moves it.
    AudioResult createChannelGroup(const char* name, AudioChannelGroup** group);
    AudioResult getMasterChannelGroup(AudioChannelGroup** group);
    // Opens `name` through the file callbacks. Content is known by its bytes: RIFF/WAVE
    // (PCM 8/16/24/32-bit, float 32-bit) and Ogg Vorbis, 1 or 2 channels. Without
    // kAudioModeNonBlocking the open finishes here and a failure returns no sound; with it
    // the sound comes back at once in state 1 and the loader thread finishes it (state 0 or
    // 2), then calls the info's open callback. `info` may be null.
    AudioResult createSound(const char* name, unsigned mode, const AudioCreateSoundInfo* info,
                            AudioSound** sound);
    // Starts `sound` on a free channel (index kAudioChannelFree only), stealing the oldest
    // when all are in use; a stream sound plays on one channel at a time, so a second play
    // steals its first. The channel takes the sound's defaults, loop count and loop mode and
    // plays through the master group. kAudioNotReady while the sound is opening.
    AudioResult playSound(int channelIndex, AudioSound* sound, bool paused, AudioChannel* channel);
    // Channels playing (not ended).
    AudioResult getChannelsPlaying(int* count);
    // The channel in use at `index` (0..maxChannels-1); kAudioInvalidHandle and an empty
    // handle for an unused one.
    AudioResult getChannel(int index, AudioChannel* channel);
    // Delivers queued system events, then the ends of channels stolen or played out since
    // the last update, then mixes the blocks the output's clock says are due. One update at
    // a time: another while one runs (from a callback, the output tap or a second thread)
    // answers kAudioWrongState.
    AudioResult update();
    // Stops every channel (delivering their ends), releases every sound and group, stops
    // the threads and frees the object and every block it held.
    AudioResult release();

protected:
    AudioSystem() = default;
    ~AudioSystem() = default;
};

// Creates the system object (not yet initialised).
AudioResult AudioSystemCreate(AudioSystem** system);

// The layer prints nothing; the level is kept for the caller's symmetry.
AudioResult AudioDebugSetLevel(int level);

}  // namespace plat
