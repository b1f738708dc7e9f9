#include "app/SteamStoreLayer.h"

#include <cstdio>

namespace {
// SetRichPresence formats into buffers of these sizes.
constexpr size_t kPresenceKeyBuffer = 64;
constexpr size_t kPresenceValueBuffer = 256;
constexpr uint64_t kAppIdMask = 0xFFFFFF;

std::string Cut(const String& text, size_t buffer) {
    char out[kPresenceValueBuffer];
    std::snprintf(out, buffer, "%s", text.c_str());
    return out;
}
} // namespace

// The achievement states of the logged-on user and the three callbacks that feed them.
class SteamStoreLayer::Manager final : public plat::SteamCallbackTarget {
public:
    explicit Manager(plat::SteamApi& api) : mApi(api) {
        for (int id : kCallbacks) mApi.RegisterCallback(id, this);
        mGameID = mApi.GetAppID() & kAppIdMask;
        if (mApi.HasUser() && mApi.HasUserStats() && mApi.LoggedOn()) mApi.RequestCurrentStats();
    }
    ~Manager() override {
        for (int id : kCallbacks) mApi.UnregisterCallback(id, this);
    }

    void OnUserStatsReceived(const plat::SteamUserStatsReceived& notice) override {
        if (notice.mGameID != mGameID || notice.mResult != plat::kSteamResultOK) return;
        mbStatsReceived = true;
        for (auto& [id, achieved] : mAchievements) mApi.GetAchievement(id, achieved);
    }
    void OnUserStatsStored(const plat::SteamUserStatsStored& notice) override {
        // The server reverted values that broke a constraint: read every state again.
        if (notice.mGameID == mGameID && notice.mResult == plat::kSteamResultInvalidParam)
            OnUserStatsReceived({mGameID, plat::kSteamResultOK});
    }
    void OnUserAchievementStored(const plat::SteamUserAchievementStored& notice) override {
        if (notice.mGameID != mGameID) return;
        if (notice.mCurProgress != 0 || notice.mMaxProgress != 0) return; // progress only
        FindOrAdd(notice.mAchievementName) = true;
    }

    bool& FindOrAdd(const String& id) {
        auto [it, added] = mAchievements.try_emplace(id, false);
        if (added && mbStatsReceived) mApi.GetAchievement(id, it->second);
        return it->second;
    }

    static constexpr int kCallbacks[] = {plat::kSteamUserStatsReceived, plat::kSteamUserStatsStored,
                                         plat::kSteamUserAchievementStored};
    plat::SteamApi& mApi;
    uint64_t mGameID = 0;
    std::map<String, bool> mAchievements;
    bool mbStatsReceived = false;
    bool mbStorePending = false;
};

SteamStoreLayer::SteamStoreLayer(plat::SteamApi& api) : mApi(api) {}

SteamStoreLayer::~SteamStoreLayer() { Shutdown(); }

void SteamStoreLayer::Prepare() {
    if (mbPrepared) return;
    mbPrepared = true;
    mbActive.store(false, std::memory_order_release);
}

void SteamStoreLayer::Update() {
    if (!mbPrepared) return;
    if (!mbAttempted) {
        mbAttempted = true;
        const bool loaded = mApi.LoadLibrary();
        if (loaded && mApi.Init()) {
            mbActive.store(true, std::memory_order_release);
            mpManager = std::make_unique<Manager>(mApi);
        } else if (loaded) {
            mApi.FreeLibrary();
        }
    }
    if (!IsActive()) return;
    mApi.RunCallbacks();
    FlushStats();
}

void SteamStoreLayer::Shutdown() {
    if (!mbPrepared) return;
    mpManager.reset();
    if (IsActive()) {
        mbActive.store(false, std::memory_order_release);
        mApi.FreeLibrary();
    }
    mbPrepared = false;
}

uint64_t SteamStoreLayer::GetUserID() const {
    if (!IsActive() || !mApi.HasUser() || !mApi.LoggedOn()) return 0;
    return mApi.GetSteamID();
}

bool SteamStoreLayer::IsReady() const { return mpManager && mpManager->mbStatsReceived; }

bool SteamStoreLayer::OpenOverlayWebPage(const String& url) {
    if (!IsReady() || !mApi.IsOverlayEnabled()) return false;
    mApi.ActivateGameOverlayToWebPage(url);
    return true;
}

void SteamStoreLayer::OpenAchievementOverlay() {
    if (IsReady()) mApi.ActivateGameOverlay("Achievements");
}

void SteamStoreLayer::UnlockAchievement(const String& id) {
    if (!IsReady()) return;
    mApi.SetAchievement(id);
    mpManager->mbStorePending = true;
}

void SteamStoreLayer::FindOrAddAchievement(const String& id) {
    if (mpManager) mpManager->FindOrAdd(id);
}

void SteamStoreLayer::GetAchievements(std::vector<StoreAchievement>& out) const {
    out.clear();
    if (!IsReady()) return;
    out.reserve(mpManager->mAchievements.size());
    for (const auto& [id, achieved] : mpManager->mAchievements) out.push_back({id, id, achieved});
}

bool SteamStoreLayer::SetStatInt(const String& name, int32_t value) { return IsReady() && mApi.SetStat(name, value); }
bool SteamStoreLayer::SetStatFloat(const String& name, float value) { return IsReady() && mApi.SetStat(name, value); }
bool SteamStoreLayer::GetStatInt(const String& name, int32_t& out) { return IsReady() && mApi.GetStat(name, out); }
bool SteamStoreLayer::GetStatFloat(const String& name, float& out) { return IsReady() && mApi.GetStat(name, out); }

void SteamStoreLayer::ResetStats(bool achievementsToo) {
    if (!IsReady()) return;
    if (!mApi.ResetAllStats(achievementsToo) || !achievementsToo) return;
    for (auto& [id, achieved] : mpManager->mAchievements) achieved = false;
}

void SteamStoreLayer::SetPresence(const String& key, const String& value) {
    if (!IsReady()) return;
    mApi.SetRichPresence(Cut(key, kPresenceKeyBuffer), Cut(value, kPresenceValueBuffer));
}

void SteamStoreLayer::FlushStats() {
    if (!mpManager || !mpManager->mbStorePending) return;
    mpManager->mbStorePending = !mApi.StoreStats();
}
