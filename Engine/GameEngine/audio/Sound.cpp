#include "audio/Sound.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationValueInterface.h"
#include "audio/SoundBusSystem.h"
#include "audio/SoundData.h"
#include "resource/HandleObjectInfo.h"
#include "audio/SoundSystem.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SoundReverbPreset.h"

namespace {

using SoundCompletionCallback = MethodOptimizedImpl<Sound, void (*)(PlaybackController*)>;

// What a ringing-out channel carries until its end: its filter units, and while it plays
// a hold on its sound data, whose library sound must outlast it.
struct SoundRingOut {
    plat::AudioDsp* mpLowPass = nullptr;
    plat::AudioDsp* mpHighPass = nullptr;
    HandleLock<SoundData> mhData;
};

constexpr float kSoundRingOutSeconds = 0.5f;
constexpr int kSoundStartTries = 10000;
constexpr int kSoundSendFloor = -10000;

// value + additive part at time.
float SoundEvaluate(AnimationValueInterfaceBase* value, PlaybackController* controller) {
    ComputedValue<float> result{0.0f, 0.0f, 0.0f, 1.0f};
    value->ComputeValue(&result, nullptr, controller ? controller->GetEffectiveTime() : 0.0f, kFullWeights);
    return result.mValue + result.mAdditiveValue;
}

// 20·log10 as hundredths-ready dB; a value of 0 or below (no send) gives the floor's dB.
float SoundDecibels(float value) {
    if (!(value > 0.0f) || !std::isfinite(value)) return float(kSoundSendFloor) / 100.0f;
    return 20.0f * std::log10(value);
}

int SoundSendLevel(float decibels) {
    float level = 100.0f * decibels;
    if (std::isnan(level)) level = float(kSoundSendFloor);
    if (level < float(kSoundSendFloor)) level = float(kSoundSendFloor);
    if (level > 1000.0f) level = 1000.0f;
    return int(level);
}

template <class T> bool SoundReadKey(PropertySet* props, const char* key, T& out) {
    return props && props->GetKeyValue<T>(Symbol(key), out, true);
}

SoundSystem::Group SoundGroupOf(const PlaybackController* controller) {
    if (controller->HasFlags(PlaybackController::eVoice)) return SoundSystem::eVoice;
    if (controller->HasFlags(PlaybackController::eMusic)) return SoundSystem::eMusic;
    if (controller->HasFlags(PlaybackController::eAmbient)) return SoundSystem::eAmbient;
    return SoundSystem::eSFX;
}

void SoundReport(const SoundData& data, const char* what) {
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteLine(0, "Sound", std::string("Sound ") + data.GetName().DisplayText() + ": " + what);
}

unsigned SoundMilliseconds(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    if (seconds > 4.0e6f) return 4000000000u;
    return unsigned(seconds * 1000.0f);
}

} // namespace

Sound::List& Sound::GetList() {
    static List sList;
    return sList;
}

Sound::Sound() { mbListed = GetList().PushBack(this); }

Sound::~Sound() {
    Release();
    ReleaseFilters();
    if (mbListed) GetList().Remove(this);
    mbListed = false;
}

Sound* Sound::FindOnController(PlaybackController* controller) {
    if (!controller) return nullptr;
    MetaClassDescription* type = ::GetMetaClassDescription<Sound>();
    for (const ObjOwner::ObjData* entry = controller->GetOldestObjData(); entry; entry = entry->mpNewer)
        if (entry->mpType == type) return static_cast<Sound*>(entry->mpObject);
    return nullptr;
}

