#pragma once
// The animation script functions (family kFamilyAnimations): inspect and clear animation
// resources and play an animation on an agent. An animation argument is a resource name
// ("anm" added when missing) or the proxy of a record; an agent argument a name or an
// agent's proxy (ScriptArgToAgent). Playing creates a controller named after the
// animation, binds the animation through the agent's AnimationManager (made on demand) to
// every target and plays it; the manager's set keeps the controller alive, the function
// keeps no reference of its own. AnimationAddLuaEntry appends a script-described value
// (anim/LuaAnimatedValue.h). See docs/animation-manager.md. Main thread only.
class Agent;
class Animation;
class PlaybackController;

// Plays animation on agent as the playing functions do; null (nothing played) without an
// agent with a node or an animation. The caller takes a reference at once.
PlaybackController* PlayAnimationOnAgent(Agent* agent, Animation* animation, int priority, bool looping);

void AddAnimationScriptFunctions();
