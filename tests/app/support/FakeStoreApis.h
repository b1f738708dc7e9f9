#pragma once
// Fake store interfaces for the store layers: scripted answers, notices and failures,
// and a log of every call (shared by both fakes when a test gives them one log).
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/GalaxyApi.h"
#include "Platform/SteamApi.h"

namespace test {

using CallLog = std::vector<std::string>;

class FakeSteamApi : public plat::SteamApi {
public:
    explicit FakeSteamApi(CallLog* log = nullptr) : mpLog(log ? log : &mOwnLog) {}

    bool LoadLibrary() override { return Note("steam LoadLibrary"), mbLibrary; }
    void FreeLibrary() override { Note("steam FreeLibrary"); }
    bool Init() override { return Note("steam Init"), mbInit; }
    void RunCallbacks() override {
        Note("steam RunCallbacks");
        std::deque<Notice> due;
        due.swap(mNotices);
        for (Notice& n : due) {
            auto it = mTargets.find(n.mId);
            if (it == mTargets.end()) continue;
            if (n.mId == plat::kSteamUserStatsReceived) it->second->OnUserStatsReceived({n.mGameID, n.mResult});
            if (n.mId == plat::kSteamUserStatsStored) it->second->OnUserStatsStored({n.mGameID, n.mResult});
            if (n.mId == plat::kSteamUserAchievementStored)
                it->second->OnUserAchievementStored({n.mGameID, n.mName, n.mCur, n.mMax});
        }
    }
    void RegisterCallback(int id, plat::SteamCallbackTarget* target) override {
        mRegistered.push_back(id);
        mTargets[id] = target;
    }
    void UnregisterCallback(int id, plat::SteamCallbackTarget* target) override {
        mUnregistered.push_back(id);
        if (mTargets[id] == target) mTargets.erase(id);
    }
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool LoggedOn() override { return mbLoggedOn; }
    uint64_t GetSteamID() override { return mSteamID; }
    uint32_t GetAppID() override { return mAppID; }
    bool RequestCurrentStats() override { return Note("steam RequestCurrentStats"), true; }
    bool GetAchievement(const std::string& id, bool& achieved) override {
        mQueried.push_back(id);
        auto it = mServer.find(id);
        if (it == mServer.end()) return false;
        achieved = it->second;
        return true;
    }
    bool SetAchievement(const std::string& id) override {
        mSetAchievements.push_back(id);
        return true;
    }
    bool SetStat(const std::string& name, int32_t v) override { return Note("steam SetStat " + name), mIntStats[name] = v, true; }
    bool SetStat(const std::string& name, float v) override { return Note("steam SetStat " + name), mFloatStats[name] = v, true; }
    bool GetStat(const std::string& name, int32_t& out) override {
        auto it = mIntStats.find(name);
        return it != mIntStats.end() && (out = it->second, true);
    }
    bool GetStat(const std::string& name, float& out) override {
        auto it = mFloatStats.find(name);
        return it != mFloatStats.end() && (out = it->second, true);
    }
    bool StoreStats() override { return Note("steam StoreStats"), mbStoreSucceeds; }
    bool ResetAllStats(bool achievementsToo) override {
        Note(std::string("steam ResetAllStats ") + (achievementsToo ? "true" : "false"));
        return mbResetSucceeds;
    }
    bool SetRichPresence(const std::string& key, const std::string& value) override {
        mPresence.emplace_back(key, value);
        return true;
    }
    bool IsOverlayEnabled() override { return mbOverlay; }
    void ActivateGameOverlayToWebPage(const std::string& url) override { mOverlays.push_back("page " + url); }
    void ActivateGameOverlay(const std::string& dialog) override { mOverlays.push_back(dialog); }