SoundPlayResult Sound::Play(const Handle<SoundData>& data, const SoundPlayParams& params) {
    SoundPlayResult result;
    Ptr<PlaybackController> controller = params.mpController;
    if (!controller) {
        controller = new PlaybackController();
        SoundData* sound = data.GetObject();
        controller->SetLength(sound ? sound->GetLength(true) : 0.0f);
        controller->SetName(data.GetObjectName());
    }
    if (params.mContribution < 1.0f) controller->SetContribution(params.mContribution);
    if (params.mControllerFlags) controller->SetFlags(params.mControllerFlags);
    if (params.mbLoop) controller->SetFlags(PlaybackController::eLooping);
    if (params.mpScene) controller->SetScene(params.mpScene);

    Sound* sound = static_cast<Sound*>(::GetMetaClassDescription<Sound>()->NewObject());
    if (!sound) return result;
    SoundInstanceSetup setup;
    setup.mhSoundData = data;
    setup.mBus = params.mBus;
    setup.mpController = controller;
    sound->Setup(setup);
    sound->mFlags |= params.mInstanceFlags;
    char name[48];
    std::snprintf(name, sizeof name, "anon%p", static_cast<void*>(sound));
    controller->AddObjData<Sound>(sound, Symbol(name));

    if (params.mbPlay) {
        if (params.mFadeInTime > 0.0f) controller->FadeIn(params.mFadeInTime, PlaybackController::eFadeLinear);
        else controller->Play();
    }
    result.mpController = controller;
    result.mpSound = sound;
    return result;
}

void Sound::Setup(const SoundInstanceSetup& setup) {
    mSetup = setup;
    SoundData* data = mSetup.mhSoundData.GetObject();
    if (data) data->MarkPending();
    if (!mSetup.mhProperties.GetObject() && data) mSetup.mhProperties = SoundData::FindProperties(data->GetName());
    if (!mSetup.mpTimeController) mSetup.mpTimeController = mSetup.mpController;
    if (PlaybackController* controller = mSetup.mpController.get())
        controller->GetCompletionCallbacks().Add(new SoundCompletionCallback(this, &Sound::OnControllerComplete));
    bool stream = false;
    if (data && SoundReadKey(mSetup.mhProperties.GetObject(), "Sound Data: Play as Stream", stream) && stream)
        data->SetStreamMode(true);
    ApplyChannelSettings();
}

void Sound::AddFactor(Parameter which, AnimationValueInterfaceBase* value, PlaybackController* controller) {
    if (value) mFactors[which].push_back(Factor{value, Ptr<PlaybackController>(controller)});
}

float Sound::ReadValue(Parameter which) const {
    return SoundEvaluate(mpValues[which], mSetup.mpTimeController.get());
}

float Sound::FactorProduct(Parameter which) const {
    float product = 1.0f;
    for (const Factor& f : mFactors[which]) product *= SoundEvaluate(f.mpValue, f.mpController.get());
    return product;
}

void Sound::UpdateAll() {
    List& list = GetList();
    for (Sound* sound = list.GetHead(); sound;) {
        Sound* next = List::Next(sound);
        if (sound->mbEnded) sound->StopChannel();
        else sound->Update();
        sound = next;
    }
}

