#pragma once
// The dialog layer's side of LanguageDialogSeam (text/DialogSeam.h): one object that
// answers the language code's questions about dialog resources. Installed at engine start
// (InstallDialogLanguageSeam); the dialog graph's answers join the same object. Main
// thread only.
#include "text/DialogSeam.h"

class DialogLanguageSeam : public LanguageDialogSeam {
public:
    // Whether the "dlg" of that name loads.
    bool HasDialogResource(const Symbol& resource) override;
    // Loads the "dlg" of that name and answers the refreshed text of its first text (in
    // list order) whose name is textName; empty when the resource does not load or has no
    // such text. A failed load is reported by the load itself.
    String GetDialogResourceText(const Symbol& resource, const Symbol& textName) override;

    // The database the graph answers with (shared with flag 4 when it loads, else its own).
    LanguageDB* GetLangDB(Dlg* dlg) override;
    // The earliest-made graph answering with db, as the handle of its loaded resource; false
    // when none, or when its resource does not hold it (asking loads nothing).
    bool FindByLangDB(LanguageDB* db, HandleBase& out) override;
    // Whether the instance of that id is spoken; false without one.
    bool IsOldInstanceCreated(int32_t instanceID) override;
    bool HasOldInstance(int32_t instanceID) override;

    // The graph runtime's manager (DlgManager::GetInstance) and its endless alias-chain bit.
    bool HasDialogManager() override;
    bool AllowsEndlessLangAliasChain() override;
    // The text of the graph's text node of that name (DlgManager::FindNode: no run, so no
    // visit is counted); empty without a manager, graph or such node.
    String GetDlgNodeText(const Symbol& dlg, const Symbol& nodeName) override;
};

// Makes the one DialogLanguageSeam the language code's seam.
void InstallDialogLanguageSeam();
// Takes it out again (the "none" answers come back) when it is the installed one.
void RemoveDialogLanguageSeam();
