#pragma once
// The raw input event queue. Every input that reaches the game (a key, a button, the
// wheel, a pad button, a stick, the pointer, a rollover) is queued here as one raw
// event; once per frame the queue is offered to the active input mappers and emptied.
// Main thread only, no locks.
#include <cstdint>

#include "core/DArray.h"
#include "core/DCArray.h"

class Agent;

class InputMapper {
public:
    struct RawEvent {
        int32_t mInputCode = 0;
        int32_t mEvent = 0; // 0 begins, 1 ends
        // Pointer position as fractions of the client area (0 left/top edge, 1
        // right/bottom edge); the axis values for sticks and the trigger (y negated for
        // sticks); pixels for moves of the pad's virtual cursor.
        float mX = 0.0f;
        float mY = 0.0f;
        // -1 for the keyboard, the window mouse and pads; the cursor index for raw mice.
        int32_t mControllerIndex = -1;
        // When not empty, only these mappers may handle the event.
        DArray<InputMapper*> mTargetMappers;
        // The agent under the pointer (or rolled over), null when none. Not owned: the
        // agent's weak pointer takes this place once agents exist.
        Agent* mAgent = nullptr;
    };

    using EventQueue = DCArray<RawEvent, 10>;

    // Appends a raw event; a non-null target becomes the only entry of mTargetMappers.
    // False, and nothing queued, while input is disabled or when the heap refuses.
    static bool QueueEvent(int32_t inputCode, int32_t event, float x, float y, Agent* agent,
                           int32_t controllerIndex, InputMapper* targetMapper);

    // The global input switch the window's message modes flip; it starts off.
    static void SetInputEnabled(bool enabled);
    static bool IsInputEnabled();

    // The events queued since the last dispatch, in queue order.
    static const EventQueue& GetEventQueue();
    // Destroys every queued event.
    static void ClearEventQueue();
};
