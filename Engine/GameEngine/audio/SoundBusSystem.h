#pragma once
// SoundBusSystem: the tree of named sound buses built from "master.audiobus" (or a default
// tree of "master", "music" and "sfx"). Each bus owns a channel group of the output layer,
// optionally a low-pass and a high-pass unit, a design volume and reverb send levels; the
// sound system uses the tree while its advanced features are on. docs/sound-buses.md
// describes the tree, its parameters and the choices made where names repeat.
//
// Every operation acts as with no bus before Initialize and after Shutdown. Main thread
// only.
#include <cstdint>
#include <vector>

#include "audio/SoundBusDescription.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/MethodImplBase.h"

namespace plat {
class AudioChannel;
class AudioChannelGroup;
class AudioDsp;
} // namespace plat
class Agent;

namespace SoundBusSystem {

class BusParameterTarget;

// One bus, held by value in the bus map (its address never changes while the map exists).
struct Bus {
    Bus* mpParent = nullptr;
    // In the order they were made.
    std::vector<Bus*> mChildren;
    String mName;
    plat::AudioChannelGroup* mpChannelGroup = nullptr;
    // Only "master" and "music" (spelled exactly so): "<name>_User" under the own group.
    plat::AudioChannelGroup* mpUserChannelGroup = nullptr;
    // Where sounds and child buses attach: the user group when there is one.
    plat::AudioChannelGroup* mpOutputChannelGroup = nullptr;
    plat::AudioDsp* mpLowPassDSP = nullptr;
    plat::AudioDsp* mpHighPassDSP = nullptr;
    float mfVolume = 1.0f;
    float mfReverbWetLeveldB = 0.0f;
    float mfReverbDryLeveldB = 0.0f;
    float mfTotalReverbWetLeveldB = 0.0f;
    float mfTotalReverbDryLeveldB = 0.0f;
    float mfReverbWetScale = 1.0f;
    float mfReverbDryScale = 1.0f;
    float mfTotalReverbWetScale = 1.0f;
    float mfTotalReverbDryScale = 1.0f;
    float mfLowPassCutoff = 22000.0f;
    float mfHighPassCutoff = 0.0f;
    float mfLowPassScale = 1.0f;
    float mfHighPassScale = 1.0f;
    const BusDescription* mpDescription = nullptr;
    // What the parameter callbacks of this bus in this tree are bound to.
    Ptr<BusParameterTarget> mpParameterTarget;

    // The five parameter operations.
    void SetVolume(float x);
    void SetLowPassCutoff(float x);
    void SetHighPassCutoff(float x);
    void SetReverbWetLevel(float x);
    void SetReverbDryLevel(float x);
    // The product of the scales from the root down to this bus.
    float GetTotalReverbWetScale() const;
    float GetTotalReverbDryScale() const;
    // "Audio Bus: <name> <parameter>".
    String GetParameterKeyName(const char* parameter) const;

    GE_META_CLASS("Bus", 0);
};

// What a parameter callback calls: it names its bus by key and the tree it was made for,
// and does nothing when that tree is gone (a key changed after Shutdown or a restart).
// One per bus and tree, so equal callbacks are those of the same bus, tree and operation.
class BusParameterTarget {
public:
    BusParameterTarget(Symbol bus, uint32_t tree) : mBus(bus), mTree(tree) {}
    void SetVolume(float x);
    void SetLowPassCutoff(float x);
    void SetHighPassCutoff(float x);
    void SetReverbWetLevel(float x);
    void SetReverbDryLevel(float x);
    Symbol GetBus() const { return mBus; }
    uint32_t GetTree() const { return mTree; }
    void AdjustRefCount(int delta);

private:
    Bus* Resolve() const;
    Symbol mBus;
    uint32_t mTree;
    int mRefCount = 0;
};
inline void PtrModifyRefCount(BusParameterTarget* target, int delta) { target->AdjustRefCount(delta); }

// Builds the tree; true, also when it exists already.
bool Initialize();
// Builds the tree from a holder the caller keeps until Shutdown, without the bus file (its
// asset map is not used for routing): for tools and tests.
bool InitializeFromHolder(const BusHolder& holder);
// Releases every bus's units and groups in Symbol order and unlocks the holder.
void Shutdown();
// The frame pass's step: user-group volumes from "Volume Master" and "Volume Music" with
// advanced features on; ends the time before the first update.
void Update();
// Answers (true, the master bus's own mute in muted) only with a tree and advanced
// features on; false otherwise, muted untouched.
bool GetMute(bool& muted);
void SetMute(bool mute);

// A channel already in a group other than the output's master group stays (true);
// otherwise it moves into the named bus's output group. False for an unknown bus or with
// no tree.
bool AssignChannelToBus(const plat::AudioChannel& channel, Symbol bus);
// The bus the asset map names for the asset, else sfx; the channel moves there and the
// answer is that bus's key. A channel already in another group stays (the empty Symbol),
// except before the first update. The empty Symbol with no tree.
Symbol AssignChannelToAssetBus(const plat::AudioChannel& channel, Symbol asset);

struct BusReverbLevels {
    float wet = 0.0f;
    float dry = 0.0f;
};
// dB: 20·log10 of the total scale plus the described levels down the path; (0, 0) for
// an unknown bus or with no tree.
BusReverbLevels GetBusReverbLevels(Symbol bus);

// Publishes every bus's parameters as float keys of the agent's runtime set, with their
// callbacks on the agent's property set; nothing for an agent without both sets.
void CreateBusParameters(Agent* agent);

// The bus of a name (any case), or null.
Bus* FindBus(Symbol name);
Bus* GetMasterBus();
Bus* GetMusicBus();
Bus* GetSfxBus();
// Buses in Symbol order (empty with no tree).
std::vector<Bus*> GetBuses();
bool IsBeforeFirstUpdate();
// Raised by every Initialize that builds a tree.
uint32_t GetTreeCount();

// Tests: shuts down and makes the next update the first again.
void ResetForTest();

} // namespace SoundBusSystem

template <> struct CallbackHoldsReference<SoundBusSystem::BusParameterTarget> : std::true_type {};
