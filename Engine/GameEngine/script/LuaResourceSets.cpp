// The resource-location and resource-set script functions: concrete, archive and logical
// locations, resource sets and the descriptions handed to the ResourceFramer. Each makes
// room for two stack slots, reads its arguments, empties the stack before it pushes, and
// reports a failure as a "ScriptError" instead of raising a Lua error.
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "stream/DataStream.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// An argument position counts as given when the call has that many arguments, whatever
// their values.
bool Given(lua_State* L, int index) { return lua_gettop(L) >= index; }

void Fail(const char* function, const char* why) { ReportScriptError(String::Format("%s: %s", function, why)); }

// --- Locations.

int luaResourceCreateConcreteDirectoryLocation(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    const String path = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    const Symbol symbol(name);
    if (!ResourceConcreteLocation::FindByName(symbol) &&
        !ResourceConcreteLocation_Directory::FindOrCreate(symbol, path, false))
        Fail("ResourceCreateConcreteDirectoryLocation", "the folder cannot be a location");
    return 0;
}

int luaResourceCreateConcreteArchiveLocation(lua_State* L) {
    lua_checkstack(L, 2);
    const Symbol name = ScriptArgToSymbol(L, 1);
    const Symbol archive = ScriptArgToSymbol(L, 2);
    const Symbol holderName = ScriptArgToSymbol(L, 3);
    lua_settop(L, 0);
    const char* const self = "ResourceCreateConcreteArchiveLocation";
    if (ResourceConcreteLocation::FindByName(name)) {
        Fail(self, "the location exists");
        return 0;
    }
    Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::FindByName(holderName);
    if (!holder) {
        Fail(self, "no location holds the archive");
        return 0;
    }
    Ptr<DataStream> stream = holder->OpenResource(archive, kResourceModeRead, 0);
    if (!stream) {
        Fail(self, "the archive cannot be opened");
        return 0;
    }
    if (!ResourceLocation_QMArchive::Create(name, stream)) Fail(self, "not an archive");
    return 0;
}

int luaResourceCreateLogicalLocation(lua_State* L) {
    lua_checkstack(L, 2);
    const Symbol name(ScriptArgToString(L, 1));
    lua_settop(L, 0);
    // A new location enters the global list itself; DestroyAll deletes it at shutdown.
    if (!ResourceLogicalLocation::Find(name)) new ResourceLogicalLocation(name);
    return 0;
}

int luaResourceSetDefaultLocation(lua_State* L) {
    lua_checkstack(L, 2);
    String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    name.ToForwardSlashes();
    if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByName(Symbol(name)))
        SetDefaultConcreteLocation(location);
    return 0;
}

// The texts of a table's values; numbers count as their text, other values as "".
void ReadTextSet(lua_State* L, int table, Set<String>& out) {
    out.clear();
    if (!lua_istable(L, table)) return;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        out.insert(ScriptArgToString(L, -1)); // converts the value copy, never the key
        lua_pop(L, 1);
    }
}

void ReadDescriptionField(lua_State* L, const String& key, int value, ResourceFramer::ResourceSetDescription& d) {
    struct TextKey { const char* key; String ResourceFramer::ResourceSetDescription::*field; };
    struct NumberKey { const char* key; int32_t ResourceFramer::ResourceSetDescription::*field; };
    struct FlagKey { const char* key; bool ResourceFramer::ResourceSetDescription::*field; };
    struct SetKey { const char* key; Set<String> ResourceFramer::ResourceSetDescription::*field; };
    using D = ResourceFramer::ResourceSetDescription;
    static const TextKey kTexts[] = {
        {"name", &D::name}, {"setName", &D::setName}, {"logicalName", &D::logicalName},
        {"logicalDestination", &D::logicalDestination}, {"localDir", &D::localDir},
        {"enableMode", &D::enableMode}, {"gameDataName", &D::gameDataName},
    };
    static const NumberKey kNumbers[] = {
        {"priority", &D::priority}, {"descriptionPriority", &D::descriptionPriority},
        {"gameDataPriority", &D::gameDataPriority},
    };
    static const FlagKey kFlags[] = {{"localDirIncludeBase", &D::localDirIncludeBase}, {"localDirRecurse", &D::localDirRecurse}};
    static const SetKey kSets[] = {
        {"localDirIncludeOnly", &D::localDirIncludeOnly}, {"localDirExclude", &D::localDirExclude},
        {"gameDataArchives", &D::gameDataArchives},
    };
    for (const TextKey& k : kTexts)
        if (key == k.key) d.*k.field = ScriptArgToString(L, value);
    for (const NumberKey& k : kNumbers)
        if (key == k.key) d.*k.field = ScriptArgToInt(L, value);
    for (const FlagKey& k : kFlags)
        if (key == k.key) d.*k.field = lua_toboolean(L, value) != 0;
    for (const SetKey& k : kSets)
        if (key == k.key) ReadTextSet(L, value, d.*k.field);
}

