#pragma once
// Sound: one playing instance of a SoundData, bound to the PlaybackController that gives it
// its time, volume, pause state, looping and end. The controller owns the instance (object
// data under "anon<address>"); the instance lets go of its channel and data when the
// controller completes. Once per frame UpdateAll starts, follows, resynchronises, pauses
// and stops each instance's channel. Every instance is on one process-wide list.
//
// Description "Sound": lifecycle only. Main thread only (channel callbacks are delivered
// inside the output's update, on the thread that calls it). docs/sound-system.md.
#include <cstdint>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "anim/PlaybackController.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/WeakPtr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class AnimationValueInterfaceBase;
class PropertySet;
class Scene;
class SoundData;

struct SoundPlayParams {
    float mContribution = 1.0f;    // applied to a new controller when below 1
    uint32_t mControllerFlags = 0; // or-ed into the controller's flags
    uint32_t mInstanceFlags = 0;   // or-ed into the instance's flags
    bool mbLoop = false;
    bool mbPlay = true;
    float mFadeInTime = 0.0f;
    Symbol mBus;
    Scene* mpScene = nullptr;
    Ptr<PlaybackController> mpController; // an existing controller to play on
};

class Sound;
struct SoundPlayResult {
    Ptr<PlaybackController> mpController;
    Sound* mpSound = nullptr;
};

struct SoundInstanceSetup {
    Handle<SoundData> mhSoundData;
    WeakPtr<Agent> mpAgent;
    Handle<PropertySet> mhProperties;
    Symbol mBus;
    Ptr<PlaybackController> mpController;
    Ptr<PlaybackController> mpTimeController; // whose time the parameter values are read at
};

class Sound : public ListNode<Sound, 0> {
public:
    enum Flag : uint32_t {
        eKeepWhenQuiet = 0x1, // keep the channel while the volume is below 0.001
    };
    // Slots of the six parameter values and of the six factor lists; the factor list of
    // the pan slot holds the volume factors.
    enum Parameter { ePan, ePitch, eReverbWet, eReverbDry, eLowPass, eHighPass, kParameterCount, eVolume = ePan };
    struct Factor {
        AnimationValueInterfaceBase* mpValue = nullptr;
        Ptr<PlaybackController> mpController;
    };

    Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();

    // The handle must load. A new controller takes the sound's length and name.
    static SoundPlayResult Play(const Handle<SoundData>& data, const SoundPlayParams& params);
    void Setup(const SoundInstanceSetup& setup);
    void Update();
    static void UpdateAll();
    void StartChannel();
    void StopChannel();
    void ApplyChannelSettings();
    void ApplyParameters(float frequencyFactor, float pan, bool in3d, float minDistance, float maxDistance);
    void Release();
    void OnControllerComplete(PlaybackController* controller);
    static void SetAllPaused(bool paused);
    // Shutdown: every instance's channel stopped.
    static void StopAll();

    // Seconds; 0 without a channel. The set is clamped to 0..the sound's length.
    float GetChannelTime() const;
    void SetChannelTime(float seconds);
    void SetFrequencyScale(float scale) { mFrequencyScale = scale; }

    // Parameter values are not owned; factor values are read at their controller's time.
    void SetParameterValue(Parameter which, AnimationValueInterfaceBase* value) { mpValues[which] = value; }
    void AddFactor(Parameter which, AnimationValueInterfaceBase* value, PlaybackController* controller);

    const SoundInstanceSetup& GetSetup() const { return mSetup; }
    const plat::AudioChannel& GetChannel() const { return mChannel; }
    plat::AudioDsp* GetLowPassDsp() const { return mpLowPassDSP; }
    plat::AudioDsp* GetHighPassDsp() const { return mpHighPassDSP; }
    Symbol GetAssignedBus() const { return mAssignedBus; }
    float GetPitchRatio() const { return mPitchRatio; }
    void SetPitchRatio(float ratio) { mPitchRatio = ratio; }
    int32_t GetSequence() const { return mSequence; }
    int32_t GetStartCount() const { return mStartCount; }
    bool IsEndReached() const { return mbEndReached; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t mask) { mFlags |= mask; }
    // The reverb send the channel gets now: {direct, room} in hundredths of a dB.
    void GetReverbProperties(int& direct, int& room);

    using List = IntrusiveList<Sound, 0>;
    static List& GetList();
    // The first Sound attached to controller, or null.
    static Sound* FindOnController(PlaybackController* controller);

    GE_META_CLASS("Sound", 0) { (void)d; }

private:
    static plat::AudioResult ChannelCallback(const plat::AudioChannel& channel, int type, void* data1, void* data2);
    static plat::AudioResult RingOutCallback(const plat::AudioChannel& channel, int type, void* data1, void* data2);
    float ReadValue(Parameter which) const;
    bool HasFactors(Parameter which) const { return !mFactors[which].empty(); }
    float FactorProduct(Parameter which) const;
    void ReleaseFilters();

    SoundInstanceSetup mSetup;
    plat::AudioChannel mChannel;
    plat::AudioDsp* mpLowPassDSP = nullptr;
    plat::AudioDsp* mpHighPassDSP = nullptr;
    float mPitchRatio = 1.0f;
    float mFrequencyScale = 1.0f;
    int32_t mSequence = -1;
    int32_t mStartCount = 0;
    bool mbEnded = false;
    Symbol mAssignedBus;
    uint32_t mFlags = 0;
    bool mbEndReached = false;
    bool mbLooping = false;
    bool mbControllerPlayedOut = false; // the controller completed by running its whole length
    bool mbListed = false;
    AnimationValueInterfaceBase* mpValues[kParameterCount] = {};
    std::vector<Factor> mFactors[kParameterCount];
};
