#pragma once
// The Agents family's functions that reach the modules animating, drawing and moving an
// agent: its playback controllers and their highest priority, its skeleton instance's rest
// data, whether its mesh draws alpha-blended, the agent carrying its scene's camera, and
// its mover. anim's parts come through AgentAnimationHooks. Main thread only.

// Adds AgentGetControllers, AgentGetPriorityOfHighestPriorityContoller (so spelled),
// AgentResetSkeletonHomogenousInfo, AgentHasAlphaBlendedTexture, AgentGetCamera and
// AgentEnableMover to the Agents family.
void AddAgentControllerScriptFunctions();
