#include "anim/AgentMovers.h"

namespace {

AgentMovers gNoMovers;
AgentMovers* gAgentMovers = &gNoMovers;

} // namespace

void SetAgentMovers(AgentMovers* movers) { gAgentMovers = movers ? movers : &gNoMovers; }

AgentMovers& GetAgentMovers() { return *gAgentMovers; }
