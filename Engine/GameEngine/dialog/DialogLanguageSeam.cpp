#include "dialog/DialogLanguageSeam.h"

#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/Dlg.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeKinds.h"

namespace {

DialogLanguageSeam& DialogSeamInstance() {
    static DialogLanguageSeam sSeam;
    return sSeam;
}

DialogResource* DialogSeamLoad(const Symbol& resource) {
    return Handle<DialogResource>(ResourceAddress(resource)).GetObject();
}

} // namespace

bool DialogLanguageSeam::HasDialogResource(const Symbol& resource) { return DialogSeamLoad(resource) != nullptr; }

String DialogLanguageSeam::GetDialogResourceText(const Symbol& resource, const Symbol& textName) {
    DialogResource* dialogs = DialogSeamLoad(resource);
    if (!dialogs) return String();
    for (int32_t id : dialogs->mTexts)
        if (DialogText* text = dialogs->GetResText(id); text && Symbol(text->mName) == textName)
            return text->GetLangResProxy().GetText(true);
    return String();
}

LanguageDB* DialogLanguageSeam::GetLangDB(Dlg* dlg) { return dlg ? &dlg->GetLangDB() : nullptr; }

bool DialogLanguageSeam::FindByLangDB(LanguageDB* db, HandleBase& out) {
    Dlg* dlg = Dlg::FindByLangDB(db);
    if (!dlg || dlg->mName.empty()) return false;
    Handle<Dlg> handle(ResourceAddress(dlg->mName));
    if (!handle.IsLoaded() || handle.GetObject() != dlg) return false;
    out = handle;
    return true;
}

String DialogLanguageSeam::GetDlgNodeText(const Symbol& dlg, const Symbol& nodeName) {
    DlgManager* manager = DlgManager::GetInstance();
    const Handle<Dlg> graph{ResourceAddress(dlg)};
    if (!manager || !graph.GetObject()) return String();
    Ptr<DlgContext> context(new DlgContext(graph, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    DlgNodeCriteria criteria;
    criteria.AddClassID(12);
    auto* text = dynamic_cast<DlgNodeText*>(DlgManager::FindNode(context, criteria, nodeName));
    return text ? text->mLangResProxy.GetText() : String();
}

void InstallDialogLanguageSeam() { SetLanguageDialogSeam(&DialogSeamInstance()); }

void RemoveDialogLanguageSeam() {
    if (&GetLanguageDialogSeam() == &DialogSeamInstance()) SetLanguageDialogSeam(nullptr);
}

bool DialogLanguageSeam::IsOldInstanceCreated(int32_t instanceID) { return GetDialogManager().IsInstanceSpoken(instanceID); }

bool DialogLanguageSeam::HasOldInstance(int32_t instanceID) { return GetDialogManager().FindInstance(instanceID) != nullptr; }

bool DialogLanguageSeam::HasDialogManager() { return DlgManager::GetInstance() != nullptr; }

bool DialogLanguageSeam::AllowsEndlessLangAliasChain() {
    const DlgManager* manager = DlgManager::GetInstance();
    return manager && (manager->mBehaviorFlags & DlgManager::kAllowEndlessLangAliasChain) != 0;
}