    // Queues a notice for the next RunCallbacks.
    void Post(int id, uint64_t gameID, int32_t result, std::string name = {}, uint32_t cur = 0, uint32_t max = 0) {
        mNotices.push_back({id, gameID, result, std::move(name), cur, max});
    }
    // The statistics arrive for this game.
    void PostStatsReceived() { Post(plat::kSteamUserStatsReceived, mAppID & 0xFFFFFF, plat::kSteamResultOK); }

    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : *mpLog) n += c == call;
        return n;
    }

    bool mbLibrary = true;
    bool mbInit = true;
    bool mbLoggedOn = true;
    bool mbStoreSucceeds = true;
    bool mbResetSucceeds = true;
    bool mbOverlay = true;
    uint64_t mSteamID = 76561197960287930ull;
    uint32_t mAppID = 0x7A123456; // only the low 24 bits are the game's
    std::map<std::string, bool> mServer;
    std::map<std::string, int32_t> mIntStats;
    std::map<std::string, float> mFloatStats;
    std::vector<int> mRegistered, mUnregistered;
    std::vector<std::string> mQueried, mSetAchievements, mOverlays;
    std::vector<std::pair<std::string, std::string>> mPresence;
    CallLog* mpLog;

private:
    struct Notice {
        int mId;
        uint64_t mGameID;
        int32_t mResult;
        std::string mName;
        uint32_t mCur, mMax;
    };
    void Note(const std::string& call) { mpLog->push_back(call); }
    CallLog mOwnLog;
    std::map<int, plat::SteamCallbackTarget*> mTargets;
    std::deque<Notice> mNotices;
};

class FakeGalaxyApi : public plat::GalaxyApi {
public:
    enum class Answer { kNone, kSuccess, kFailure };

    explicit FakeGalaxyApi(CallLog* log = nullptr) : mpLog(log ? log : &mOwnLog) {}

    bool LoadLibrary() override { return Note("galaxy LoadLibrary"), mbLibrary; }
    void FreeLibrary() override { Note("galaxy FreeLibrary"); }
    bool CreateInstance() override { return Note("galaxy CreateInstance"), mbInstance = true; }
    bool HasInstance() override { return mbInstance; }
    void ResetInstance() override {
        Note("galaxy ResetInstance");
        mbInstance = false;
    }
    bool HasError() override { return mbError; }
    // The credentials must have the shape of real ones.
    bool Init(const std::string& id, const std::string& secret) override {
        Note("galaxy Init");
        mClientId = id;
        mClientSecret = secret;
        if (mbInitThrows || !IsClientId(id) || !IsClientSecret(secret)) return false;
        if (mbInitLeavesError) mbError = true;
        return true;
    }
    bool ProcessData() override {
        Note("galaxy ProcessData");
        if (mpNow) *mpNow += 1.0;
        std::deque<std::function<void()>> due;
        due.swap(mPending);
        for (auto& deliver : due) deliver();
        return true;
    }
    bool RegisterListener(int type, plat::GalaxyListener* l) override {
        mRegistered.push_back(type);
        mListeners[type] = l;
        return true;
    }
    bool UnregisterListener(int type, plat::GalaxyListener* l) override {
        mUnregistered.push_back(type);
        if (mListeners[type] == l) mListeners.erase(type);
        return true;
    }
    bool SignIn() override {
        Note("galaxy SignIn");
        const Answer answer = mSignInAnswers.empty() ? Answer::kNone : mSignInAnswers.front();
        if (!mSignInAnswers.empty()) mSignInAnswers.pop_front();
        if (answer == Answer::kSuccess) {
            mPending.push_back([this] {
                mbSignedIn = true;
                Auth()->OnAuthSuccess();
            });
        } else if (answer == Answer::kFailure) {
            mPending.push_back([this] { Auth()->OnAuthFailure(3); });
        }
        return true;
    }
    bool SignedIn() override { return mbSignedIn; }
    uint64_t GetGalaxyID() override { return mbSignedIn ? mGalaxyID : 0; }
    bool HasStats() override { return true; }
    bool RequestUserStatsAndAchievements(uint64_t user) override {
        Note("galaxy RequestUserStatsAndAchievements " + std::to_string(user));
        if (mbStatsAnswer)
            mPending.push_back([this, user] {
                static_cast<plat::GalaxyStatsRetrieveListener*>(mListeners[plat::kGalaxyStatsRetrieveListener])
                    ->OnUserStatsAndAchievementsRetrieveSuccess(user);
            });
        return true;
    }
    bool GetAchievement(const std::string& name, bool& achieved, uint32_t& time, uint64_t) override {
        mQueried.push_back(name);
        time = 12345;
        auto it = mServer.find(name);
        if (it != mServer.end()) achieved = it->second;
        return true;
    }
    bool SetAchievement(const std::string& name) override {
        mSetAchievements.push_back(name);
        return true;
    }
    bool GetStatInt(const std::string& name, int32_t& out, uint64_t) override {
        auto it = mIntStats.find(name);
        if (it != mIntStats.end()) out = it->second;
        return true;
    }
    bool GetStatFloat(const std::string& name, float& out, uint64_t) override {
        auto it = mFloatStats.find(name);
        if (it != mFloatStats.end()) out = it->second;
        return true;
    }
    bool SetStatInt(const std::string& name, int32_t v) override { return Note("galaxy SetStatInt " + name), mIntStats[name] = v, true; }
    bool SetStatFloat(const std::string& name, float v) override { return Note("galaxy SetStatFloat " + name), mFloatStats[name] = v, true; }
    bool StoreStatsAndAchievements() override { return Note("galaxy StoreStatsAndAchievements"), !mbStoreThrows; }
    bool ResetStatsAndAchievements() override { return Note("galaxy ResetStatsAndAchievements"), !mbResetThrows; }
    bool SetRichPresence(const std::string& key, const std::string& value) override {
        if (mbPresenceThrows) return false;
        mPresence.emplace_back(key, value);
        return true;
    }

