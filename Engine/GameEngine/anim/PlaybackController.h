#pragma once
// PlaybackController: the clock, volume knob and life-cycle record of everything that
// plays. It keeps a time over a length at a time scale, a contribution that can fade, a
// sound volume, a priority, a name and flags, and tells its value listeners and four
// callback lists when its state changes. Controllers form trees: a child's contribution,
// sound volume and (with eTimeFromParent) time follow its parent, and only a root decides
// whether its tree is active.
//
// Every controller is in one global list, in creation order. Ptr<PlaybackController>
// counts references; a release never deletes: UpdateAll deletes every controller whose
// count is 0, so a creator takes a Ptr at once. Controllers are not copyable.
//
// Description "PlaybackController": members mName, mRefCount, mLength, mTime, mTimeScale,
// mContribution, mSoundVolume, mAdditiveMix, mFlags, mLoops, mPriority; operations
// ScriptLock, ScriptUnlock and GetObjectName ("Controller"). See
// docs/playback-controllers.md. Main thread only.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "anim/PlaybackValueListener.h"
#include "core/CallbackList.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/WeakPtr.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "meta/MethodImplBase.h"
#include "meta/ObjOwner.h"

class HandleObjectInfo;
class PlaybackController;
class Scene;

void PtrModifyRefCount(PlaybackController* controller, int delta);
// The detach callback a child puts in its parent's completion list keeps the child alive.
template <> struct CallbackHoldsReference<PlaybackController> : std::true_type {};

class PlaybackController : public ListNode<PlaybackController, 0>, public ObjOwner {
public:
    enum Flag : uint32_t {
        eNoPose = 0x1,
        eOwnerDriven = 0x2,        // Update does nothing: the owner sets time and state
        eJustStarted = 0x4,        // the next advancing UpdateAll only clears it
        eKillPending = 0x8,        // the next advancing UpdateAll kills the controller
        ePlaying = 0x10,
        ePaused = 0x20,
        eLooping = 0x40,
        eTimeFromParent = 0x80,
        eFadingIn = 0x100,
        eFadingOut = 0x200,
        eFadeActive = 0x400,
        eScriptLocked = 0x800,
        eCompleted = 0x1000,
        eVoice = 0x2000,
        eTimeSyncDisabled = 0x8000, // real-time step, time held at 0
        eMusic = 0x10000,
        eEndPause = 0x20000,        // a pass that ends pauses at its end instead of completing
        eDrift = 0x40000,           // a script unlock leaves it running
        eAmbient = 0x80000,
        eTimeJumped = 0x100000,     // the time was set from outside; the sound layer follows
        eTimedText = 0x400000,
        ePauseAtFadeEnd = 0x800000,
        eActive = 0x1000000,        // the tree plays; listeners see the contribution
        eSubtitleTimeMoved = 0x2000000,
    };
    static constexpr uint32_t kFadeFlags = eFadingIn | eFadingOut | eFadeActive | ePauseAtFadeEnd;
    enum FadeCurve : int32_t { eFadeLinear = 0, eFadeSmooth = 1 };

    // Initial values, appended at the tail of the global list.
    PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;
    // Only UpdateAll deletes: detaches from the parent, leaves the global list, empties a
    // script proxy that refers to it, gives back the handle locks, deletes the attached
    // objects and the callbacks, and releases its links.
    ~PlaybackController() override;

    // Records come from the pool "PlaybackController".
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // ---- tree
    // Leaves the old parent, then joins parent (null: none) at the front of its child list
    // and takes its contribution, sound volume, activity and (with eTimeFromParent) time.
    // A parent that is this controller or one of its descendants is refused (no change).
    void SetParent(PlaybackController* parent);
    // Leaves parent (when it is the parent): own contribution, volume and time again,
    // active only when playing in its own right. Also the callback the parent's completion
    // runs, so children leave a parent that completes.
    void DetachFromParent(PlaybackController* parent);
    Ptr<PlaybackController> GetParent() const { return mParent; }
    // The top-most ancestor, or this controller.
    Ptr<PlaybackController> GetRoot();
    PlaybackController* GetFirstChild() const { return mFirstChild.get(); }
    PlaybackController* GetNextSibling() const { return mNextSibling.get(); }
    // Sets eTimeFromParent and takes the parent's effective time.
    void SetTimeFromParent();

