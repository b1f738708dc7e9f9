#pragma once
// The playback device behind the layer's device output: SDL2's audio in AudioSdlDevice, or a
// stand-in a test puts in front of it (AudioSystem::setOutputDevice). The device pulls mixed
// blocks from its own thread through `fill`.
#include <cstdint>

namespace plat {

// Fills `frames` interleaved stereo float frames, on the device's thread.
using AudioDeviceFill = void (*)(float* samples, unsigned frames, void* user);

// AudioDevice::TakeChanges bits.
constexpr unsigned kAudioDeviceListChanged = 0x1;
constexpr unsigned kAudioDeviceLost = 0x2;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Starts the device layer when needed: 1 when it runs with a playback device, else 0.
    virtual int CountDrivers() = 0;
    // The driver's name into `name` (cut to `length` bytes with its 0); false without one.
    virtual bool DriverName(char* name, int length) = 0;
    // Opens the playback device for `rate` Hz stereo float in blocks of about `frames` and
    // starts pulling; false when it cannot. `fill` runs until Close returns.
    virtual bool Open(int rate, unsigned frames, AudioDeviceFill fill, void* user) = 0;
    // Stops pulling (waits for a fill under way) and closes the device; nothing when closed.
    virtual void Close() = 0;
    // What happened since the last call (kAudioDevice... bits): the list of playback devices
    // changed, or the open device stopped working.
    virtual unsigned TakeChanges() = 0;
    // Stops the device layer if CountDrivers started it (closed first).
    virtual void Shutdown() = 0;
};

// SDL2's audio: started by CountDrivers, stopped by Shutdown. A playback device counts
// when SDL lists one (SDL's dummy driver lists its one default device).
class AudioSdlDevice final : public AudioDevice {
public:
    ~AudioSdlDevice() override;
    int CountDrivers() override;
    bool DriverName(char* name, int length) override;
    bool Open(int rate, unsigned frames, AudioDeviceFill fill, void* user) override;
    void Close() override;
    unsigned TakeChanges() override;
    void Shutdown() override;

private:
    static void Pull(void* self, uint8_t* stream, int length);
    bool mStarted = false;
    uint32_t mDevice = 0;
    int mLastCount = -2;
    bool mLostReported = false;
    AudioDeviceFill mFill = nullptr;
    void* mUser = nullptr;
};

}  // namespace plat
