// Script functions whose subsystems are not built yet: each name is registered as the
// reporting stub, so game scripts run and the missing functions show up by name.
#include <iterator>

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

constexpr ScriptFunctionEntry kEngineStubs[] = {
    {"EngineGetFrameNumber", nullptr},
    {"GetFrameNumber", nullptr},
    {"GetFrameTime", nullptr},
    {"GetAverageFrameTime", nullptr},
    {"GetTotalTime", nullptr},
    {"SetTimeScale", nullptr},
    {"PerfReset", nullptr},
    {"PerfElapsed", nullptr},
    {"PerfElapsedAndReset", nullptr},
    {"RandomSeed", nullptr},
    {"RandomInt", nullptr},
    {"RandomFloat", nullptr},
    {"UpdateUsagePrefs", nullptr},
    {"DeviceToViewport", nullptr},
    {"ViewportToDevice", nullptr},
    {"ScreenToViewport", nullptr},
    {"ViewportToScreen", nullptr},
    {"GetViewportDimensions", nullptr},
    {"GetDeviceDimensions", nullptr},
    {"MouseClick", nullptr},
    {"DeveloperKeyPressed", nullptr},
    {"GetProjectName", nullptr},
    {"GameGetName", nullptr},
    {"GameSetName", nullptr},
    {"GetExecutable", nullptr},
    {"GetHeapSizeMB", nullptr},
    {"IsSafeMode", nullptr},
    {"IsRunningFromCommandLine", nullptr},
    {"LoadScript", nullptr},
    {"DoLoad", nullptr},
    {"DoString", nullptr},
    {"ScriptManagerGetCurrentScriptName", nullptr},
    {"ScriptManagerSetCurrentScriptName", nullptr},
    {"TypeName", nullptr},
    {"IsScriptObject", nullptr},
    {"ValidateK3Object", nullptr},
    {"SymbolToString", nullptr},
    {"StringToSymbol", nullptr},
    {"Hex64ToDec", nullptr},
    {"ScriptEnumSetValues", nullptr},
    {"EngineAddOnAgentSetupCallback", nullptr},
    {"GetPreferences", nullptr},
    {"GetTextFileContents", nullptr},
    {"GetSubProjectExists", nullptr},
    {"NoteAddCategory", nullptr},
};
constexpr ScriptFunctionEntry kMathsStubs[] = {
    {"Vector", nullptr},
    {"VectorSet", nullptr},
    {"VectorIsFinite", nullptr},
    {"VectorCompare", nullptr},
    {"VectorLength", nullptr},
    {"VectorLengthSq", nullptr},
    {"VectorDistance", nullptr},
    {"VectorDistanceSq", nullptr},
    {"VectorDot", nullptr},
    {"VectorAdd", nullptr},
    {"VectorSubtract", nullptr},
    {"VectorCross", nullptr},
    {"VectorScale", nullptr},
    {"VectorNegate", nullptr},
    {"VectorNormalize", nullptr},
    {"VectorSetLength", nullptr},
    {"VectorClamp", nullptr},
    {"VectorProject", nullptr},
    {"VectorGetYawDelta", nullptr},
    {"VectorGetPitchDelta", nullptr},
    {"VectorGetRollDelta", nullptr},
    {"Quaternion", nullptr},
    {"QuaternionGetEuler", nullptr},
    {"QuaternionGetForward", nullptr},
    {"QuaternionSlerp", nullptr},
    {"QuaternionComposite", nullptr},
    {"MathGetEulars", nullptr},
    {"MathRotateAroundAxis", nullptr},
    {"MathPointLineDistance", nullptr},
    {"MathRayPlaneIntersect", nullptr},
    {"MathDoRayAndPlaneIntersect", nullptr},
    {"MathRayAgentIntersect", nullptr},
};
constexpr ScriptFunctionEntry kSaveLoadStubs[] = {
    {"BundleCreateResource", nullptr},
    {"BundleRemoveResource", nullptr},
    {"BundleGetResource", nullptr},
    {"BundleGetResources", nullptr},
    {"SaveGame", nullptr},
    {"SaveGameToBundle", nullptr},
    {"LoadGame", nullptr},
    {"NewGame", nullptr},
    {"ResetGame", nullptr},
    {"IsSaving", nullptr},
    {"SaveLoadGetRuntimeProperties", nullptr},
    {"SaveLoadClearRuntimeProperties", nullptr},
    {"SaveGameIncremental", nullptr},
    {"SaveLoadHasAvailableSpace", nullptr},
    {"SaveLoadCreateBanner", nullptr},
    {"GetSaveGameImage", nullptr},
    {"SaveLoadGetSystemWriteOpUnderwayMessage", nullptr},
    {"LocalizationGetEnabled", nullptr},
    {"LocalizationGetAll", nullptr},
};

} // namespace

void AddScriptStubFamilies() {
    AddScriptFunctions(kFamilyEngine, kEngineStubs, std::size(kEngineStubs));
    AddScriptFunctions(kFamilyMaths, kMathsStubs, std::size(kMathsStubs));
    AddScriptFunctions(kFamilySaveLoad, kSaveLoadStubs, std::size(kSaveLoadStubs));
}
