#include "anim/PlaybackController.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/BlockPool.h"
#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

using ControllerList = IntrusiveList<PlaybackController, 0>;
using DetachCallback = MethodOptimizedImpl<PlaybackController, void (*)(PlaybackController*)>;

ControllerList& AllControllers() {
    static ControllerList sList;
    return sList;
}

BlockPool& Pool() {
    static BlockPool sPool(false, "PlaybackController", sizeof(PlaybackController), 1024, 512, -2);
    return sPool;
}

// A walk of the global list (UpdateAll, KillAll) is running: a nested collection must not
// delete the controller the walk holds as its next one, so it is left to the outermost walk.
int sWalkDepth = 0;
bool sCollectAsked = false;

// Wraps counted one by one before the rest are counted by division: ordinary frames wrap
// once or twice, and a huge step must not loop for ever.
constexpr int kWrapsByStep = 8;

int32_t AddLoops(int32_t loops, double wraps) {
    const double sum = static_cast<double>(loops) + wraps;
    if (sum >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (sum <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

int ControllerScriptLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    static_cast<PlaybackController*>(obj)->SetFlags(PlaybackController::eScriptLocked);
    return eMetaOp_Succeed;
}

int ControllerScriptUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    auto* c = static_cast<PlaybackController*>(obj);
    c->ClearFlags(PlaybackController::eScriptLocked);
    // A looping or paused controller would never end once scripts let go of it.
    if (!c->HasFlags(PlaybackController::eCompleted) && c->HasFlags(PlaybackController::ePlaying) &&
        c->HasFlags(PlaybackController::eLooping | PlaybackController::ePaused) &&
        !c->HasFlags(PlaybackController::eFadingOut | PlaybackController::eDrift)) {
        c->Stop();
        c->Complete();
    }
    return eMetaOp_Succeed;
}

int ControllerGetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (arg) *static_cast<String*>(arg) = "Controller";
    return eMetaOp_Succeed;
}

void* NewController() { return new PlaybackController(); }

void DeleteController(void* obj) { delete static_cast<PlaybackController*>(obj); }

// Tells every listener; one may leave the list while it is told.
template <class Tell>
void TellListeners(PlaybackValueListenerList& list, Tell tell) {
    for (PlaybackValueListener* l = list.GetHead(); l;) {
        PlaybackValueListener* next = PlaybackValueListenerList::Next(l);
        tell(*l);
        l = next;
    }
}

} // namespace

void PtrModifyRefCount(PlaybackController* controller, int delta) { controller->mRefCount += delta; }

void* PlaybackController::operator new(size_t) noexcept { return Pool().Alloc(0, "PlaybackController"); }

void PlaybackController::operator delete(void* block) noexcept { Pool().Free(block); }

PlaybackController::PlaybackController() { AllControllers().PushBack(this); }

PlaybackController::~PlaybackController() {
    if (mParent) DetachFromParent(mParent.get());
    AllControllers().Remove(this);
    if (HasFlags(eScriptLocked)) {
        if (Ptr<ScriptObject> proxy = ScriptObject::Find(this)) {
            proxy->SetObject(nullptr, nullptr);
            proxy->ReleaseToGarbageCollector(ScriptManager::GetState(), false);
        }
    }
    for (HandleObjectInfo* info : mLockedHandles) {
        info->ModifyLockCount(-1);
        info->ModifyRefCount(-1);
    }
    mLockedHandles.clear();
    DeleteAllObjData();
    mFadeEndCallbacks.DeleteAll();
    mPlayStateCallbacks.DeleteAll();
    mCompletionCallbacks.DeleteAll();
    mKillCallbacks.DeleteAll();
    mNextSibling = nullptr;
    mFirstChild = nullptr;
    mParent = nullptr;
    mScene = nullptr;
}

// ---- tree

