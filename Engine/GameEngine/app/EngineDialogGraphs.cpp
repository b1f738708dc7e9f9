#include "app/EngineDialogs.h"

#include "dialog/Dlg20System.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeChainContext.h"
#include "dialog/DlgNodeKinds.h"
#include "resource/ResourcePreferences.h"

bool EngineDialogs::IsDlg20SystemEnabled() { return ::IsDlg20SystemEnabled(); }

void EngineDialogs::InitializeDlgManager() {
    DlgManager::SetChainContextStep(&DlgNodeChainContext::InitRegistry);
    DlgManager::SetKindRegistrationStep(&RegisterDlgGraphClasses);
    DlgManager::SetKindClearingStep(&ClearDlgGraphClasses);
    DlgManager::Initialize();
}

void EngineDialogs::ShutdownDlgManager() { DlgManager::Shutdown(); }

void EngineDialogs::OnDialogSystem2(bool enabled) { EnableDlg20System(enabled); }

// The key is read again from the preferences, which hold the value that changed.
void EngineDialogs::OnChoicePresentationProperties(const void*) {
    (void)ApplyChoicePresentationPreference(ResourcePreferences::Get());
}
