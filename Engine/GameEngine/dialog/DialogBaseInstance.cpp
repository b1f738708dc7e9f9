#include "dialog/DialogBaseInstance.h"

#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "resource/PropertySet.h"
#include "chore/Chore.h"
#include "script/ScriptLoader.h"

namespace {

PropertySet* DialogBaseRuntimeSet() { return GetDialogManager().GetRuntimePropertySet().GetObject(); }

} // namespace

template <class T>
DialogBaseInstance<T>::DialogBaseInstance(T* element, const String& name, int32_t dialogInstanceID, int32_t priority)
    : mpElement(element), mName(name), mDialogInstanceID(dialogInstanceID), mPriority(priority) {
    if (mName.empty() && mpElement) mName = String::Format("%u", mpElement->mUID);
    if (PropertySet* set = DialogBaseRuntimeSet())
        if (PropertySet::KeyInfo* key = set->GetKeyInfo(Symbol(mName), PropertySet::eKeyMode_Own)) key->mFlags &= ~1u;
}

template <class T> DialogBaseInstance<T>::~DialogBaseInstance() { ReleaseRuntimeState(); }

template <class T> bool DialogBaseInstance<T>::HasRuntimeState() {
    PropertySet* set = DialogBaseRuntimeSet();
    return set && set->HasKey(Symbol(mName), false);
}

template <class T> PropertySet* DialogBaseInstance<T>::GetRuntimeState() {
    PropertySet* set = DialogBaseRuntimeSet();
    if (!set) return nullptr;
    const Symbol key(mName);
    if (PropertySet* state = set->GetKeyValuePtr<PropertySet>(key, false)) return state;
    if (set->HasKey(key, false)) set->RemoveKey(key);
    set->AddKey(key, ::GetMetaClassDescription<PropertySet>());
    PropertySet* state = set->GetKeyValuePtr<PropertySet>(key, false);
    if (state && mpElement) state->AddParent(mpElement->GetDefaultProps(), false);
    return state;
}

template <class T> void DialogBaseInstance<T>::ReleaseRuntimeState() {
    if (!HasRuntimeState()) return;
    PropertySet* state = GetRuntimeState();
    if (!state) return;
    if (state->GetNumKeys(false) > 0) {
        state->RemoveKeysEqualToParents();
        GetDialogManager().QueueRuntimeStateCheck(mName);
    } else {
        DialogBaseRuntimeSet()->RemoveKey(Symbol(mName));
    }
}

template <class T> void DialogBaseInstance<T>::RunScript(const String& text) {
    if (!text.empty()) ScriptExecuteString(text);
}

template <class T> bool DialogBaseInstance<T>::EnterOwnBackgroundChore() {
    if (mbBGChoreEntered || !mpElement) return false;
    const Handle<Chore> chore = mpElement->GetBackgroundChore(false);
    if (chore.IsEmpty() || !chore.GetObject()) return false;
    const Symbol name = chore.GetObjectName();
    DialogManager& manager = GetDialogManager();
    if (DialogInstance* instance = manager.FindInstance(mDialogInstanceID)) {
        if ((manager.mBehaviorFlags & DialogManager::eBGChoreVersion2) != 0 || !instance->HasBackgroundChore(name)) {
            instance->PushBackgroundChore(name, mPriority);
            mbBGChorePushed = true;
            mPushedChoreName = name;
        }
    }
    mbBGChoreEntered = true;
    return true;
}

template <class T> void DialogBaseInstance<T>::ExitOwnBackgroundChore() {
    if (!mbBGChorePushed) return;
    mbBGChorePushed = false;
    if (DialogInstance* instance = GetDialogManager().FindInstance(mDialogInstanceID))
        instance->PopBackgroundChore(mPushedChoreName);
    mPushedChoreName = Symbol();
}

template class DialogBaseInstance<DialogDialog>;
template class DialogBaseInstance<DialogBranch>;
template class DialogBaseInstance<DialogItem>;
