#include "app/Platform.h"

#include <atomic>

extern "C" {
#include <lua.h>
}

#include "app/LanguageNames.h"
#include "app/Platform_PC.h"
#include "app/PlatformProps.h"
#include "core/EngineHeap.h"
#include "resource/ResourceConcreteLocation.h"
#include "script/ScriptObject.h"

namespace {

std::atomic<Platform*> spPlatform{nullptr};

// The six settings that hold one text per language.
enum PerLanguage {
    kSaveGameTitle,
    kSaveGameSubtitle,
    kSaveGameDescription,
    kGlobalDataTitle,
    kGlobalDataSubtitle,
    kGlobalDataDescription,
    kPerLanguageCount
};

const char* const kPerLanguageKeys[kPerLanguageCount] = {
    "Save Game Title",  "Save Game Subtitle",   "Save Game Description",
    "Global Data Title", "Global Data Subtitle", "Global Data Description"};

struct Settings {
    String mSaveGameFile;
    String mSaveGameIcon = "icon.png";
    int32_t mSaveGameSize = 0;
    bool mbRequireSignIn = false;
    Handle<K3Texture> mResetTexture;
    String mPerLanguage[kPerLanguageCount][kLanguageCount];
};

// Never destroyed: the texture handle must not be released after the object cache went.
Settings& TheSettings() {
    static Settings* sSettings = new Settings;
    return *sSettings;
}

// Index 0 reads the base key; index i the base key + " " + the name of language i.
struct KeySymbols {
    Symbol mPerLanguage[kPerLanguageCount][kLanguageCount];
    Symbol mSaveGameFile{"Save Game File"};
    Symbol mSaveGameIcon{"Save Game Icon"};
    Symbol mSaveGameSize{"Save Game Size"};
    Symbol mRequireSignIn{"Require Sign In"};
    Symbol mResetTexture{"Reset Texture"};

    KeySymbols() {
        for (int k = 0; k < kPerLanguageCount; ++k) {
            mPerLanguage[k][0] = Symbol(kPerLanguageKeys[k]);
            for (int32_t i = 1; i < kLanguageCount; ++i) {
                Symbol key(kPerLanguageKeys[k]);
                key.Concat(" ").Concat(std::string_view(GetLanguageNameString(i)));
                mPerLanguage[k][i] = key;
            }
        }
    }
};

const KeySymbols& Keys() {
    static const KeySymbols sKeys;
    return sKeys;
}

} // namespace

void* Platform::operator new(size_t size) noexcept { return EngineHeap::Alloc(size, alignof(std::max_align_t)); }
void Platform::operator delete(void* block) { EngineHeap::Free(block); }

Platform::Platform() {
    Settings& s = TheSettings();
    s.mSaveGameFile = "QMG";
    s.mSaveGameSize = 3145728;
    s.mbRequireSignIn = false;
    s.mPerLanguage[kSaveGameTitle][0] = "Quillmark Games";
    s.mPerLanguage[kGlobalDataTitle][0] = "Quillmark Games";
}

Platform::~Platform() = default;

void Platform::GetSystemInfo(PlatformSystemInfo&) {}

void Platform::RequestSession(bool, Ptr<ScriptObject>) {}

void Platform::UpdateAchievementList(lua_State* L, Ptr<ScriptObject>, const std::vector<String>*) {
    if (L) lua_pushnil(L);
}

String Platform::GetSystemLanguage() { return GetLanguageName(GetSystemLanguageID()); }

void Platform::CreateUserDataLocation(Ptr<ResourceConcreteLocation>& out, const Symbol&, const String&) {
    out = nullptr;
}

void Platform::CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol&, const String&) {
    out = nullptr;
}

void Platform::Create() {
    if (!spPlatform.load(std::memory_order_acquire)) CreateWith(new Platform_PC);
}

void Platform::CreateWith(Platform* platform) {
    Platform* expected = nullptr;
    if (!spPlatform.compare_exchange_strong(expected, platform, std::memory_order_acq_rel)) delete platform;
}

void Platform::Destroy() {
    delete spPlatform.exchange(nullptr, std::memory_order_acq_rel);
    Settings& s = TheSettings();
    ReleaseResetTexture();
    s.mSaveGameFile.clear();
    for (auto& texts : s.mPerLanguage)
        for (String& text : texts) text.clear();
}

Platform* Platform::Get() { return spPlatform.load(std::memory_order_acquire); }

void Platform::Startup() {
    const std::unique_ptr<PlatformProps> props = OpenPlatformProps();
    StartupWith(props.get());
}

void Platform::StartupWith(const PlatformProps* props) {
    Settings& s = TheSettings();
    const KeySymbols& keys = Keys();
    if (props) {
        // A key that is missing or of another type leaves its setting as it was.
        for (int32_t i = 0; i < kLanguageCount; ++i)
            for (int k = 0; k < kPerLanguageCount; ++k)
                props->GetString(keys.mPerLanguage[k][i], s.mPerLanguage[k][i]);
        props->GetString(keys.mSaveGameFile, s.mSaveGameFile);
        props->GetString(keys.mSaveGameIcon, s.mSaveGameIcon);
        props->GetInt(keys.mSaveGameSize, s.mSaveGameSize);
        props->GetBool(keys.mRequireSignIn, s.mbRequireSignIn);
        props->GetTexture(keys.mResetTexture, s.mResetTexture);
    }
    if (Platform* platform = Get()) platform->ApplyPlatformProps(props);
}

bool Platform::IsConsolePlatform(int32_t type) {
    return type == ePlatform_Wii || type == ePlatform_Xbox || type == ePlatform_PS3;
}

const char* Platform::GetPlatformTypeName(int32_t type) {
    static const char* const kNames[ePlatform_Count] = {"None", "All",  "PC",      "Wii",     "Xbox",
                                                        "PS3",  "Mac", "iPhone", "Android", "Vita"};
    return type >= 0 && type < ePlatform_Count ? kNames[type] : "Unknown";
}

const String& Platform::GetLanguageName(int32_t index) { return GetLanguageNameString(index); }

const String& Platform::GetSaveGameFile() { return TheSettings().mSaveGameFile; }
const String& Platform::GetSaveGameIcon() { return TheSettings().mSaveGameIcon; }
int32_t Platform::GetSaveGameSize() { return TheSettings().mSaveGameSize; }
bool Platform::GetRequireSignIn() { return TheSettings().mbRequireSignIn; }
const Handle<K3Texture>& Platform::GetResetTexture() { return TheSettings().mResetTexture; }
void Platform::ReleaseResetTexture() { TheSettings().mResetTexture.Clear(); }

namespace {
String ForLanguage(int setting, int32_t language) {
    const String* texts = TheSettings().mPerLanguage[setting];
    if (language >= 0 && language < kLanguageCount && !texts[language].empty()) return texts[language];
    return texts[0];
}
} // namespace

String Platform::GetSaveGameTitle() { return ForLanguage(kSaveGameTitle, GetSystemLanguageID()); }
String Platform::GetSaveGameSubtitle() { return ForLanguage(kSaveGameSubtitle, GetSystemLanguageID()); }
String Platform::GetSaveGameDescription() { return ForLanguage(kSaveGameDescription, GetSystemLanguageID()); }
String Platform::GetGlobalDataTitle() { return ForLanguage(kGlobalDataTitle, GetSystemLanguageID()); }
String Platform::GetGlobalDataSubtitle() { return ForLanguage(kGlobalDataSubtitle, GetSystemLanguageID()); }
String Platform::GetGlobalDataDescription() { return ForLanguage(kGlobalDataDescription, GetSystemLanguageID()); }
