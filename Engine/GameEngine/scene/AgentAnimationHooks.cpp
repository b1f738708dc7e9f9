#include "scene/AgentAnimationHooks.h"

namespace {

AgentAnimationHooks gHooks;

} // namespace

void SetAgentAnimationHooks(const AgentAnimationHooks* hooks) { gHooks = hooks ? *hooks : AgentAnimationHooks(); }

const AgentAnimationHooks& GetAgentAnimationHooks() { return gHooks; }
