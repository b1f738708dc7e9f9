#pragma once
// Platform_PC: the platform of a desktop machine, answered from this system's own
// services: the settings store in place of a registry (groups below "Software\Quillmark
// Games\"), the XDG folders, /etc/machine-id or the DMI ids as the machine identity, the
// locale as the language, message boxes for fatal errors. Store platforms are reached
// through SteamLayer() and GalaxyLayer(), which stay inactive while their libraries are
// absent.
#include <functional>
#include <string>
#include <vector>

#include "app/Platform.h"

class Platform_PC : public Platform {
public:
    // Texts read at each identity query; the default reads the system's files.
    using IdentitySource = std::function<std::vector<std::string>()>;
    // Starts a program from an argument vector; the default spawns it without a shell.
    using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;
    // Answers IsConnectedToInternet; the default looks the maker's host up.
    using InternetTest = std::function<bool()>;

    // The texts of the fatal-error codes 1-3; other codes get "Unknown error has occured: <code>".
    static String FatalErrorText(int32_t code);
    // The running CRC-32 over the texts' bytes in order, as unsigned decimal text; "0"
    // for none.
    static String MachineIDFromTexts(const std::vector<std::string>& texts);
    // Language index of a language code: "fr" 1, "it" 2, "de" 3, "es" 4, else 0.
    static int32_t LanguageIndexOfCode(const std::string& code);
    // A value of the settings store read as the registry reads it: true with out := the
    // text; false, out untouched, when it is absent or 1024 bytes or longer. Whatever
    // platform object is installed (the install records are read this way).
    static bool ReadSettingsValue(const String& group, const String& valueName, String& out);

    Platform_PC() = default;
    // Unless a restart is pending, shuts both store layers down.
    ~Platform_PC() override;

    // The machine's processor count, "PC", "PC" and its host name.
    void GetSystemInfo(PlatformSystemInfo& info) override;
    // Whether the maker's host name resolves within a few seconds.
    bool IsConnectedToInternet() override;
    // The Steam overlay when it takes the page; else http and https URLs go to the
    // desktop's browser (xdg-open); any other URL is dropped.
    void OpenURL(const String& url) override;
    // Requests the engine restart (as the script ResetEngine does).
    void ResetHardware() override;
    // The code's text in a box titled "Error", then "Unfortunately, this error cannot be
    // recovered.", then the process ends with exit code 1 at once (output flushed, no
    // destructor of engine state runs).
    void FatalError(int32_t code) override;
    String GetMachineID() override;
    // "PC", then "-steam" and "-galaxy" while those layers are active.
    String GetPlatformName() override;
    // The active store layer's user id (Steam first) in unsigned decimal, "0" when no
    // user is signed in; with neither active the settings store's "Launcher" "login".
    String GetUserID() override;
    String GetApplicationVersion() override { return "1.1.0.1"; }
    String GetOsString() override;
    String GetProcessorName() override;
    String GetVideoCardName() override;
    // The locale's language (LC_ALL, LC_MESSAGES, LANG) as a language index.
    int32_t GetSystemLanguageID() override;
    // The name of GetSystemLanguageID, unless the store's "Language" value in the
    // executable's group replaces it.
    String GetSystemLanguage() override;
    bool IsRunningFromPack() override { return mbRunningFromPack; }
    // Whether the key of the engine key code is held down now.
    bool IsKeyDown(int32_t code) override;
    bool SetRegistryInt(const String& key, const String& valueName, int32_t value) override;
    // False for a text over 259 bytes (the store unchanged) or a failed write.
    bool SetRegistryString(const String& key, const String& valueName, const String& value) override;
    // False, out untouched, for an absent value or one of 1024 bytes or more.
    bool GetRegistryString(const String& key, const String& valueName, String& out) override;
    void UnlockAchievement(const String& id) override;
    // Steam's setter, then Galaxy's; the answer is Galaxy's.
    bool SetStatInt(const String& name, int32_t value) override;
    bool SetStatFloat(const String& name, float value) override;
    // The active Steam layer's getter, else Galaxy's.
    bool GetStatInt(const String& name, int32_t& out) override;
    bool GetStatFloat(const String& name, float& out) override;
    void ResetStatsAndAchievements(bool achievementsToo) override;
    // Each id asked of both store layers, then the table of the active layer (Steam
    // first) on L; with no layer active an empty table, or nothing when there was no
    // list. Never sleeps.
    void UpdateAchievementList(lua_State* L, Ptr<ScriptObject> thread, const std::vector<String>* ids) override;
    // Unless a restart is pending, prepares both store layers. The thread's processor
    // affinity is left alone: workers inherit it.
    void StartExternalPlatforms() override;
    void OpenAchievementUI() override;
    void SetUserContext(const String& key, const String& value) override;
    // The working folder and every visible folder below it (link loops end) become
    // game-data folders of the ResourceFramer.
    void MountWorkingDirectory() override;
    void CreateUserDataLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                                const String& projectName) override;
    // <XDG data folder>/Quillmark Games/<name>/, where name is the store's
    // "SaveGameFolderName" of the executable's group when that is one plain folder name,
    // else the name of the folder holding the executable. Makes the base folder only.
    String GetUserDataPath(const String& projectName) override;
    // Makes the user-data location first when there is none (as "<User>/"), then the
    // location of its "Temp/" folder, made on disk when missing.
    void CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                            const String& projectName) override;

    // Drops the user-data location: the engine's shutdown deletes every location before
    // it deletes the platform object.
    void Shutdown() override { mpUserDataLocation = nullptr; }

    // Test seams; set before other threads ask.
    void SetIdentitySource(IdentitySource source) { mIdentitySource = std::move(source); }
    void SetProgramStarter(ProgramStarter starter) { mProgramStarter = std::move(starter); }
    void SetInternetTest(InternetTest test) { mInternetTest = std::move(test); }

private:
    Ptr<ResourceConcreteLocation> mpUserDataLocation;
    String mUserDataPath;
    bool mbRunningFromPack = false;
    IdentitySource mIdentitySource;
    ProgramStarter mProgramStarter;
    InternetTest mInternetTest;
};
