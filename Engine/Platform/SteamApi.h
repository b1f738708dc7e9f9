#pragma once
// The Steamworks calls the Steam store layer makes, as an interface of our own. The real
// one binds no library: a store library on the machine counts as absent, so LoadLibrary
// answers false and the layer stays inactive. Tests give the layer a fake with scripted
// answers and notices. Main thread only.
#include <cstdint>
#include <string>

namespace plat {

// Callback ids of the three notices the layer registers for.
constexpr int kSteamUserStatsReceived = 1101;
constexpr int kSteamUserStatsStored = 1102;
constexpr int kSteamUserAchievementStored = 1103;

// Result codes the layer looks at.
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultInvalidParam = 8; // a statistic broke a constraint; values reverted

struct SteamUserStatsReceived {
    uint64_t mGameID = 0;
    int32_t mResult = 0;
};
struct SteamUserStatsStored {
    uint64_t mGameID = 0;
    int32_t mResult = 0;
};
struct SteamUserAchievementStored {
    uint64_t mGameID = 0;
    std::string mAchievementName;
    uint32_t mCurProgress = 0;
    uint32_t mMaxProgress = 0;
};

// Receives the notices of the ids it is registered for, inside RunCallbacks.
class SteamCallbackTarget {
public:
    virtual ~SteamCallbackTarget() = default;
    virtual void OnUserStatsReceived(const SteamUserStatsReceived&) {}
    virtual void OnUserStatsStored(const SteamUserStatsStored&) {}
    virtual void OnUserAchievementStored(const SteamUserAchievementStored&) {}
};

class SteamApi {
public:
    virtual ~SteamApi() = default;

    // Loads the library; false when it is absent (always, for the real one).
    virtual bool LoadLibrary() { return false; }
    virtual void FreeLibrary() {}
    // SteamAPI_Init; the library is loaded.
    virtual bool Init() { return false; }
    // Delivers pending notices to their registered targets.
    virtual void RunCallbacks() {}
    virtual void RegisterCallback(int /*id*/, SteamCallbackTarget*) {}
    virtual void UnregisterCallback(int /*id*/, SteamCallbackTarget*) {}

    // Whether SteamUser() / SteamUserStats() exist.
    virtual bool HasUser() { return false; }
    virtual bool HasUserStats() { return false; }
    virtual bool LoggedOn() { return false; }
    virtual uint64_t GetSteamID() { return 0; }
    virtual uint32_t GetAppID() { return 0; }

    virtual bool RequestCurrentStats() { return false; }
    virtual bool GetAchievement(const std::string& /*id*/, bool& /*achieved*/) { return false; }
    virtual bool SetAchievement(const std::string& /*id*/) { return false; }
    virtual bool SetStat(const std::string& /*name*/, int32_t) { return false; }
    virtual bool SetStat(const std::string& /*name*/, float) { return false; }
    virtual bool GetStat(const std::string& /*name*/, int32_t& /*out*/) { return false; }
    virtual bool GetStat(const std::string& /*name*/, float& /*out*/) { return false; }
    virtual bool StoreStats() { return false; }
    virtual bool ResetAllStats(bool /*achievementsToo*/) { return false; }

    virtual bool SetRichPresence(const std::string& /*key*/, const std::string& /*value*/) { return false; }
    virtual bool IsOverlayEnabled() { return false; }
    virtual void ActivateGameOverlayToWebPage(const std::string& /*url*/) {}
    virtual void ActivateGameOverlay(const std::string& /*dialog*/) {}
};

// The process's real interface: no library.
SteamApi& RealSteamApi();

}  // namespace plat
