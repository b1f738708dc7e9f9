#pragma once
// Set<Ptr<PlaybackController>>: the set of counted controllers that the per-agent records
// (AnimationManager, WalkAnimator's peers, Mover) hold. Each element holds one reference;
// copying the set takes one more per controller, destroying it gives them back.
//
// Ptr<PlaybackController> is described as "Ptr<PlaybackController>" with flag 0x1: a
// controller pointer is never stored. So a stored set is its count and, per element, only
// the stream's element framing; reading makes a null pointer per element, which the set
// keeps once. Code walking a set therefore skips null entries.
#include "anim/PlaybackController.h"
#include "core/Ptr.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

template <> struct MetaClassTraits<Ptr<PlaybackController>> {
    static constexpr const char* kName = "Ptr<PlaybackController>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

using ControllerSet = Set<Ptr<PlaybackController>>;
