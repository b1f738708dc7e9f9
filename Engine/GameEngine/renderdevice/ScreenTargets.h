#pragma once
// The twenty screen-sized render targets that scene passes and after effects read and
// write, by slot id 0..19. Each slot takes its primary target from the temporary pool on
// first use, at its own size and kind; a slot ping-pongs between its primary and a second
// target for effects of several passes. Every operation ignores an id outside 0..19
// (null or false). Main thread only.
#include <cstdint>

class K3RenderTarget;

constexpr int32_t kScreenTargetCount = 20;

struct ScreenTargetSlot {
    int32_t mId = 0;
    K3RenderTarget* mpPrimary = nullptr;
    K3RenderTarget* mpSecondary = nullptr;
    K3RenderTarget* mpWrite = nullptr;    // drawn into while ping-ponging
    K3RenderTarget* mpPrevious = nullptr; // the last result while ping-ponging
    bool mbWritten = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// The side of the blur levels (slot 2) for a render area: 512 when the larger side is at
// least 1028, 128 when below 516, else 256.
int32_t ScreenBlurSize(int32_t width, int32_t height);
// The pool kind of a slot's primary (-1 outside 0..19).
int32_t ScreenTargetKind(int32_t slot);

// Empties the registry and makes the 20 slots sized for the render area (device creation,
// restart).
void ResetScreenTargets();
// Gives every slot's targets back, deletes the whole temporary pool and empties the
// registry.
void ShutdownScreenTargets();
// The slot's state; null outside 0..19 or before ResetScreenTargets.
const ScreenTargetSlot* GetScreenTargetSlot(int32_t slot);

// Takes the primary from the pool when the slot has none; false when none can be made.
bool EnsureScreenTarget(int32_t slot);
// The target to draw into (ensured first).
K3RenderTarget* GetScreenTargetForWrite(int32_t slot);
// The target holding the slot's content; slot 0 answers with slot 7's while the glow
// substitution is on (the first pass of a glow chain).
K3RenderTarget* GetScreenTargetForRead(int32_t slot);
void SetScreenTargetGlowSubstitution(bool on);
void SetScreenTargetWritten(int32_t slot, bool written);
bool IsScreenTargetWritten(int32_t slot);
void ClearScreenTargetsWritten();

// Ping-pong over passes: a fresh second target; with an odd count the first pass writes the
// primary, with an even one the second target reading the primary, so the last pass always
// writes the primary. False when the slot has no primary.
bool BeginScreenTargetPingPong(int32_t slot, int32_t passCount);
// Between passes: the written target becomes the one read. False without a second target.
bool SwapScreenTarget(int32_t slot);
void EndScreenTargetPingPong(int32_t slot);

// Gives the slot's targets back to the pool and forgets them (written stays).
void ReleaseScreenTarget(int32_t slot);
// The same for every slot (end of a frame).
void ReleaseScreenTargets();
// After SwapScreenTarget(0) when swapSlot0, every slot but 0, 7, 8, 9, 14, 15, 18 and 19
// gives its targets back and is no longer written.
void ReleaseTransientScreenTargets(bool swapSlot0);

// A target being deleted is forgotten by every slot.
void ForgetScreenTarget(const K3RenderTarget* target);