    // ---- values
    void SetLength(float length) { mLength = length; }
    float GetLength() const { return mLength; }
    void SetName(Symbol name) { mName = name; }
    Symbol GetName() const { return mName; }
    // Each tells every listener (old, new) when the value changes, nobody otherwise.
    void SetPriority(int32_t priority);
    int32_t GetPriority() const { return mPriority; }
    void SetAdditiveMix(float mix);
    float GetAdditiveMix() const { return mAdditiveMix; }
    // Wraps (looping) or clamps t into 0..length; a length of exactly 0 becomes t first; a
    // time that is not finite or of magnitude 1e30 or more becomes 0.
    void SetTime(float t);
    void SetTimeFraction(float fraction) { SetTime(mLength * fraction); }
    float GetTime() const { return mTime; }
    float GetEffectiveTime() const { return mEffectiveTime; }
    void SetTimeScale(float scale) { mTimeScale = scale; }
    float GetTimeScale() const { return mTimeScale; }
    // Own contribution; the effective one (times the parent's) goes down the tree and, while
    // active, to the listeners.
    void SetContribution(float contribution);
    float GetContribution() const { return mContribution; }
    float GetEffectiveContribution() const { return mEffectiveContribution; }
    // What the listeners were last told: the effective contribution while active, else 0.
    float GetListenerContribution() const { return mListenerContribution; }
    // Asks for the lines of what a mixer reads each frame (times, contributions, priority,
    // flags, additive mix), ahead of the reads.
    void PrefetchMixState() const {
        __builtin_prefetch(&mEffectiveTime);
        __builtin_prefetch(&mAdditiveMix);
    }
    void SetSoundVolume(float volume);
    float GetSoundVolume() const { return mSoundVolume; }
    float GetEffectiveSoundVolume() const { return mEffectiveSoundVolume; }
    // The scene whose time scale scales the tree's step, held weakly on the root.
    void SetScene(Scene* scene);
    // The root's scene; null when none is set or it is gone.
    Scene* GetScene();
    // ePaused of the root.
    bool IsPaused();
    // mTimeScale times the time scale of this controller's own scene (roots only hold one).
    float GetEffectiveTimeScale() const;
    int32_t GetLoops() const { return mLoops; }
    float GetFadeStart() const { return mFadeStart; }

    uint32_t GetFlags() const { return mFlags.mFlags; }
    bool HasFlags(uint32_t mask) const { return mFlags.Test(mask); }
    // Raw flag changes (script and sound layers); no callbacks.
    void SetFlags(uint32_t mask) { mFlags.Set(mask); }
    void ClearFlags(uint32_t mask) { mFlags.Clear(mask); }
    int32_t GetRefCount() const { return mRefCount; }

    // Locks the record (one reference and one lock) until the controller is deleted.
    void AddHandleLock(HandleObjectInfo* info);
    int32_t GetHandleLockCount() const { return static_cast<int32_t>(mLockedHandles.size()); }

    // Listeners are linked at the tail; Remove unlinks. The controller does not own them.
    void AddValueListener(PlaybackValueListener* listener);
    void RemoveValueListener(PlaybackValueListener* listener);

    // Each is called with the controller (typed by its description).
    CallbackList& GetKillCallbacks() { return mKillCallbacks; }
    CallbackList& GetCompletionCallbacks() { return mCompletionCallbacks; }
    CallbackList& GetPlayStateCallbacks() { return mPlayStateCallbacks; }
    CallbackList& GetFadeEndCallbacks() { return mFadeEndCallbacks; }

