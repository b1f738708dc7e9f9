// A resource-description script run as the start-up scan runs one, then the assembly:
// under an instruction budget and a memory cap, without io and os, and with only the
// families such scripts use (nothing that writes files). Whatever the script does, the
// engine hands the framer only descriptions with a name, and every registry it touched
// is torn down cleanly.
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "fuzz/FuzzHarness.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "script/ResourceAssembly.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace {

constexpr long kInstructionBudget = 2000000;
constexpr int kHookEvery = 1000;
constexpr long long kLuaMemoryCap = 32ll << 20;

long gInstructions = 0;
long long gLuaGrowth = 0;
lua_Alloc gEngineAlloc = nullptr;

void BudgetHook(lua_State* L, lua_Debug*) {
    gInstructions += kHookEvery;
    if (gInstructions < kInstructionBudget) return;
    // Every later instruction fails too, so a pcall loop cannot outlast the budget.
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction budget spent");
}

void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    const long long growth = (long long)newSize - (long long)(block ? oldSize : 0);
    if (growth > 0 && gLuaGrowth + growth > kLuaMemoryCap) return nullptr;
    void* p = gEngineAlloc(ud, block, oldSize, newSize);
    if (p || newSize == 0) gLuaGrowth += growth;
    return p;
}

void AddDescriptionFamilies() {
    AddEngineQueryScriptFunctions();
    AddResourceAddressScriptFunctions();
    AddResourceSetScriptFunctions();
    AddStringScriptFunctions();
}

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/ge-fuzz-descriptions-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

void Prepare() {
    static const bool ready = [] {
        static const ScriptFamilyAdder kAdders[] = {&AddDescriptionFamilies};
        SetScriptFamilyAdders(kAdders, 1);
        return CreateEngineConsole(false);
    }();
    (void)ready;
    if (ConsoleBase* console = GetEngineConsole()) console->ClearLines();
}

void SetGlobal(lua_State* L, const char* name, const std::string& text) {
    lua_pushstring(L, text.c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

// What the program's folder scan does before a script runs, minus the files.
lua_State* Begin(ResourceAssembly& assembly) {
    ResourceLogicalLocation::InitializeRegistry();
    ResourceFramer::Create();
    assembly.Begin();
    lua_State* L = ScriptManager::GetState();
    if (!L) return nullptr;
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "io");
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "os");
    gInstructions = 0;
    gLuaGrowth = 0;
    void* ud = nullptr;
    gEngineAlloc = lua_getallocf(L, &ud);
    lua_setallocf(L, &CappedAlloc, ud);
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kHookEvery);
    SetGlobal(L, "_currentDirectory", Folder());
    SetGlobal(L, "_currentFile", "_resourcedescriptions_fuzz.lua");
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "_registerCollections");
    return L;
}

void End() {
    ScriptManager::Shutdown();
    ResourceFramer::Destroy();
    ResourcePatchSet::DeleteAll();
    ResourceLogicalLocation::DestroyAll();
    ForgetMasterLocation();
    ResourceDirectory::ReleaseCached();
}

} // namespace

GE_FUZZ_HARNESS(ResourceDescriptionScript, 48 << 20, 256) {
    if (size > (256u << 10)) return;
    Prepare();
    ResourceAssembly assembly;
    lua_State* L = Begin(assembly);
    FUZZ_CHECK(L != nullptr);
    if (!L) return;
    const int top = lua_gettop(L);
    if (ScriptCompileFileText(L, reinterpret_cast<const char*>(data), uint32_t(size), "fuzz.lua") == 0)
        (void)ScriptCall(L, 0, 0);
    lua_settop(L, top);
    // The budget covers the assembly too: a script may have replaced any of its functions.
    assembly.Finish();
    FUZZ_CHECK(lua_gettop(L) == top);
    for (const ResourceFramer::ResourceSetDescription& d : ResourceFramer::Get()->GetDescriptions())
        FUZZ_CHECK(!d.name.empty());
    End();
    FUZZ_CHECK(ResourcePatchSet::GetCount() == 0);
}

GE_FUZZ_SEEDS(ResourceDescriptionScript) {
    fuzz::Seeds seeds;
    std::ifstream in(std::string(GE_SOURCE_DIR) + "/data/_resourcedescriptions_sample.lua", std::ios::binary);
    if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    seeds.push_back(fuzz::Bytes(
        "local set = CreateSetDescription('Game')\nset.logicalDestination = '<>'\nset.enableMode = 'constant'\n"
        "set.priority = 50\nset.gameDataPriority = 5\nset.gameDataArchives = { 'missing.qmarch' }\nRegisterSetDescription(set)\n"
        "RegisterSetDescription(CreateDevSetDescriptionFromBaseSet(set))\n"));
    seeds.push_back(fuzz::Bytes(
        "for _, mode in ipairs({'constant', 'bootable', 'localization', 'other'}) do\n"
        "  local s = CreateSetDescription(mode) s.enableMode = mode s.descriptionPriority = #mode\n"
        "  RegisterSetDescription(s) end\n"
        "local w = CreateSetDescription('Wrong') w.priority = {} RegisterSetDescription(w)\n"
        "local d = CreateSetDescription('Dir') d.localDir = '-.(%' d.localDirIncludeOnly = { 'a/' } RegisterSetDescription(d)\n"));
    seeds.push_back(fuzz::Bytes("RegisterSetDescription(CreateSetDescription(nil))\nRegisterSetDescription({name = 7})\n"
                                "RegisterDescriptionWithResourceAssembler({})\nUnRegisterResourceDescription('x')\n"));
    seeds.push_back(fuzz::Bytes("while true do end"));
    seeds.push_back(fuzz::Bytes("while true do pcall(function() while true do end end) end"));
    seeds.push_back(fuzz::Bytes("local t, s = {}, 'x' while true do s = s .. s t[#t + 1] = s end"));
    seeds.push_back(fuzz::Bytes("local ok = pcall(string.rep, 'x', 1e9) Print(tostring(ok))"));
    seeds.push_back(fuzz::Bytes("AssembleResources = function() while true do end end"));
    seeds.push_back(fuzz::Bytes("io.open('x', 'w')"));
    return seeds;
}