void Sound::Update() {
    PlaybackController* k = mSetup.mpController.get();
    SoundData* data = mSetup.mhSoundData.GetObject();
    if (!k || !data) return;
    const bool realTime = k->HasFlags(PlaybackController::eTimeSyncDisabled);
    if (realTime && mbEndReached) return;

    float frequency = 1.0f, pan = 0.0f, minDistance = 0.0f, maxDistance = 10.0f;
    bool in3d = false;

    if (!SoundSystem::IsAdvancedFeaturesActive()) {
        float groupVolume = 1.0f;
        plat::AudioChannelGroup* group = SoundSystem::GetGroup(SoundGroupOf(k));
        if (group && group->getVolume(&groupVolume) == plat::kAudioOk && groupVolume == 0.0f) {
            StopChannel();
            return;
        }
    }

    SoundSystemHost& host = SoundSystem::GetHost();
    const bool voice = k->HasFlags(PlaybackController::eVoice);
    float volume = k->GetEffectiveSoundVolume() * k->GetEffectiveContribution();
    if (voice && volume > 1e-7f && !host.GetBoolPreference("Lang Respect Volume Contribution")) volume = 1.0f;

    {
        PropertySet* set = mSetup.mhProperties.GetObject();
        float decibels = 0.0f, cents = 0.0f;
        if (SoundReadKey(set, "Sound Data: Volume dB", decibels)) volume *= std::pow(10.0f, decibels * 0.05f);
        if (SoundReadKey(set, "Sound Data: Pitch Cents", cents)) frequency = std::pow(10.0f, cents * 0.30103f / 1200.0f);
        SoundReadKey(set, "pan", pan);
        SoundReadKey(set, "Sound Data: Play in 3d On Chore Agent", in3d);
        SoundReadKey(set, "Sound3d: Min distance", minDistance);
        SoundReadKey(set, "Sound3d: Max distance", maxDistance);
    }
    volume *= FactorProduct(eVolume);

    float timeScale = host.GetTimeScale();
    if (Scene* scene = k->GetScene()) timeScale *= scene->mTimeScale;
    if (timeScale < 0.01f || volume < 0.01f) volume = 0.0f;

    if (!mChannel) {
        if (volume < 1e-6f) return;
        float t = k->GetEffectiveTime();
        const float length = data->GetLength(false);
        if (length == 0.0f) return;
        const float limit = length > 1.0f ? length - kSoundRingOutSeconds : length * 0.85f;
        if (realTime || (t >= 0.001f && t <= limit)) {
            StartChannel();
            if (!mChannel) return;
            t = k->GetEffectiveTime();
            if (k->HasFlags(PlaybackController::eTimeJumped) || (!realTime && t >= limit))
                if (mChannel.setPosition(SoundMilliseconds(t), plat::kAudioTimeUnitMs) == plat::kAudioNotReady) return;
            if (mChannel.setVolume(volume) == plat::kAudioNotReady) return;
            ApplyParameters(frequency, pan, in3d, minDistance, maxDistance);
            mChannel.setPaused(!k->HasFlags(PlaybackController::eActive));
        }
        k->ClearFlags(PlaybackController::eTimeJumped);
        return;
    }

    if (!data->IsReady()) return;
    const float t = k->GetEffectiveTime();
    float length = data->GetLength(true);
    // A looping channel has no end where its controller wraps: stopping it there (the time
    // can land in the last millisecond) would cut the loop and start it again a frame later.
    const bool pastEnd = t > length - 0.001f && !k->HasFlags(PlaybackController::eLooping);
    if (t < 0.0f || pastEnd) {
        StopChannel();
        return;
    }
    ApplyChannelSettings();
    if (!mChannel) return;
    if (k->HasFlags(PlaybackController::eTimeJumped)) {
        if (!realTime && mChannel.setPosition(SoundMilliseconds(t), plat::kAudioTimeUnitMs) == plat::kAudioNotReady)
            return;
        if (mChannel.setVolume(volume) == plat::kAudioNotReady) return;
        ApplyParameters(frequency, pan, in3d, minDistance, maxDistance);
        k->ClearFlags(PlaybackController::eTimeJumped);
        return;
    }

    bool paused = !k->HasFlags(PlaybackController::eActive) || k->IsPaused();
    if (timeScale < 0.01f && realTime) paused = true;
    if (paused) {
        mChannel.setPaused(true);
    } else {
        const float p = GetChannelTime();
        length = data->GetLength(true);
        ApplyParameters(frequency, pan, in3d, minDistance, maxDistance);
        bool resync = volume > 0.0f && std::fabs(t - p) > 0.5f;
        if (resync && k->HasFlags(PlaybackController::eLooping) &&
            ((p >= length - 0.5f && p <= length + 0.5f) || t <= 0.5f))
            resync = false;
        if (voice || realTime || std::fabs(mPitchRatio - 1.0f) > 1e-6f) resync = false;
        if (volume < 0.001f && !(mFlags & eKeepWhenQuiet)) {
            StopChannel();
            return;
        }
        if (mChannel.setVolume(volume) == plat::kAudioNotReady) return;
        if (resync && mChannel.setPosition(SoundMilliseconds(t), plat::kAudioTimeUnitMs) == plat::kAudioNotReady)
            return;
        mChannel.setPaused(false);
    }
    k->ClearFlags(PlaybackController::eTimeJumped);
}

