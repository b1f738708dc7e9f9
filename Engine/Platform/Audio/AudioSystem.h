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
class AudioDevice;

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
    // Playback drivers: 1 when the device layer (SDL's audio) starts with a playback device,
    // else 0. Starts SDL's audio subsystem on first use (the system's release stops it).
    AudioResult getNumDrivers(int* count);
    // Driver 0 (when there is one; any other id is kAudioInvalidArgument). After init with
    // the device output it closes and reopens the device (kAudioOutputBuffer when it cannot):
    // the answer to a lost device or a changed device list.
    AudioResult setDriver(int driver);
    // No capability bits, a control-panel rate of 0, stereo (2). Null pointers are skipped.
    AudioResult getDriverCaps(int id, unsigned* caps, int* controlPanelRate, int* speakerMode);
    // The device's name (SDL's first playback device, else its driver's name); a zero guid.
    AudioResult getDriverInfo(int id, char* name, int nameLength, AudioGuid* guid);
    // Only stereo (2) is accepted: the mix is always stereo. Before init.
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
    // kAudioOutputDevice (the default: the playback device, pulled from its own thread) or
    // kAudioOutputNoSound (mixed inside update by the output clock).
    AudioResult setOutput(int output);
    // The layer's own, never the engine's: the WAV-file output. Mixes like the no-sound
    // output and writes every block to `path` as 16-bit stereo PCM (AudioWavWriter.h); the
    // file is completed by release. Before init; init answers kAudioOutputBuffer when the
    // file cannot be created.
    AudioResult setOutputWavFile(const char* path);
    // The layer's own: the device the device output plays on (default: SDL's audio); a test
    // puts a stand-in in front of SDL here. Before getNumDrivers and init; it must outlive
    // the system. Null restores SDL.
    AudioResult setOutputDevice(AudioDevice* device);
    // The layer's own: the clock the no-sound and WAV-file outputs mix by (default: the
    // monotonic clock). Given for the device output, it paces the device: update mixes by
    // the clock, and the device plays those blocks (silence while none wait), never mixing
    // ahead of it. Before init; the clock must outlive the system.
    AudioResult setOutputClock(AudioClock* clock);
    // The layer's own: called with every mixed block; null removes it. Allowed at any time.
    AudioResult setOutputTap(AudioOutputTap tap, void* user);
    // Starts the mixer with `maxChannels` (1..4096) channels; of `flags` only
    // kAudioInitRightHanded is read, the driver data is ignored. The device output opens
    // the device here: kAudioOutputBuffer (nothing kept) when there is no driver or it does
    // not open. A second init answers kAudioWrongState.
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
    // A filter unit (kAudioDspLowPassSimple or kAudioDspHighPassSimple; any other type is
    // kAudioInvalidArgument), not yet on a channel or group.
    AudioResult createDSPByType(int type, AudioDsp** dsp);
    // The reverb every channel sends to; applies from the next mix block. Instance 0 only.
    AudioResult setReverbProperties(const AudioReverbProperties* properties);
    AudioResult getReverbProperties(AudioReverbProperties* properties);
    // Listener 0 only. Null arguments keep their values; velocity is kept and unused.
    // Forward and up need not be unit length (they are normalised; a zero one is refused).
    AudioResult set3DListenerAttributes(int listener, const AudioVector* position,
                                        const AudioVector* velocity, const AudioVector* forward,
                                        const AudioVector* up);
    AudioResult get3DListenerAttributes(int listener, AudioVector* position, AudioVector* velocity,
                                        AudioVector* forward, AudioVector* up);
    // Delivers the device's changes as system events (list changed 0, lost 1), then queued
    // system events, then the ends of channels stolen or played out since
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
