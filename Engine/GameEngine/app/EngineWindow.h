#pragma once
// The lifecycle's window and input seams over the real game window, input mappers, game
// pad and cursors. EngineWindow owns the GameWindow object from CreateWindowAndDevice to
// DeleteWindow and drives the render device over its platform window; it fills the
// device's window hooks (docs/render-device.md). EngineInput forwards the input steps to
// their modules. Main thread only.
#include <cstdint>
#include <memory>

#include "app/EngineSubsystems.h"

class GameWindow;

class EngineWindow final : public WindowService {
public:
    EngineWindow();
    ~EngineWindow() override;

    // Render preference callbacks, then the window and the device: both kept as they are
    // when the window already has a platform window (a restart: the device rebuilds its
    // after-effect graph and screen targets), else the window is made and opened at
    // "Window Size" and the device created for it. A window or device that cannot be made
    // is the fatal device error 1 of the platform object ("Could not initialize
    // Direct3D.", the program ends); without a platform object there is simply no window.
    void CreateWindowAndDevice() override;
    void Show() override;
    // The platform window goes; the object stays until DeleteWindow.
    void DestroyWindow() override;
    void DeleteWindow() override;
    // As if the user closed the window (WM_CLOSE): the loop ends after this frame.
    void RequestClose() override;
    // The object exists (even after its platform window went).
    bool Exists() override;
    // It is the current game window and its platform window is shown.
    bool IsVisible() override;
    bool IsActive() override;
    bool IsApplicationActive() override;
    bool IsSystemCursorVisible() override;
    void SetWindowed(bool windowed) override;
    void RemoveRenderPrefCallbacks() override;
    void SetSystemCursorVisible(bool visible) override;
    // True when a close (code 0) or Alt+F4 (code 1) asked to quit; the code is posted as
    // the quit message's (Application::PostQuit), so it becomes the run's exit code.
    bool PumpMessages() override;
    void WaitMessage(int timeoutMs) override;
    // The window's request (a mode or size change) or the device's own (a lost device).
    bool IsDeviceResetRequested() override;
    void CountLostFrame() override;
    void Present() override;
    // Hands the window's request to the device, which resets when it can.
    void ResetDeviceIfNeeded() override;
    void ReleaseDeviceResourcesForRestart() override;
    void DestroyDevice() override;
    // The render device's window hooks, over the current game window.
    static void InstallRenderDeviceHooks();

    GameWindow* GetWindow() const { return mpWindow.get(); }
    int64_t GetLostFrameCount() const { return mLostFrames; }

private:
    std::unique_ptr<GameWindow> mpWindow;
    int64_t mLostFrames = 0;
};

class EngineInput final : public InputService {
public:
    // Raw mice are not registered: SDL merges every mouse into the one system pointer.
    void RegisterRawMouse() override {}
    void InitialiseGamePads() override;
    void CreatePlatformInputMapper() override;
    // The pad goes with the mapper its buttons pass through.
    void DestroyPlatformInputMapper() override;
    void InitialiseCursors() override;
    void DestroyAllCursors() override;
    void UpdateInputMappers() override;
    void DeactivateAllInputMappers() override;
    bool GetCursorPosition(float& x, float& y) override;
};
