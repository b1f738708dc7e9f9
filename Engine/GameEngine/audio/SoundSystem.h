#pragma once
// SoundSystem: the process's one sound output system and what belongs to the process as a
// whole: the output layer's memory (a 15 MB pool), its file access, the four fixed channel
// groups, the global reverb, the group volumes from the preferences and the visible scene,
// the frame pass and shutdown. Every entry point does nothing until Initialize has run.
// Main thread, except the memory and file callbacks, which the layer calls from its
// threads. docs/sound-system.md describes it.
#include <cstddef>
#include <cstdint>

#include "Platform/Audio/AudioTypes.h"
#include "core/Vector.h"
#include "resource/Handle.h"
#include "scene/SoundReverbDefinition.h"

// What only the application knows, read by the frame pass.
struct SoundSystemHost {
    virtual ~SoundSystemHost() = default;
    // A preference volume or mix ("Volume Master", "Audio Mix Voice", ...); 1.0 until set.
    virtual float GetPreference(const char* /*key*/) { return 1.0f; }
    // The frame's game-time step in seconds, the global time scale already applied.
    virtual float GetFrameStep() { return 0.0f; }
    // The global time scale of game time; 1.0 until set.
    virtual float GetTimeScale() { return 1.0f; }
    // Every frame is the same step of game time (headless runs, frame-limited runs): the
    // output then mixes on game time, so sounds start and end on the frames game time says,
    // however fast the machine or its sound device runs. False until set.
    virtual bool HasFixedFrameStep() { return false; }
    // A bool preference ("Lang Respect Volume Contribution"); false until set.
    virtual bool GetBoolPreference(const char* /*key*/) { return false; }
};

class PropertySet;

namespace SoundSystem {

// Starts the output; true, also when it was started already.
bool Initialize();
// The frame pass.
void Update();
// Releases everything; a later Initialize starts again.
void Shutdown();
bool IsStarted();

void SetMute(bool mute);
void ActivateAdvancedFeatures();
bool IsAdvancedFeaturesActive();

// P moved to keep its direction from the output's listener but its distance from the
// visible scene's player-origin agent; P itself without such an agent.
Vector3 GetListenerRelativePosition(const Vector3& position);

// Null restores a host answering the defaults.
void SetHost(SoundSystemHost* host);
SoundSystemHost& GetHost();

// The system object and the fixed groups (null before start-up).
plat::AudioSystem* GetAudioSystem();
enum Group { eVoice, eMusic, eAmbient, eSFX, kGroupCount };
plat::AudioChannelGroup* GetGroup(Group group);

// The layer's pool: bytes handed out now, their peak, and the purge request that an
// exhausted pool or a failed allocation in the layer sets until the end of Update.
uint32_t GetBytesInUse();
uint32_t GetPeakBytes();
bool IsPurgeRequested();

// The handle of "module_sound_data.prop", set up by Initialize and cleared by Shutdown.
const Handle<PropertySet>& GetModuleProperties();

// The advanced reverb's cross-fade.
const SoundReverbDefinition& GetCurrentReverb();
const SoundReverbDefinition& GetFromReverb();
float GetReverbProgress();

// The output layer's callbacks, installed by Initialize.
void* MemoryAlloc(unsigned size, unsigned type);
void* MemoryRealloc(void* block, unsigned size, unsigned type);
void MemoryFree(void* block, unsigned type);
plat::AudioResult OnSystemEvent(plat::AudioSystem* system, int type, void* data1, void* data2);
// Files are named "<location>/<resource>", both name Symbols as unsigned decimals; the
// handle is the resource's stream, holding one reference until FileClose. Opens and closes
// take the file lock; reads do not, so a slow read holds up no open or close.
plat::AudioResult FileOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
plat::AudioResult FileClose(void* handle, void* userData);
plat::AudioResult FileAsyncRead(plat::AudioAsyncReadInfo* info, void* userData);
plat::AudioResult FileAsyncCancel(plat::AudioAsyncReadInfo* info, void* userData);

// Tests: called right after the system object is made, before anything is set on it (a
// stand-in device, the no-sound output on a manual clock, the WAV-file output); null
// removes it. ResetForTest also clears the state that outlives a restart.
using SetupForTest = void (*)(plat::AudioSystem* system);
void SetSetupForTest(SetupForTest setup);
void ResetForTest();

} // namespace SoundSystem