int luaRegisterResourceDescriptionWithEngine(lua_State* L) {
    lua_checkstack(L, 4);
    ResourceFramer::ResourceSetDescription description;
    if (lua_istable(L, 1)) {
        lua_pushnil(L);
        while (lua_next(L, 1) != 0) {
            // Only string keys can name a field; converting any other key in place would
            // break the walk.
            if (lua_type(L, -2) == LUA_TSTRING) ReadDescriptionField(L, ScriptToString(L, -2), lua_gettop(L), description);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    if (ResourceFramer* framer = ResourceFramer::Get()) framer->AddDescription(description);
    return 0;
}

int luaResourceInert(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// --- Resource sets.

int luaResourceSetCreate(lua_State* L) {
    lua_checkstack(L, 2);
    const Symbol name = ScriptArgToSymbol(L, 1);
    const int32_t priority = Given(L, 2) ? ScriptArgToInt(L, 2) : 0;
    const bool dynamic = Given(L, 3) ? ScriptArgToBool(L, 3) : true;
    const bool bootable = Given(L, 4) ? ScriptArgToBool(L, 4) : false;
    const bool sticky = Given(L, 5) ? ScriptArgToBool(L, 5) : false;
    lua_settop(L, 0);
    if (name.IsEmpty()) {
        Fail("ResourceSetCreate", "no name");
        return 0;
    }
    if (ResourcePatchSet::Find(name)) return 0;
    // The new set enters the global list itself; DeleteAll deletes it at shutdown.
    ResourcePatchSet* set = new ResourcePatchSet;
    set->SetName(name);
    set->SetPriority(priority);
    if (dynamic) set->GetFlags() |= ResourcePatchSet::eSet_Dynamic;
    if (bootable) set->GetFlags() |= ResourcePatchSet::eSet_Bootable;
    if (sticky) set->GetFlags() |= ResourcePatchSet::eSet_Sticky;
    return 0;
}

// The named set of argument 1, the stack emptied; a report names the function when the
// set is missing.
Ptr<ResourcePatchSet> SetArgument(lua_State* L, const char* function, bool report = true) {
    lua_checkstack(L, 2);
    Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(ScriptArgToSymbol(L, 1));
    if (!set && report) Fail(function, "no such resource set");
    return set;
}

int luaResourceSetExists(lua_State* L) {
    const bool exists = bool(SetArgument(L, nullptr, false));
    lua_settop(L, 0);
    lua_pushboolean(L, exists);
    return 1;
}

int luaResourceSetEnabled(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, "ResourceSetEnabled");
    lua_settop(L, 0);
    lua_pushboolean(L, set && set->IsEnabled());
    return 1;
}

int PushFlag(lua_State* L, const char* function, uint32_t flag) {
    Ptr<ResourcePatchSet> set = SetArgument(L, function);
    lua_settop(L, 0);
    if (!set) return 0;
    lua_pushboolean(L, (set->GetFlags() & flag) != 0);
    return 1;
}

int luaResourceSetIsDynamic(lua_State* L) { return PushFlag(L, "ResourceSetIsDynamic", ResourcePatchSet::eSet_Dynamic); }
int luaResourceSetIsBootable(lua_State* L) { return PushFlag(L, "ResourceSetIsBootable", ResourcePatchSet::eSet_Bootable); }
int luaResourceSetIsSticky(lua_State* L) { return PushFlag(L, "ResourceSetIsSticky", ResourcePatchSet::eSet_Sticky); }

int luaResourceSetChangePriority(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, nullptr, false);
    const int32_t priority = ScriptArgToInt(L, 2);
    lua_settop(L, 0);
    // Takes effect at the set's next Enable; nothing is remounted now.
    if (set) set->SetPriority(priority);
    return 0;
}

int luaResourceSetMapLocation(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, nullptr, false);
    const Symbol destination = ScriptArgToSymbol(L, 2);
    const Symbol source = ScriptArgToSymbol(L, 3);
    lua_settop(L, 0);
    if (set) set->AddMapping(source, destination);
    return 0;
}

int luaResourceSetEnable(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, nullptr, false);
    const bool hasPriority = Given(L, 2);
    const int32_t priority = hasPriority ? ScriptArgToInt(L, 2) : 0;
    lua_settop(L, 0);
    if (!set || set->IsEnabled()) return 0;
    if (hasPriority) set->SetPriority(priority);
    set->Enable(true);
    return 0;
}

int luaResourceSetDisable(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, "ResourceSetDisable");
    const bool force = Given(L, 2) && ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (!set) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushboolean(L, set->Disable(force, nullptr));
    return 1;
}

