#pragma once
// The lifecycle's window and input seams over the real game window, input mappers, game
// pad and cursors. EngineWindow owns the GameWindow object from CreateWindowAndDevice to
// DeleteWindow; there is no render device yet, so the device calls are served by a
// stand-in that takes the window's client size as its back buffer at every reset.
// EngineInput forwards the input steps to their modules. Main thread only.
#include <cstdint>
#include <memory>

#include "app/EngineSubsystems.h"

class GameWindow;

class EngineWindow final : public WindowService {
public:
    EngineWindow();
    ~EngineWindow() override;

    // Render preference callbacks, then the window: kept as it is when it already has a
    // platform window (a restart), else made and opened at "Window Size". A window that
    // cannot be made is the fatal device error 1 of the platform object (the program
    // ends); without a platform object there is simply no window.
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
    bool IsDeviceResetRequested() override;
    void CountLostFrame() override;
    // The stand-in reset: the back buffer takes the platform window's client size.
    void ResetDeviceIfNeeded() override;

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
