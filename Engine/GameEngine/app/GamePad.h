#pragma once
// The game pad: one pad chosen at start-up and polled once per frame. Its buttons and
// hat become platform codes that the platform input mapper turns into input codes; its
// sticks and trigger become stick events, or the left stick drives a virtual cursor.
// Main thread only.
#include <cstdint>
#include <memory>

#include "core/Vector.h"

class Agent;
namespace plat {
class GamePadDevice;
}

class GamePad {
public:
    // 9000/32767: the share of each stick's travel that reads as rest.
    static constexpr float kDeadZone = 9000.0f / 32767.0f;
    // Pixels per frame the virtual cursor moves with the left stick fully over.
    static constexpr float kVirtualCursorSpeed = 8.0f;
    // Presses of Xbox A at most this far apart (game time, seconds) are a double click.
    static constexpr float kDoubleClickTime = 0.35f;

    // Opens the first attached pad the platform offers. No pad: every poll does nothing.
    static void Initialise();
    // Takes this device as the pad (null: no pad), replacing any earlier one. Its first
    // poll only takes the pad's state, as a device not yet acquired does.
    static void SetDevice(std::unique_ptr<plat::GamePadDevice> device);
    // Drops the pad.
    static void Shutdown();

    // Once per frame, first step of the input update: queues the pad's events.
    static void Poll();

    // A pad is present and is an Xbox pad.
    static bool IsXbox();
    static bool IsPresent();

    // True: the sticks report stick events (1024, 1025). False: the left stick moves the
    // virtual cursor, which reports pointer moves (784) in pixels.
    static void SetSticksEnabled(bool enabled);
    static bool SticksEnabled();

    // The virtual cursor, in pixels; it starts at (640, 480) within (0, 0)-(1280, 960).
    static void SetCursorLimits(float minX, float minY, float maxX, float maxY);
    static void GetCursorLimits(Vector2& min, Vector2& max);
    static Vector2 GetVirtualCursor();
    static void SetVirtualCursor(float x, float y);

    // Seams. The game-time clock (default: the frame timer's total game time), and what
    // button events carry: cursor 0's normalised position and the agent under it
    // (default: the cursor's). Null restores the default.
    using TimeSource = float (*)();
    using PointerQuery = void (*)(Vector2& normalisedPosition, Agent*& agent);
    static void SetTimeSource(TimeSource source);
    static void SetPointerQuery(PointerQuery query);

    // Back to the process-start state, without a device (tests only).
    static void ResetForTest();
};
