#pragma once
// Chores in the walk animator's slots: the chore plays on the slot's controller with the
// chore agent "default" standing for the walking agent. Main thread only.
#include <cstdint>

class Agent;
class Animation;
class Chore;
class PlaybackController;

// Plays chore on controller at priority, "default" remapped to agent's name;
// answers the animation of agent's instance in it, or null when the chore has none for it.
Animation* PlayChoreInWalkSlot(Chore* chore, PlaybackController* controller, int32_t priority, Agent* agent);
// Gives the walk animator PlayChoreInWalkSlot as its chore player.
void InstallChoreWalkAnimatorPlayer();
