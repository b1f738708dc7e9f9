#include "app/EngineWindow.h"

#include "Platform/NativeWindow.h"
#include "Platform/WindowEvents.h"
#include "app/Application.h"
#include "app/Cursor.h"
#include "app/CursorDrawing.h"
#include "app/GameEngine.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/Platform.h"
#include "app/PlatformInputMapper.h"
#include "app/WindowRenderPrefs.h"
#include "render/DeviceSceneHooks.h"
#include "renderdevice/RenderDevice.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

constexpr int32_t kFatalDeviceError = 1;

plat::NativeWindow* CurrentNative() {
    GameWindow* window = GameWindow::Get();
    return window ? window->GetPlatformWindow() : nullptr;
}

// The device's steps that the window owns; the others belong to modules still to come.
void DeviceStep(RenderDeviceStep step) {
    plat::NativeWindow* native = CurrentNative();
    switch (step) {
    case RenderDeviceStep::ReapplyWindow:
        if (native) {
            // The back buffer's size, which the device has just given the window.
            const IntSize size = GameWindow::GetClientSize();
            native->SetClientSize(size.width, size.height);
            GameWindow::ApplyWindowPosition();
        }
        break;
    case RenderDeviceStep::ApplyWindowedStyle:
    case RenderDeviceStep::ApplyFullscreenStyle:
        if (native) native->SetWindowedStyle(step == RenderDeviceStep::ApplyWindowedStyle);
        break;
    case RenderDeviceStep::RaiseWindow:
        if (native) native->Raise();
        break;
    case RenderDeviceStep::ReleaseCursorResources: Cursor::ReleaseAllHandles(); break;
    default: break;
    }
}

} // namespace

void EngineWindow::InstallRenderDeviceHooks() {
    RenderDevice::Hooks hooks;
    hooks.getPreferences = GameEngine::GetPreferences;
    hooks.getWindowSettings = [](bool& windowed, Vector2& windowSize, Vector2& fullscreenSize) {
        windowed = GameWindow::IsWindowed();
        windowSize = GameWindow::GetWindowSize();
        fullscreenSize = GameWindow::GetFullscreenSize();
    };
    hooks.setClientSize = GameWindow::SetClientSize;
    hooks.findClosestDisplayMode = GameWindow::FindClosestDisplayMode;
    hooks.setWindowed = GameWindow::SetWindowed;
    hooks.setFullscreenSize = [](const Vector2& size) { GameWindow::SetFullscreenSize(size); };
    hooks.step = DeviceStep;
    RenderDevice::SetHooks(hooks);
    InstallDeviceSceneHooks();
    CursorDrawing::Install();
}

EngineWindow::EngineWindow() = default;

EngineWindow::~EngineWindow() = default;

void EngineWindow::CreateWindowAndDevice() {
    // A light or specular preference change marks every scene's render objects.
    WindowRenderPrefs::SetSceneInvalidator(&Scene::SetAllScenesRenderDirty);
    WindowRenderPrefs::Install();
    if (mpWindow) {
        // A restart keeps the window and its device; only a window whose platform window
        // went is made again.
        if (mpWindow->HasPlatformWindow()) {
            if (RenderDevice::Exists()) {
                RenderDevice::RestartAfterShutdown();
                return;
            }
        }
        mpWindow.reset();
    }
    GameWindow::Host host;
    host.setPaused = GameEngine::SetPaused;
    host.invalidateCameras = &Camera::InvalidateAll;
    GameWindow::SetHost(host);
    mpWindow = std::make_unique<GameWindow>();
    if (mpWindow->Open()) {
        InstallRenderDeviceHooks();
        if (RenderDevice::Create(mpWindow->GetPlatformWindow())) return;
    }
    mpWindow.reset();
    if (Platform* platform = Platform::Get()) platform->FatalError(kFatalDeviceError);
}

void EngineWindow::Show() {
    if (mpWindow) mpWindow->Show();
}

void EngineWindow::DestroyWindow() {
    if (mpWindow) mpWindow->Destroy();
}

void EngineWindow::DeleteWindow() { mpWindow.reset(); }

void EngineWindow::RequestClose() {
    if (!mpWindow || GameWindow::Get() != mpWindow.get()) return;
    int64_t result = 0;
    mpWindow->ProcessMessage({WindowMessageId::kClose}, result);
}

bool EngineWindow::Exists() { return mpWindow != nullptr; }

bool EngineWindow::IsVisible() { return mpWindow && GameWindow::Get() == mpWindow.get() && mpWindow->IsVisible(); }

bool EngineWindow::IsActive() { return mpWindow && GameWindow::Get() == mpWindow.get() && mpWindow->IsActiveWindow(); }

bool EngineWindow::IsApplicationActive() { return GameWindow::IsApplicationActive(); }

bool EngineWindow::IsSystemCursorVisible() { return !mpWindow || mpWindow->mbSystemCursorVisible; }

void EngineWindow::SetWindowed(bool windowed) { GameWindow::SetWindowed(windowed); }

void EngineWindow::RemoveRenderPrefCallbacks() { WindowRenderPrefs::Remove(); }

void EngineWindow::SetSystemCursorVisible(bool visible) { plat::NativeWindow::ShowSystemCursor(visible); }

bool EngineWindow::PumpMessages() {
    if (mpWindow && GameWindow::Get() == mpWindow.get()) mpWindow->PumpMessages();
    int32_t code = 0;
    if (!GameWindow::TakeQuitRequest(code)) return false;
    Application::PostQuit(code);
    return true;
}

void EngineWindow::WaitMessage(int timeoutMs) { plat::WaitWindowEvent(timeoutMs); }

bool EngineWindow::IsDeviceResetRequested() {
    return GameWindow::IsDeviceResetRequested() || RenderDevice::IsResetRequested();
}

void EngineWindow::CountLostFrame() { ++mLostFrames; }

void EngineWindow::ResetDeviceIfNeeded() {
    if (GameWindow::IsDeviceResetRequested()) {
        GameWindow::ClearDeviceResetRequest();
        RenderDevice::RequestReset();
    }
    RenderDevice::ResetIfNeeded();
}

void EngineWindow::Present() { RenderDevice::Present(); }

void EngineWindow::ReleaseDeviceResourcesForRestart() { RenderDevice::ShutdownForRestart(); }

void EngineWindow::DestroyDevice() { RenderDevice::Shutdown(); }

void EngineInput::InitialiseGamePads() { GamePad::Initialise(); }

void EngineInput::CreatePlatformInputMapper() { PlatformInputMapper::Create(); }

void EngineInput::DestroyPlatformInputMapper() {
    PlatformInputMapper::Destroy();
    GamePad::Shutdown();
}

void EngineInput::InitialiseCursors() { Cursor::Initialise(); }

void EngineInput::DestroyAllCursors() { Cursor::DestroyAll(); }

void EngineInput::UpdateInputMappers() { InputMapper::Update(); }

void EngineInput::DeactivateAllInputMappers() {
    InputMapper::DeactivateAll();
    InputMapper::ClearEventQueue();
}

bool EngineInput::GetCursorPosition(float& x, float& y) {
    if (!Cursor::GetByIndex(0)) return false;
    const Vector2 p = Cursor::GetNormalisedPositionByIndex(0);
    x = p.x;
    y = p.y;
    return true;
}
