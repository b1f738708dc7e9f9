#include "scene/AgentNameClashes.h"

#include "core/EngineConsole.h"
#include "core/ReportText.h"

namespace {

AgentNameClashes* gOpen = nullptr;

void Print(const String& agentName, const String& sceneName, int64_t count) {
    const String agent = ReportText(agentName), scene = ReportText(sceneName);
    if (count <= 1)
        ConsolePrintf("Agent \"%s\" of scene \"%s\" not made: the name is in use\n", agent.c_str(), scene.c_str());
    else
        ConsolePrintf("Agent \"%s\" of scene \"%s\" not made: the name is in use (%lld agents in all)\n",
                      agent.c_str(), scene.c_str(), static_cast<long long>(count));
}

} // namespace

AgentNameClashes::AgentNameClashes(const String& sceneName) : mScene(sceneName), mpOuter(gOpen) { gOpen = this; }

AgentNameClashes::~AgentNameClashes() {
    gOpen = mpOuter;
    if (mCount > 0) Print(mFirst, mScene, mCount);
}

void AgentNameClashes::Note(const String& agentName, const String& sceneName) {
    if (!gOpen || gOpen->mScene != sceneName) {
        Print(agentName, sceneName, 1);
        return;
    }
    if (gOpen->mCount++ == 0) gOpen->mFirst = agentName;
}