void Sound::StartChannel() {
    SoundData* data = mSetup.mhSoundData.GetObject();
    PlaybackController* k = mSetup.mpController.get();
    if (!data || !k) return;
    data->CreateLibrarySound();
    if (!data->IsReady()) return;
    if (mChannel) {
        ApplyChannelSettings();
        return;
    }
    if (mSequence >= 0 && data->mLatestSequence >= mSequence) return;
    if (k->HasFlags(PlaybackController::eVoice) && mStartCount == 1 && mbEndReached) return;
    if (!data->GetLibrarySound(false)) return;
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    if (!system) return;
    if (mSequence == -1) mSequence = data->mLatestSequence + 1;

    data->SetBusy(true);
    data->SetLoopMode(k->HasFlags(PlaybackController::eLooping));
    plat::AudioSound* sound = data->GetLibrarySound(true);
    plat::AudioChannel channel;
    plat::AudioResult played = plat::kAudioNotReady;
    // The sound has finished opening, so "not ready" should not last; the bound keeps a
    // sound that stays so from holding the frame for ever.
    for (int tries = 0; sound && tries < kSoundStartTries; ++tries) {
        played = system->playSound(plat::kAudioChannelFree, sound, true, &channel);
        if (played != plat::kAudioNotReady) break;
        std::this_thread::yield();
    }
    data->SetBusy(false);
    if (sound && played == plat::kAudioNotReady) SoundReport(*data, "no channel started: the sound stayed not ready");
    if (played != plat::kAudioOk || !channel) return;
    mChannel = channel;
    ++mStartCount;
    data->AddInstance();
    data->mLatestSequence = mSequence;
    mChannel.setUserData(this);
    mChannel.setCallback(&Sound::ChannelCallback);

    PropertySet* props = mSetup.mhProperties.GetObject();
    bool enabled = false;
    if (SoundReadKey(props, "Sound Data: Enable Low Pass Filter", enabled) && enabled &&
        system->createDSPByType(plat::kAudioDspLowPassSimple, &mpLowPassDSP) == plat::kAudioOk && mpLowPassDSP) {
        float cutoff = 22000.0f;
        SoundReadKey(props, "Sound Data: Low Pass Filter Cutoff Frequence", cutoff);
        mpLowPassDSP->setParameter(plat::kAudioDspCutoffParameter, cutoff);
        mChannel.addDSP(mpLowPassDSP, nullptr);
    }
    enabled = false;
    if (SoundReadKey(props, "Sound Data: Enable High Pass Filter", enabled) && enabled &&
        system->createDSPByType(plat::kAudioDspHighPassSimple, &mpHighPassDSP) == plat::kAudioOk && mpHighPassDSP) {
        float cutoff = 0.0f;
        SoundReadKey(props, "Sound Data: High Pass Filter Cutoff Frequence", cutoff);
        mpHighPassDSP->setParameter(plat::kAudioDspCutoffParameter, cutoff);
        mChannel.addDSP(mpHighPassDSP, nullptr);
    }
    ApplyChannelSettings();
}

void Sound::ReleaseFilters() {
    if (mpLowPassDSP) mpLowPassDSP->release();
    if (mpHighPassDSP) mpHighPassDSP->release();
    mpLowPassDSP = nullptr;
    mpHighPassDSP = nullptr;
}