void PlaybackController::SetParent(PlaybackController* parent) {
    for (PlaybackController* p = parent; p; p = p->mParent.get())
        if (p == this) return;
    if (mParent) DetachFromParent(mParent.get());
    mParent = parent;
    if (!parent) return;
    parent->mCompletionCallbacks.Add(new DetachCallback(this, &PlaybackController::DetachFromParent));
    mNextSibling = parent->mFirstChild;
    parent->mFirstChild = this;
    if (HasFlags(eTimeFromParent)) PushEffectiveTime(parent->mEffectiveTime);
    PushEffectiveContribution(mContribution * parent->mEffectiveContribution, false);
    PushEffectiveSoundVolume(mSoundVolume * parent->mEffectiveSoundVolume);
    SetActiveRecursive(parent->HasFlags(eActive), true);
}

void PlaybackController::DetachFromParent(PlaybackController* parent) {
    if (!mParent || (parent && parent != mParent.get())) return;
    // Held until the links are gone: the parent's count may be what keeps it.
    Ptr<PlaybackController> self(this);
    Ptr<PlaybackController> old = mParent;
    {
        DetachCallback match(this, &PlaybackController::DetachFromParent);
        old->mCompletionCallbacks.Remove(match);
    }
    if (old->mFirstChild.get() == this) {
        old->mFirstChild = mNextSibling;
    } else {
        for (PlaybackController* c = old->mFirstChild.get(); c; c = c->mNextSibling.get()) {
            if (c->mNextSibling.get() == this) {
                c->mNextSibling = mNextSibling;
                break;
            }
        }
    }
    mParent = nullptr;
    mNextSibling = nullptr;
    if (HasFlags(eTimeFromParent)) PushEffectiveTime(mTime);
    PushEffectiveContribution(mContribution, false);
    PushEffectiveSoundVolume(mSoundVolume);
    SetActiveRecursive(HasFlags(ePlaying), true);
}

Ptr<PlaybackController> PlaybackController::GetRoot() {
    PlaybackController* c = this;
    while (c->mParent) c = c->mParent.get();
    return Ptr<PlaybackController>(c);
}

void PlaybackController::SetTimeFromParent() {
    mFlags.Set(eTimeFromParent);
    if (mParent) PushEffectiveTime(mParent->mEffectiveTime);
}

// ---- values

void PlaybackController::SetPriority(int32_t priority) {
    if (priority == mPriority) return;
    const int32_t old = mPriority;
    mPriority = priority;
    TellListeners(mValueListeners, [&](PlaybackValueListener& l) { l.OnPriorityChanged(old, priority); });
}

void PlaybackController::SetAdditiveMix(float mix) {
    if (mix == mAdditiveMix) return;
    const float old = mAdditiveMix;
    mAdditiveMix = mix;
    TellListeners(mValueListeners, [&](PlaybackValueListener& l) { l.OnAdditiveMixChanged(old, mix); });
}

void PlaybackController::SetTime(float t) {
    // A fresh controller takes its length from its first time, when that is one.
    if (mLength == 0.0f && std::isfinite(t) && t > 0.0f) mLength = t;
    if (t > mLength && !HasFlags(eLooping)) t = mLength;
    if (t > mLength || t < 0.0f) {
        t = std::fmod(t, mLength);
        if (t < 0.0f) t += mLength;
    }
    if (mLength > 0.0f) {
        if (t < 0.0f) t = 0.0f;
        if (t > mLength) t = mLength;
        if (t == 0.0f) t = 0.0f; // no negative zero
    }
    mTime = (std::isfinite(t) && std::fabs(t) < 1e30f) ? t : 0.0f;
    if (!HasFlags(eTimeFromParent)) PushEffectiveTime(mTime);
}

void PlaybackController::SetContribution(float contribution) {
    mContribution = contribution;
    const float effective = mParent ? contribution * mParent->mEffectiveContribution : contribution;
    PushEffectiveContribution(effective, true);
}

void PlaybackController::SetSoundVolume(float volume) {
    mSoundVolume = volume;
    PushEffectiveSoundVolume(mParent ? volume * mParent->mEffectiveSoundVolume : volume);
}

