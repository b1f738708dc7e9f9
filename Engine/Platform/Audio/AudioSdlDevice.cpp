#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Platform/Audio/AudioDevice.h"

namespace plat {

namespace {

int PlaybackDevices() {
    const int n = SDL_GetNumAudioDevices(0);
    // -1: the driver cannot list its devices, yet its default one may open.
    return n < 0 ? 1 : n;
}

}  // namespace

AudioSdlDevice::~AudioSdlDevice() { Shutdown(); }

int AudioSdlDevice::CountDrivers() {
    if (!mStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        mStarted = true;
        mLastCount = PlaybackDevices();
    }
    return PlaybackDevices() > 0 ? 1 : 0;
}

bool AudioSdlDevice::DriverName(char* name, int length) {
    if (!mStarted || !name || length <= 0) return false;
    const char* text = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    if (!text) text = SDL_GetCurrentAudioDriver();
    if (!text) return false;
    const size_t n = std::min(std::strlen(text), size_t(length - 1));
    std::memcpy(name, text, n);
    name[n] = 0;
    return true;
}

void AudioSdlDevice::Pull(void* self, uint8_t* stream, int length) {
    auto* d = static_cast<AudioSdlDevice*>(self);
    d->mFill(reinterpret_cast<float*>(stream), unsigned(length) / (2 * sizeof(float)), d->mUser);
}

bool AudioSdlDevice::Open(int rate, unsigned frames, AudioDeviceFill fill, void* user) {
    Close();
    if (!mStarted || !fill) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(frames > 8192 ? 8192 : frames);
    want.callback = Pull;
    want.userdata = this;
    mFill = fill;
    mUser = user;
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts to what the device takes.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (mDevice == 0) return false;
    mLostReported = false;
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void AudioSdlDevice::Close() {
    if (mDevice == 0) return;
    SDL_CloseAudioDevice(mDevice);
    mDevice = 0;
}

unsigned AudioSdlDevice::TakeChanges() {
    if (!mStarted) return 0;
    unsigned changes = 0;
    const int n = PlaybackDevices();
    if (n != mLastCount) changes |= kAudioDeviceListChanged;
    mLastCount = n;
    if (mDevice && !mLostReported && SDL_GetAudioDeviceStatus(mDevice) == SDL_AUDIO_STOPPED) {
        mLostReported = true;
        changes |= kAudioDeviceLost;
    }
    return changes;
}

void AudioSdlDevice::Shutdown() {
    Close();
    if (!mStarted) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mStarted = false;
}

}  // namespace plat