void Sound::StopChannel() {
    mbEnded = false;
    if (!mChannel) return;
    SoundData* data = mSetup.mhSoundData.GetObject();
    PlaybackController* k = mSetup.mpController.get();
    bool playing = false;
    bool ringing = false;
    const plat::AudioResult state = mChannel.isPlaying(&playing);
    if (state == plat::kAudioInvalidHandle || state == plat::kAudioChannelStolen) {
        ReleaseFilters();
    } else {
        const float p = playing ? GetChannelTime() : 0.0f;
        mChannel.setCallback(nullptr);
        bool ringOut = !playing;
        if (playing && !mbLooping) {
            const float length = data ? data->GetLength(true) : 0.0f;
            ringOut = length - p < kSoundRingOutSeconds;
        }
        // A stopped or paused controller cuts its channel, unless it stopped by running its
        // whole length: then what the channel has left is the end of the sound itself.
        if (k && !mbControllerPlayedOut && (!k->HasFlags(PlaybackController::eActive) || k->IsPaused()))
            ringOut = false;
        if (ringOut) {
            ringing = playing && data;
            if (mpLowPassDSP || mpHighPassDSP || ringing) {
                auto* ring = new SoundRingOut{mpLowPassDSP, mpHighPassDSP, HandleLock<SoundData>()};
                if (ringing) {
                    ring->mhData = mSetup.mhSoundData;
                    data->BeginRingOut();
                }
                mChannel.setUserData(ring);
                mChannel.setCallback(&Sound::RingOutCallback);
            } else {
                mChannel.setUserData(nullptr);
            }
            mpLowPassDSP = nullptr;
            mpHighPassDSP = nullptr;
        } else {
            ReleaseFilters();
            mChannel.setUserData(nullptr);
            mChannel.stop();
        }
    }
    if (data) {
        if (data->mLatestSequence == mSequence) data->mLatestSequence = -1;
        // A ringing channel keeps the library sound (SoundData::BeginRingOut) until its end.
        data->RemoveInstance(k && k->HasFlags(PlaybackController::eVoice));
    }
    mChannel = plat::AudioChannel();
}

void Sound::GetReverbProperties(int& direct, int& room) {
    PlaybackController* k = mSetup.mpController.get();
    PropertySet* props = mSetup.mhProperties.GetObject();
    if (SoundSystem::IsAdvancedFeaturesActive()) {
        const SoundBusSystem::BusReverbLevels bus = SoundBusSystem::GetBusReverbLevels(mAssignedBus);
        float wetMix = 0.0f, dryMix = 0.0f;
        SoundReadKey(props, "Sound Data: Reverb Wet Mix dB", wetMix);
        SoundReadKey(props, "Sound Data: Reverb Dry Mix dB", dryMix);
        float wet = 0.0f, dry = 0.0f;
        if (AnimationValueInterfaceBase* value = mpValues[eReverbWet])
            wet = SoundDecibels(value->IsEmptyValue() ? 0.0f : ReadValue(eReverbWet));
        if (AnimationValueInterfaceBase* value = mpValues[eReverbDry])
            dry = SoundDecibels(value->IsEmptyValue() ? 1.0f : ReadValue(eReverbDry));
        room = SoundSendLevel(SoundDecibels(FactorProduct(eReverbWet)) + wet + wetMix + bus.wet);
        direct = SoundSendLevel(dry + SoundDecibels(FactorProduct(eReverbDry)) + dryMix + bus.dry);
        return;
    }
    direct = 0;
    if (!k) {
        room = kSoundSendFloor;
        return;
    }
    if (k->HasFlags(PlaybackController::eMusic | PlaybackController::eAmbient)) {
        room = kSoundSendFloor;
        return;
    }
    if (Scene* scene = k->GetScene()) {
        room = 0;
        Agent* agent = scene->GetSceneAgent();
        Handle<PropertySet> handle;
        PropertySet* sceneProps = agent ? agent->GetProperties(handle).GetObject() : nullptr;
        if (!sceneProps) return;
        SoundReverbPreset preset;
        int32_t index = 0;
        if (SoundReadKey(sceneProps, "Scene Audio Reverb", preset)) index = preset.mPreset;
        float scale = 1.0f;
        SoundReadKey(sceneProps, "Scene Audio Reverb Scale", scale);
        room = index != -1 ? int((1.0f - scale) * float(kSoundSendFloor)) : kSoundSendFloor;
        return;
    }
    room = k->HasFlags(PlaybackController::eVoice) ? 0 : kSoundSendFloor;
}