int luaResourceSetResourceExists(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, "ResourceSetResourceExists");
    const Symbol resource = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, set && !set->ResolveAddress(resource).IsEmpty());
    return 1;
}

int luaResourceSetResourceGetURL(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, "ResourceSetResourceGetURL");
    const Symbol resource = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    const ResourceAddress address = set ? set->ResolveAddress(resource) : ResourceAddress();
    if (address.IsEmpty()) {
        if (set) Fail("ResourceSetResourceGetURL", "the set holds no such resource");
        lua_pushnil(L);
        return 1;
    }
    // A folder's resource reads back as the folder's path and the file's name; an address's
    // own text names its levels by hash only.
    Ptr<ResourceConcreteLocation> holder = set->LocateResource(resource);
    auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(holder.get());
    if (folder && folder->GetDirectory()) {
        String path(folder->GetDirectory()->GetPath());
        if (!path.empty() && path.back() != '/') path += '/';
        ScriptPushString(L, path + folder->GetResourceName(resource));
    } else {
        ScriptPushString(L, address.AsString());
    }
    return 1;
}

int luaResourceSetResourceGetLocationID(lua_State* L) {
    Ptr<ResourcePatchSet> set = SetArgument(L, "ResourceSetResourceGetLocationID");
    const Symbol resource = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    Ptr<ResourceConcreteLocation> location = set ? set->LocateResource(resource) : nullptr;
    if (!location) {
        if (set) Fail("ResourceSetResourceGetLocationID", "the set holds no such resource");
        lua_pushnil(L);
        return 1;
    }
    ScriptPushString(L, location->GetName().AsString());
    return 1;
}

int luaResourceSetGetAll(lua_State* L) {
    lua_checkstack(L, 3);
    const String pattern = ScriptArgToString(L, 1);
    const bool dynamicOnly = ScriptArgToBool(L, 2);
    const bool bootableOnly = ScriptArgToBool(L, 3);
    const bool stickyOnly = ScriptArgToBool(L, 4);
    lua_settop(L, 0);
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetSets(sets, pattern.empty() ? nullptr : &pattern);
    lua_newtable(L);
    int index = 0;
    for (const auto& [name, set] : sets) {
        const uint32_t flags = set->GetFlags();
        if ((dynamicOnly && !(flags & ResourcePatchSet::eSet_Dynamic)) ||
            (bootableOnly && !(flags & ResourcePatchSet::eSet_Bootable)) ||
            (stickyOnly && !(flags & ResourcePatchSet::eSet_Sticky)))
            continue;
        ScriptPushString(L, name.AsString());
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

constexpr ScriptFunctionEntry kResourceLocationFunctions[] = {
    {"ResourceCreateConcreteDirectoryLocation", &luaResourceCreateConcreteDirectoryLocation},
    {"ResourceCreateConcreteArchiveLocation", &luaResourceCreateConcreteArchiveLocation},
    {"ResourceCreateLogicalLocation", &luaResourceCreateLogicalLocation},
    {"ResourceSetDefaultLocation", &luaResourceSetDefaultLocation},
    {"RegisterResourceDescriptionWithEngine", &luaRegisterResourceDescriptionWithEngine},
    {"ResourceInitializeLegacySubproject", &luaResourceInert},
    {"ResourceInitializeSubprojects", &luaResourceInert},
    {"ResourceInitializeWritebackCache", &luaResourceInert},
};

constexpr ScriptFunctionEntry kResourceSetFunctions[] = {
    {"ResourceSetCreate", &luaResourceSetCreate},
    {"ResourceSetExists", &luaResourceSetExists},
    {"ResourceSetEnabled", &luaResourceSetEnabled},
    {"ResourceSetIsDynamic", &luaResourceSetIsDynamic},
    {"ResourceSetIsBootable", &luaResourceSetIsBootable},
    {"ResourceSetIsSticky", &luaResourceSetIsSticky},
    {"ResourceSetChangePriority", &luaResourceSetChangePriority},
    {"ResourceSetMapLocation", &luaResourceSetMapLocation},
    {"ResourceSetEnable", &luaResourceSetEnable},
    {"ResourceSetDisable", &luaResourceSetDisable},
    {"ResourceSetResourceExists", &luaResourceSetResourceExists},
    {"ResourceSetResourceGetURL", &luaResourceSetResourceGetURL},
    {"ResourceSetResourceGetLocationID", &luaResourceSetResourceGetLocationID},
    {"ResourceSetGetAll", &luaResourceSetGetAll},
};

} // namespace

void AddResourceSetScriptFunctions() {
    AddScriptFunctions(kFamilyResourceLocations, kResourceLocationFunctions, std::size(kResourceLocationFunctions));
    AddScriptFunctions(kFamilyResourceSets, kResourceSetFunctions, std::size(kResourceSetFunctions));
}
