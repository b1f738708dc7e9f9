#pragma once
// Palette idles on agents. For each style slot 1 to 4 and agent name (case-sensitive) a
// table keeps the agent's playback statuses in creation order; the last is the agent's
// current idle in that slot. A request plays a palette class's group idle, or an explicit
// AnimOrChore, on a new controller that fades in over the idle it replaces (one priority
// level above it, from its time and phase); once the fade-in is complete the replaced idle
// fades out within 0.01 s and the new one drops back to the base priority -600.
//
// Statuses are Periodic objects (their Update runs once per frame) counted by Ptr: the
// tables hold one reference. Taking a status out of its table tears it down at once (its
// end callbacks run, it lets go of its controller and links) and frees it when the last
// reference goes, so a status that is deleted while its own code or a walk over the tables
// runs stays valid until that code returns. The monitor, one Periodic made by
// InstallPalettePlayback, deletes released statuses once per frame.
//
// Requests with a class or an AnimOrChore for a slot outside 1 to 4 answer false; a class
// group that does not exist plays nothing. See docs/acting-palette-playback.md.
// Main thread only.
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "anim/PlaybackController.h"
#include "chore/ActingPaletteClass.h"
#include "core/CallbackList.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"

void PtrModifyRefCount(ActingPaletteClass::PaletteClassStatus* status, int delta);

class ActingPaletteClass::PaletteClassStatus : public Periodic {
public:
    enum State : int32_t {
        eStatusPending = 1,
        eStatusFadingIn = 2,
        eStatusActive = 3,
        eStatusFadingOut = 4,
        eStatusReleased = 5,
    };
    enum Source : int32_t { eSourceClass = 1, eSourceAnimOrChore = 2 };
    static constexpr int32_t kBasePriority = -600;
    static constexpr int kSlotCount = 4;

    explicit PaletteClassStatus(bool requestFlag);
    PaletteClassStatus(const PaletteClassStatus&) = delete;
    PaletteClassStatus& operator=(const PaletteClassStatus&) = delete;
    ~PaletteClassStatus() override;

    // ---- the tables
    // Plays the group's idle (-1: the class's default group) of cls in slot for agent, or,
    // without a class, stops the current idle. False when that idle already plays (not
    // fading out), or for a class and a slot outside 1 to 4.
    static bool RequestPaletteClass(int slot, const String& agent, const HandleBase& lockedResource,
                                    ActingPaletteClass* cls, bool requestFlag, int32_t groupID, int32_t ownerID);
    // Plays idle in slot for agent, or, for an empty one, stops the current idle. False when
    // the current status plays an AnimOrChore and exactly one of the two has an object, or
    // for a non-empty idle and a slot outside 1 to 4.
    static bool RequestAnimOrChore(int slot, const String& agent, AnimOrChore idle, bool requestFlag,
                                   int32_t ownerID);
    // The agent's newest status in slot; null when none.
    static PaletteClassStatus* GetCurrentStatus(int slot, const String& agent);
    // Stops and releases every status of owner; agents (through the actor-agent mapping) that
    // had one get the style switch off and empty style keys. Then purges.
    static void StopAllForOwner(int32_t ownerID);
    // Deletes every status of every table.
    static void DeleteAllStatuses();
    // Deletes every status whose class is cls (the class is dying).
    static void DeleteStatusesOfClass(ActingPaletteClass* cls);
    // Deletes every released status.
    static void Purge();
    // The agent's statuses in slot, oldest first (tests and tools).
    static int32_t GetStatusCount(int slot, const String& agent);
    static PaletteClassStatus* GetStatus(int slot, const String& agent, int32_t index);

    // ---- one status
    void Update() override;
    void Start();
    // t: the fade-out time; -1 takes the group's.
    void Stop(float t);
    void Finish();
    void Release();
    void OnPreviousEnded(PaletteClassStatus* ended);
    void OnControllerCompleted(PlaybackController* controller);

    // This status's group (none without class or when the class lacks it).
    ActingPaletteGroup* GetGroup() const;
    bool IsTornDown() const { return mbTornDown; }
    // What deletion does first (end callbacks, Release, links let go); the tables call it
    // when they give a status up. Idempotent.
    void TearDown();

    String mAgentName;
    Ptr<ActingPaletteClass> mpPaletteClass;
    int32_t mGroupID = -1;
    Ptr<PlaybackController> mpController;
    Ptr<PaletteClassStatus> mpPrevious;
    int32_t mOwnerID = -1;
    int32_t mState = eStatusPending;
    int32_t mPriority = kBasePriority;
    HandleBase mhLockedResource;
    AnimOrChore mAnimOrChore;
    int32_t mSource = eSourceClass;
    bool mbRequestFlag = false;
    // Called with the status (PaletteClassStatus*) when it ends and when it is deleted.
    CallbackList mEndCallbacks;

    // Fade times (preferences and group overrides).
    static float GetIdleTransitionTime(const ActingPaletteGroup* group);
    static float GetTransitionTime(const ActingPaletteGroup* from, const ActingPaletteGroup* to);
    // A looping controller fading in over t with curve, playing idle's animation (on the
    // agent named agent) or chore; null when neither plays.
    static Ptr<PlaybackController> PlayAnimOrChoreOnAgent(const AnimOrChore& idle, int32_t priority,
                                                          const String& agent, const HandleBase& lockedResource,
                                                          float t, int32_t curve);

private:
    friend void PtrModifyRefCount(PaletteClassStatus* status, int delta);
    void CallEndCallbacks();
    static PaletteClassStatus* MakeStatus(int slot, const String& agent, PaletteClassStatus* current,
                                          bool requestFlag, int32_t ownerID);

    int32_t mRefCount = 0;
    bool mbTornDown = false;
};

// Deletes released statuses once per frame.
class ActingPaletteClass::PaletteClassMonitor : public Periodic {
public:
    void Update() override;
};

// Makes the monitor (once) and routes the death of palette classes to their statuses.
void InstallPalettePlayback();
// Deletes every status and the monitor (tests).
void UninstallPalettePlayback();