void Sound::ApplyChannelSettings() {
    SoundData* data = mSetup.mhSoundData.GetObject();
    PlaybackController* k = mSetup.mpController.get();
    if (!data || !k || !mChannel) return;
    data->CreateLibrarySound();
    if (!data->IsReady()) return;
    mbLooping = k->HasFlags(PlaybackController::eLooping);
    mChannel.setLoopCount(mbLooping ? -1 : 0);
    data->SetLoopMode(mbLooping);

    if (SoundSystem::IsAdvancedFeaturesActive()) {
        Symbol override;
        if (SoundReadKey(mSetup.mhProperties.GetObject(), "Sound Data: Bus Override", override) &&
            override != Symbol() && SoundBusSystem::AssignChannelToBus(mChannel, override)) {
            mAssignedBus = override;
        } else if (mSetup.mBus != Symbol() && SoundBusSystem::AssignChannelToBus(mChannel, mSetup.mBus)) {
            if (mAssignedBus == Symbol()) mAssignedBus = mSetup.mBus;
        } else {
            const Symbol bus = SoundBusSystem::AssignChannelToAssetBus(mChannel, data->GetName());
            if (bus != Symbol()) mAssignedBus = bus;
        }
    } else {
        mChannel.setChannelGroup(SoundSystem::GetGroup(SoundGroupOf(k)));
    }

    plat::AudioReverbChannelProperties send;
    GetReverbProperties(send.direct, send.room);
    send.flags = plat::kAudioReverbChannelInstance0;
    send.connectionPoint = nullptr;
    mChannel.setReverbProperties(&send);
}

void Sound::ApplyParameters(float frequencyFactor, float pan, bool in3d, float minDistance, float maxDistance) {
    SoundData* data = mSetup.mhSoundData.GetObject();
    if (!mChannel || !data) return;
    float defaultFrequency = 0.0f;
    if (plat::AudioSound* sound = data->GetLibrarySound(true))
        sound->getDefaults(&defaultFrequency, nullptr, nullptr, nullptr);
    if (AnimationValueInterfaceBase* value = mpValues[ePitch]) {
        ComputedValue<float> result{0.0f, 0.0f, 0.0f, 1.0f};
        PlaybackController* time = mSetup.mpTimeController.get();
        value->ComputeValue(&result, nullptr, time ? time->GetEffectiveTime() : 0.0f, kFullWeights);
        mPitchRatio += (result.mValue - mPitchRatio) * result.mContribution + result.mAdditiveValue;
    }
    mChannel.setFrequency(FactorProduct(ePitch) * mPitchRatio * defaultFrequency * frequencyFactor * mFrequencyScale);

    float applied = pan;
    if (std::fabs(pan) <= 1e-6f) {
        if (mpValues[ePan]) applied = ReadValue(ePan);
        else mChannel.getPan(&applied);
    }
    mChannel.setPan(applied);

    if (in3d) {
        if (Agent* agent = mSetup.mpAgent.Get()) {
            const Vector3 at = SoundSystem::GetListenerRelativePosition(agent->GetWorldPos());
            const plat::AudioVector position{at.x, at.y, at.z};
            mChannel.setMode(plat::kAudioMode3D | plat::kAudioMode3DInverseRolloff);
            mChannel.set3DMinMaxDistance(minDistance, maxDistance);
            mChannel.set3DAttributes(&position, nullptr);
        }
    }

    PropertySet* props = mSetup.mhProperties.GetObject();
    if (mpLowPassDSP && (mpValues[eLowPass] || HasFactors(eLowPass))) {
        float base = 22000.0f;
        SoundReadKey(props, "Sound Data: Low Pass Filter Cutoff Frequence", base);
        const float m = FactorProduct(eLowPass) * (mpValues[eLowPass] ? ReadValue(eLowPass) : 1.0f);
        mpLowPassDSP->setParameter(plat::kAudioDspCutoffParameter, base + (1.0f - m) * (22000.0f - base));
    }
    if (mpHighPassDSP && (mpValues[eHighPass] || HasFactors(eHighPass))) {
        float base = 22000.0f;
        SoundReadKey(props, "Sound Data: High Pass Filter Cutoff Frequence", base);
        const float m = FactorProduct(eHighPass) * (mpValues[eHighPass] ? ReadValue(eHighPass) : 1.0f);
        mpHighPassDSP->setParameter(plat::kAudioDspCutoffParameter, m * base);
    }
}

