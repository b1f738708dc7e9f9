// The program's slots of the dialog manager and the dialog UI.
#include "app/EngineDialogs.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"

void EngineDialogs::UpdateDialogManager() { GetDialogManager().Update(); }

void EngineDialogs::ResetDialogManager() { GetDialogManager().Reset(); }

void EngineDialogs::ResetDialogUIAndStopAll() {
    GetDialogUI().Reset();
    GetDialogManager().Reset();
}

void EngineDialogs::ShutdownDialogUIAndManager() {
    GetDialogUI().Reset();
    GetDialogManager().Shutdown();
}
