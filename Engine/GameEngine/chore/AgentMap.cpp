#include "chore/AgentMap.h"

#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"

void AgentMap::AgentMapEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AgentMapEntry, mzName, 0);
    GE_META_MEMBER(d, AgentMapEntry, mzActor, 0);
    GE_META_MEMBER(d, AgentMapEntry, mazModels, 0);
}

void AgentMap::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, AgentMap, maAgents, 0); }

String AgentMap::ActorToAgent(const String& actor) const {
    for (const auto& [key, entry] : maAgents)
        if (entry.mzActor.IsEqualNoCase(actor)) return entry.mzName;
    return String();
}

String AgentMap::AgentToActor(const String& agent) const {
    const AgentMapEntry* entry = FindEntry(agent);
    return entry ? entry->mzActor : String();
}

const AgentMap::AgentMapEntry* AgentMap::FindEntry(const String& agent) const {
    auto found = maAgents.find(agent);
    return found == maAgents.end() ? nullptr : &found->second;
}

String AgentMap::GetNextModel(const String& agent, const String& previous) const {
    const AgentMapEntry* entry = FindEntry(agent);
    if (!entry || entry->mazModels.empty()) return String();
    if (previous.empty()) return *entry->mazModels.begin();
    for (auto it = entry->mazModels.begin(); it != entry->mazModels.end(); ++it) {
        if (!it->IsEqualNoCase(previous)) continue;
        ++it;
        return it == entry->mazModels.end() ? String() : *it;
    }
    return String();
}

String AgentMap::GetNextAgentWithModel(const String& model, const String& previous) const {
    bool candidate = previous.empty();
    for (const auto& [key, entry] : maAgents) {
        if (!candidate) {
            candidate = entry.mzName.IsEqualNoCase(previous);
            continue;
        }
        for (const String& held : entry.mazModels)
            if (held.IsEqualNoCase(model)) return entry.mzName;
    }
    return String();
}

void AgentMap::GetAgents(Set<String>& out) const {
    for (const auto& [key, entry] : maAgents) out.insert(key);
}

Handle<AgentMap> AgentMap::GetAgentMapHandle() {
    static bool sLoadedOnce = false;
    PropertySet* prefs = ResourcePreferences::Get();
    String name;
    if (!prefs || !prefs->GetKeyValue(Symbol("Agent Map"), name, true)) return Handle<AgentMap>();
    Handle<AgentMap> handle{ResourceAddress(name)};
    if (!sLoadedOnce && !handle.IsEmpty()) {
        sLoadedOnce = true;
        handle.GetObject();
    }
    return handle;
}
