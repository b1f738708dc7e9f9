// The program's slots of the dialog manager and the dialog UI.
#include "app/EngineDialogs.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgManager.h"

void EngineDialogs::UpdateDialogManager() { GetDialogManager().Update(); }

// With the graphs on, the running graphs stop without notifying anyone.
void EngineDialogs::ResetDialogManager() {
    if (!::IsDlg20SystemEnabled()) {
        GetDialogManager().Reset();
        return;
    }
    if (DlgManager* manager = DlgManager::GetInstance()) manager->StopAllDialogs();
}

void EngineDialogs::ResetDialogUIAndStopAll() {
    GetDialogUI().Reset();
    GetDialogManager().Reset();
}

void EngineDialogs::ShutdownDialogUIAndManager() {
    GetDialogUI().Reset();
    GetDialogManager().Shutdown();
}
