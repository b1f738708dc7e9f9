#include "chore/IdleInstance.h"

#include <cmath>
#include <utility>

#include "chore/Chore.h"
#include "meta/MethodOptimizedImpl.h"

namespace {

using IdleControllerCallback = MethodOptimizedImpl<IdleInstance, void (*)(PlaybackController*)>;

constexpr float kIdleInheritTime = -1.0f;
constexpr int32_t kIdleInheritPriority = -99999;
constexpr float kIdleFallbackTime = 0.25f;
constexpr int32_t kIdleFallbackStyle = IdleTransitionSettings::eStyleEase;
constexpr int32_t kIdleFallbackPriority = 100;

bool IdleNear(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

using IdleTransitionMember = const IdleTransitionSettings IdleSlotDefaults::*;

// A time that is no finite number is no setting (a NaN or infinite fade would never end).
bool IdleTimeSet(float t) { return t != kIdleInheritTime && std::isfinite(t); }

float IdleTimeOf(const IdleSlotDefaults& own, const IdleSlotDefaults* d, IdleTransitionMember member) {
    if (IdleTimeSet((own.*member).mTransitionTime)) return (own.*member).mTransitionTime;
    if (d && IdleTimeSet((d->*member).mTransitionTime)) return (d->*member).mTransitionTime;
    return kIdleFallbackTime;
}
int32_t IdleStyleOf(const IdleSlotDefaults& own, const IdleSlotDefaults* d, IdleTransitionMember member) {
    if ((own.*member).mTransitionStyle != IdleTransitionSettings::eStyleInherit) return (own.*member).mTransitionStyle;
    if (d && (d->*member).mTransitionStyle != IdleTransitionSettings::eStyleInherit) return (d->*member).mTransitionStyle;
    return kIdleFallbackStyle;
}

void IdleEnd(PlaybackController* c) {
    if (!c) return;
    c->Stop();
    c->Kill();
}

int32_t IdleCurveOf(int32_t style) { return style == IdleTransitionSettings::eStyleLinear ? 0 : 1; }

} // namespace

IdleInstance::IdleInstance(const IdleSlotDefaults* defaults) : mpDefaults(defaults) {
    mSettings.SetInherit();
    mNextPriority = BasePriority();
}

IdleInstance::~IdleInstance() { StopAll(); }

float IdleInstance::TransitionInTime() const {
    return IdleTimeOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionInDefault);
}
float IdleInstance::TransitionTime() const {
    return IdleTimeOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionDefault);
}
float IdleInstance::TransitionOutTime() const {
    return IdleTimeOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionOutDefault);
}
int32_t IdleInstance::TransitionInStyle() const {
    return IdleStyleOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionInDefault);
}
int32_t IdleInstance::TransitionStyle() const {
    return IdleStyleOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionDefault);
}
int32_t IdleInstance::TransitionOutStyle() const {
    return IdleStyleOf(mSettings, mpDefaults, &IdleSlotDefaults::mTransitionOutDefault);
}
int32_t IdleInstance::BasePriority() const {
    if (mSettings.mBasePriority != kIdleInheritPriority) return mSettings.mBasePriority;
    if (mpDefaults && mpDefaults->mBasePriority != kIdleInheritPriority) return mpDefaults->mBasePriority;
    return kIdleFallbackPriority;
}

bool IdleInstance::IsActive() const { return mpCurrent || !mFadingIn.IsEmpty() || !mFadingOut.IsEmpty(); }

void IdleInstance::RemoveFadingInCallbacks() {
    for (Ptr<PlaybackController>& c : mFadingIn)
        if (c) c->GetFadeEndCallbacks().RemoveForObject(this);
}

Ptr<PlaybackController> IdleInstance::StartController(Chore* chore) {
    Ptr<PlaybackController> c(new PlaybackController());
    c->SetPriority(mNextPriority++);
    chore->CreateInstance(c->GetPriority(), nullptr, c.get(), false);
    return c;
}