    // Delivers a notification at the next ProcessData.
    void Later(std::function<void()> deliver) { mPending.push_back(std::move(deliver)); }
    plat::GalaxyListener* Listener(int type) { return mListeners[type]; }
    plat::GalaxyAuthListener* Auth() {
        return static_cast<plat::GalaxyAuthListener*>(mListeners[plat::kGalaxyAuthListener]);
    }
    plat::GalaxyStatsStoreListener* StoreListener() {
        return static_cast<plat::GalaxyStatsStoreListener*>(mListeners[plat::kGalaxyStatsStoreListener]);
    }
    plat::GalaxyAchievementChangeListener* AchievementListener() {
        return static_cast<plat::GalaxyAchievementChangeListener*>(mListeners[plat::kGalaxyAchievementChangeListener]);
    }
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : *mpLog) n += c == call;
        return n;
    }
    static bool IsClientId(const std::string& id) {
        return id.size() == 17 && id.find_first_not_of("0123456789") == std::string::npos;
    }
    static bool IsClientSecret(const std::string& s) {
        return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    }

    bool mbLibrary = true;
    bool mbInstance = false;
    bool mbInitThrows = false;
    bool mbInitLeavesError = false;
    bool mbError = false;
    bool mbSignedIn = false;
    bool mbStatsAnswer = true;
    bool mbStoreThrows = false;
    bool mbResetThrows = false;
    bool mbPresenceThrows = false;
    uint64_t mGalaxyID = 48000000000000001ull;
    double* mpNow = nullptr; // advanced by one second per ProcessData when set
    std::deque<Answer> mSignInAnswers{Answer::kSuccess};
    std::string mClientId, mClientSecret;
    std::map<std::string, bool> mServer;
    std::map<std::string, int32_t> mIntStats;
    std::map<std::string, float> mFloatStats;
    std::vector<int> mRegistered, mUnregistered;
    std::vector<std::string> mQueried, mSetAchievements;
    std::vector<std::pair<std::string, std::string>> mPresence;
    CallLog* mpLog;

private:
    void Note(const std::string& call) { mpLog->push_back(call); }
    CallLog mOwnLog;
    std::map<int, plat::GalaxyListener*> mListeners;
    std::deque<std::function<void()>> mPending;
};

} // namespace test
