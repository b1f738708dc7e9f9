#include "app/ScriptFamilyTable.h"

#include <iterator>

#include "anim/LuaAnimations.h"
#include "anim/LuaCameras.h"
#include "anim/LuaControllers.h"
#include "app/LuaCursor.h"
#include "app/LuaDebugging.h"
#include "app/LuaDisplay.h"
#include "app/LuaEngineIdentity.h"
#include "app/LuaFrameTime.h"
#include "app/LuaHost.h"
#include "app/LuaInput.h"
#include "app/LuaInstallInfo.h"
#include "app/LuaMail.h"
#include "app/LuaPlatform.h"
#include "app/LuaPlatformStatus.h"
#include "app/LuaRendering.h"
#include "app/LuaRollover.h"
#include "audio/LuaSounds.h"
#include "chore/LuaActors.h"
#include "chore/LuaChores.h"
#include "chore/LuaIdles.h"
#include "chore/LuaPhonemeTables.h"
#include "chore/LuaStyleIdles.h"
#include "chore/LuaSubtitleAgents.h"
#include "dialog/LuaDialogGraphs.h"
#include "dialog/LuaDialogs.h"
#include "movement/LuaPathAgent.h"
#include "movement/LuaPhysics.h"
#include "movement/LuaWalkAnimator.h"
#include "movement/LuaWalkBoxes.h"
#include "online/LuaEventLog.h"
#include "online/LuaHttp.h"
#include "online/LuaSyncFs.h"
#include "scene/LuaAgents.h"
#include "scene/LuaGameLogic.h"
#include "scene/LuaLightsShaders.h"
#include "scene/LuaMeshes.h"
#include "scene/LuaRules.h"
#include "scene/LuaScenes.h"
#include "script/LuaSaveLoad.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "text/LuaLanguages.h"
#include "text/LuaSubtitles.h"
#include "text/LuaText.h"

namespace {

const ScriptFamilyAdder kFamilyTable[] = {
    &AddScriptManagerFamilies,
    &AddIdleScriptFunctions,
    &AddLocalizationScriptFunctions,
    &AddSaveLoadScriptFunctions,
    &AddBundleScriptFunctions,
    &AddAgentScriptFunctions,
    &AddCameraScriptFunctions,
    &AddSceneScriptFunctions,
    &AddLightsShadersScriptFunctions,
    &AddMeshScriptFunctions,
    &AddControllerScriptFunctions,
    &AddChoreScriptFunctions,
    &AddAnimationScriptFunctions,
    &AddGameLogicScriptFunctions,
    &AddRulesScriptFunctions,
    &AddWalkAnimatorScriptFunctions,
    &AddWalkBoxesScriptFunctions,
    &AddPathAgentScriptFunctions,
    &AddPhysicsScriptFunctions,
    &AddFrameTimeScriptFunctions,
    &AddDisplayScriptFunctions,
    &AddEngineIdentityScriptFunctions,
    &AddCursorScriptFunctions,
    &AddRolloverScriptFunctions,
    &AddInputScriptFunctions,
    &AddDebuggingScriptFunctions,
    &AddRenderingScriptFunctions,
    &AddMailScriptFunctions,
    &AddHostScriptFunctions,
    &AddInstallInfoScriptFunctions,
    &AddPlatformScriptFunctions,
    &AddPlatformStatusScriptFunctions,
    &AddAgentActorScriptFunctions,
    &AddStyleIdleScriptFunctions,
    &AddDialogScriptFunctions,
    &AddDialogGraphScriptFunctions,
    &AddSubtitleScriptFunctions,
    &AddSubtitleAgentScriptFunctions,
    &AddLanguageScriptFunctions,
    &AddPhonemeTableScriptFunctions,
    &AddSoundScriptFunctions,
    &AddTextScriptFunctions,
    &AddHttpScriptFunctions,
    &AddEventLogScriptFunctions,
    &AddSyncFsScriptFunctions,
};

} // namespace

void InstallScriptFamilyTable() { SetScriptFamilyAdders(kFamilyTable, std::size(kFamilyTable)); }