void IdleInstance::Play(const Handle<Chore>& handle, int32_t style, float time) {
    Chore* chore = handle.GetObject();
    if (!chore) {
        Stop(style, time);
        return;
    }
    if (style == IdleTransitionSettings::eStyleInherit) style = IsActive() ? TransitionStyle() : TransitionInStyle();
    if (std::fabs(time) <= 1e-6f) style = IdleTransitionSettings::eStyleImmediate;
    if (IdleNear(time, -1.0f) || !std::isfinite(time)) time = IsActive() ? TransitionTime() : TransitionInTime();
    RemoveFadingInCallbacks();
    if (style == IdleTransitionSettings::eStyleImmediate) {
        Ptr<PlaybackController> c = StartController(chore);
        c->Play();
        c->SetFlags(PlaybackController::eLooping);
        MakeCurrent(c.get());
    } else if (style == IdleTransitionSettings::eStyleLinear || style == IdleTransitionSettings::eStyleEase) {
        Ptr<PlaybackController> c = StartController(chore);
        mFadingIn.PushBack(c);
        c->GetFadeEndCallbacks().Add(new IdleControllerCallback(this, &IdleInstance::MakeCurrent));
        c->FadeIn(time, IdleCurveOf(style));
        c->SetFlags(PlaybackController::eLooping);
    }
}

void IdleInstance::MakeCurrent(PlaybackController* controller) {
    Ptr<PlaybackController> keep(controller);
    controller->GetFadeEndCallbacks().RemoveForObject(this);
    // Taken out first: ending a controller may call back into this instance.
    ControllerArray others(std::move(mFadingIn));
    mFadingIn.ClearElements();
    Ptr<PlaybackController> old = std::move(mpCurrent);
    mpCurrent = keep;
    for (Ptr<PlaybackController>& c : others)
        if (c) c->GetFadeEndCallbacks().RemoveForObject(this);
    if (old && old.get() != controller) IdleEnd(old.get());
    for (Ptr<PlaybackController>& c : others)
        if (c.get() != controller) IdleEnd(c.get());
    const int32_t base = BasePriority();
    controller->SetPriority(base);
    mNextPriority = base + 1;
}

void IdleInstance::Stop(int32_t style, float time) {
    if (style == IdleTransitionSettings::eStyleInherit) style = TransitionOutStyle();
    if (style == IdleTransitionSettings::eStyleImmediate) time = 0.0f;
    else if (IdleNear(time, -1.0f) || !std::isfinite(time)) time = TransitionOutTime();
    RemoveFadingInCallbacks();
    if (std::fabs(time) <= 1e-6f || time < 0.0f) {
        IdleEnd(mpCurrent.get());
        mpCurrent = nullptr;
        for (Ptr<PlaybackController>& c : mFadingIn) IdleEnd(c.get());
        mFadingIn.ClearElements();
        return;
    }
    if (style != IdleTransitionSettings::eStyleLinear && style != IdleTransitionSettings::eStyleEase) return;
    if (mpCurrent) {
        mFadingIn.PushBack(mpCurrent);
        mpCurrent = nullptr;
    }
    for (Ptr<PlaybackController>& c : mFadingIn) {
        c->FadeOut(time, IdleCurveOf(style));
        c->GetFadeEndCallbacks().Add(new IdleControllerCallback(this, &IdleInstance::OnFadeOutDone));
        mFadingOut.PushBack(c);
    }
    mFadingIn.ClearElements();
}

void IdleInstance::OnFadeOutDone(PlaybackController* controller) {
    controller->GetFadeEndCallbacks().RemoveForObject(this);
    for (int32_t i = 0; i < mFadingOut.GetSize(); ++i)
        if (mFadingOut[i].get() == controller) {
            mFadingOut.RemoveElement(i);
            return;
        }
}

void IdleInstance::StopAll() {
    for (ControllerArray* list : {&mFadingIn, &mFadingOut})
        for (Ptr<PlaybackController>& c : *list) {
            if (!c) continue;
            c->GetFadeEndCallbacks().RemoveForObject(this);
            IdleEnd(c.get());
        }
    if (mpCurrent) {
        mpCurrent->GetFadeEndCallbacks().RemoveForObject(this);
        IdleEnd(mpCurrent.get());
    }
    mpCurrent = nullptr;
    mFadingIn.ClearElements();
    mFadingOut.ClearElements();
}
