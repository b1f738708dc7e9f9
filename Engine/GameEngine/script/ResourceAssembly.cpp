#include "script/ResourceAssembly.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/ScriptEngineHost.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Folder paths reach gsub as patterns and replacements: both are escaped, and the pattern
// is anchored and replaced once, so "-", ".", "(" or "%" in a path cannot change what is
// replaced. Folder names compare without regard to case; they keep their case on disk.
constexpr const char* kAssemblyScript = R"lua(
_resourceRegistry = {}

local function EscapePattern(text)
    return (string.gsub(text, "[%^%$%(%)%%%.%[%]%*%+%-%?]", "%%%0"))
end

local function EscapeReplacement(text)
    return (string.gsub(text, "%%", "%%%%"))
end

local function EndsWith(text, suffix)
    return suffix == "" or string.sub(text, -string.len(suffix)) == suffix
end

local function EndsInOneOf(path, list)
    for _, entry in pairs(list) do
        if EndsWith(path, "/" .. string.lower(tostring(entry))) then
            return true
        end
    end
    return false
end

local function CurrentFile()
    return tostring(rawget(_G, "_currentDirectory") or "") .. tostring(rawget(_G, "_currentFile") or "")
end

function AssembleResourcesStart()
    Print("Starting Resource Assembly")
end

function AssembleResourcesEnd()
    Print("Ending Resource Assembly")
end

function UnRegisterResourceDescription(name)
    if name ~= nil and name ~= "" then
        _resourceRegistry[name] = nil
    end
end

function CreateSetDescription(name)
    if name == nil or name == "" then
        print("cannot create set descriptions, missing name")
        name = ""
    end
    local set = {}
    set.name = name
    set.setName = name
    set.logicalName = "<" .. name .. ">"
    set.priority = 0
    set.localDir = rawget(_G, "_currentDirectory")
    set.enableMode = "bootable"
    set.descriptionPriority = 0
    set.gameDataName = name .. " Game Data"
    set.gameDataPriority = 0
    set.localDirIncludeBase = true
    set.localDirRecurse = true
    set.localDirExclude = { "_dev/" }
    set.gameDataArchives = {}
    return set
end

function CreateDevSetDescriptionFromBaseSet(base)
    local set = CreateSetDescription(base.name .. " Dev")
    set.setName = "Dev"
    set.logicalDestination = base.logicalName
    set.priority = -9999
    set.enableMode = "localization"
    set.localDir = base.localDir
    set.localDirIncludeBase = false
    set.localDirIncludeOnly = { "_dev/" }
    set.localDirExclude = nil
    return set
end

function RegisterDescriptionWithResourceAssembler(set)
    print("Using legacy description file '" .. CurrentFile() .. "'. Please remove and update _Project directory")
end

-- The type each field must have for the assembly to use it; texts may be numbers, numbers
-- may be numeric texts, flags may be anything (only their truth counts).
local kFieldKinds = {
    name = "text", setName = "text", logicalName = "text", logicalDestination = "text",
    localDir = "text", enableMode = "text", gameDataName = "text",
    priority = "number", descriptionPriority = "number", gameDataPriority = "number",
    localDirIncludeOnly = "list", localDirExclude = "list", gameDataArchives = "list",
}

local function WrongField(set)
    for field, kind in pairs(kFieldKinds) do
        local value = rawget(set, field)
        local t = type(value)
        local fits = value == nil
            or (kind == "text" and (t == "string" or t == "number"))
            or (kind == "number" and tonumber(value) ~= nil)
            or (kind == "list" and t == "table")
        if not fits then
            return field, t
        end
    end
end

function RegisterSetDescription(set)
    if set == nil or set.name == nil or set.name == "" or not rawget(_G, "_registerCollections") then
        return
    end
    -- One bad description must not stop the assembly of every other one.
    local field, t = WrongField(set)
    if field ~= nil then
        _ALERT("Resource description " .. tostring(set.name) .. " in " .. CurrentFile() .. " is skipped: its field "
            .. field .. " is a " .. t)
        return
    end
    local entry = _resourceRegistry[set.name]
    if entry == nil or (tonumber(entry.descriptionPriority) or 0) < (tonumber(set.descriptionPriority) or 0) then
        _resourceRegistry[set.name] = set
    else
        Print("Cannot apply set " .. tostring(set.name) .. " from " .. CurrentFile() .. " at priority " .. tostring(set.priority))
        Print("The existing resource set from " .. tostring(entry.localDir) .. " is applied at higher priority " .. tostring(entry.priority))
    end
end

