#pragma once
// A node of the mix tree: the channels and groups under it play through it, so volumes
// multiply down the tree and a mute silences the whole subtree. The master group is the
// root; it cannot be released or moved.
#include "Platform/Audio/AudioTypes.h"

namespace plat {

class AudioChannelGroup {
public:
    // Moves `child` (with everything under it) under this group. A group cannot go under
    // itself or its own subtree, and the master cannot move: kAudioInvalidArgument.
    AudioResult addGroup(AudioChannelGroup* child);
    AudioResult getParentGroup(AudioChannelGroup** parent);
    // Linear volume, 0 or more (negative values read as 0).
    AudioResult setVolume(float volume);
    AudioResult getVolume(float* volume);
    AudioResult setMute(bool mute);
    AudioResult getMute(bool* mute);
    // The name given at creation ("master" for the master), cut to fit `length` bytes.
    AudioResult getName(char* name, int length);
    // Channels directly in this group.
    AudioResult getNumChannels(int* count);
    // Puts a filter unit on the group: it filters everything the group plays, its child
    // groups included. `connection`, when given, receives null.
    AudioResult addDSP(AudioDsp* dsp, AudioDspConnection** connection);
    // Hands its channels and child groups to the master group and frees the group.
    AudioResult release();

protected:
    AudioChannelGroup() = default;
    ~AudioChannelGroup() = default;
};

}  // namespace plat
