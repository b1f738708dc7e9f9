#include "audio/SoundBusSystem.h"

#include <cmath>
#include <deque>
#include <string>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundSystem.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

namespace SoundBusSystem {
namespace {

constexpr const char* kBusFileName = "master.audiobus";
constexpr float kBusScaleEpsilon = 1e-6f;

Map<Symbol, Bus>* sBuses = nullptr;
Bus* sMasterBus = nullptr;
Bus* sMusicBus = nullptr;
Bus* sSfxBus = nullptr;
Handle<BusHolder> shBusHolder;
bool sbBeforeFirstUpdate = true;
uint32_t sTreeCount = 0;

void BusReport(const std::string& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteLine(0, "Sound", text);
}

// Outlives every bus made from it.
const BusDescription& DefaultBusDescription() {
    static const BusDescription sDefault;
    return sDefault;
}

void LoadBusHolder(const char* name) {
    if (HandleObjectInfo* record = shBusHolder.GetHandleObjectInfo()) record->ModifyLockCount(-1);
    shBusHolder.SetObject(ResourceAddress(name));
    if (HandleObjectInfo* record = shBusHolder.GetHandleObjectInfo()) record->ModifyLockCount(1);
}

void ReleaseHolder() {
    if (HandleObjectInfo* record = shBusHolder.GetHandleObjectInfo()) record->ModifyLockCount(-1);
    shBusHolder.Clear();
}

plat::AudioChannelGroup* BusNewGroup(const std::string& name) {
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    plat::AudioChannelGroup* group = nullptr;
    if (!system || system->createChannelGroup(name.c_str(), &group) != plat::kAudioOk) return nullptr;
    return group;
}

plat::AudioDsp* BusNewFilter(int type, plat::AudioChannelGroup* group, float cutoff) {
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    plat::AudioDsp* dsp = nullptr;
    if (!system || !group || system->createDSPByType(type, &dsp) != plat::kAudioOk || !dsp) return nullptr;
    if (group->addDSP(dsp, nullptr) != plat::kAudioOk) {
        dsp->release();
        return nullptr;
    }
    dsp->setParameter(plat::kAudioDspCutoffParameter, cutoff);
    return dsp;
}

// Null when the name is taken already (anywhere in the tree, in any case): the later bus
// and its subtree are skipped, so no bus can become its own ancestor.
Bus* CreateBus(Bus* parent, const String& name, const BusDescription& description, int depth) {
    const Symbol key(std::string_view(name.c_str(), name.size()));
    if (sBuses->find(key) != sBuses->end()) {
        BusReport(std::string("Sound bus file ") + kBusFileName + " repeats the bus name " + name.c_str() +
                  "; keeping the first");
        return nullptr;
    }
    const bool hasUserGroup = name == String("master") || name == String("music");
    Bus& bus = (*sBuses)[key];
    bus.mName = name;
    bus.mpDescription = &description;
    bus.mpParent = parent;
    bus.mpChannelGroup = nullptr;
    bus.mpUserChannelGroup = nullptr;
    bus.mpParameterTarget = Ptr<BusParameterTarget>(new BusParameterTarget(key, sTreeCount));
    bus.mfVolume = static_cast<float>(std::pow(10.0, double(description.fVolumedB * 0.05f)));
    bus.mfReverbWetLeveldB = description.fReverbWetLeveldB;
    bus.mfReverbDryLeveldB = description.fReverbDryLeveldB;
    bus.mfTotalReverbWetLeveldB = description.fReverbWetLeveldB + (parent ? parent->mfTotalReverbWetLeveldB : 0.0f);
    bus.mfTotalReverbDryLeveldB = description.fReverbDryLeveldB + (parent ? parent->mfTotalReverbDryLeveldB : 0.0f);
    bus.mfLowPassCutoff = description.fLowPassFrequencyCutoff;
    bus.mfHighPassCutoff = description.fHighPassFrequencyCutoff;

    bus.mpChannelGroup = BusNewGroup(name.c_str());
    bus.mpOutputChannelGroup = bus.mpChannelGroup;
    if (hasUserGroup) {
        bus.mpUserChannelGroup = BusNewGroup(std::string(name.c_str()) + "_User");
        if (bus.mpUserChannelGroup && bus.mpChannelGroup) bus.mpChannelGroup->addGroup(bus.mpUserChannelGroup);
        // A user group that could not be made leaves the own group as the output.
        if (bus.mpUserChannelGroup) bus.mpOutputChannelGroup = bus.mpUserChannelGroup;
    }
    if (parent && parent->mpOutputChannelGroup && bus.mpChannelGroup &&
        parent->mpOutputChannelGroup != bus.mpChannelGroup)
        parent->mpOutputChannelGroup->addGroup(bus.mpChannelGroup);
    if (description.bEnableLowPass)
        bus.mpLowPassDSP = BusNewFilter(plat::kAudioDspLowPassSimple, bus.mpChannelGroup, bus.mfLowPassCutoff);
    if (description.bEnableHighPass)
        bus.mpHighPassDSP = BusNewFilter(plat::kAudioDspHighPassSimple, bus.mpChannelGroup, bus.mfHighPassCutoff);
    if (bus.mpChannelGroup) bus.mpChannelGroup->setVolume(bus.mfVolume);
    if (parent) parent->mChildren.push_back(&bus);

    if (!description.children.empty() && depth >= kMaxBusDepth) {
        BusReport(std::string("Sound bus ") + name.c_str() + " nests its children deeper than " +
                  std::to_string(kMaxBusDepth) + " levels; they are left out");
        return &bus;
    }
    for (const auto& [childName, child] : description.children) CreateBus(&bus, childName, child, depth + 1);
    return &bus;
}

Bus* FindOrCreateBus(const char* name) {
    if (Bus* bus = FindBus(Symbol(name))) return bus;
    return CreateBus(sMasterBus, String(name), DefaultBusDescription(), 2);
}

// The output's master group and the channel's group; whether the channel sits in a group
// other than the master.
bool ChannelRoutedElsewhere(const plat::AudioChannel& channel) {
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    plat::AudioChannelGroup* master = nullptr;
    if (system) system->getMasterChannelGroup(&master);
    plat::AudioChannelGroup* current = nullptr;
    channel.getChannelGroup(&current);
    return current && current != master;
}

// Totals follow a change by its ratio; coming back from zero, or from a scale or total that was
// no number or infinite (or a ratio too small to hold), they are taken again from the path, so
// a NaN once set does not stay in the subtree.
template <class Scale, class Total, class Recompute>
void RescaleSubtree(Bus& root, float x, Scale scale, Total total, Recompute recompute) {
    const float old = root.*scale;
    root.*scale = x;
    const float ratio = x / old;
    const bool byRatio = old > kBusScaleEpsilon && std::isfinite(old) && std::isnormal(ratio);
    std::deque<Bus*> queue{&root};
    while (!queue.empty()) {
        Bus* b = queue.front();
        queue.pop_front();
        if (x <= kBusScaleEpsilon) b->*total = 0.0f;
        else if (!byRatio || !std::isfinite(b->*total)) b->*total = (b->*recompute)();
        else b->*total = b->*total * ratio;
        for (Bus* child : b->mChildren) queue.push_back(child);
    }
}

using BusOperation = void (BusParameterTarget::*)(float);

void AddParameter(Bus& bus, PropertySet& values, PropertySet& callbacks, const char* parameter, float start,
                  BusOperation operation) {
    const String keyText = bus.GetParameterKeyName(parameter);
    const Symbol key(std::string_view(keyText.c_str(), keyText.size()));
    values.SetKeyValue(key, start, true);
    auto* callback = MakeMethodCallback(bus.mpParameterTarget.get(), operation);
    if (callbacks.HasKeyCallback(key, callback)) delete callback;
    else callbacks.AddKeyCallback(key, callback);
}

} // namespace

// ---- Bus

// The product is taken in double and held at the output's bound, so a huge x (1e30) is the
// loudest volume rather than an infinity the output would refuse.
void Bus::SetVolume(float x) {
    if (!mpChannelGroup) return;
    const double volume = double(mfVolume) * double(x);
    mpChannelGroup->setVolume(volume > double(plat::kAudioMaxVolume) ? plat::kAudioMaxVolume : float(volume));
}

void Bus::SetLowPassCutoff(float x) {
    mfLowPassScale = x;
    if (mpLowPassDSP) mpLowPassDSP->setParameter(plat::kAudioDspCutoffParameter, mfLowPassCutoff * x);
}

void Bus::SetHighPassCutoff(float x) {
    mfHighPassScale = x;
    if (mpHighPassDSP)
        mpHighPassDSP->setParameter(plat::kAudioDspCutoffParameter,
                                    (22000.0f - mfHighPassCutoff) * (1.0f - x) + mfHighPassCutoff);
}

void Bus::SetReverbWetLevel(float x) {
    RescaleSubtree(*this, x, &Bus::mfReverbWetScale, &Bus::mfTotalReverbWetScale, &Bus::GetTotalReverbWetScale);
}

void Bus::SetReverbDryLevel(float x) {
    RescaleSubtree(*this, x, &Bus::mfReverbDryScale, &Bus::mfTotalReverbDryScale, &Bus::GetTotalReverbDryScale);
}

float Bus::GetTotalReverbWetScale() const {
    return mpParent ? mfReverbWetScale * mpParent->GetTotalReverbWetScale() : mfReverbWetScale;
}

float Bus::GetTotalReverbDryScale() const {
    return mpParent ? mfReverbDryScale * mpParent->GetTotalReverbDryScale() : mfReverbDryScale;
}

String Bus::GetParameterKeyName(const char* parameter) const {
    return String((std::string("Audio Bus: ") + mName.c_str() + " " + parameter).c_str());
}

void Bus::BuildMetaClass(MetaClassDescription&) {}

// ---- parameter targets

Bus* BusParameterTarget::Resolve() const { return sBuses && mTree == sTreeCount ? FindBus(mBus) : nullptr; }

void BusParameterTarget::SetVolume(float x) {
    if (Bus* bus = Resolve()) bus->SetVolume(x);
}
void BusParameterTarget::SetLowPassCutoff(float x) {
    if (Bus* bus = Resolve()) bus->SetLowPassCutoff(x);
}
void BusParameterTarget::SetHighPassCutoff(float x) {
    if (Bus* bus = Resolve()) bus->SetHighPassCutoff(x);
}
void BusParameterTarget::SetReverbWetLevel(float x) {
    if (Bus* bus = Resolve()) bus->SetReverbWetLevel(x);
}
void BusParameterTarget::SetReverbDryLevel(float x) {
    if (Bus* bus = Resolve()) bus->SetReverbDryLevel(x);
}

void BusParameterTarget::AdjustRefCount(int delta) {
    mRefCount += delta;
    if (mRefCount <= 0) delete this;
}

// ---- the system

namespace {
void BuildTree(const BusHolder* holder) {
    sBuses = new Map<Symbol, Bus>();
    sMasterBus = sMusicBus = sSfxBus = nullptr;
    ++sTreeCount;
    sMasterBus = CreateBus(nullptr, String("master"), holder ? holder->masterBus : DefaultBusDescription(), 1);
    sMusicBus = FindOrCreateBus("music");
    sSfxBus = FindOrCreateBus("sfx");
}
} // namespace

bool Initialize() {
    if (sBuses) return true;
    LoadBusHolder(kBusFileName);
    BusHolder* holder = shBusHolder.GetObjectIfPresent() ? shBusHolder.GetObject() : nullptr;
    if (!holder) ReleaseHolder();
    BuildTree(holder);
    return true;
}

bool InitializeFromHolder(const BusHolder& holder) {
    if (sBuses) return true;
    BuildTree(&holder);
    return true;
}

void Shutdown() {
    if (!sBuses) return;
    for (auto& [key, bus] : *sBuses) {
        bus.mpDescription = nullptr;
        if (bus.mpHighPassDSP) bus.mpHighPassDSP->release();
        if (bus.mpLowPassDSP) bus.mpLowPassDSP->release();
        if (bus.mpChannelGroup) bus.mpChannelGroup->release();
        if (bus.mpUserChannelGroup) bus.mpUserChannelGroup->release();
        bus.mpHighPassDSP = bus.mpLowPassDSP = nullptr;
        bus.mpChannelGroup = bus.mpUserChannelGroup = bus.mpOutputChannelGroup = nullptr;
    }
    sBuses->clear();
    ReleaseHolder();
    delete sBuses;
    sBuses = nullptr;
    sMasterBus = sMusicBus = sSfxBus = nullptr;
}

void Update() {
    if (sBuses && SoundSystem::IsAdvancedFeaturesActive()) {
        SoundSystemHost& host = SoundSystem::GetHost();
        if (sMasterBus && sMasterBus->mpUserChannelGroup)
            sMasterBus->mpUserChannelGroup->setVolume(host.GetPreference("Volume Master"));
        if (sMusicBus && sMusicBus->mpUserChannelGroup)
            sMusicBus->mpUserChannelGroup->setVolume(host.GetPreference("Volume Music"));
    }
    sbBeforeFirstUpdate = false;
}

bool GetMute(bool& muted) {
    if (!sBuses || !SoundSystem::IsAdvancedFeaturesActive() || !sMasterBus || !sMasterBus->mpChannelGroup)
        return false;
    bool value = false;
    if (sMasterBus->mpChannelGroup->getMute(&value) != plat::kAudioOk) return false;
    muted = value;
    return true;
}

void SetMute(bool mute) {
    if (sBuses && SoundSystem::IsAdvancedFeaturesActive() && sMasterBus && sMasterBus->mpChannelGroup)
        sMasterBus->mpChannelGroup->setMute(mute);
}

bool AssignChannelToBus(const plat::AudioChannel& channel, Symbol name) {
    if (!sBuses) return false;
    if (ChannelRoutedElsewhere(channel)) return true;
    Bus* bus = FindBus(name);
    if (!bus) return false;
    if (bus->mpOutputChannelGroup) channel.setChannelGroup(bus->mpOutputChannelGroup);
    return true;
}

Symbol AssignChannelToAssetBus(const plat::AudioChannel& channel, Symbol asset) {
    if (!sBuses) return Symbol();
    if (!sbBeforeFirstUpdate && ChannelRoutedElsewhere(channel)) return Symbol();
    Bus* bus = nullptr;
    if (BusHolder* holder = shBusHolder.GetObject()) {
        auto it = holder->assetMap.find(asset);
        if (it != holder->assetMap.end()) bus = FindBus(it->second);
    }
    if (!bus) bus = sSfxBus;
    if (!bus) return Symbol();
    if (bus->mpOutputChannelGroup) channel.setChannelGroup(bus->mpOutputChannelGroup);
    return Symbol(std::string_view(bus->mName.c_str(), bus->mName.size()));
}

BusReverbLevels GetBusReverbLevels(Symbol name) {
    BusReverbLevels levels;
    if (Bus* bus = FindBus(name)) {
        levels.wet = 20.0f * std::log10(bus->mfTotalReverbWetScale) + bus->mfTotalReverbWetLeveldB;
        levels.dry = 20.0f * std::log10(bus->mfTotalReverbDryScale) + bus->mfTotalReverbDryLeveldB;
    }
    return levels;
}

void CreateBusParameters(Agent* agent) {
    if (!sBuses || !agent) return;
    Handle<PropertySet> runtime = agent->GetRuntimeProperties();
    Handle<PropertySet> props;
    agent->GetProperties(props);
    PropertySet* values = runtime.GetObject();
    PropertySet* callbacks = props.GetObject();
    if (!values || !callbacks) return;
    for (auto& [key, bus] : *sBuses) {
        float volume = 1.0f;
        if (bus.mpChannelGroup && bus.mfVolume != 0.0f && bus.mpChannelGroup->getVolume(&volume) == plat::kAudioOk)
            volume /= bus.mfVolume;
        else
            volume = 1.0f;
        AddParameter(bus, *values, *callbacks, "Volume", volume, &BusParameterTarget::SetVolume);
        AddParameter(bus, *values, *callbacks, "Reverb Wet Level", 1.0f, &BusParameterTarget::SetReverbWetLevel);
        AddParameter(bus, *values, *callbacks, "Reverb Dry Level", 1.0f, &BusParameterTarget::SetReverbDryLevel);
        if (bus.mpDescription && bus.mpDescription->bEnableLowPass)
            AddParameter(bus, *values, *callbacks, "Low Pass Cutoff", 1.0f, &BusParameterTarget::SetLowPassCutoff);
        if (bus.mpDescription && bus.mpDescription->bEnableHighPass)
            AddParameter(bus, *values, *callbacks, "High Pass Cutoff", 1.0f, &BusParameterTarget::SetHighPassCutoff);
    }
}

Bus* FindBus(Symbol name) {
    if (!sBuses) return nullptr;
    auto it = sBuses->find(name);
    return it == sBuses->end() ? nullptr : &it->second;
}

Bus* GetMasterBus() { return sMasterBus; }
Bus* GetMusicBus() { return sMusicBus; }
Bus* GetSfxBus() { return sSfxBus; }

std::vector<Bus*> GetBuses() {
    std::vector<Bus*> out;
    if (sBuses)
        for (auto& [key, bus] : *sBuses) out.push_back(&bus);
    return out;
}

bool IsBeforeFirstUpdate() { return sbBeforeFirstUpdate; }
uint32_t GetTreeCount() { return sTreeCount; }

void ResetForTest() {
    Shutdown();
    sbBeforeFirstUpdate = true;
}

} // namespace SoundBusSystem
