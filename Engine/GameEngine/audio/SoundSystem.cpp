#include "audio/SoundSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundBusSystem.h"
#include "audio/Sound.h"
#include "audio/Sound3dInstance.h"
#include "audio/SoundData.h"
#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/ResourceConcreteLocation.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStream.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"

namespace SoundSystem {
namespace {

constexpr size_t kSoundPoolBytes = 0xF00000;
constexpr int kSoundChannels = 24;
const char* const kSoundGroupNames[kGroupCount] = {"voice", "music", "ambient", "sfx"};

// The started state: everything here is made by Initialize and dropped by Shutdown.
struct SoundSystemState {
    void* pool = nullptr; // doubles as the "started" mark
    TLSFHeap heap;
    uint32_t bytesInUse = 0;
    uint32_t peakBytes = 0;
    plat::AudioSystem* system = nullptr;
    plat::AudioChannelGroup* groups[kGroupCount] = {};
    SoundReverbDefinition from, current, to;
    Handle<SoundReverbDefinition> currentHandle;
    Handle<PropertySet> moduleProperties;
    float progress = 1.0f;
};

SoundSystemState gSound;
std::mutex gSoundPoolLock;
std::mutex gSoundFileLock;
// Set from the layer's threads too.
std::atomic<bool> gSoundPurgeRequested{false};
// Outlives a restart.
bool gSoundAdvanced = false;
SoundSystemHost gSoundDefaultHost;
SoundSystemHost* gSoundHost = &gSoundDefaultHost;
SetupForTest gSoundSetup = nullptr;
// Game time for the output, advanced by every frame pass's step: in a fixed-step run the
// output mixes by it (the layer measures from its init, so it never needs resetting).
plat::AudioManualClock gSoundGameClock;
bool gSoundReportedPreset = false;
std::set<uint64_t> gSoundReportedDefinitions;

void SoundReport(const std::string& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteLine(0, "Sound", text);
}

// The loaded definition a handle names, or "Off" when it is empty, does not load or holds a
// member that is not finite (reported once by name).
SoundReverbDefinition SoundReverbTarget(const Handle<SoundReverbDefinition>& handle) {
    const SoundReverbDefinition* loaded = handle.GetObject();
    if (!loaded) return SoundReverbDefinition::FromPreset(0);
    if (!loaded->IsFinite()) {
        const Symbol name = handle.GetObjectName();
        if (gSoundReportedDefinitions.insert(name.GetCRC()).second)
            SoundReport("Reverb definition " + std::string(name.DisplayText().c_str()) +
                        " has a value that is not a number or is infinite; using Off");
        return SoundReverbDefinition::FromPreset(0);
    }
    return *loaded;
}

void SoundAdvancedReverb(plat::AudioSystem* system) {
    Scene* scene = Scene::GetFirstVisible();
    float step = gSoundHost->GetFrameStep();
    if (scene) {
        step *= scene->mTimeScale;
        Handle<SoundReverbDefinition> target = scene->GetReverbDefinition();
        if (!(target == gSound.currentHandle)) {
            gSound.to = SoundReverbTarget(target);
            gSound.currentHandle = target;
            gSound.from = gSound.current;
            gSound.progress = 0.0f;
        }
    }
    if (gSound.progress < 1.0f && step > 1e-6f) {
        // Half a second of scaled time, at most a tenth of it per frame.
        gSound.progress += 2.0f * std::min(step, 0.05f);
        gSound.current = SoundReverbDefinition::Interpolate(gSound.from, gSound.to, gSound.progress);
        const plat::AudioReverbProperties record = gSound.current.ToLibraryProperties();
        system->setReverbProperties(&record);
    }
}

} // namespace

bool Initialize() {
    if (gSound.pool) return true;
    plat::AudioDebugSetLevel(0);
    void* pool = EngineHeap::AllocTagged(1, kSoundPoolBytes, 32);
    if (!pool) return false;
    {
        std::lock_guard<std::mutex> lock(gSoundPoolLock);
        gSound.heap.Initialize(-1, pool, static_cast<char*>(pool) + kSoundPoolBytes);
        gSound.bytesInUse = gSound.peakBytes = 0;
    }
    gSound.pool = pool;
    plat::AudioMemoryInitialize(nullptr, 0, &MemoryAlloc, &MemoryRealloc, &MemoryFree, 0xFFFFFFFFu);

    plat::AudioSystem* system = nullptr;
    plat::AudioSystemCreate(&system);
    gSound.system = system;
    if (system) {
        if (gSoundHost->HasFixedFrameStep()) system->setOutputClock(&gSoundGameClock);
        if (gSoundSetup) gSoundSetup(system);
        system->setCallback(&OnSystemEvent);
        system->setFileSystem(&FileOpen, &FileClose, nullptr, nullptr, &FileAsyncRead, &FileAsyncCancel, -1);
        unsigned version = 0;
        system->getVersion(&version);
        int drivers = 0;
        system->getNumDrivers(&drivers);
        if (drivers > 0) {
            unsigned caps = 0;
            int speakerMode = 0;
            system->getDriverCaps(0, &caps, nullptr, &speakerMode);
            system->setSpeakerMode(2);
            if (caps & 0x2) system->setDSPBufferSize(1024, 10);
            char name[256] = {};
            system->getDriverInfo(0, name, sizeof name, nullptr);
            name[sizeof name - 1] = '\0';
            if (std::strstr(name, "SigmaTel")) system->setSoftwareFormat(48000, 5, 0, 0, 1);
        } else {
            system->setOutput(plat::kAudioOutputNoSound);
        }
        int rate = 48000, format = 2, resampler = 1;
        system->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr);
        system->setSoftwareFormat(rate, format, 0, 2, resampler);
        if (system->init(kSoundChannels, plat::kAudioInitRightHanded, nullptr) == plat::kAudioOutputBuffer) {
            system->setSpeakerMode(2);
            system->init(kSoundChannels, plat::kAudioInitRightHanded, nullptr);
        }
        for (int i = 0; i < kGroupCount; ++i) system->createChannelGroup(kSoundGroupNames[i], &gSound.groups[i]);
        plat::AudioChannelGroup* master = nullptr;
        if (system->getMasterChannelGroup(&master) == plat::kAudioOk && master)
            for (plat::AudioChannelGroup* group : gSound.groups)
                if (group) master->addGroup(group);
    }
    gSound.moduleProperties = Handle<PropertySet>(ResourceAddress(Symbol(SoundData::kModulePropsName)));
    gSound.current = SoundReverbDefinition::FromPreset(0);
    gSound.from = gSound.current;
    gSound.to = SoundReverbDefinition();
    gSound.progress = 1.0f;
    return true;
}

