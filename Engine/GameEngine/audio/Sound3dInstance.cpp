#include "audio/Sound3dInstance.h"

#include <algorithm>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioSystem.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "core/Quaternion.h"
#include "core/WeakPtr.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "meta/PtrBase.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

namespace Sound3dKey {
const Symbol kFilename("Sound3d: Filename");
const Symbol kPlay("Sound3d: Play");
const Symbol kLoop("Sound3d: Loop");
const Symbol kVolume("Sound3d: Volume");
const Symbol kPitch("Sound3d: Pitch");
const Symbol kStream("Sound3d: Stream");
const Symbol kMinDistance("Sound3d: Min distance");
const Symbol kMaxDistance("Sound3d: Max distance");
const Symbol kDrawSpheres("Sound3d: Draw Min/Max Spheres");
} // namespace Sound3dKey

const char* const kSound3dParamsFile = "module_sound_3d_params.prop";
const char* const kSound3dModuleFile = "module_sound_3d.prop";

using Sound3dCompletionCallback = MethodOptimizedImpl<Sound3dInstance, void (*)(PlaybackController*)>;

// What the output's listener was last given, and the player origin last seen.
struct Sound3dListenerState {
    Vector3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{};
    WeakPtr<Agent> origin;
};

Sound3dListenerState& Sound3dListener() {
    static Sound3dListenerState state;
    return state;
}

template <class T> bool Sound3dStore(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

void Sound3dMarkAll(int level) {
    for (Sound3dInstance* i = Sound3dInstance::GetAll().GetHead(); i; i = Sound3dInstance::AllList::Next(i))
        i->MarkDirty(level);
}

} // namespace

Sound3dInstance::AllList& Sound3dInstance::GetAll() {
    static AllList sList;
    return sList;
}

Sound3dInstance::DirtyList& Sound3dInstance::GetDirty() {
    static DirtyList sList;
    return sList;
}

Sound3dInstance::Sound3dInstance(Agent* agent) : mpAgent(agent) {
    mbInAll = GetAll().PushBack(this);
    mbInDirty = GetDirty().PushBack(this);
    if (PropertySet* props = AgentProperties()) {
        auto add = [&](const Symbol& key, FunctionBase* cb) { props->AddKeyCallback(key, cb); };
        add(Sound3dKey::kFilename, MakeMethodCallback(this, &Sound3dInstance::SetSoundData));
        add(Sound3dKey::kPlay, MakeMethodCallback(this, &Sound3dInstance::SetPlay));
        add(Sound3dKey::kLoop, MakeMethodCallback(this, &Sound3dInstance::SetLoop));
        add(Sound3dKey::kVolume, MakeMethodCallback(this, &Sound3dInstance::SetVolume));
        add(Sound3dKey::kPitch, MakeMethodCallback(this, &Sound3dInstance::SetPitch));
        add(Sound3dKey::kStream, MakeMethodCallback(this, &Sound3dInstance::SetStream));
        add(Sound3dKey::kMinDistance, MakeMethodCallback(this, &Sound3dInstance::SetMinDistance));
        add(Sound3dKey::kMaxDistance, MakeMethodCallback(this, &Sound3dInstance::SetMaxDistance));
        add(Sound3dKey::kDrawSpheres, MakeMethodCallback(this, &Sound3dInstance::SetDrawSpheres));
        props->CallAllKeyCallbacksForTarget(this);
    }
    if (agent && agent->mpNode) agent->mpNode->AddListener(this);
}

Sound3dInstance::~Sound3dInstance() {
    if (PropertySet* props = AgentProperties()) props->RemoveAllCallbacks(this);
    for (Ptr<PlaybackController>& k : mControllers)
        if (k) k->GetCompletionCallbacks().Remove(
                   Sound3dCompletionCallback(this, &Sound3dInstance::OnSoundControllerComplete));
    StopAllSounds();
    if (mbInAll) GetAll().Remove(this);
    mbInAll = false;
    LeaveDirtyList();
    mhSoundData = Handle<SoundData>();
    mpAgent = nullptr;
    Detach();
}

void Sound3dInstance::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    Sound3dInstance* instance = new Sound3dInstance(agent);
    agent->mpNode->AddObjData<Sound3dInstance>(instance, Symbol());
}

void Sound3dInstance::RegisterModule() {
    SetModuleAttachHook(eAttach_Sound3d, &Sound3dInstance::Attach);
    SetModuleDefaultsHook(kSound3dParamsFile, &Sound3dInstance::WriteParamsModuleDefaults);
    SetModuleDefaultsHook(kSound3dModuleFile, &Sound3dInstance::WriteModuleDefaults);
}