    // ---- play state
    // Play and Pause start an inactive controller (a root activates its tree); both set
    // eJustStarted; Play clears ePaused, Pause sets it.
    void Play();
    void Pause();
    // Stops an active controller (a root deactivates its tree); clears ePaused.
    void Stop();
    // Stops an active one, then the completion callbacks and eCompleted.
    void Complete();
    // The kill callbacks, then Complete.
    void Kill();
    void SetPlaying(bool playing);
    // SetPlaying, but nothing when eActive already equals active.
    void SetActive(bool active);
    // Sets eActive down the tree and the listener contribution to match; unless forced,
    // nothing when eActive already equals active.
    void SetActiveRecursive(bool active, bool forced);

    // ---- fades (every fade works on the own contribution)
    void FadeIn(float duration, int32_t curve);
    void FadeOut(float duration, int32_t curve);
    void FadeTo(float duration, float from, float to, bool pauseAtEnd, int32_t curve);
    // out fades out with option as its curve; in fades linearly to target (a target of -1:
    // out's effective contribution, 1 without out), pausing at the end when option is not 0.
    static void CrossFade(PlaybackController* out, PlaybackController* in, float duration, float target,
                          int32_t option);
    // One step of an active fade (nothing without eFadeActive): t is the new effective time,
    // gameStep the frame's game-time step. Update runs it; an owner that keeps a fading
    // controller paused steps it itself.
    void UpdateFade(float t, float gameStep);

    // ---- per frame
    // Advances a playing, unpaused controller that its owner does not drive.
    void Update(float gameStep, float realStep);
    // Once per frame: starts, advances and ends every controller, then deletes every one that
    // nobody references (again while a pass deleted any). Called while another UpdateAll,
    // CollectReleased or KillAll walks the list (from a callback or a destructor), it does
    // nothing but leave its deletions to the walk that is running.
    static void UpdateAll(float gameStep, float realStep);
    // UpdateAll (0, 0): only deletes.
    static void CollectReleased() { UpdateAll(0.0f, 0.0f); }
    // Kill callbacks and Complete for every controller that existed when it started, in
    // list order, then CollectReleased.
    static void KillAll();
    // Sets eTimeJumped on the root of every controller (after the engine resumes).
    static void ResynchroniseAll();
    static int32_t GetCount();
    static PlaybackController* GetFirst();
    static PlaybackController* GetNext(PlaybackController* controller);

    GE_META_CLASS("PlaybackController", 0);

private:
    friend void PtrModifyRefCount(PlaybackController* controller, int delta);

    void PushEffectiveTime(float t);
    void PushEffectiveContribution(float value, bool notify);
    void PushEffectiveSoundVolume(float volume);
    void SetListenerContribution(float value);
    void EndPlay();
    void StartFade(float duration, float from, float to, int32_t curve);
    void EndFade();
    // The start shared by Play and Pause.
    void Start();
    // Play-state callbacks and friends.
    void CallCallbacks(CallbackList& list);
    bool IsRoot() const { return !mParent; }

    float mEffectiveTime = 0.0f;
    float mEffectiveContribution = 1.0f;
    float mListenerContribution = 0.0f;
    float mEffectiveSoundVolume = 1.0f;
    int32_t mPriority = 0;
    Flags mFlags;
    Symbol mName;
    int32_t mRefCount = 0;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    float mAdditiveMix = 1.0f;
    float mSoundVolume = 1.0f;
    int32_t mLoops = 0;
    float mFadeStart = 0.0f;
    float mFadeDuration = 0.0f;
    float mFadeFrom = 0.0f;
    float mFadeTo = 0.0f;
    int32_t mFadeCurve = eFadeLinear;
    std::vector<HandleObjectInfo*> mLockedHandles;
    WeakPtr<Scene> mScene;
    Ptr<PlaybackController> mParent;
    Ptr<PlaybackController> mFirstChild;
    Ptr<PlaybackController> mNextSibling;
    CallbackList mKillCallbacks;
    CallbackList mCompletionCallbacks;
    CallbackList mPlayStateCallbacks;
    CallbackList mFadeEndCallbacks;
    PlaybackValueListenerList mValueListeners;
};
