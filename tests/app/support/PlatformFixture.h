#pragma once
// A scratch home for platform tests: the XDG folders in a fresh folder, the locale
// variables cleared, an executable at <root>/games/Adventure/GameEngine, the resource
// registries up, and everything the platform touches undone afterwards.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/GameEngine.h"
#include "app/Platform_PC.h"
#include "app/StoreLayer.h"
#include "platform/support/ScratchFolder.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"

namespace test {

// A store platform whose answers and calls the test sees.
struct FakeStoreLayer : StoreLayer {
    bool mbActive = false;
    uint64_t mUserID = 0;
    bool mbTakesPages = false;
    int mPrepared = 0;
    int mShutDown = 0;
    std::vector<String> mPages;
    std::vector<String> mAskedAchievements;
    std::vector<StoreAchievement> mAchievements;

    void Prepare() override { ++mPrepared; }
    void Shutdown() override { ++mShutDown; }
    bool IsActive() const override { return mbActive; }
    uint64_t GetUserID() const override { return mUserID; }
    bool OpenOverlayWebPage(const String& url) override {
        mPages.push_back(url);
        return mbTakesPages;
    }
    // A name not known yet joins the list, not achieved.
    void FindOrAddAchievement(const String& name) override {
        mAskedAchievements.push_back(name);
        for (const StoreAchievement& a : mAchievements)
            if (a.mName == name) return;
        mAchievements.push_back({name, "id_" + name, false});
    }
    void GetAchievements(std::vector<StoreAchievement>& out) const override { out = mAchievements; }
};

class PlatformFixture : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        for (const char* name : kLocaleVariables) {
            const char* v = std::getenv(name);
            mSavedLocale.emplace_back(v != nullptr, v ? v : "");
            ::unsetenv(name);
        }
        GameEngine::ResetForTest();
        mExecutable = Path("games/Adventure/GameEngine");
        GameEngine::SetExecutablePath(mExecutable.c_str());
        ResourceLogicalLocation::InitializeRegistry();
    }
    void TearDown() override {
        // The test's store layers live on its stack and are gone by now: put the inert
        // ones back before the platform's destructor shuts the layers down.
        InstallSteamLayer(nullptr);
        InstallGalaxyLayer(nullptr);
        Platform::Destroy(); // drops its locations before they go
        ResourceFramer::Destroy();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        GameEngine::ResetForTest();
        for (size_t i = 0; i < mSavedLocale.size(); ++i) {
            if (mSavedLocale[i].first)
                ::setenv(kLocaleVariables[i], mSavedLocale[i].second.c_str(), 1);
            else
                ::unsetenv(kLocaleVariables[i]);
        }
        ScratchFolder::TearDown();
    }

    // The platform object, as the engine makes it.
    Platform_PC& PC() {
        Platform::Create();
        return static_cast<Platform_PC&>(*Platform::Get());
    }

    std::string SettingsFile() const { return Path("config/Quillmark Games/settings.txt"); }
    std::string UserBase() const { return Path("data/Quillmark Games/"); }

    std::string mExecutable;
    // Store layers for tests to install; they outlive the platform object.
    FakeStoreLayer mSteam;
    FakeStoreLayer mGalaxy;

private:
    static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> mSavedLocale;
};

} // namespace test