local function VisitFolder(entry, folder, toolBuild)
    local lowered = string.lower(folder)
    local excluded = entry.localDirIncludeOnly ~= nil and not EndsInOneOf(lowered, entry.localDirIncludeOnly)
    local barred = entry.localDirExclude ~= nil and EndsInOneOf(lowered, entry.localDirExclude)
    local base = entry.logicalName .. "/"
    local logicalPath = string.gsub(folder, "^" .. EscapePattern(entry.localDir), EscapeReplacement(base), 1)
    if logicalPath == base and not entry.localDirIncludeBase then
        excluded = true
    end
    if not excluded and not barred then
        ResourceCreateConcreteDirectoryLocation(logicalPath, folder)
        ResourceSetMapLocation(entry.gameDataName, entry.logicalName, logicalPath)
    end
    if toolBuild and entry.localDirRecurse and not barred and type(DirectoryFindFirst) == "function" then
        -- Gathered first: visiting a subfolder starts a listing of its own.
        local subfolders = {}
        local name = DirectoryFindFirst("*", folder)
        while name ~= nil and name ~= "" do
            table.insert(subfolders, folder .. name .. "/")
            name = DirectoryFindNext("*")
        end
        for _, subfolder in ipairs(subfolders) do
            VisitFolder(entry, subfolder, toolBuild)
        end
    end
end

local function MountFolders(entry, toolBuild)
    if entry.localDir ~= nil and entry.localDir ~= "" then
        VisitFolder(entry, entry.localDir, toolBuild)
    end
end

local function MountArchives(entry)
    for _, archive in pairs(entry.gameDataArchives or {}) do
        local id = ResourceResolveAddressToConcreteLocationID(archive)
        if id ~= nil and id ~= "" then
            local resource = ResourceAddressGetResourceName(archive)
            if resource ~= nil then
                ResourceCreateConcreteArchiveLocation(id .. resource .. "/", resource, id)
                ResourceSetMapLocation(entry.gameDataName, entry.logicalName, id .. resource .. "/")
            end
        end
    end
end

local kMainSetFlags = {
    constant = { false, false, false },
    bootable = { true, true, false },
    localization = { true, false, true },
}

function AssembleResources()
    AssembleResourcesStart()
    local toolBuild = IsToolBuild()
    local enable = {}
    for _, entry in pairs(_resourceRegistry) do
        ResourceCreateLogicalLocation(entry.logicalName)
        local flags = kMainSetFlags[entry.enableMode]
        if flags ~= nil then
            ResourceSetCreate(entry.setName, entry.priority, flags[1], flags[2], flags[3])
            if entry.logicalDestination ~= nil and entry.logicalDestination ~= "" then
                ResourceSetMapLocation(entry.setName, entry.logicalDestination, entry.logicalName)
            end
        end
        ResourceSetCreate(entry.gameDataName, entry.gameDataPriority, false, false, false)
        if toolBuild then
            MountArchives(entry)
            MountFolders(entry, toolBuild)
        else
            MountFolders(entry, toolBuild)
            MountArchives(entry)
        end
        table.insert(enable, entry.gameDataName)
        if entry.enableMode == "constant" then
            table.insert(enable, entry.setName)
        end
        RegisterResourceDescriptionWithEngine(entry)
    end
    for _, name in ipairs(enable) do
        ResourceSetEnable(name)
    end
    AssembleResourcesEnd()
end
)lua";

void SetGlobalString(lua_State* L, const char* name, const String& value) {
    lua_pushstring(L, name);
    ScriptPushString(L, value);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

} // namespace

const char* ResourceAssembly::GetScriptText() { return kAssemblyScript; }

void ResourceAssembly::Begin() {
    ScriptManager::Initialize(false, true);
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kAssemblyScript, std::char_traits<char>::length(kAssemblyScript), "=ResourceAssembly") != 0 ||
        ScriptCall(L, 0, 0) != 0)
        ReportScriptFailure(ScriptToString(L, -1));
    lua_settop(L, top);
}

void ResourceAssembly::Run(const String& folder, const String& file) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_checkstack(L, 3);
    SetGlobalString(L, "_currentDirectory", folder);
    SetGlobalString(L, "_currentFile", file);
    lua_pushstring(L, "_registerCollections");
    lua_pushboolean(L, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
    ScriptManager::RunScript(folder + file);
}

void ResourceAssembly::Finish() {
    if (lua_State* L = ScriptManager::GetState()) {
        int index = 0;
        if (ScriptGetGlobalFunction(L, "AssembleResources", index)) {
            if (ScriptProtectedCall(L, index) != 0) {
                const String message = ScriptToString(L, -1);
                ReportScriptFailure(message);
                ReportScriptOutput("AssembleResources failed: " + message);
            }
            lua_settop(L, index - 1);
        }
    }
    GetScriptEngineHost().ResetInputMappers();
}
