#pragma once
// A DSP unit of the mix: a simple one-pole low-pass (kAudioDspLowPassSimple) or high-pass
// (kAudioDspHighPassSimple) filter with its cutoff in Hz as parameter 0. Made by
// AudioSystem::createDSPByType, added to one channel or channel group at a time (addDSP),
// freed by release. A unit on a group filters everything the group plays, children
// included. A new cutoff applies from the next mix block. A unit whose channel ended stays
// valid (unattached) until released; units must not be used after their system's release,
// which frees those still held.
#include "Platform/Audio/AudioTypes.h"

namespace plat {

class AudioDsp {
public:
    // Parameter 0 only (the cutoff in Hz, below 0 read as 0); NaN or another index is
    // kAudioInvalidArgument.
    AudioResult setParameter(int index, float value);
    AudioResult getParameter(int index, float* value);
    AudioResult getType(int* type);
    // Detaches the unit from its channel or group (unfiltered from the next block) and frees it.
    AudioResult release();

protected:
    AudioDsp() = default;
    ~AudioDsp() = default;
};

}  // namespace plat