void Sound::Release() {
    StopChannel();
    PlaybackController* k = mSetup.mpController.get();
    if (SoundData* data = mSetup.mhSoundData.GetObject()) {
        data->ReleaseIfUnused();
        if (k && k->HasFlags(PlaybackController::eVoice) && data->GetInstanceCount() == 0) data->ReleaseNow();
    }
    mSetup.mhSoundData = Handle<SoundData>();
    mSetup.mpController = nullptr;
    mSetup.mpTimeController = nullptr;
    for (AnimationValueInterfaceBase*& value : mpValues) value = nullptr;
    // Every list holds its controller: a parent held here would keep its own tree alive.
    for (std::vector<Factor>& list : mFactors) list.clear();
}

void Sound::OnControllerComplete(PlaybackController* controller) {
    // The channel started a frame or more after the controller, so it has that much left
    // when a controller that ran its whole length completes: that rest plays out.
    mbControllerPlayedOut = controller && !controller->IsPaused() &&
                            !(controller->GetEffectiveTime() < controller->GetLength());
    Release();
    if (controller) controller->GetCompletionCallbacks().Remove(SoundCompletionCallback(this, &Sound::OnControllerComplete));
}

void Sound::SetAllPaused(bool paused) {
    for (Sound* sound = GetList().GetHead(); sound; sound = List::Next(sound))
        if (sound->mChannel) sound->mChannel.setPaused(paused);
}

void Sound::StopAll() {
    for (Sound* sound = GetList().GetHead(); sound; sound = List::Next(sound)) sound->StopChannel();
}

float Sound::GetChannelTime() const {
    unsigned position = 0;
    if (!mChannel || mChannel.getPosition(&position, plat::kAudioTimeUnitMs) != plat::kAudioOk) return 0.0f;
    return float(position) * 0.001f;
}

void Sound::SetChannelTime(float seconds) {
    if (!mChannel) return;
    SoundData* data = mSetup.mhSoundData.GetObject();
    const float length = data ? data->GetLength(true) : 0.0f;
    if (!(seconds > 0.0f)) seconds = 0.0f;
    if (seconds > length) seconds = length;
    mChannel.setPosition(SoundMilliseconds(seconds), plat::kAudioTimeUnitMs);
}

plat::AudioResult Sound::ChannelCallback(const plat::AudioChannel& channel, int type, void* data1, void*) {
    void* user = nullptr;
    channel.getUserData(&user);
    // A stolen channel's end comes after its instance forgot it, perhaps after the instance
    // died: only a living instance that still holds this channel is told.
    Sound* sound = nullptr;
    for (Sound* s = GetList().GetHead(); s; s = List::Next(s))
        if (s == user && s->mChannel == channel) sound = s;
    if (!sound) return plat::kAudioOk;
    if (type == plat::kAudioChannelCallbackEnd) {
        sound->mbEndReached = true;
        sound->mbEnded = true;
    } else if (type == plat::kAudioChannelCallbackVirtual && reinterpret_cast<uintptr_t>(data1) == 1) {
        sound->mbEnded = true;
    } else {
        return plat::kAudioOk;
    }
    // The sound was just in use: the cache keeps its data loaded.
    if (HandleObjectInfo* record = sound->mSetup.mhSoundData.GetHandleObjectInfo()) record->StampLastUse();
    return plat::kAudioOk;
}

plat::AudioResult Sound::RingOutCallback(const plat::AudioChannel& channel, int type, void*, void*) {
    if (type != plat::kAudioChannelCallbackEnd) return plat::kAudioOk;
    void* user = nullptr;
    channel.getUserData(&user);
    auto* ring = static_cast<SoundRingOut*>(user);
    if (!ring) return plat::kAudioOk;
    channel.setUserData(nullptr);
    if (ring->mpLowPass) ring->mpLowPass->release();
    if (ring->mpHighPass) ring->mpHighPass->release();
    if (SoundData* data = ring->mhData.GetObject()) data->EndRingOut();
    delete ring;
    return plat::kAudioOk;
}
