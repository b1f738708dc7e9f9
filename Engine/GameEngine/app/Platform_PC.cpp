#include "app/Platform_PC.h"

#include <chrono>
#include <cstdlib>

extern "C" {
#include <lua.h>
}

#include "Platform/InternetCheck.h"
#include "Platform/KeyboardState.h"
#include "Platform/MachineIdentity.h"
#include "Platform/MessageBox.h"
#include "Platform/PlatformFiles.h"
#include "Platform/ProcessEnd.h"
#include "Platform/SettingsStore.h"
#include "Platform/SystemFolders.h"
#include "Platform/SystemInfo.h"
#include "Platform/SystemLanguage.h"
#include "Platform/UrlOpener.h"
#include "app/GameEngine.h"
#include "app/InputCodes.h"
#include "app/StoreLayer.h"
#include "app/SystemInformation.h"
#include "core/CRC32.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

// The maker's web site, asked by the internet check.
constexpr const char* kMakerHost = "www.quillmarkgames.com";
// Long enough for a slow resolver, short enough not to stall the frame for long.
constexpr std::chrono::milliseconds kInternetCheckTimeout{3000};
// A stored text this long or longer reads as absent, as from a registry read into a
// 1024-byte buffer.
constexpr size_t kMaxReadBytes = 1024;

plat::SettingsStore Store() { return plat::SettingsStore(plat::SettingsStore::DefaultPath()); }

bool ReadStoreText(std::string_view group, std::string_view name, std::string* out) {
    std::string text;
    if (!Store().GetString(group, name, &text) || text.size() >= kMaxReadBytes) return false;
    *out = std::move(text);
    return true;
}

// The file-name part of the executable's path, the group of its own settings.
std::string ExecutableFileName() {
    const std::string path = GameEngine::GetExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the folder that holds the executable; empty without a path.
std::string ExecutableFolderName() {
    std::string folder = GameEngine::GetExecutablePath();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t last = folder.rfind('/');
    return last == std::string::npos ? folder : folder.substr(last + 1);
}

// One plain folder name: a stored name must not lead the user's data elsewhere.
bool IsPlainFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The location of a folder made as needed; null when it cannot be made, so that nothing
// is later written into a folder that is not there.
Ptr<ResourceConcreteLocation> LocationOfFolder(const Symbol& name, const String& path) {
    if (path.empty() || !plat::MakeFolder(path.c_str())) return nullptr;
    return ResourceConcreteLocation_Directory::FindOrCreate(name, path, true);
}

String DecimalText(uint64_t value) { return String::Format("%llu", static_cast<unsigned long long>(value)); }

} // namespace

String Platform_PC::FatalErrorText(int32_t code) {
    switch (code) {
    case 1:
        return "Could not initialize Direct3D.\nMake sure you have current video drivers and\nclose any other "
               "applications that might be running.\nYou will need a video card that supports at least pixel "
               "shader version 1.2.\n";
    case 2:
        return "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any "
               "other applications that might be running.\n";
    case 3:
        return "Could not load game data!\nMake sure you are running the application from the\ndirectory it was "
               "installed to.\n";
    default:
        return String::Format("Unknown error has occured: %d", code);
    }
}

String Platform_PC::MachineIDFromTexts(const std::vector<std::string>& texts) {
    uint32_t crc = 0;
    for (const std::string& text : texts) crc = CRC32_Compute(crc, text.data(), text.size());
    return DecimalText(crc);
}

int32_t Platform_PC::LanguageIndexOfCode(const std::string& code) {
    if (code == "fr") return 1;
    if (code == "it") return 2;
    if (code == "de") return 3;
    if (code == "es") return 4;
    return 0;
}

Platform_PC::~Platform_PC() {
    // The store layers live from their first start to the final shutdown.
    if (!GameEngine::IsRestartRequested()) {
        SteamLayer().Shutdown();
        GalaxyLayer().Shutdown();
    }
}

void Platform_PC::GetSystemInfo(PlatformSystemInfo& info) {
    info.mProcessorCount = static_cast<uint32_t>(plat::ProcessorCount());
    info.mDeviceType = "PC";
    info.mDeviceModel = "PC";
    info.mDeviceName = plat::HostName();
}

