#pragma once
// Sound3dInstance: the positioned sound of an agent whose property chain holds
// "module_sound_3d.prop". It mirrors the nine "Sound3d: ..." keys, plays its sound data on
// real-time controllers of its own (Sound::Play) at the agent's listener-relative
// position, and follows the agent's node. Changes mark it dirty at one of three levels
// (1 place again, 2 restart, 3 new sound data); the audio frame's 3-D step (UpdateAll)
// moves the output's listener to the visible scene's listener agent and brings every
// dirty instance up to date. Attached to the agent's root node under the empty Symbol and
// deleted with it. Description "Sound3dInstance" (member mpAgent; New yields null). Main
// thread only. docs/sound-system.md.
#include <vector>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/NodeListener.h"

class Agent;
class PlaybackController;
class ResourceConcreteLocation;
class Sound;
class SoundData;

class Sound3dInstance : public NodeListener,
                        public ListNode<Sound3dInstance, 0>,
                        public ListNode<Sound3dInstance, 1> {
public:
    enum DirtyLevel : int { eClean = 0, ePlace = 1, eRestart = 2, eNewData = 3 };
    static constexpr unsigned kPlacedMode = 0x400011;      // 3-D, inverse roll-off, no loop
    static constexpr unsigned kPlacedLoopingMode = 0x400012;

    // Registers the key callbacks, applies the current values, joins both lists (dirty at
    // level 3) and listens to the agent's node.
    explicit Sound3dInstance(Agent* agent);
    Sound3dInstance(const Sound3dInstance&) = delete;
    Sound3dInstance& operator=(const Sound3dInstance&) = delete;
    // Leaves the agent's callbacks and its controllers' completion callbacks, flags every
    // controller for killing, leaves both lists.
    ~Sound3dInstance() override;

    // The module's attach step: an instance for an agent whose property set is moduleFile or
    // has it as an ancestor.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);
    // Fills the attach slot and the two module files' defaults writers.
    static void RegisterModule();
    // The defaults of "module_sound_3d_params.prop" and "module_sound_3d.prop".
    static bool WriteParamsModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
    static bool WriteModuleDefaults(const Ptr<ResourceConcreteLocation>& location);

    // Lets go of the player-origin agent last seen and of the listener state last sent.
    static void Shutdown();
    // The audio frame's 3-D step.
    static void UpdateAll();

    void NodeInvalidated() override { MarkDirty(ePlace); }
    // Raises the level; an instance at level 0 joins the end of the dirty list first.
    void MarkDirty(int level);
    void Update();
    // Drops every sound of that controller (or whose controller is gone).
    void OnSoundControllerComplete(PlaybackController* controller);

    using AllList = IntrusiveList<Sound3dInstance, 0>;
    using DirtyList = IntrusiveList<Sound3dInstance, 1>;
    static AllList& GetAll();
    static DirtyList& GetDirty();

    int GetDirtyLevel() const { return mDirtyLevel; }
    const std::vector<Sound*>& GetSounds() const { return mSounds; }
    // The controller each sound plays on, in the same order.
    const std::vector<Ptr<PlaybackController>>& GetControllers() const { return mControllers; }
    Ptr<Agent> GetAgent() const { return mpAgent; }

    GE_META_CLASS("Sound3dInstance", 0);

    // ---- key callbacks (one per key)
    void SetSoundData(Handle<SoundData> data);
    void SetPlay(bool play);
    void SetLoop(bool loop);
    void SetStream(bool stream);
    void SetDrawSpheres(bool draw) { mbDrawSpheres = draw; }
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetVolume(float volume);
    void SetPitch(float pitch);

    Ptr<Agent> mpAgent;
    Handle<SoundData> mhSoundData;
    bool mbPlay = false;
    bool mbLoop = false;
    bool mbDrawSpheres = false;
    bool mbStream = false;
    float mMinDistance = 5.0f;
    float mMaxDistance = 30.0f;
    float mVolume = 1.0f;
    float mPitch = 1.0f;

private:
    PropertySet* AgentProperties() const;
    void StopAllSounds();
    void CompletePlayedOut();
    void LeaveDirtyList();

    std::vector<Sound*> mSounds;
    // Held so that a sound never outlives its entry here.
    std::vector<Ptr<PlaybackController>> mControllers;
    int mDirtyLevel = eNewData;
    bool mbInAll = false;
    bool mbInDirty = false;
};