void PlaybackController::SetScene(Scene* scene) {
    Ptr<PlaybackController> root = GetRoot();
    root->mScene = scene;
}

Scene* PlaybackController::GetScene() { return GetRoot()->mScene.Get(); }

bool PlaybackController::IsPaused() { return GetRoot()->HasFlags(ePaused); }

float PlaybackController::GetEffectiveTimeScale() const {
    const Scene* scene = mScene.Get();
    return scene ? mTimeScale * scene->mTimeScale : mTimeScale;
}

void PlaybackController::AddHandleLock(HandleObjectInfo* info) {
    if (!info) return;
    info->ModifyRefCount(1);
    info->ModifyLockCount(1);
    if (mLockedHandles.size() == mLockedHandles.capacity())
        mLockedHandles.reserve(mLockedHandles.size() + std::max<size_t>(10, mLockedHandles.size()));
    mLockedHandles.push_back(info);
}

void PlaybackController::AddValueListener(PlaybackValueListener* listener) { mValueListeners.PushBack(listener); }

void PlaybackController::RemoveValueListener(PlaybackValueListener* listener) { mValueListeners.Remove(listener); }

void PlaybackController::PushEffectiveTime(float t) {
    if (t == mEffectiveTime) return;
    mEffectiveTime = t;
    for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
        if (c->HasFlags(eTimeFromParent)) c->PushEffectiveTime(t);
}

void PlaybackController::PushEffectiveContribution(float value, bool notify) {
    if (value == mEffectiveContribution) return; // a NaN on either side always differs
    mEffectiveContribution = value;
    for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
        c->PushEffectiveContribution(c->mContribution * value, notify);
    if (notify && HasFlags(eActive)) SetListenerContribution(value);
}

void PlaybackController::PushEffectiveSoundVolume(float volume) {
    if (volume == mEffectiveSoundVolume) return;
    mEffectiveSoundVolume = volume;
    for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
        c->PushEffectiveSoundVolume(c->mSoundVolume * volume);
}

void PlaybackController::SetListenerContribution(float value) {
    if (value == mListenerContribution) return;
    const float old = mListenerContribution;
    mListenerContribution = value;
    TellListeners(mValueListeners, [&](PlaybackValueListener& l) { l.OnContributionChanged(old, value); });
}

// ---- play state

void PlaybackController::CallCallbacks(CallbackList& list) {
    // Held across the walk: a callback (a script thread woken by the completion) may drop
    // the last reference and collect, and the list must outlive its walk.
    Ptr<PlaybackController> hold(this);
    list.CallAll(this, ::GetMetaClassDescription<PlaybackController>());
}

void PlaybackController::SetActiveRecursive(bool active, bool forced) {
    if (!forced && HasFlags(eActive) == active) return;
    if (active) mFlags.Set(eActive);
    else mFlags.Clear(eActive);
    for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
        c->SetActiveRecursive(active, forced);
    SetListenerContribution(active ? mEffectiveContribution : 0.0f);
}

void PlaybackController::Start() {
    if (HasFlags(eActive)) return;
    mFlags.Set(ePlaying);
    if (IsRoot()) {
        mFlags.Set(eActive);
        for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
            c->SetActiveRecursive(true, false);
        SetListenerContribution(mEffectiveContribution);
    }
    CallCallbacks(mPlayStateCallbacks);
}

void PlaybackController::Play() {
    Start();
    mFlags.Set(eJustStarted);
    mFlags.Clear(ePaused);
}

void PlaybackController::Pause() {
    Start();
    mFlags.Set(eJustStarted | ePaused);
}

// Stop and Complete of an active controller: playing ends; a root also deactivates its
// tree and silences its listeners.
void PlaybackController::EndPlay() {
    mFlags.Clear(ePlaying);
    if (IsRoot()) {
        mFlags.Clear(eActive);
        for (PlaybackController* c = mFirstChild.get(); c; c = c->mNextSibling.get())
            c->SetActiveRecursive(false, false);
        SetListenerContribution(0.0f);
    }
    CallCallbacks(mPlayStateCallbacks);
}

