#include "app/EngineDialogs.h"

#include "dialog/Dlg.h"
#include "dialog/DlgObjectProps.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/Languages.h"

void EngineDialogs::ReleaseLanguageDatabase() { ClearCurrentLanguageDatabaseKeepLoaded(); }

void EngineDialogs::ShutdownLanguageManager() { ReleaseCurrentLanguageDatabase(); }

void EngineDialogs::OnLanguageDatabase(const String& name) { SetGameLanguageDatabase(name); }

void EngineDialogs::OnGameLanguage(const String& language) {
    SetGameLanguageName(language);
    Dlg::SetLanguageAll();
}

void EngineDialogs::OnDialogDebugging(bool enabled) { SetDialogDebuggingMode(enabled); }
