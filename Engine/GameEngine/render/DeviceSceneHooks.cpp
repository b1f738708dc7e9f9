#include "render/DeviceSceneHooks.h"

#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "render/CameraParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "render/LightingParameters.h"
#include "render/MaterialParameters.h"
#include "render/ObjectParameters.h"
#include "renderdevice/RenderDevice.h"
#include "render/ScreenParameters.h"
#include "render/ShadowParameters.h"
#include "render/TextureParameters.h"
#include "scene/Camera.h"

namespace {

void DeviceSceneStep(RenderDeviceStep step) {
    // The graph lives from device creation to shutdown and is made again at a restart; a
    // failed creation leaves the after effects out.
    if (step == RenderDeviceStep::ReleaseAfterEffectGraph || step == RenderDeviceStep::ShutdownEffectSystem)
        ReleaseAfterEffectGraph();
    if (step == RenderDeviceStep::CreateAfterEffectGraph || step == RenderDeviceStep::InitialiseEffectsAndBuiltIns)
        (void)CreateAfterEffectGraph();
    // A new or reset device may have a new render area: every camera rebuilds its matrices.
    if (step == RenderDeviceStep::MarkCamerasDirty) Camera::InvalidateAll();
}

void DeviceSceneResetForTest() {
    ReleaseAfterEffectGraph();
    ResetAfterEffectStateForTest();
}

} // namespace

void InstallDeviceSceneHooks() {
    SetEffectParameterGroupDefault(eEffectParameterGroup_Camera, &SetCameraParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Object, &SetObjectParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Material, &SetMaterialParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Texture, &SetTextureParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Lighting, &SetLightingParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Shadow, &SetShadowParameters);
    SetEffectParameterGroupDefault(eEffectParameterGroup_Screen, &SetScreenParameters);
    RenderDevice::SceneSteps steps;
    steps.step = DeviceSceneStep;
    steps.resetForTest = DeviceSceneResetForTest;
    RenderDevice::SetSceneSteps(steps);
}