bool Platform_PC::IsConnectedToInternet() {
    if (mInternetTest) return mInternetTest();
    return plat::CanResolveHost(kMakerHost, kInternetCheckTimeout);
}

void Platform_PC::OpenURL(const String& url) {
    if (SteamLayer().IsActive() && SteamLayer().OpenOverlayWebPage(url)) return;
    if (mProgramStarter)
        plat::OpenUrl(url, mProgramStarter);
    else
        plat::OpenUrl(url);
}

void Platform_PC::ResetHardware() { GameEngine::RequestRestart(); }

void Platform_PC::FatalError(int32_t code) {
    const String text = FatalErrorText(code);
    plat::ShowMessageBox("Error", text.c_str(), plat::MessageBoxKind::kError);
    plat::ShowMessageBox("Error", "Unfortunately, this error cannot be recovered.", plat::MessageBoxKind::kError);
    // The error can strike half-way through start-up or shutdown: ending through exit()
    // would run the destructors of engine state that is not whole.
    plat::EndProcessNow(1);
}

String Platform_PC::GetMachineID() {
    return MachineIDFromTexts(mIdentitySource ? mIdentitySource() : plat::MachineIdentityTexts());
}

String Platform_PC::GetPlatformName() {
    String name = GetPlatformTypeName(GetBuildPlatformType());
    if (SteamLayer().IsActive()) name += "-steam";
    if (GalaxyLayer().IsActive()) name += "-galaxy";
    return name;
}

String Platform_PC::GetUserID() {
    if (SteamLayer().IsActive()) return DecimalText(SteamLayer().GetUserID());
    if (GalaxyLayer().IsActive()) return DecimalText(GalaxyLayer().GetUserID());
    String login;
    GetRegistryString("Launcher", "login", login);
    return login;
}

String Platform_PC::GetOsString() {
    char buffer[1024] = {};
    GetOsVersionText(buffer);
    return buffer;
}

String Platform_PC::GetProcessorName() {
    char buffer[1024] = {};
    GetProcessorNameText(buffer);
    return buffer;
}

String Platform_PC::GetVideoCardName() {
    char buffer[1024] = {};
    GetVideoCardText(buffer, sizeof(buffer));
    return buffer;
}

int32_t Platform_PC::GetSystemLanguageID() { return LanguageIndexOfCode(plat::SystemLanguageCode()); }

String Platform_PC::GetSystemLanguage() {
    String language = Platform::GetSystemLanguage();
    std::string stored;
    if (ReadStoreText(ExecutableFileName(), "Language", &stored)) language = stored;
    return language;
}

bool Platform_PC::IsKeyDown(int32_t code) {
    const int32_t virtualKey = InputCodeToVirtualKey(code);
    return virtualKey > 0 && plat::IsVirtualKeyDown(virtualKey);
}

bool Platform_PC::SetRegistryInt(const String& key, const String& valueName, int32_t value) {
    return SetRegistryString(key, valueName, String::Format("%d", value));
}

bool Platform_PC::SetRegistryString(const String& key, const String& valueName, const String& value) {
    return Store().SetString(key, valueName, value);
}

bool Platform_PC::ReadSettingsValue(const String& group, const String& valueName, String& out) {
    std::string text;
    if (!ReadStoreText(group, valueName, &text)) return false;
    out = std::move(text);
    return true;
}

bool Platform_PC::GetRegistryString(const String& key, const String& valueName, String& out) {
    return ReadSettingsValue(key, valueName, out);
}

void Platform_PC::UnlockAchievement(const String& id) {
    SteamLayer().UnlockAchievement(id);
    GalaxyLayer().UnlockAchievement(id);
}

bool Platform_PC::SetStatInt(const String& name, int32_t value) {
    SteamLayer().SetStatInt(name, value);
    return GalaxyLayer().SetStatInt(name, value);
}

bool Platform_PC::SetStatFloat(const String& name, float value) {
    SteamLayer().SetStatFloat(name, value);
    return GalaxyLayer().SetStatFloat(name, value);
}

bool Platform_PC::GetStatInt(const String& name, int32_t& out) {
    return SteamLayer().IsActive() ? SteamLayer().GetStatInt(name, out) : GalaxyLayer().GetStatInt(name, out);
}

