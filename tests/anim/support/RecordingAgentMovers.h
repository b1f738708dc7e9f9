#pragma once
// Stands in for movement's movers in anim's tests: records every call as one line
// ("Make cam", "Bind hero", "AddValue hero", "Update cam 0", "Enable hero off") and answers
// that the agent has a mover when it has a root node. No mover is made.
#include <string>
#include <vector>

#include "anim/AgentMovers.h"
#include "scene/Agent.h"

namespace animtest {

struct RecordingAgentMovers final : AgentMovers {
    std::vector<std::string> lines;

    bool Make(Agent& agent) override { return Record("Make", agent); }
    bool Bind(Agent& agent, PlaybackController&) override { return Record("Bind", agent); }
    void AddValue(Agent& agent, PlaybackController&, AnimationValueInterfaceBase&) override {
        Record("AddValue", agent);
    }
    void Update(Agent& agent, float step) override { Record("Update", agent, " " + std::to_string(int(step))); }
    void Enable(Agent& agent, bool enable) override { Record("Enable", agent, enable ? " on" : " off"); }

    bool Logged(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }

private:
    bool Record(const char* call, Agent& agent, const std::string& tail = std::string()) {
        lines.push_back(std::string(call) + " " + agent.mName.c_str() + tail);
        return agent.mpNode != nullptr;
    }
};

} // namespace animtest
