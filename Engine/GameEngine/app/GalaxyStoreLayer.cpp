#include "app/GalaxyStoreLayer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Platform/MonotonicClock.h"
#include "core/EngineConsole.h"

namespace {

std::string Replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

struct Achievement {
    std::string mGalaxyName;
    bool mbAchieved = false;
};

} // namespace

// The achievement states of the signed-in user and the four listeners that feed them.
class GalaxyStoreLayer::Manager final {
public:
    explicit Manager(plat::GalaxyApi& api) : mApi(api) {
        mStatsRetrieve = std::make_unique<StatsRetrieve>(*this);
        mStatsStore = std::make_unique<StatsStore>(*this);
        mAchievementChange = std::make_unique<AchievementChange>(*this);
        mAuth = std::make_unique<Auth>(*this);
        for (auto& [type, listener] : Listeners()) mApi.RegisterListener(type, listener);
    }
    // Unregistered in the registration order, each deleted after.
    void UnregisterListeners() {
        for (auto& [type, listener] : Listeners()) mApi.UnregisterListener(type, listener);
        mStatsRetrieve.reset();
        mStatsStore.reset();
        mAchievementChange.reset();
        mAuth.reset();
    }

    void OnAuthSuccess() {
        ConsolePrintf("GOG GALAXY: Authentication completed\n");
        mbWaitingForAuth = false;
        if (mApi.HasStats() && mApi.SignedIn()) mApi.RequestUserStatsAndAchievements(mApi.GetGalaxyID());
    }
    void OnAuthFailure(int32_t reason) {
        ConsolePrintf("GOG GALAXY: Failed to authenticate because of %d\n", reason);
        mbWaitingForAuth = false;
        mApi.SignIn();
    }
    void OnAuthLost() {
        ConsolePrintf("GOG GALAXY: Lost authentication\n");
        mbWaitingForAuth = true;
        mApi.SignIn();
    }
    void OnStatsRetrieved() {
        ConsolePrintf("GOG GALAXY: Stats retrieved!\n");
        RefreshAll();
    }
    void OnStatsRetrieveFailed() { ConsolePrintf("GOG GALAXY: Stats retrieve failed!\n"); }
    void OnStatStored() { ConsolePrintf("GOG GALAXY: Stat stored!\n"); }
    void OnStatStoreFailed() {
        ConsolePrintf("GOG GALAXY: Stats store failed!\n");
        RefreshAll();
    }
    void OnAchievementUnlocked(const std::string& name) {
        ConsolePrintf("GOG GALAXY: Achievement %s stored\n", name.c_str());
        FindOrAdd(name).mbAchieved = true;
    }

    Achievement& FindOrAdd(const String& id) {
        auto [it, added] = mAchievements.try_emplace(id, Achievement{Replaced(id, '.', '_'), false});
        if (added && mbStatsReady) RequestState(it->second);
        return it->second;
    }
    void RefreshAll() {
        mbStatsReady = true;
        for (auto& [id, entry] : mAchievements) RequestState(entry);
    }
    void RequestState(Achievement& entry) {
        if (!mApi.SignedIn() || entry.mGalaxyName.empty()) return;
        uint32_t unlockTime = 0;
        mApi.GetAchievement(entry.mGalaxyName, entry.mbAchieved, unlockTime, mApi.GetGalaxyID());
    }

    plat::GalaxyApi& mApi;
    std::map<String, Achievement> mAchievements;
    bool mbStatsReady = false;
    bool mbStorePending = false;
    bool mbWaitingForAuth = false;

private:
    struct StatsRetrieve final : plat::GalaxyStatsRetrieveListener {
        explicit StatsRetrieve(Manager& m) : mManager(m) {}
        void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t) override { mManager.OnStatsRetrieved(); }
        void OnUserStatsAndAchievementsRetrieveFailure(uint64_t, int32_t) override {
            mManager.OnStatsRetrieveFailed();
        }
        Manager& mManager;
    };
    struct StatsStore final : plat::GalaxyStatsStoreListener {
        explicit StatsStore(Manager& m) : mManager(m) {}
        void OnUserStatsAndAchievementsStoreSuccess() override { mManager.OnStatStored(); }
        void OnUserStatsAndAchievementsStoreFailure(int32_t) override { mManager.OnStatStoreFailed(); }
        Manager& mManager;
    };
    struct AchievementChange final : plat::GalaxyAchievementChangeListener {
        explicit AchievementChange(Manager& m) : mManager(m) {}
        void OnAchievementUnlocked(const std::string& name) override { mManager.OnAchievementUnlocked(name); }
        Manager& mManager;
    };
    struct Auth final : plat::GalaxyAuthListener {
        explicit Auth(Manager& m) : mManager(m) {}
        void OnAuthSuccess() override { mManager.OnAuthSuccess(); }
        void OnAuthFailure(int32_t reason) override { mManager.OnAuthFailure(reason); }
        void OnAuthLost() override { mManager.OnAuthLost(); }
        Manager& mManager;
    };

    std::vector<std::pair<int, plat::GalaxyListener*>> Listeners() {
        return {{plat::kGalaxyStatsRetrieveListener, mStatsRetrieve.get()},
                {plat::kGalaxyStatsStoreListener, mStatsStore.get()},
                {plat::kGalaxyAchievementChangeListener, mAchievementChange.get()},
                {plat::kGalaxyAuthListener, mAuth.get()}};
    }

    std::unique_ptr<StatsRetrieve> mStatsRetrieve;
    std::unique_ptr<StatsStore> mStatsStore;
    std::unique_ptr<AchievementChange> mAchievementChange;
    std::unique_ptr<Auth> mAuth;
};

