#pragma once
// A platform object whose answers the test sets and whose calls it sees, for the script
// functions that ask the platform.
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "app/Platform.h"
#include "script/ScriptObject.h"
#include "script/ScriptThread.h"

namespace test {

struct FakePlatform : Platform {
    // Answers.
    bool mbStorage = true;
    bool mbSignedIn = true;
    bool mbOnline = false;
    bool mbRunningFromPack = false;
    String mMachineID = "1234";
    String mUserID;
    String mLanguage = "english";
    bool mbRegistryWrites = true;
    std::map<std::pair<std::string, std::string>, std::string> mRegistry;
    std::map<std::string, int32_t> mIntStats;
    std::map<std::string, float> mFloatStats;
    // How UpdateAchievementList answers: a table at once, or the thread put to sleep and
    // kept (mSleeper) for the test to wake.
    bool mbSleepOnAchievements = false;

    // What was asked.
    std::vector<std::string> mCalls;
    std::vector<std::pair<std::string, int32_t>> mIntWrites;
    std::vector<std::pair<std::string, float>> mFloatWrites;
    std::vector<std::string> mAskedAchievements;
    std::vector<bool> mThreadGiven; // per thread-handing call: whether a thread came
    Ptr<ScriptObject> mSleeper;

    void GetSystemInfo(PlatformSystemInfo& info) override {
        info.mDeviceType = "PC";
        info.mDeviceName = "testhost";
    }
    bool IsConnectedToInternet() override { return mbOnline; }
    void RequestSession(bool start, Ptr<ScriptObject> thread) override {
        mCalls.push_back(start ? "RequestSession(true)" : "RequestSession(false)");
        mThreadGiven.push_back(thread != nullptr);
    }
    bool IsStorageAvailable() override { return mbStorage; }
    bool IsUserSignedIn() override { return mbSignedIn; }
    void OpenURL(const String& url) override { mCalls.push_back("OpenURL(" + url + ")"); }
    void OpenStore(const String& product) override { mCalls.push_back("OpenStore(" + product + ")"); }
    String GetMachineID() override { return mMachineID; }
    String GetUserID() override { return mUserID; }
    String GetSystemLanguage() override { return mLanguage; }
    bool IsRunningFromPack() override { return mbRunningFromPack; }
    bool SetRegistryString(const String& key, const String& name, const String& value) override {
        mCalls.push_back("SetRegistryString(" + key + "," + name + "," + value + ")");
        if (!mbRegistryWrites) return false;
        mRegistry[{key, name}] = value;
        return true;
    }
    bool GetRegistryString(const String& key, const String& name, String& out) override {
        auto it = mRegistry.find({key, name});
        if (it == mRegistry.end()) return false;
        out = it->second;
        return true;
    }
    void UnlockAchievement(const String& id) override { mCalls.push_back("UnlockAchievement(" + id + ")"); }
    bool SetStatInt(const String& name, int32_t value) override {
        mIntWrites.emplace_back(name, value);
        return true;
    }
    bool SetStatFloat(const String& name, float value) override {
        mFloatWrites.emplace_back(name, value);
        return true;
    }
    bool GetStatInt(const String& name, int32_t& out) override {
        auto it = mIntStats.find(name);
        if (it == mIntStats.end()) return false;
        out = it->second;
        return true;
    }
    bool GetStatFloat(const String& name, float& out) override {
        auto it = mFloatStats.find(name);
        if (it == mFloatStats.end()) return false;
        out = it->second;
        return true;
    }
    void ResetStatsAndAchievements(bool achievementsToo) override {
        mCalls.push_back(achievementsToo ? "ResetStatsAndAchievements(true)" : "ResetStatsAndAchievements(false)");
    }
    void UpdateAchievementList(lua_State* L, Ptr<ScriptObject> thread, const std::vector<String>* ids) override {
        mCalls.push_back(ids ? "UpdateAchievementList(list)" : "UpdateAchievementList()");
        mThreadGiven.push_back(thread != nullptr);
        if (ids)
            for (const String& id : *ids) mAskedAchievements.push_back(id);
        if (mbSleepOnAchievements && thread) {
            ScriptThreadSleep(thread.get());
            mSleeper = thread;
            return;
        }
        PushTable(L);
    }
    void StartExternalPlatforms() override { mCalls.push_back("StartExternalPlatforms"); }
    void OpenAchievementUI() override {
        mCalls.push_back("OpenAchievementUI");
        mThreadGiven.push_back(false);
    }
    void SetUserContext(const String& key, const String& value) override {
        mCalls.push_back("SetUserContext(" + key + "," + value + ")");
    }

    // {name = {id, achieved}} for every asked name: id "id_<name>", achieved when the
    // name starts with "got".
    void PushTable(lua_State* L) const {
        lua_newtable(L);
        for (const std::string& name : mAskedAchievements) {
            lua_pushstring(L, name.c_str());
            lua_newtable(L);
            lua_pushstring(L, ("id_" + name).c_str());
            lua_setfield(L, -2, "id");
            lua_pushboolean(L, name.rfind("got", 0) == 0);
            lua_setfield(L, -2, "achieved");
            lua_settable(L, -3);
        }
    }

    // Wakes the sleeping thread with the table, as a platform answering later does.
    void WakeWithTable() {
        lua_State* main = ScriptManager::GetState();
        Ptr<ScriptObject> thread = std::move(mSleeper);
        PushTable(main);
        ScriptThreadWake(thread.get(), 1);
    }
};

} // namespace test
