#pragma once
// The GOG Galaxy calls the Galaxy store layer makes, as an interface of our own. The real
// one binds no library: a store library on the machine counts as absent, so LoadLibrary
// answers false and the layer stays inactive. Tests give the layer a fake with scripted
// answers, notifications and failures.
//
// The library reports failures by throwing; here every call that could throw answers
// false instead ("threw"), and HasError() is the error manager's "a last error is set".
// Main thread only.
#include <cstdint>
#include <string>

namespace plat {

// Listener type numbers of the registrar.
constexpr int kGalaxyAuthListener = 7;
constexpr int kGalaxyStatsRetrieveListener = 12;
constexpr int kGalaxyStatsStoreListener = 13;
constexpr int kGalaxyAchievementChangeListener = 14;

class GalaxyListener {
public:
    virtual ~GalaxyListener() = default;
};
// Type 12.
class GalaxyStatsRetrieveListener : public GalaxyListener {
public:
    virtual void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t user) = 0;
    virtual void OnUserStatsAndAchievementsRetrieveFailure(uint64_t user, int32_t reason) = 0;
};
// Type 13.
class GalaxyStatsStoreListener : public GalaxyListener {
public:
    virtual void OnUserStatsAndAchievementsStoreSuccess() = 0;
    virtual void OnUserStatsAndAchievementsStoreFailure(int32_t reason) = 0;
};
// Type 14.
class GalaxyAchievementChangeListener : public GalaxyListener {
public:
    virtual void OnAchievementUnlocked(const std::string& name) = 0;
};
// Type 7.
class GalaxyAuthListener : public GalaxyListener {
public:
    virtual void OnAuthSuccess() = 0;
    virtual void OnAuthFailure(int32_t reason) = 0;
    virtual void OnAuthLost() = 0;
};

class GalaxyApi {
public:
    virtual ~GalaxyApi() = default;

    // Loads the library; false when it is absent (always, for the real one).
    virtual bool LoadLibrary() { return false; }
    virtual void FreeLibrary() {}
    // The factory's CreateInstance, GetInstance (exists), ResetInstance.
    virtual bool CreateInstance() { return false; }
    virtual bool HasInstance() { return false; }
    virtual void ResetInstance() {}
    // The error manager: whether a last error is set.
    virtual bool HasError() { return false; }

    // Init(client id, client secret, throw exceptions).
    virtual bool Init(const std::string& /*clientId*/, const std::string& /*clientSecret*/) { return false; }
    // Delivers pending notifications to the registered listeners.
    virtual bool ProcessData() { return false; }
    virtual bool RegisterListener(int /*type*/, GalaxyListener*) { return false; }
    virtual bool UnregisterListener(int /*type*/, GalaxyListener*) { return false; }

    // The user.
    virtual bool SignIn() { return false; }
    virtual bool SignedIn() { return false; }
    virtual uint64_t GetGalaxyID() { return 0; }

    // The stats; whether the stats interface exists.
    virtual bool HasStats() { return false; }
    virtual bool RequestUserStatsAndAchievements(uint64_t /*user*/) { return false; }
    virtual bool GetAchievement(const std::string& /*name*/, bool& /*achieved*/, uint32_t& /*unlockTime*/,
                                uint64_t /*user*/) {
        return false;
    }
    virtual bool SetAchievement(const std::string& /*name*/) { return false; }
    virtual bool GetStatInt(const std::string& /*name*/, int32_t& /*out*/, uint64_t /*user*/) { return false; }
    virtual bool GetStatFloat(const std::string& /*name*/, float& /*out*/, uint64_t /*user*/) { return false; }
    virtual bool SetStatInt(const std::string& /*name*/, int32_t) { return false; }
    virtual bool SetStatFloat(const std::string& /*name*/, float) { return false; }
    virtual bool StoreStatsAndAchievements() { return false; }
    virtual bool ResetStatsAndAchievements() { return false; }

    // The friends.
    virtual bool SetRichPresence(const std::string& /*key*/, const std::string& /*value*/) { return false; }
};

// The process's real interface: no library.
GalaxyApi& RealGalaxyApi();

}  // namespace plat