bool Platform_PC::GetStatFloat(const String& name, float& out) {
    return SteamLayer().IsActive() ? SteamLayer().GetStatFloat(name, out) : GalaxyLayer().GetStatFloat(name, out);
}

void Platform_PC::ResetStatsAndAchievements(bool achievementsToo) {
    SteamLayer().ResetStats(achievementsToo);
    GalaxyLayer().ResetStats(achievementsToo);
}

void Platform_PC::UpdateAchievementList(lua_State* L, Ptr<ScriptObject>, const std::vector<String>* ids) {
    if (ids) {
        for (const String& id : *ids) {
            SteamLayer().FindOrAddAchievement(id);
            GalaxyLayer().FindOrAddAchievement(id);
        }
    }
    StoreLayer* layer = SteamLayer().IsActive() ? &SteamLayer() : GalaxyLayer().IsActive() ? &GalaxyLayer() : nullptr;
    if (!L || (!layer && !ids)) return;
    std::vector<StoreAchievement> achievements;
    if (layer) layer->GetAchievements(achievements);
    lua_checkstack(L, 5);
    lua_createtable(L, 0, int(achievements.size()));
    for (const StoreAchievement& a : achievements) {
        // Fresh tables without metatables: raw stores cannot run script code.
        ScriptPushString(L, a.mName);
        lua_createtable(L, 0, 2);
        lua_pushliteral(L, "id");
        ScriptPushString(L, a.mId);
        lua_rawset(L, -3);
        lua_pushliteral(L, "achieved");
        lua_pushboolean(L, a.mbAchieved);
        lua_rawset(L, -3);
        lua_rawset(L, -3);
    }
}

void Platform_PC::StartExternalPlatforms() {
    if (GameEngine::IsRestartRequested()) return;
    SteamLayer().Prepare();
    GalaxyLayer().Prepare();
}

void Platform_PC::OpenAchievementUI() { SteamLayer().OpenAchievementOverlay(); }

void Platform_PC::SetUserContext(const String& key, const String& value) {
    SteamLayer().SetPresence(key, value);
    // The internet check can take seconds: only ask when Galaxy could use the answer.
    if (GalaxyLayer().IsActive() && IsConnectedToInternet()) GalaxyLayer().SetPresence(key, value);
}

void Platform_PC::MountWorkingDirectory() {
    ResourceFramer* framer = ResourceFramer::Get();
    String folder = plat::WorkingFolder();
    if (!framer || folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    // Trusted before the folder is first listed, so that links into it count at once.
    ResourceDirectory::TrustFolder(folder);
    ResourceDirectory* directory = ResourceDirectory::FindOrCreate(folder, false).get();
    if (!directory) return;
    framer->AddGameDataDirectory(directory);
    Set<String> paths;
    directory->GetSubDirectories(paths, nullptr);
    for (const String& path : paths) framer->AddGameDataDirectory(ResourceDirectory::FindOrCreate(path, false).get());
}

void Platform_PC::CreateUserDataLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                                         const String& projectName) {
    const String path = GetUserDataPath(projectName);
    ResourceDirectory::TrustFolder(path, true);
    out = LocationOfFolder(locationName, path);
    mpUserDataLocation = out;
}

String Platform_PC::GetUserDataPath(const String&) {
    const std::string data = plat::UserDataFolder();
    if (data.empty()) return mUserDataPath = String();
    const std::string base = data + "/Quillmark Games/";
    plat::MakeFolder(base.c_str());
    std::string folder = ExecutableFolderName();
    std::string stored;
    if (ReadStoreText(ExecutableFileName(), "SaveGameFolderName", &stored) && IsPlainFolderName(stored))
        folder = stored;
    String result = base + folder;
    if (result.back() != '/') result += '/';
    mUserDataPath = result;
    return result;
}

void Platform_PC::CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                                     const String& projectName) {
    if (!mpUserDataLocation) {
        Ptr<ResourceConcreteLocation> user;
        CreateUserDataLocation(user, Symbol("<User>/"), projectName);
    }
    if (!mpUserDataLocation) {
        out = nullptr;
        return;
    }
    out = LocationOfFolder(locationName, mUserDataPath + "Temp/");
}
