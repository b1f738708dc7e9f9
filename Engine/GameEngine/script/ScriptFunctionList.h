#pragma once
// The registration table of the engine functions that scripts call by name: one list per
// family, registered into every new Lua state in a fixed family order. Families whose
// subsystem is not built yet register their names with a stub that reports its own name
// once per process and returns nothing, so game scripts still run and the missing
// functions show up by name.
#include <cstddef>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

struct ScriptFunctionNode {
    const char* mpName = nullptr; // the global name scripts see; static text
    lua_CFunction mpFunction = nullptr;
    ScriptFunctionNode* mpNext = nullptr;
    bool mbStub = false; // registered as the reporting stub with the name as upvalue
};

struct ScriptFunctionList {
    ScriptFunctionNode* mpFirst = nullptr;
};

// The families, in registration order.
enum ScriptFunctionFamily : int {
    kFamilyAgentActor, kFamilyAgents, kFamilyAnimations, kFamilyAudioVoice, kFamilyEventLogs,
    kFamilySounds, kFamilySoundSystem, kFamilyCameras, kFamilyChores, kFamilyCursor,
    kFamilyDialogs, kFamilyInput, kFamilyMail, kFamilyEngine, kFamilyControllers,
    kFamilyProperties, kFamilyResources, kFamilyResourceSets, kFamilyResourceLocations,
    kFamilyRollovers, kFamilyScenes, kFamilyLightsShaders, kFamilyLanguages, kFamilyText,
    kFamilyThreads, kFamilyWalkBoxes, kFamilyRendering, kFamilySubtitles, kFamilyContainers,
    kFamilyMeshes, kFamilyGameLogic, kFamilyRules, kFamilyPathMovement, kFamilyPhotosTextures,
    kFamilyDebugging, kFamilyDatabase, kFamilyMaths, kFamilyInstallInfo, kFamilyEngineCallbacks,
    kFamilyPhysics, kFamilyPlatform, kFamilyLocalisation, kFamilySaveLoad, kFamilyBundles,
    kFamilyDialogGraphs, kFamilyIdles, kFamilyStrings, kFamilyFiles, kFamilySyncFileSystems,
    kFamilyHttp, kFamilyPlatformStatus,
    kScriptFunctionFamilyCount
};
static_assert(kScriptFunctionFamilyCount == 51, "one list per family");

// Fills node and pushes it on the front of list.
void RegisterScriptFunction(ScriptFunctionNode& node, ScriptFunctionList& list, lua_CFunction function,
                            const char* name);
// Sets every node of list as a global of L (the stub nodes as reporting stubs).
void RegisterScriptFunctionList(lua_State* L, const ScriptFunctionList& list);
// Every family's list in family order into L; the lists are built on the first call.
void RegisterAllScriptFunctionLists(lua_State* L);
// The list of a family (built on first use); null for a family outside the table.
const ScriptFunctionList* GetScriptFunctionList(int family);

// One family's functions: each family file defines its table and an adder.
struct ScriptFunctionEntry {
    const char* mpName;
    lua_CFunction mpFunction; // null: the name is registered as a stub
};
// Adds count entries to the family's list (nodes live for the process).
void AddScriptFunctions(int family, const ScriptFunctionEntry* entries, size_t count);

// The family adders that build the lists, called once in order on the first build. The
// default is the script manager's own families (AddScriptManagerFamilies); the program
// installs its table of every family before any script state exists. A test program of a
// higher layer calls its family's adder itself.
using ScriptFamilyAdder = void (*)();
void SetScriptFamilyAdders(const ScriptFamilyAdder* adders, size_t count);

// The stub's report is made once per name and process; for tests.
bool ScriptStubHasReported(const char* name);

// While one lives, stubs report nothing (and do not count as reported): the engine's own
// calls of script functions whose family is not built yet (the input reset at shutdown)
// are no fault of the game. Main thread only; scopes nest.
class QuietScriptStubs {
public:
    QuietScriptStubs();
    ~QuietScriptStubs();
    QuietScriptStubs(const QuietScriptStubs&) = delete;
    QuietScriptStubs& operator=(const QuietScriptStubs&) = delete;
};
