#pragma once
// PlaybackValueListener: what a playback controller tells the values it feeds (the mixers'
// value records derive from it). A listener is linked into one controller's listener list
// through its own links, so telling listeners allocates nothing. Main thread only.
#include <cstdint>

#include "core/IntrusiveList.h"

class PlaybackValueListener : public ListNode<PlaybackValueListener, 0> {
public:
    virtual ~PlaybackValueListener() = default;

    // The contribution the listener mixes with changed from old to now: the controller's
    // effective contribution while it is active, 0 while it is not.
    virtual void OnContributionChanged(float oldValue, float newValue) = 0;
    // The controller's priority or additive-mix weight changed (never called for an
    // assignment of the same value).
    virtual void OnPriorityChanged(int32_t oldValue, int32_t newValue) = 0;
    virtual void OnAdditiveMixChanged(float oldValue, float newValue) = 0;
};

using PlaybackValueListenerList = IntrusiveList<PlaybackValueListener, 0>;