void Update() {
    if (!gSound.pool) return;
    const float step = gSoundHost->GetFrameStep();
    if (step > 0.0f) gSoundGameClock.Advance(uint64_t(double(step) * 1e9 + 0.5));
    plat::AudioDebugSetLevel(2);
    plat::AudioSystem* system = gSound.system;
    if (system && gSoundAdvanced) {
        SoundAdvancedReverb(system);
    } else if (system) {
        // A scene may set any index; one past the table sends "Off".
        const int32_t index = SceneAudioSettings::GetReverbPreset();
        const plat::AudioReverbProperties* record = SceneAudioSettings::GetReverbPresetProperties(index);
        if (!record) {
            if (!gSoundReportedPreset)
                SoundReport("Reverb preset " + std::to_string(index) + " is not one of the " +
                            std::to_string(SceneAudioSettings::kReverbPresetCount) + " presets; using Off");
            gSoundReportedPreset = true;
            record = SceneAudioSettings::GetReverbPresetProperties(0);
        }
        system->setReverbProperties(record);
    }
    if (system) {
        SoundSystemHost& host = *gSoundHost;
        plat::AudioChannelGroup* master = nullptr;
        if (system->getMasterChannelGroup(&master) == plat::kAudioOk && master)
            master->setVolume(host.GetPreference("Audio Mix Master") * host.GetPreference("Volume Master") *
                              SceneAudioSettings::Get(SceneAudioSettings::eMaster));
        const float levels[kGroupCount] = {
            host.GetPreference("Volume Voice") * host.GetPreference("Audio Mix Voice") *
                SceneAudioSettings::GetVoiceVolume(),
            host.GetPreference("Volume Music") * host.GetPreference("Audio Mix Music") *
                SceneAudioSettings::GetMusicVolume(),
            host.GetPreference("Volume Ambient") * host.GetPreference("Audio Mix Ambient") *
                SceneAudioSettings::GetAmbientVolume(),
            host.GetPreference("Volume Sound") * host.GetPreference("Audio Mix Sound") *
                SceneAudioSettings::GetSFXVolume(),
        };
        for (int i = 0; i < kGroupCount; ++i)
            if (gSound.groups[i]) gSound.groups[i]->setVolume(levels[i]);
        SoundBusSystem::Update();
        system->update();
    }
    SoundData::CreatePending();
    SoundData::ReleaseDeferred();
    SoundData::TrimMemory(gSoundPurgeRequested.load());
    Sound::UpdateAll();
    Sound3dInstance::UpdateAll();
    gSoundPurgeRequested = false;
}

