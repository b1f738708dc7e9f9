#pragma once
// The platform input mapper turns console pad buttons (platform codes from 4352 up)
// into ordinary input codes before they are queued. One global instance, made at
// start-up and destroyed at shutdown; main thread only.
#include <cstdint>

#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "core/String.h"

class Agent;
class InputMapper;

class PlatformInputMapper {
public:
    struct EventMapping {
        int32_t mPlatformInputCode = 0;
        int32_t mInputCode = 0;
    };

    // Makes the instance with the built-in table (66 entries; one platform code may
    // have several). Does nothing when it already exists. False when the heap refuses.
    static bool Create();
    // Frees the instance; nothing when there is none.
    static void Destroy();
    // The instance, or null.
    static PlatformInputMapper* Get();

    // For each entry whose platform code matches, in entry order, queues a raw event with
    // that entry's input code and the other arguments unchanged. Nothing while no
    // mapper exists or when no entry matches.
    static void QueueEvent(int32_t platformCode, int32_t event, float x, float y, Agent* agent,
                           int32_t controllerIndex, InputMapper* targetMapper);

    // Appends, in entry order, the platform code of every entry whose input code matches.
    void GetPlatformCodes(int32_t inputCode, DArray<int32_t>& out) const;

    const DCArray<EventMapping>& GetMappings() const { return mMappings; }

    String mName;
    DCArray<EventMapping> mMappings;
};
