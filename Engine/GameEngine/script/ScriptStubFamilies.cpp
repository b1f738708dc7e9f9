// Script functions whose subsystems are not built yet: each name is registered as the
// reporting stub, so game scripts run and the missing functions show up by name.
#include <iterator>

#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

constexpr ScriptFunctionEntry kCursorStubs[] = {
    {"CursorConfine", nullptr},
    {"CursorEnableMultiple", nullptr},
    {"CursorReset", nullptr},
    {"CursorSet", nullptr},
    {"CursorGetPos", nullptr},
    {"CursorGetDevicePos", nullptr},
    {"CursorSetPos", nullptr},
    {"CursorSetAtScreenCenter", nullptr},
    {"CursorHide", nullptr},
    {"CursorHidden", nullptr},
    {"CursorEnable", nullptr},
    {"CursorIsEnabled", nullptr},
    {"CursorSetOffset", nullptr},
    {"CursorSetSize", nullptr},
    {"CursorSetColor", nullptr},
    {"CursorSetTexture", nullptr},
    {"CursorGetTexture", nullptr},
    {"CursorGetAgent", nullptr},
    {"CursorGet3DOrigin", nullptr},
    {"CursorGet3DDirection", nullptr},
    {"ScreenPosToWorldDir", nullptr},
    {"CursorGetPointOnAgent", nullptr},
};
constexpr ScriptFunctionEntry kInputStubs[] = {
    {"IsJoystickXbox", nullptr},
    {"InputPCIsVKeyPressed", nullptr},
    {"InputPCMouseButtonsAreSwapped", nullptr},
    {"InputEnableNunchuk", nullptr},
    {"InputSetVibration", nullptr},
    {"InputGetInputCodeName", nullptr},
    {"InputMapperIsActive", nullptr},
    {"InputMapperActivate", nullptr},
    {"InputMapperDeactivate", nullptr},
    {"InputMapperDeactivateAll", nullptr},
    {"InputMapperGetActiveMapperNames", nullptr},
    {"InputMapperAddHandler", nullptr},
    {"InputMapperRemoveHandler", nullptr},
    {"InputMapperClear", nullptr},
    {"InputMapperAddEvent", nullptr},
    {"InputMapperDeleteEvent", nullptr},
    {"InputMapperSetInput", nullptr},
    {"InputMapperSetEvent", nullptr},
    {"InputMapperSetCallback", nullptr},
    {"InputMapperSetControllerOverride", nullptr},
    {"InputMapperQueueEvent", nullptr},
};
constexpr ScriptFunctionEntry kEngineStubs[] = {
    {"AgentSetWalkAnimatorPrevPos", nullptr},
    {"AgentGetWalkAnimatorIdleController", nullptr},
    {"AgentGetWalkAnimatorForwardController", nullptr},
    {"AgentGetForwardAnimVelocity", nullptr},
    {"AgentGetLookAtPosition", nullptr},
    {"WalkAnimatorUseCurrentPriorities", nullptr},
    {"WalkAnimatorUsePrioritiesVer2", nullptr},
};
constexpr ScriptFunctionEntry kDebuggingStubs[] = {
    {"SQLConnect", nullptr},
    {"SQLDisconnect", nullptr},
    {"SQLSetLanguage", nullptr},
    {"SQLSetProjectName", nullptr},
    {"Trace", nullptr},
    {"BreakIntoDebugger", nullptr},
    {"ValidateMemory", nullptr},
    {"DisableStats", nullptr},
    {"TrackK3Object", nullptr},
    {"Photo_IsSlotUsed", nullptr},
    {"Photo_CapturePhoto", nullptr},
    {"Photo_IsPhotoReady", nullptr},
    {"Photo_SavePhotos", nullptr},
    {"Photo_LoadPhotos", nullptr},
    {"Photo_GetPhotoTexture", nullptr},
    {"TextureGetMipMapping", nullptr},
    {"TextureSetFiltering", nullptr},
    {"TextureGetPixel", nullptr},
    {"TextureTestCollision", nullptr},
    {"TextureTestCollision2", nullptr},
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
    AddScriptFunctions(kFamilyCursor, kCursorStubs, std::size(kCursorStubs));
    AddScriptFunctions(kFamilyInput, kInputStubs, std::size(kInputStubs));
    AddScriptFunctions(kFamilyEngine, kEngineStubs, std::size(kEngineStubs));
    AddScriptFunctions(kFamilyDebugging, kDebuggingStubs, std::size(kDebuggingStubs));
    AddScriptFunctions(kFamilySaveLoad, kSaveLoadStubs, std::size(kSaveLoadStubs));
}
