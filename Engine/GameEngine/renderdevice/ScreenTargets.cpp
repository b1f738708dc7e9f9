#include "renderdevice/ScreenTargets.h"

#include <algorithm>
#include <array>

#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderDevice.h"

namespace {

struct ScreenTargetRegistry {
    std::array<ScreenTargetSlot, kScreenTargetCount> slots;
    bool made = false; // between ResetScreenTargets and ShutdownScreenTargets
    bool glowSubstitution = false;
};

ScreenTargetRegistry gScreenTargets;

constexpr int32_t kScreenTargetKinds[kScreenTargetCount] = {1, 6, 1, 1, 1, 1, 1, 1, 1, 9,
                                                            9, 9, 1, 1, 8, 8, 1, 1, 10, 10};

ScreenTargetSlot* ScreenSlot(int32_t slot) {
    if (slot < 0 || slot >= kScreenTargetCount || !gScreenTargets.made) return nullptr;
    return &gScreenTargets.slots[size_t(slot)];
}

void ScreenGiveBack(ScreenTargetSlot& s) {
    K3RenderTargetPool::Release(s.mpSecondary);
    K3RenderTargetPool::Release(s.mpPrimary);
    s.mpPrimary = s.mpSecondary = s.mpWrite = s.mpPrevious = nullptr;
}

K3RenderTarget* ScreenWriteTarget(const ScreenTargetSlot& s) { return s.mpSecondary ? s.mpWrite : s.mpPrimary; }

} // namespace

int32_t ScreenBlurSize(int32_t width, int32_t height) {
    const int32_t larger = std::max(width, height);
    if (larger >= 1028) return 512;
    if (larger < 516) return 128;
    return 256;
}

int32_t ScreenTargetKind(int32_t slot) {
    return slot >= 0 && slot < kScreenTargetCount ? kScreenTargetKinds[slot] : -1;
}

void ResetScreenTargets() {
    // Targets still held go back to the pool rather than staying taken for ever.
    if (gScreenTargets.made)
        for (ScreenTargetSlot& s : gScreenTargets.slots) ScreenGiveBack(s);
    gScreenTargets.slots = {};
    gScreenTargets.made = true;
    gScreenTargets.glowSubstitution = false;
    int32_t w = 0, h = 0;
    RenderDevice::GetRenderSize(w, h);
    const int32_t k = ScreenBlurSize(w, h);
    for (int32_t i = 0; i < kScreenTargetCount; ++i) {
        ScreenTargetSlot& s = gScreenTargets.slots[size_t(i)];
        s.mId = i;
        s.mWidth = w;
        s.mHeight = h;
    }
    for (int32_t i = 2, side = k; i <= 5; ++i, side /= 2) {
        gScreenTargets.slots[size_t(i)].mWidth = side;
        gScreenTargets.slots[size_t(i)].mHeight = side;
    }
    for (int32_t i : {10, 17}) {
        gScreenTargets.slots[size_t(i)].mWidth = w / 2;
        gScreenTargets.slots[size_t(i)].mHeight = h / 2;
    }
}

void ShutdownScreenTargets() {
    if (gScreenTargets.made)
        for (ScreenTargetSlot& s : gScreenTargets.slots) ScreenGiveBack(s);
    K3RenderTargetPool::ReleaseAll();
    gScreenTargets.slots = {};
    gScreenTargets.made = false;
    gScreenTargets.glowSubstitution = false;
}

const ScreenTargetSlot* GetScreenTargetSlot(int32_t slot) { return ScreenSlot(slot); }

bool EnsureScreenTarget(int32_t slot) {
    ScreenTargetSlot* s = ScreenSlot(slot);
    if (!s) return false;
    if (!s->mpPrimary) s->mpPrimary = K3RenderTargetPool::Acquire(s->mWidth, s->mHeight, kScreenTargetKinds[slot]);
    return s->mpPrimary != nullptr;
}

K3RenderTarget* GetScreenTargetForWrite(int32_t slot) {
    if (!EnsureScreenTarget(slot)) return nullptr;
    return ScreenWriteTarget(*ScreenSlot(slot));
}

K3RenderTarget* GetScreenTargetForRead(int32_t slot) {
    if (slot == 0 && gScreenTargets.glowSubstitution) slot = 7;
    const ScreenTargetSlot* s = ScreenSlot(slot);
    if (!s) return nullptr;
    return s->mpPrevious ? s->mpPrevious : ScreenWriteTarget(*s);
}

void SetScreenTargetGlowSubstitution(bool on) { gScreenTargets.glowSubstitution = on; }

void SetScreenTargetWritten(int32_t slot, bool written) {
    if (ScreenTargetSlot* s = ScreenSlot(slot)) s->mbWritten = written;
}

bool IsScreenTargetWritten(int32_t slot) {
    const ScreenTargetSlot* s = ScreenSlot(slot);
    return s && s->mbWritten;
}

void ClearScreenTargetsWritten() {
    for (ScreenTargetSlot& s : gScreenTargets.slots) s.mbWritten = false;
}

bool BeginScreenTargetPingPong(int32_t slot, int32_t passCount) {
    if (!EnsureScreenTarget(slot)) return false;
    ScreenTargetSlot& s = *ScreenSlot(slot);
    K3RenderTargetPool::Release(s.mpSecondary);
    s.mpSecondary = K3RenderTargetPool::Acquire(s.mWidth, s.mHeight, slot == 11 ? 9 : 1);
    s.mpWrite = s.mpPrevious = nullptr;
    if (!s.mpSecondary) return false;
    if (passCount % 2 != 0) {
        s.mpWrite = s.mpPrimary;
    } else {
        s.mpWrite = s.mpSecondary;
        s.mpPrevious = s.mpPrimary;
    }
    return true;
}

bool SwapScreenTarget(int32_t slot) {
    ScreenTargetSlot* s = ScreenSlot(slot);
    if (!s || !s->mpSecondary) return false;
    s->mpPrevious = s->mpWrite;
    s->mpWrite = s->mpWrite == s->mpSecondary ? s->mpPrimary : s->mpSecondary;
    return true;
}

void EndScreenTargetPingPong(int32_t slot) {
    ScreenTargetSlot* s = ScreenSlot(slot);
    if (!s) return;
    K3RenderTargetPool::Release(s->mpSecondary);
    s->mpSecondary = s->mpWrite = s->mpPrevious = nullptr;
}

void ReleaseScreenTarget(int32_t slot) {
    if (ScreenTargetSlot* s = ScreenSlot(slot)) ScreenGiveBack(*s);
}

void ReleaseScreenTargets() {
    if (!gScreenTargets.made) return;
    for (ScreenTargetSlot& s : gScreenTargets.slots) ScreenGiveBack(s);
}

void ReleaseTransientScreenTargets(bool swapSlot0) {
    if (!gScreenTargets.made) return;
    if (swapSlot0) SwapScreenTarget(0);
    for (ScreenTargetSlot& s : gScreenTargets.slots) {
        switch (s.mId) {
        case 0: case 7: case 8: case 9: case 14: case 15: case 18: case 19: continue;
        default: break;
        }
        ScreenGiveBack(s);
        s.mbWritten = false;
    }
}


void ForgetScreenTarget(const K3RenderTarget* target) {
    if (!target) return;
    for (ScreenTargetSlot& s : gScreenTargets.slots)
        for (K3RenderTarget** p : {&s.mpPrimary, &s.mpSecondary, &s.mpWrite, &s.mpPrevious})
            if (*p == target) *p = nullptr;
}