bool Sound3dInstance::WriteParamsModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Sound3dKey::kMinDistance, 5.0f, true);
    set.SetKeyValue(Sound3dKey::kMaxDistance, 30.0f, true);
    set.SetKeyValue(Sound3dKey::kDrawSpheres, false, true);
    return MergeDefaultsIntoPropertyResource(location, kSound3dParamsFile, set);
}

bool Sound3dInstance::WriteModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Sound3dKey::kFilename, Handle<SoundData>(), true);
    set.SetKeyValue(Sound3dKey::kPlay, false, true);
    set.SetKeyValue(Sound3dKey::kLoop, false, true);
    set.SetKeyValue(Sound3dKey::kVolume, 1.0f, true);
    set.SetKeyValue(Sound3dKey::kPitch, 1.0f, true);
    set.SetKeyValue(Sound3dKey::kStream, false, true);
    set.AddParent(Handle<PropertySet>(ResourceAddress(kSound3dParamsFile)), false);
    return MergeDefaultsIntoPropertyResource(location, kSound3dModuleFile, set);
}

void Sound3dInstance::Shutdown() {
    Sound3dListenerState& state = Sound3dListener();
    state.origin = nullptr;
    // A restarted output's listener starts at the origin again.
    state.position = Vector3{0.0f, 0.0f, 0.0f};
    state.rotation = Quaternion{};
}

PropertySet* Sound3dInstance::AgentProperties() const {
    if (!mpAgent) return nullptr;
    Handle<PropertySet> props;
    return mpAgent->GetProperties(props).GetObject();
}

void Sound3dInstance::MarkDirty(int level) {
    if (mDirtyLevel == eClean && !mbInDirty) mbInDirty = GetDirty().PushBack(this);
    if (level > mDirtyLevel) mDirtyLevel = level;
}

void Sound3dInstance::LeaveDirtyList() {
    if (mbInDirty) GetDirty().Remove(this);
    mbInDirty = false;
}

void Sound3dInstance::StopAllSounds() {
    // The next advancing controller pass kills them.
    for (Ptr<PlaybackController>& k : mControllers)
        if (k) k->SetFlags(PlaybackController::eKillPending);
    mSounds.clear();
    mControllers.clear();
}

void Sound3dInstance::OnSoundControllerComplete(PlaybackController* controller) {
    for (size_t i = mSounds.size(); i-- > 0;) {
        PlaybackController* own = mControllers[i].get();
        Sound* sound = mSounds[i];
        if (own == controller || !own || !sound->GetSetup().mpController) {
            mSounds.erase(mSounds.begin() + std::ptrdiff_t(i));
            mControllers.erase(mControllers.begin() + std::ptrdiff_t(i));
        }
    }
}

void Sound3dInstance::CompletePlayedOut() {
    std::vector<Ptr<PlaybackController>> done;
    for (size_t i = 0; i < mSounds.size(); ++i) {
        PlaybackController* k = mControllers[i].get();
        if (k && !k->HasFlags(PlaybackController::eLooping) && mSounds[i]->IsEndReached() && !mSounds[i]->GetChannel())
            done.push_back(mControllers[i]);
    }
    for (Ptr<PlaybackController>& k : done) k->Complete();
}

void Sound3dInstance::Update() {
    if (mDirtyLevel == eNewData) {
        StopAllSounds();
        mDirtyLevel = eRestart;
    }
    if (mDirtyLevel == eRestart) {
        if (mbLoop || !mbPlay) StopAllSounds();
        if (SoundData* data = mhSoundData.GetObject()) {
            data->SetStreamMode(mbStream);
            if (mbPlay) {
                SoundPlayParams params;
                params.mContribution = mVolume;
                params.mControllerFlags = PlaybackController::eTimeSyncDisabled;
                params.mInstanceFlags = Sound::eKeepWhenQuiet;
                params.mbLoop = mbLoop;
                params.mbPlay = true;
                params.mpScene = mpAgent ? mpAgent->mpScene : nullptr;
                SoundPlayResult played = Sound::Play(mhSoundData, params);
                if (played.mpController && played.mpSound) {
                    played.mpController->GetCompletionCallbacks().Add(
                        new Sound3dCompletionCallback(this, &Sound3dInstance::OnSoundControllerComplete));
                    mSounds.push_back(played.mpSound);
                    mControllers.push_back(played.mpController);
                }
            }
        }
        mDirtyLevel = ePlace;
    }
    if (mDirtyLevel == ePlace) {
        const Vector3 at = SoundSystem::GetListenerRelativePosition(mpAgent ? mpAgent->GetWorldPos() : Vector3{});
        const plat::AudioVector position{at.x, at.y, at.z};
        bool allPlaced = true;
        for (size_t i = 0; i < mSounds.size(); ++i) {
            Sound* sound = mSounds[i];
            const plat::AudioChannel& channel = sound->GetChannel();
            if (!channel) {
                allPlaced = false;
                continue;
            }
            channel.setMode(mbLoop ? kPlacedLoopingMode : kPlacedMode);
            channel.set3DMinMaxDistance(mMinDistance, mMaxDistance);
            channel.set3DAttributes(&position, nullptr);
            sound->SetFrequencyScale(mPitch);
            if (PlaybackController* k = mControllers[i].get()) {
                k->SetContribution(mVolume);
                if (mbLoop) k->SetFlags(PlaybackController::eLooping);
                else k->ClearFlags(PlaybackController::eLooping);
            }
        }
        if (!allPlaced) return;
    }
    mDirtyLevel = eClean;
    LeaveDirtyList();
}

