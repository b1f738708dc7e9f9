#pragma once
// A render device created on the scriptable fake backend (windowed, 800 x 450), with a frame
// number of the test's own for the resource runtime. Start in SetUp, Stop in TearDown.
#include <memory>

#include "Platform/FakeDirect3D9.h"
#include "meta/IntrinsicTypes.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"
#include "renderdevice/CameraHost.h"

namespace test {

class FakeDeviceRig {
public:
    static inline int32_t sFrame = 0;
    static inline PropertySet* sPrefs = nullptr;

    bool Start(const plat::d3d9::FakeProfile& profile = plat::d3d9::FakeProfile::Capable()) {
        RegisterIntrinsicMetaClasses();
        RenderDevice::ResetForTest();
        backend = std::make_unique<plat::d3d9::FakeBackend>(profile);
        plat::d3d9::SetBackend(backend.get());
        sFrame = 100;
        ResourceRuntimeHooks::SetFrameCounter([] { return sFrame; });
        sPrefs = &prefs;
        RenderDevice::Hooks hooks;
        hooks.getPreferences = [] { return sPrefs; };
        RenderDevice::SetHooks(hooks);
        prefs.SetKeyValue(Symbol("Windowed"), true, true);
        prefs.SetKeyValue(Symbol("Window Size"), Vector2(800, 450), true);
        PropertySet::ProcessPendingChanges();
        const bool created = RenderDevice::Create(&windowTag);
        builtInTextures = State().texturesAlive;
        return created;
    }
    void Stop() {
        RenderDevice::ResetForTest();
        plat::d3d9::SetBackend(nullptr);
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        SetCameraHost(nullptr);
        prefs.ClearCallbacks();
        sPrefs = nullptr;
    }
    plat::d3d9::FakeState& State() { return backend->State(); }
    // Device textures beyond the built-in ones the creation made (white, black, spot light).
    int32_t TexturesMadeSinceStart() { return State().texturesAlive - builtInTextures; }

    PropertySet prefs;
    std::unique_ptr<plat::d3d9::FakeBackend> backend;
    int windowTag = 0;
    int32_t builtInTextures = 0;
};

} // namespace test