void PlaybackController::Stop() {
    mFlags.Clear(eJustStarted | ePaused);
    if (HasFlags(eActive)) EndPlay();
}

void PlaybackController::Complete() {
    // Completion outranks a start in the same frame: the controller is over, not starting.
    mFlags.Clear(eJustStarted);
    if (HasFlags(eActive)) EndPlay();
    CallCallbacks(mCompletionCallbacks);
    mFlags.Set(eCompleted);
}

void PlaybackController::Kill() {
    CallCallbacks(mKillCallbacks);
    Complete();
}

void PlaybackController::SetPlaying(bool playing) {
    if (playing) mFlags.Set(ePlaying);
    else mFlags.Clear(ePlaying);
    if (IsRoot()) SetActiveRecursive(playing, false);
    CallCallbacks(mPlayStateCallbacks);
}

void PlaybackController::SetActive(bool active) {
    if (HasFlags(eActive) == active) return;
    SetPlaying(active);
}

// ---- fades

void PlaybackController::StartFade(float duration, float from, float to, int32_t curve) {
    mFadeStart = mEffectiveTime;
    mFadeDuration = duration;
    mFadeFrom = from;
    mFadeTo = to;
    mFadeCurve = curve;
}

void PlaybackController::FadeIn(float duration, int32_t curve) {
    if (duration > 0.0f) {
        mFlags.Clear(ePauseAtFadeEnd | eFadeActive | eFadingOut);
        mFlags.Set(eFadingIn);
        if (mContribution == 0.0f) {
            SetContribution(0.0f);
            mFlags.Clear(kFadeFlags);
        } else {
            StartFade(duration, 0.0f, mContribution, curve);
            SetContribution(0.0f);
            mFlags.Set(eFadeActive);
        }
    }
    Play();
}

void PlaybackController::FadeOut(float duration, int32_t curve) {
    if (!(mContribution > 0.0f) || !(duration > 0.0f)) {
        Stop();
        Complete();
        return;
    }
    mFlags.Clear(ePauseAtFadeEnd | eFadeActive | eFadingIn);
    mFlags.Set(eFadingOut);
    StartFade(duration, mContribution, 0.0f, curve);
    SetContribution(mContribution);
    mFlags.Set(eFadeActive);
}

void PlaybackController::FadeTo(float duration, float from, float to, bool pauseAtEnd, int32_t curve) {
    if (from != to && duration > 0.0f) {
        StartFade(duration, from, to, curve);
        SetContribution(from);
        mFlags.Set(eFadeActive);
        if (pauseAtEnd) mFlags.Set(ePauseAtFadeEnd);
        return;
    }
    SetContribution(to);
    mFlags.Clear(kFadeFlags);
    if (pauseAtEnd) Pause();
}

void PlaybackController::CrossFade(PlaybackController* out, PlaybackController* in, float duration, float target,
                                   int32_t option) {
    if (target > -1.000001f && target < -0.999999f) target = out ? out->mEffectiveContribution : 1.0f;
    if (out) out->FadeOut(duration, option);
    if (in) in->FadeTo(duration, in->mContribution, target, option != 0, eFadeLinear);
}