void Sound3dInstance::UpdateAll() {
    Sound3dListenerState& state = Sound3dListener();
    if (Scene* scene = Scene::GetFirstVisible()) {
        bool originChanged = false;
        Ptr<Agent> origin = scene->GetAudioPlayerOrigin();
        if (origin.get() != state.origin.Get()) {
            state.origin = origin.get();
            originChanged = true;
        }
        bool sent = false;
        if (Ptr<Agent> listener = scene->GetAudioListener()) {
            const Vector3 position = listener->GetWorldPos();
            const Quaternion rotation = listener->GetWorldQuat();
            if ((position - state.position).LengthSquared() >= 1e-8f || !(rotation == state.rotation)) {
                state.position = position;
                state.rotation = rotation;
                const Vector3 forward = QuaternionRotateVector(Vector3{0.0f, 0.0f, 1.0f}, rotation);
                const Vector3 up = QuaternionRotateVector(Vector3{0.0f, 1.0f, 0.0f}, rotation);
                const plat::AudioVector p{position.x, position.y, position.z};
                const plat::AudioVector f{forward.x, forward.y, forward.z};
                const plat::AudioVector u{up.x, up.y, up.z};
                if (plat::AudioSystem* system = SoundSystem::GetAudioSystem())
                    system->set3DListenerAttributes(0, &p, nullptr, &f, &u);
                Sound3dMarkAll(ePlace);
                sent = true;
            }
        }
        if (!sent && originChanged) Sound3dMarkAll(ePlace);
    }
    // Real-time controllers hold their time at 0 and never end by it: a one-shot sound
    // whose channel played out completes its controller, which takes it off the list.
    for (Sound3dInstance* i = GetAll().GetHead(); i; i = AllList::Next(i)) i->CompletePlayedOut();
    DirtyList& dirty = GetDirty();
    for (Sound3dInstance* i = dirty.GetHead(); i;) {
        Sound3dInstance* next = DirtyList::Next(i);
        i->Update();
        i = next;
    }
}

// ---- key callbacks

void Sound3dInstance::SetSoundData(Handle<SoundData> data) {
    if (Sound3dStore(mhSoundData, data)) MarkDirty(eNewData);
}
void Sound3dInstance::SetPlay(bool play) {
    if (Sound3dStore(mbPlay, play)) MarkDirty(eRestart);
}
void Sound3dInstance::SetLoop(bool loop) {
    if (Sound3dStore(mbLoop, loop)) MarkDirty(eRestart);
}
void Sound3dInstance::SetStream(bool stream) {
    if (Sound3dStore(mbStream, stream)) MarkDirty(eRestart);
}
void Sound3dInstance::SetMinDistance(float distance) {
    if (Sound3dStore(mMinDistance, distance)) MarkDirty(ePlace);
}
void Sound3dInstance::SetMaxDistance(float distance) {
    if (Sound3dStore(mMaxDistance, distance)) MarkDirty(ePlace);
}
void Sound3dInstance::SetVolume(float volume) {
    if (Sound3dStore(mVolume, volume)) MarkDirty(ePlace);
}
void Sound3dInstance::SetPitch(float pitch) {
    if (Sound3dStore(mPitch, pitch)) MarkDirty(ePlace);
}

// ---- reflection

void Sound3dInstance::BuildMetaClass(MetaClassDescription& d) {
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
    d.mLifecycle.mpDelete = [](void* obj) { delete static_cast<Sound3dInstance*>(obj); };
    GE_META_MEMBER_AS(d, Sound3dInstance, mpAgent, Ptr<PtrBase>, 0);
}
