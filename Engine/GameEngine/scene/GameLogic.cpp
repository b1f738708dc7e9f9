#include "scene/GameLogic.h"

#include "resource/PropertySet.h"
#include "resource/SaveLoadManager.h"
#include "scene/Agent.h"

namespace {

Handle<PropertySet> gGameLogic;

PropertySet* LoadedGameLogic() { return gGameLogic.IsEmpty() ? nullptr : gGameLogic.GetObject(); }

} // namespace

Handle<PropertySet>& GetGameLogicProperties() { return gGameLogic; }

String GetDefaultGameLogicName(PropertySet* preferences) {
    if (!preferences) return String();
    const Symbol key(kDefaultGameLogicPropertiesKey);
    if (!preferences->HasKey(key, true)) preferences->AddKey(key, GetMetaClassDescription<String>());
    String name;
    preferences->GetKeyValue(key, name, true);
    return name;
}

void InitGameLogic(PropertySet* preferences) {
    gGameLogic = SaveLoadManager::CreateRuntimePropertySet(Symbol(kRuntimeGameLogicName));
    const String name = GetDefaultGameLogicName(preferences);
    Handle<PropertySet> parent;
    parent.SetObjectByAddress(ResourceAddress(name), GetMetaClassDescription<PropertySet>());
    SetGameLogicParent(parent);
}

void ShutdownGameLogic() { gGameLogic.Clear(); }

void ClearGameLogic() {
    PropertySet* set = LoadedGameLogic();
    if (!set) return;
    set->ClearParents();
    set->ClearKeys(true);
}

void SetGameLogicParent(const Handle<PropertySet>& h) {
    PropertySet* set = LoadedGameLogic();
    if (set && !h.IsEmpty() && set->IsParentOrSelf(h, true)) return;
    ClearGameLogic();
    if (set && !h.IsEmpty() && h.GetObject()) set->AddParent(h, false);
}

void SetGameLogicAgent(Agent* agent) {
    if (!agent) return;
    Handle<PropertySet> props;
    gGameLogic = agent->GetProperties(props);
}

void SetGameLogicChangedCallback(const String&) {}
