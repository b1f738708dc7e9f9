#pragma once
// IdleInstance: plays the idle chore of one idle slot, looped on a controller of its own.
// A change of idle cuts or fades the new one in over the old; stopping cuts or fades out
// what plays. Each setting is the instance's own unless it holds the inherit marker, else
// the slot's defaults' unless those hold it, else 0.25 s, ease style (4) and priority 100.
// Styles: 1 take the setting, 2 cut, 3 linear fade, 4 eased fade; others start nothing.
// Main thread only.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "chore/IdleSlotDefaults.h"
#include "core/Ptr.h"
#include "meta/DCArray.h"
#include "resource/Handle.h"

class Chore;

class IdleInstance {
public:
    using ControllerArray = DCArray<Ptr<PlaybackController>, 10>;

    // defaults: the slot's, not owned (may be null).
    explicit IdleInstance(const IdleSlotDefaults* defaults);
    IdleInstance(const IdleInstance&) = delete;
    IdleInstance& operator=(const IdleInstance&) = delete;
    ~IdleInstance();

    bool IsActive() const;
    // An idle whose chore does not load stops the slot with the same style and time. A time
    // of -1 takes the setting; a time of 0 cuts.
    void Play(const Handle<Chore>& chore, int32_t style, float time);
    void Stop(int32_t style, float time);
    // Stops and kills everything at once.
    void StopAll();

    // Effective settings.
    float TransitionInTime() const;
    float TransitionTime() const;
    float TransitionOutTime() const;
    int32_t TransitionInStyle() const;
    int32_t TransitionStyle() const;
    int32_t TransitionOutStyle() const;
    int32_t BasePriority() const;

    // The fade-done callback of a fading-in controller (also the cut's last step).
    void MakeCurrent(PlaybackController* controller);
    void OnFadeOutDone(PlaybackController* controller);

    IdleSlotDefaults mSettings; // own settings, inherit markers at construction
    Ptr<PlaybackController> mpCurrent;
    ControllerArray mFadingIn;
    ControllerArray mFadingOut;
    int32_t mNextPriority = 0;
    const IdleSlotDefaults* mpDefaults = nullptr;

private:
    Ptr<PlaybackController> StartController(Chore* chore);
    void RemoveFadingInCallbacks();
};