void PlaybackController::UpdateFade(float t, float gameStep) {
    if (!HasFlags(eFadeActive)) return;
    if (!std::isfinite(mFadeFrom) || !std::isfinite(mFadeTo) || !std::isfinite(mFadeStart) ||
        !std::isfinite(mFadeDuration) || !std::isfinite(mContribution)) {
        // A fade from or toward no number never arrives: it ends here, a fade-out as one does.
        const float settled = std::isfinite(mFadeTo) ? mFadeTo : std::isfinite(mContribution) ? mContribution : 0.0f;
        mFlags.Clear(eFadeActive | eFadingIn | ePauseAtFadeEnd);
        if (HasFlags(eFadingOut)) {
            mFlags.Clear(eFadingOut);
            mFlags.Set(eKillPending);
        }
        SetContribution(settled);
        EndFade();
        return;
    }
    float value = 0.0f;
    if (mFadeCurve == eFadeSmooth) {
        const float g = std::clamp((t - mFadeStart) / mFadeDuration, 0.0f, 1.0f);
        // The last step lands on the target itself: rounding must not keep the end out of reach.
        value = g >= 1.0f ? mFadeTo : mFadeFrom + (mFadeTo - mFadeFrom) * g * (0.5f + g * (1.5f - g));
    } else if (mFadeCurve == eFadeLinear) {
        value = mContribution + (mFadeTo - mFadeFrom) / mFadeDuration * gameStep;
    }
    SetContribution(std::clamp(value, 0.0f, 1.0f));
    if (mFadeTo > mFadeFrom) {
        if (!(mContribution >= mFadeTo)) return;
        mFlags.Clear(eFadingIn | eFadingOut | eFadeActive);
        SetContribution(mFadeTo);
        if (HasFlags(ePauseAtFadeEnd)) {
            mFlags.Clear(ePauseAtFadeEnd);
            Pause();
        }
    } else {
        if (!(mFadeTo >= mContribution)) return;
        SetContribution(mFadeTo);
        mFlags.Clear(eFadeActive);
        if (HasFlags(eFadingOut)) {
            mFlags.Clear(eFadingOut);
            mFlags.Set(eKillPending);
        } else if (HasFlags(ePauseAtFadeEnd)) {
            Pause();
        }
        mFlags.Clear(ePauseAtFadeEnd);
    }
    EndFade();
}

void PlaybackController::EndFade() {
    CallCallbacks(mFadeEndCallbacks);
    mFadeStart = 0.0f;
    mFadeDuration = 0.0f;
    mFadeFrom = 0.0f;
    mFadeTo = 0.0f;
}

// ---- per frame

void PlaybackController::Update(float gameStep, float realStep) {
    if (!HasFlags(ePlaying) || HasFlags(ePaused | eOwnerDriven)) return;
    // Also a length that is no number: such a controller ends rather than plays for ever.
    if (!(mLength >= 0.0001f)) {
        CallCallbacks(mKillCallbacks);
        Complete();
        return;
    }
    const Scene* scene = GetScene();
    const float sceneScale = scene ? scene->mTimeScale : 1.0f;
    const float step = HasFlags(eTimeSyncDisabled) ? realStep : gameStep;
    float t = step * mTimeScale * sceneScale + mEffectiveTime;
    UpdateFade(t, gameStep);
    if (HasFlags(eTimeSyncDisabled)) {
        SetTime(0.0f);
        return;
    }
    if (t >= 0.0f && t <= mLength) {
        SetTime(t);
        return;
    }
    if (HasFlags(eLooping)) {
        if (!std::isfinite(t)) {
            SetTime(t);
            return;
        }
        const float before = t;
        int wraps = 0;
        if (mTimeScale > 0.0f) {
            while (t > mLength && wraps < kWrapsByStep) {
                t -= mLength;
                ++wraps;
            }
            if (t > mLength) {
                const double rest = std::ceil((static_cast<double>(t) - mLength) / mLength);
                t = static_cast<float>(static_cast<double>(t) - rest * mLength);
                mLoops = AddLoops(mLoops, rest);
            }
        } else {
            while (t < 0.0f && wraps < kWrapsByStep) {
                t += mLength;
                ++wraps;
            }
            if (t < 0.0f) {
                const double rest = std::ceil(-static_cast<double>(t) / mLength);
                t = static_cast<float>(static_cast<double>(t) + rest * mLength);
                mLoops = AddLoops(mLoops, rest);
            }
        }
        mLoops = AddLoops(mLoops, wraps);
        mFadeStart += t - before;
        SetTime(t);
        return;
    }
    if (t > mLength) {
        SetTime(mLength);
        mFlags.Set(HasFlags(eEndPause) ? (eKillPending | ePaused) : eKillPending);
    } else if (t < 0.0f) {
        SetTime(0.0f);
        mFlags.Set(eKillPending);
    } else if (std::isnan(t)) {
        // A time scale that is no number gives no time to go on from: the controller ends.
        mFlags.Set(eKillPending);
    }
}

