#pragma once
// The program's languages and dialogs: the lifecycle's language slots over the current
// language database (text/CurrentLanguageDatabase.h) and the game language. RunProgram
// installs it; the dialog items add their slots here. Main thread only.
#include "app/EngineSubsystems.h"

class EngineDialogs : public DialogService {
public:
    // The early shutdown step: the current database's record stops being kept loaded
    // (the handle stays until ShutdownLanguageManager).
    void ReleaseLanguageDatabase() override;
    // After the script manager has stopped and the released controllers are collected:
    // the current database is released and its handle emptied.
    void ShutdownLanguageManager() override;
    // "Game Language Database": makes that database current (SetGameLanguageDatabase).
    void OnLanguageDatabase(const String& name) override;
    // "Game Language": stores the language (SetGameLanguageName), then switches every
    // dialog graph to it (Dlg::SetLanguageAll).
    void OnGameLanguage(const String& language) override;
    // ---- the dialog manager and the dialog UI (EngineDialogManager.cpp)
    void UpdateDialogManager() override;
    // With the gate on: every running graph stops, nobody notified (DlgManager::StopAllDialogs).
    void ResetDialogManager() override;
    // Scene close-down and loads: no end callbacks, the runtime state stays.
    void ResetDialogUIAndStopAll() override;
    void ShutdownDialogUIAndManager() override;

    // "Dialog Debugging Mode": kept in the dialog folder's flag.
    void OnDialogDebugging(bool enabled) override;

    // ---- the dialog graphs (EngineDialogGraphs.cpp)
    // The Dlg 2.0 gate.
    bool IsDlg20SystemEnabled() override;
    // The start-up step "DlgManager::Initialize" (only with the gate on): the dialog manager
    // is made, registering the node and child kinds (RegisterDlgGraphClasses);
    // "DlgManager::Shutdown" removes its dialogs, destroys it and empties the kinds.
    void InitializeDlgManager() override;
    void ShutdownDlgManager() override;
    // "Enable Dialog System 2.0": true switches the gate on; false never switches it off.
    void OnDialogSystem2(bool enabled) override;
    // "Choice Presentation Properties": the named set becomes the choice presentation
    // set's parent.
    void OnChoicePresentationProperties(const void* handle) override;
};