GalaxyStoreLayer::GalaxyStoreLayer(plat::GalaxyApi& api, GalaxyCredentials credentials)
    : mApi(api), mCredentials(std::move(credentials)) {
    SetSignInClock({}, {});
}

GalaxyStoreLayer::~GalaxyStoreLayer() { Shutdown(); }

void GalaxyStoreLayer::SetSignInClock(Clock clock, Pause pause) {
    mClock = clock ? std::move(clock) : Clock([] { return double(plat::MonotonicNanoseconds()) * 1e-9; });
    mPause = pause ? std::move(pause) : Pause([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

void GalaxyStoreLayer::Prepare() {
    if (mbPrepared) return;
    mbPrepared = true;
    mbActive.store(false, std::memory_order_release);
}

void GalaxyStoreLayer::Update() {
    if (!mbPrepared) return;
    if (!mbAttempted) {
        mbAttempted = true;
        if (!mApi.LoadLibrary()) return;
        const bool initialised =
            mApi.CreateInstance() && mApi.Init(mCredentials.mClientId, mCredentials.mClientSecret) && !mApi.HasError();
        if (!initialised) {
            mApi.ResetInstance();
            mApi.FreeLibrary();
            return;
        }
        mbActive.store(true, std::memory_order_release);
        mpManager = std::make_unique<Manager>(mApi);
        // The sign-in blocks this frame; a store that never answers must not hang the game.
        mpManager->mbWaitingForAuth = true;
        mApi.SignIn();
        const double start = mClock();
        while (mpManager->mbWaitingForAuth && mClock() - start < kSignInLimitSeconds) {
            mApi.ProcessData();
            if (mpManager->mbWaitingForAuth) mPause();
        }
        mpManager->mbWaitingForAuth = false;
    }
    if (!IsActive()) return;
    if (mApi.HasInstance()) mApi.ProcessData();
    FlushStats();
}

void GalaxyStoreLayer::Shutdown() {
    if (!mbPrepared) return;
    if (IsActive() && mpManager) mpManager->UnregisterListeners();
    mpManager.reset();
    if (IsActive()) {
        mbActive.store(false, std::memory_order_release);
        mApi.FreeLibrary();
    }
    mbPrepared = false;
}

uint64_t GalaxyStoreLayer::GetUserID() const {
    if (!IsActive() || !mApi.SignedIn()) return 0;
    return mApi.GetGalaxyID();
}

bool GalaxyStoreLayer::IsReady() const { return mpManager && mpManager->mbStatsReady && mApi.SignedIn(); }

void GalaxyStoreLayer::UnlockAchievement(const String& id) {
    if (!IsReady() || !mApi.SetAchievement(id)) return;
    mpManager->mbStorePending = true;
}

void GalaxyStoreLayer::FindOrAddAchievement(const String& id) {
    if (mpManager) mpManager->FindOrAdd(id);
}

void GalaxyStoreLayer::GetAchievements(std::vector<StoreAchievement>& out) const {
    out.clear();
    if (!mpManager || !mpManager->mbStatsReady) return;
    out.reserve(mpManager->mAchievements.size());
    for (const auto& [id, entry] : mpManager->mAchievements)
        out.push_back({entry.mGalaxyName, Replaced(entry.mGalaxyName, '_', '.'), entry.mbAchieved});
}

bool GalaxyStoreLayer::SetStatInt(const String& name, int32_t value) {
    return IsReady() && mApi.SetStatInt(name, value) && !mApi.HasError();
}

bool GalaxyStoreLayer::SetStatFloat(const String& name, float value) {
    return IsReady() && mApi.SetStatFloat(name, value) && !mApi.HasError();
}

bool GalaxyStoreLayer::GetStatInt(const String& name, int32_t& out) {
    return IsReady() && mApi.GetStatInt(name, out, mApi.GetGalaxyID()) && !mApi.HasError();
}

bool GalaxyStoreLayer::GetStatFloat(const String& name, float& out) {
    return IsReady() && mApi.GetStatFloat(name, out, mApi.GetGalaxyID()) && !mApi.HasError();
}

void GalaxyStoreLayer::ResetStats(bool achievementsToo) {
    if (!IsReady() || !achievementsToo) return;
    if (!mApi.ResetStatsAndAchievements()) {
        ConsolePrintf("error resetting stats\n");
        return;
    }
    for (auto& [id, entry] : mpManager->mAchievements) entry.mbAchieved = false;
}

void GalaxyStoreLayer::SetPresence(const String&, const String& value) {
    if (!IsReady()) return;
    if (!mApi.SetRichPresence("status", value)) ConsolePrintf("error SetRichPresenceContext\n");
}

void GalaxyStoreLayer::FlushStats() {
    if (!mpManager || !mpManager->mbStorePending) return;
    mpManager->mbStorePending = !mApi.StoreStatsAndAchievements() || mApi.HasError();
}
