#include "anim/NavCamServices.h"

#include "anim/AnimationManager.h"
#include "scene/Agent.h"

namespace {

NavCamServices gRecording;
NavCamServices* gServices = &gRecording;

// The log is for tests; a running game records too, so it keeps only the newest lines.
constexpr size_t kMaxLogLines = 4096;

void Record(std::string line) {
    std::vector<std::string>& log = GetNavCamServiceLog();
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 2);
    log.push_back(std::move(line));
}

std::string AgentName(Agent* agent) { return agent ? std::string(agent->mName.c_str()) : std::string("-"); }

} // namespace

int NavCamServices::ChoreGetNumAgents(Chore*) {
    Record("Chore::GetNumAgents");
    return 0;
}

int NavCamServices::ChoreFindAgentIndex(Chore*, const String& name) {
    Record("Chore::FindAgentIndex " + std::string(name.c_str()));
    return -1;
}

Animation* NavCamServices::AttachChoreAgentInstance(ObjOwner&, Chore*, int index, Agent* agent, PlaybackController*) {
    Record("Chore::CreateAgentInstance " + std::to_string(index) + " " + AgentName(agent));
    return nullptr;
}

void NavCamServices::RemoveChoreAgentInstance(ObjOwner&) {}

void NavCamServices::ApplyAnimation(AnimationManager& manager, PlaybackController* controller, Animation* animation,
                                    int flags) {
    Record("AnimationManager::ApplyAnimation " + std::to_string(flags) + " " + AgentName(manager.mpAgent.get()));
    manager.ApplyAnimation(controller, animation, uint32_t(flags));
}

void NavCamServices::ApplyNow(AnimationManager& manager, int bits) {
    Record("AnimationManager::ApplyNow " + std::to_string(bits) + " " + AgentName(manager.mpAgent.get()));
    manager.ApplyNow(uint32_t(bits));
}

float NavCamServices::GetAverageFrameTime() { return 1.0f / 30.0f; }

void SetNavCamServices(NavCamServices* services) { gServices = services ? services : &gRecording; }

NavCamServices& GetNavCamServices() { return *gServices; }

std::vector<std::string>& GetNavCamServiceLog() {
    static std::vector<std::string> log;
    return log;
}
