#pragma once
// The walk animator's module: its attach step and its file's defaults, and the seam
// through which a chore in an animation slot is played (the chore layer fills it; until
// then a chore leaves its slot empty, as an unloadable value does). The walk animator's
// own operations are declared with its record (WalkAnimator.h) and defined here.
// See docs/movement.md. Main thread only.
#include <cstdint>

#include "core/Ptr.h"

class Agent;
class Animation;
class Chore;
class PlaybackController;
class PropertySet;
class ResourceConcreteLocation;

// Plays chore (the object its handle yields) under controller at priority with the chore
// agent "default" mapped to agent's name; answers the animation of agent's instance of
// the chore, null when the chore has none for it.
using WalkAnimatorChorePlayer = Animation* (*)(Chore* chore, PlaybackController* controller, int32_t priority,
                                               Agent* agent);
// Installs the chore player (null: chores leave their slots empty).
void SetWalkAnimatorChorePlayer(WalkAnimatorChorePlayer player);

// The module file's name and its 22 keys with their defaults (docs/movement.md).
constexpr const char* kWalkAnimatorModuleFile = "module_walk_animator.prop";
void MakeWalkAnimatorModuleDefaults(PropertySet& set);
// Writes the defaults into the module file of location; false when it could not be written.
bool WriteWalkAnimatorModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
// Fills the walk animator's attach step and its module file's defaults writer.
void RegisterWalkAnimatorModule();
