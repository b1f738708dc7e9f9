#pragma once
// A SaveLoadWorld that records what the save/load manager asks of the game: the tear-down
// steps in order, event frames with their items as text, the next script, agents it is
// given, the agents that exist for ApplyAgentInfo, preference writes and render delays.
#include <map>
#include <string>
#include <vector>

#include "core/Symbol.h"
#include "resource/SaveLoadWorld.h"

namespace test {

class RecordingSaveLoadWorld : public SaveLoadWorld {
public:
    struct Frame {
        std::string source;
        std::vector<std::string> items; // "key=value" (Symbols by their text)
    };

    void StopDialogs() override { mSteps.push_back("StopDialogs"); }
    void ForgetLanguageDatabaseNames() override { mSteps.push_back("ForgetLanguageDatabaseNames"); }
    void CloseAllScenes() override { mSteps.push_back("CloseAllScenes"); }
    void ResetInputMappers() override { mSteps.push_back("ResetInputMappers"); }
    void KillControllers() override { mSteps.push_back("KillControllers"); }
    void SetNextScript(const String& name, bool loaded) override {
        mNextScript = name;
        mNextLoaded = loaded;
        ++mScriptsSet;
    }
    String GetLastScriptName() override { return mLastScript; }
    void CollectAgents(std::vector<SaveLoadAgent>& out) override { out.insert(out.end(), mAgents.begin(), mAgents.end()); }
    bool ApplyAgentInfo(const SaveGame::AgentInfo& info) override {
        if (!mExisting.count(info.mAgentName.GetCRC())) return false;
        mApplied.push_back(info);
        return true;
    }
    void BeginEventFrame(const char* source, int) override { mFrames.push_back({source, {}}); }
    void AddSymbolItem(Symbol key, Symbol value, int severity) override {
        mFrames.back().items.push_back(Text(key) + "=" + Text(value) + Severity(severity));
    }
    void AddInt64Item(Symbol key, int64_t value, int severity) override {
        mFrames.back().items.push_back(Text(key) + "=" + std::to_string(value) + Severity(severity));
    }
    void EndEventFrame() override { ++mFramesClosed; }
    double GetGameTime() override { return mGameTime; }
    void RaiseRenderDelay(int frames) override {
        if (frames > mRenderDelay) mRenderDelay = frames;
    }
    bool SavePrefs() override {
        ++mPrefsSaves;
        return true;
    }

    std::vector<std::string> mSteps;
    std::vector<Frame> mFrames;
    int mFramesClosed = 0;
    String mNextScript;
    bool mNextLoaded = false;
    int mScriptsSet = 0;
    String mLastScript;
    std::vector<SaveLoadAgent> mAgents;
    std::map<uint64_t, bool> mExisting;
    std::vector<SaveGame::AgentInfo> mApplied;
    double mGameTime = 0.0;
    int mRenderDelay = 0;
    int mPrefsSaves = 0;

private:
    static std::string Text(Symbol s) { return std::string(s.DisplayText().c_str()); }
    static std::string Severity(int severity) { return severity == 10 ? "" : " (severity " + std::to_string(severity) + ")"; }
};

} // namespace test