void Shutdown() {
    if (!gSound.pool) return;
    Sound3dInstance::Shutdown();
    // No instance may keep a channel of the system released below.
    Sound::StopAll();
    SoundData::ReleaseAll();
    plat::AudioDebugSetLevel(1);
    gSound.moduleProperties = Handle<PropertySet>();
    gSound.currentHandle = Handle<SoundReverbDefinition>();
    gSound.progress = 1.0f;
    SoundBusSystem::Shutdown();
    if (gSound.system) {
        for (plat::AudioChannelGroup*& group : gSound.groups) {
            if (group) group->release();
            group = nullptr;
        }
        gSound.system->release();
        gSound.system = nullptr;
    }
    void* pool = gSound.pool;
    {
        std::lock_guard<std::mutex> lock(gSoundPoolLock);
        gSound.heap.~TLSFHeap();
        new (&gSound.heap) TLSFHeap();
        gSound.bytesInUse = 0;
        gSound.pool = nullptr;
    }
    if (pool != reinterpret_cast<void*>(~uintptr_t(0))) EngineHeap::Free(pool);
}

bool IsStarted() { return gSound.pool != nullptr; }

void SetMute(bool mute) {
    if (!gSound.pool || !gSound.system) return;
    plat::AudioChannelGroup* master = nullptr;
    if (gSound.system->getMasterChannelGroup(&master) == plat::kAudioOk && master) master->setMute(mute);
    SoundBusSystem::SetMute(mute);
}

void ActivateAdvancedFeatures() { gSoundAdvanced = true; }
bool IsAdvancedFeaturesActive() { return gSoundAdvanced; }

Vector3 GetListenerRelativePosition(const Vector3& position) {
    Scene* scene = gSound.system ? Scene::GetFirstVisible() : nullptr;
    Ptr<Agent> origin = scene ? scene->GetAudioPlayerOrigin() : Ptr<Agent>();
    if (!origin) return position;
    const Vector3 agent = origin->GetWorldPos();
    plat::AudioVector heard{};
    if (gSound.system->get3DListenerAttributes(0, &heard, nullptr, nullptr, nullptr) != plat::kAudioOk)
        return position;
    const Vector3 listener{heard.x, heard.y, heard.z};
    const Vector3 away = position - listener;
    const float squared = away.LengthSquared();
    const float length = squared < 1e-20f ? 1.0f : std::sqrt(squared);
    return listener + away * ((position - agent).Length() / length);
}

void SetHost(SoundSystemHost* host) { gSoundHost = host ? host : &gSoundDefaultHost; }
SoundSystemHost& GetHost() { return *gSoundHost; }

plat::AudioSystem* GetAudioSystem() { return gSound.system; }
plat::AudioChannelGroup* GetGroup(Group group) {
    return group >= 0 && group < kGroupCount ? gSound.groups[group] : nullptr;
}

uint32_t GetBytesInUse() {
    std::lock_guard<std::mutex> lock(gSoundPoolLock);
    return gSound.bytesInUse;
}
uint32_t GetPeakBytes() {
    std::lock_guard<std::mutex> lock(gSoundPoolLock);
    return gSound.peakBytes;
}
bool IsPurgeRequested() { return gSoundPurgeRequested; }

const Handle<PropertySet>& GetModuleProperties() { return gSound.moduleProperties; }

const SoundReverbDefinition& GetCurrentReverb() { return gSound.current; }
const SoundReverbDefinition& GetFromReverb() { return gSound.from; }
float GetReverbProgress() { return gSound.progress; }

void* MemoryAlloc(unsigned size, unsigned /*type*/) {
    std::lock_guard<std::mutex> lock(gSoundPoolLock);
    void* block = gSound.heap.Alloc(size, 16);
    if (!block) {
        gSoundPurgeRequested = true;
        return nullptr;
    }
    gSound.bytesInUse += gSound.heap.GetBlockSize(block);
    gSound.peakBytes = std::max(gSound.peakBytes, gSound.bytesInUse);
    return block;
}

