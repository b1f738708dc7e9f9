#include "app/ModuleHooks.h"

#include "anim/AnimSceneHooks.h"
#include "anim/NavCam.h"
#include "anim/NavCamServices.h"
#include "app/Cursor.h"
#include "app/EngineAnimationTargets.h"
#include "app/EngineSceneHooks.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/LuaDebugging.h"
#include "app/SelectionPicking.h"
#include "audio/Sound3dInstance.h"
#include "audio/SoundData.h"
#include "chore/ActingPalettePlayback.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreNavCamServices.h"
#include "chore/ChoreWalkAnimator.h"
#include "chore/LipSync.h"
#include "chore/LipSync2.h"
#include "chore/Style.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgObjectProps.h"
#include "movement/FootSteps.h"
#include "movement/MovementAgentMovers.h"
#include "movement/WalkAnimatorBehaviour.h"
#include "movement/WalkBoxGeometry.h"
#include "render/MeshRenderObject.h"
#include "render/MoviePlayer.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/SceneModules.h"
#include "scene/SelectionModules.h"
#include "text/TextModules.h"

namespace {

void RenderSize(int32_t& width, int32_t& height) {
    const IntSize size = GameWindow::GetRenderSize();
    width = size.width;
    height = size.height;
}

void RenderOffset(int32_t& x, int32_t& y) {
    const IntPoint offset = GameWindow::GetRenderOffset();
    x = offset.x;
    y = offset.y;
}

bool CursorRenderPosition(int32_t cursorIndex, float& x, float& y) {
    if (!Cursor::GetByIndex(cursorIndex)) return false;
    const Vector2 p = Cursor::GetRenderPositionByIndex(cursorIndex);
    x = p.x;
    y = p.y;
    return true;
}

// The navigation camera's frame-time source and chores.
struct EngineNavCamServices final : ChoreNavCamServices {
    float GetAverageFrameTime() override { return FrameTimer::GetMeanFrameTime(); }
};

} // namespace

void InstallNavCamServices() {
    static EngineNavCamServices services;
    SetNavCamServices(&services);
}

void InstallAgentMovers() {
    static MovementAgentMovers movers;
    SetAgentMovers(&movers);
}

void InstallCameraHost() {
    CameraHost host;
    host.hasWindow = [] { return GameWindow::Get() != nullptr; };
    host.getRenderSize = &RenderSize;
    host.getRenderOffset = &RenderOffset;
    host.getAspectRatio = &GameWindow::GetAspectRatio;
    host.raiseRenderDelay = &GameEngine::RaiseRenderDelay;
    host.getCursorRenderPosition = &CursorRenderPosition;
    SetCameraHost(&host);
}

void InstallEngineModuleHooks() {
    InstallSceneModules();
    InstallAnimSceneHooks();
    InstallEngineSceneOpenHooks();
    InstallCameraHost();
    Camera::RegisterModule();
    NavCam::RegisterModule();
    InstallNavCamServices();
    InstallAgentMovers();
    InstallTextModules();
    InstallMovementModules();
    RegisterWalkAnimatorModule();
    RegisterFootStepsModule();
    InstallChoreWalkAnimatorPlayer();
    InstallLipSyncModule();
    InstallLipSync2Module();
    Style::RegisterModule();
    InstallPalettePlayback();
    InstallEngineAnimationTargets();
    InstallSelectionModules();
    InstallSelectionPicking();
    MeshRenderObject::Install();
    InstallTextureContentAccess();
    // A chore animating "Movie name" or "Movie playing" hands its root controller over.
    ChoreAgentInst::SetMovieHook([](Agent* agent, PlaybackController* root) {
        if (MoviePlayer* player = MoviePlayer::Of(agent)) player->SetController(root);
    });
    SetModuleDefaultsHook("module_cursor.prop", &Cursor::RegisterModuleDefaults);
    SetModuleDefaultsHook(SoundData::kModulePropsName, &SoundData::RegisterModuleProperties);
    Sound3dInstance::RegisterModule();
    InstallDialogPropertyModules();
    InstallDialogLanguageSeam();
    SetModuleDefaultsHook(kDlgChoicePresentationFile, &RegisterDlgChoicePresentationModule);
    SetModuleDefaultsHook("module_dialog_choice.prop", &RegisterDialogChoiceModuleDefaults);
    Style::SetCurrentDialogIDHook([] { return GetDialogManager().GetActiveInstanceID(); });
    // A dialog instance that goes ends the idles started for its id.
    DialogInstance::SetEndActingHook(&ActingPaletteClass::PaletteClassStatus::StopAllForOwner);
}
