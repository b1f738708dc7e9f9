// Sound files (WAV and Ogg Vorbis) through the platform sound layer: each input opens as a
// sample, a compressed sample and a stream on a system with the no-sound output, plays a
// quarter of a second of mix and is released. What opens has a length, and what is
// decoded whole stays within the layer's bound for the file's size. Then the same bytes as
// a game file: a sound data opened through the sound system's file callbacks, its length
// asked, one block mixed, released.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "fuzz/FuzzHarness.h"
#include "resource/ResourceMetaOperations.h"
#include "platform/support/SoundFileBytes.h"

namespace {

// The one file an input is, behind the layer's file callbacks.
struct SoundFuzzFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
SoundFuzzFile gSoundFuzzFile;

plat::AudioResult SoundFuzzOpen(const char*, int, unsigned* size, void** handle, void** user) {
    *size = unsigned(gSoundFuzzFile.size);
    *handle = &gSoundFuzzFile;
    *user = nullptr;
    return plat::kAudioOk;
}

plat::AudioResult SoundFuzzClose(void*, void*) { return plat::kAudioOk; }

plat::AudioResult SoundFuzzRead(plat::AudioAsyncReadInfo* info, void*) {
    const auto* file = static_cast<const SoundFuzzFile*>(info->handle);
    const size_t n = info->offset >= file->size ? 0 : std::min<size_t>(info->sizeBytes, file->size - info->offset);
    if (n) std::memcpy(info->buffer, file->data + info->offset, n);
    info->bytesRead = unsigned(n);
    info->result = n < info->sizeBytes ? plat::kAudioEndOfFile : plat::kAudioOk;
    return plat::kAudioOk;
}

plat::AudioResult SoundFuzzCancel(plat::AudioAsyncReadInfo*, void*) { return plat::kAudioOk; }

plat::AudioManualClock gSoundFuzzEngineClock;

void* SoundFuzzAlloc(unsigned size, unsigned) { return std::malloc(size); }
void* SoundFuzzRealloc(void* block, unsigned size, unsigned) { return std::realloc(block, size); }
void SoundFuzzFree(void* block, unsigned) { std::free(block); }

void SoundFuzzEngineOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSoundFuzzEngineClock);
}

// The input as the game file "fuzz.wav" of a registered location, through a sound data.
void SoundFuzzThroughSoundData(const uint8_t* data, size_t size) {
    fuzz::EnsureEngine();
    SoundSystem::SetSetupForTest(&SoundFuzzEngineOutput);
    if (!SoundSystem::Initialize()) return;
    {
        soundtest::SoundFileLocation location("fuzz-sound-game");
        location.Put("fuzz.wav", std::vector<uint8_t>(data, data + size));
        Ptr<ResourceConcreteLocation> files(&location);
        ResourceRequest request;
        request.mKind = ResourceRequest::eRequestLoad;
        request.mName = Symbol("fuzz.wav");
        request.mpLocation = files;
        MetaClassDescription* desc = GetMetaClassDescription<SoundData>();
        PerformResourceOperation(nullptr, desc, MetaOperation_Load, &request);
        if (auto* sound = static_cast<SoundData*>(request.mpObject)) {
            const float length = sound->GetLength(true);
            FUZZ_CHECK(length >= 0.0f);
            if (plat::AudioSound* library = sound->GetLibrarySound(true)) {
                plat::AudioChannel channel;
                SoundSystem::GetAudioSystem()->playSound(plat::kAudioChannelFree, library, false, &channel);
                gSoundFuzzEngineClock.AdvanceMilliseconds(25);
                SoundSystem::Update();
            } else {
                FUZZ_CHECK(length == 0.0f);
            }
            desc->DeleteObject(sound);
        }
        files = nullptr;
        SoundSystem::Shutdown();
    }
    SoundSystem::SetSetupForTest(nullptr);
}

} // namespace

// A sample decoded whole may take 16 MB whatever the file's size (docs/audio-output.md).
GE_FUZZ_HARNESS(SoundFile, 24 << 20, 300) {
    gSoundFuzzFile = {data, size};
    // The sound system of the previous input installed its pool's callbacks and freed the
    // pool at shutdown; the layer used directly needs its own again.
    FUZZ_CHECK(plat::AudioMemoryInitialize(nullptr, 0, &SoundFuzzAlloc, &SoundFuzzRealloc, &SoundFuzzFree, 0) ==
               plat::kAudioOk);
    plat::AudioManualClock clock;
    plat::AudioSystem* system = nullptr;
    if (plat::AudioSystemCreate(&system) != plat::kAudioOk) return;
    system->setFileSystem(SoundFuzzOpen, SoundFuzzClose, nullptr, nullptr, SoundFuzzRead, SoundFuzzCancel, -1);
    system->setOutput(plat::kAudioOutputNoSound);
    system->setDSPBufferSize(1024, 4);
    system->setOutputClock(&clock);
    if (system->init(8, 0, nullptr) == plat::kAudioOk) {
        for (unsigned mode : {0u, plat::kAudioModeCreateCompressedSample, plat::kAudioModeCreateStream}) {
            plat::AudioSound* sound = nullptr;
            if (system->createSound("fuzz", mode | plat::kAudioModeLoopNormal, nullptr, &sound) != plat::kAudioOk)
                continue;
            FUZZ_CHECK(sound != nullptr);
            unsigned ms = 0;
            FUZZ_CHECK(sound->getLength(&ms, plat::kAudioTimeUnitMs) == plat::kAudioOk);
            plat::AudioChannel channel;
            system->playSound(plat::kAudioChannelFree, sound, false, &channel);
            for (int i = 0; i < 10; ++i) {
                clock.AdvanceMilliseconds(25);
                system->update();
            }
            sound->release();
        }
    }
    system->release();
    SoundFuzzThroughSoundData(data, size);
}

GE_FUZZ_SEEDS(SoundFile) {
    const auto silence = [](uint32_t, int) { return 0.0f; };
    auto seeds = test::SmallSoundFiles();
    // A minute of silence: a few kilobytes that would decode to 21 MB.
    seeds.push_back(test::EncodeOgg(44100, 2, 60 * 44100, silence, -0.1f));
    // A RIFF header and data chunk claiming more than the file holds.
    std::vector<uint8_t> claims = test::MakeWav(22050, 1, 16, 4000, test::Sine(440.0, 22050));
    claims.resize(64);
    seeds.push_back(claims);
    return seeds;
}