void PlaybackController::UpdateAll(float gameStep, float realStep) {
    if (sWalkDepth > 0) {
        sCollectAsked = true;
        return;
    }
    ++sWalkDepth;
    bool firstPass = true;
    for (;;) {
        sCollectAsked = false;
        int deleted = 0;
        for (PlaybackController* c = AllControllers().GetHead(); c;) {
            PlaybackController* next = ControllerList::Next(c);
            if (firstPass) {
                const float step = c->HasFlags(eTimeSyncDisabled) ? realStep : gameStep;
                if (step > 0.0f) {
                    if (c->HasFlags(eJustStarted)) {
                        c->mFlags.Clear(eJustStarted);
                    } else if (c->HasFlags(eKillPending)) {
                        c->CallCallbacks(c->mKillCallbacks);
                        c->mFlags.Clear(eKillPending);
                        if (c->HasFlags(ePaused)) c->mFlags.Set(eCompleted);
                        else c->Complete();
                    } else {
                        c->Update(gameStep, realStep);
                    }
                }
            }
            if (c->mRefCount == 0) {
                delete c;
                ++deleted;
            }
            c = next;
        }
        firstPass = false;
        if (deleted == 0 && !sCollectAsked) break;
    }
    --sWalkDepth;
}

void PlaybackController::KillAll() {
    ++sWalkDepth;
    PlaybackController* last = AllControllers().GetTail();
    for (PlaybackController* c = AllControllers().GetHead(); c;) {
        PlaybackController* next = c == last ? nullptr : ControllerList::Next(c);
        c->CallCallbacks(c->mKillCallbacks);
        c->Complete();
        c = next;
    }
    --sWalkDepth;
    CollectReleased();
}

void PlaybackController::ResynchroniseAll() {
    for (PlaybackController* c = AllControllers().GetHead(); c; c = ControllerList::Next(c))
        c->GetRoot()->mFlags.Set(eTimeJumped);
}

int32_t PlaybackController::GetCount() { return AllControllers().GetCount(); }

PlaybackController* PlaybackController::GetFirst() { return AllControllers().GetHead(); }

PlaybackController* PlaybackController::GetNext(PlaybackController* controller) {
    return controller ? ControllerList::Next(controller) : nullptr;
}

void PlaybackController::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PlaybackController, mName, 0);
    GE_META_MEMBER(d, PlaybackController, mRefCount, 0);
    GE_META_MEMBER(d, PlaybackController, mLength, 0);
    GE_META_MEMBER(d, PlaybackController, mTime, 0);
    GE_META_MEMBER(d, PlaybackController, mTimeScale, 0);
    GE_META_MEMBER(d, PlaybackController, mContribution, 0);
    GE_META_MEMBER(d, PlaybackController, mSoundVolume, 0);
    GE_META_MEMBER(d, PlaybackController, mAdditiveMix, 0);
    GE_META_MEMBER(d, PlaybackController, mFlags, 0);
    GE_META_MEMBER(d, PlaybackController, mLoops, 0);
    GE_META_MEMBER(d, PlaybackController, mPriority, 0);
    d.mLifecycle.mpNew = &NewController;
    d.mLifecycle.mpDelete = &DeleteController;
    d.InstallOperation(MetaOperation_ScriptLock, &ControllerScriptLock);
    d.InstallOperation(MetaOperation_ScriptUnlock, &ControllerScriptUnlock);
    d.InstallOperation(MetaOperation_GetObjectName, &ControllerGetObjectName);
}