void* MemoryRealloc(void* block, unsigned size, unsigned /*type*/) {
    std::lock_guard<std::mutex> lock(gSoundPoolLock);
    const uint32_t old = gSound.heap.GetBlockSize(block);
    void* moved = gSound.heap.Realloc(block, size);
    if (!moved) {
        // The old block is still held when a non-zero size fails.
        if (size != 0) gSoundPurgeRequested = true;
        else gSound.bytesInUse -= old;
        return nullptr;
    }
    gSound.bytesInUse = gSound.bytesInUse - old + gSound.heap.GetBlockSize(moved);
    gSound.peakBytes = std::max(gSound.peakBytes, gSound.bytesInUse);
    return moved;
}

void MemoryFree(void* block, unsigned /*type*/) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(gSoundPoolLock);
    gSound.bytesInUse -= gSound.heap.GetBlockSize(block);
    gSound.heap.Free(block);
}

plat::AudioResult OnSystemEvent(plat::AudioSystem* system, int type, void*, void*) {
    if (type == plat::kAudioEventDeviceListChanged || type == plat::kAudioEventDeviceLost) {
        int drivers = 0;
        if (system && system->getNumDrivers(&drivers) == plat::kAudioOk && drivers > 0) system->setDriver(0);
    } else if (type == plat::kAudioEventMemoryAllocationFailed) {
        gSoundPurgeRequested = true;
    }
    return plat::kAudioOk;
}

namespace {
// A whole run of decimal digits that fits 64 bits.
bool SoundParseName(const char* first, const char* end, uint64_t& out) {
    if (first == end) return false;
    uint64_t value = 0;
    for (const char* c = first; c != end; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = uint64_t(*c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}
} // namespace

plat::AudioResult FileOpen(const char* name, int, unsigned* fileSize, void** handle, void** userData) {
    std::lock_guard<std::mutex> lock(gSoundFileLock);
    if (!name) return plat::kAudioFileNotFound;
    const char* slash = std::strchr(name, '/');
    uint64_t location = 0, resource = 0;
    if (!slash || !SoundParseName(name, slash, location) ||
        !SoundParseName(slash + 1, slash + std::strlen(slash), resource))
        return plat::kAudioFileNotFound;
    Ptr<ResourceConcreteLocation> found = ResourceConcreteLocation::FindByName(Symbol(location));
    if (!found) return plat::kAudioFileNotFound;
    Ptr<DataStream> stream = found->OpenResource(Symbol(resource), 1, 0);
    if (!stream) return plat::kAudioFileNotFound;
    DataStreamInfo info;
    stream->GetInfo(info);
    if (fileSize) *fileSize = static_cast<unsigned>(info.mSize);
    DataStream::ModifyRefCount(stream.get(), 1); // the layer's reference
    if (handle) *handle = stream.get();
    if (userData) *userData = nullptr;
    return plat::kAudioOk;
}

plat::AudioResult FileClose(void* handle, void*) {
    std::lock_guard<std::mutex> lock(gSoundFileLock);
    if (handle) DataStream::ModifyRefCount(static_cast<DataStream*>(handle), -1);
    return plat::kAudioOk;
}

// No file lock here: a read may wait long on its source, and opens and closes (some on the
// main thread) must not wait for it. The layer's reference keeps the stream until its
// close; the read holds one of its own so that a close arriving meanwhile cannot free it.
plat::AudioResult FileAsyncRead(plat::AudioAsyncReadInfo* info, void*) {
    DataStreamIORequest request;
    request.mpBuffer = info->buffer;
    request.mSize = info->sizeBytes;
    request.mOffset = info->offset;
    const Ptr<DataStream> stream(static_cast<DataStream*>(info->handle));
    if (!stream || !stream->Read(request)) {
        info->bytesRead = 0;
        info->result.store(plat::kAudioBadFile);
        return plat::kAudioBadFile;
    }
    info->bytesRead = request.mBytesDone;
    info->result.store(request.mBytesDone < info->sizeBytes ? plat::kAudioEndOfFile : plat::kAudioOk);
    return plat::kAudioOk;
}

plat::AudioResult FileAsyncCancel(plat::AudioAsyncReadInfo* info, void*) {
    if (info && info->handle)
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance())
            manager->CancelRequestsForStream(static_cast<DataStream*>(info->handle));
    return plat::kAudioOk;
}

void SetSetupForTest(SetupForTest setup) { gSoundSetup = setup; }

void ResetForTest() {
    Shutdown();
    SoundBusSystem::ResetForTest();
    SoundData::ResetReportsForTest();
    gSoundAdvanced = false;
    gSoundPurgeRequested = false;
    gSoundReportedPreset = false;
    gSoundReportedDefinitions.clear();
    gSoundHost = &gSoundDefaultHost;
    gSoundSetup = nullptr;
}

} // namespace SoundSystem
