#pragma once
// The game window: the one top-level window the game is drawn in, its event loop (the
// platform's window events become window messages), its housekeeping messages (size,
// close, activation, Alt+Enter, Alt+F4), its message modes, the pointer positions input
// and cursors read, and the module settings: display mode, sizes, the client size the
// render device reports, the render area inside it and the device-reset request. One
// game window per process; main thread only.
//
// Per frame the engine calls PumpMessages() once; the loop ends when Get() turns null
// (the window was closed) or TakeQuitRequest() answers true.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/RenderArea.h"
#include "app/WindowMessage.h"
#include "core/Color.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector.h"

class Agent;
class GameWindow_GameMode;
class PropertySet;
class ResourceConcreteLocation;
void PtrModifyRefCount(ResourceConcreteLocation* location, int delta);
namespace plat {
class NativeWindow;
struct PresentArea;
}

struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

class GameWindow {
public:
    // Becomes the current game window and enters the play mode. No platform window yet.
    GameWindow();
    // Destroys the platform window; no longer current.
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The current game window; null before one is made and once it was closed.
    static GameWindow* Get();

    // Makes the platform window with the client size of "Window Size" (the default
    // 800 x 450 when the key is missing or a side is below 1) in the current mode, titled
    // GetGameWindowName(). False, with no window, when the platform refuses.
    bool Open();
    bool HasPlatformWindow() const { return mpNative != nullptr; }
    // Shows the platform window; whether it is shown (false without one).
    void Show();
    bool IsVisible() const;
    // The platform window goes as on WM_DESTROY (modes deleted, no longer current); the
    // object stays for its owner to delete.
    void Destroy();
    // The platform window (the render device attaches to it); null without one.
    plat::NativeWindow* GetPlatformWindow() const { return mpNative.get(); }

    // The per-frame message pump: every pending platform event becomes a message for
    // ProcessMessage. Answers how many were processed. Safe when the window closes on
    // the way (the rest stay queued for nobody). The first pump without moves or sizes
    // after some is the end of the move (kExitSizeMove) while windowed, which stores the
    // window's place and size in the preferences.
    int32_t PumpMessages();
    // Queues a message for the next PumpMessages, which processes the queued messages
    // before the platform's events, in order, with or without a platform window. The
    // engine's own way to feed its input path (a click made by a script), never the
    // system's input, which would reach other programs.
    void PostWindowMessage(const WindowMessage& message);
    // The window procedure: housekeeping here, everything else to the current mode.
    // Answers whether the message was handled; result as the message defines.
    bool ProcessMessage(const WindowMessage& message, int64_t& result);

    // What the frame loop does for the window's requests. Unset hooks only record:
    // TakeQuitRequest reports Alt+F4 (code 1) and closing the window (code 0).
    struct Host {
        void (*setPaused)(bool paused) = nullptr;     // activation lost / gained, power
        void (*invalidateCameras)() = nullptr;        // the client size changed
    };
    static void SetHost(const Host& host);
    // True once after a quit was asked for, with its exit code.
    static bool TakeQuitRequest(int32_t& exitCode);
    // Whether the application is active (the last activation seen).
    static bool IsApplicationActive();

    GameWindow_GameMode* GetModes() const { return mpModes; }

    // Whether the window has the input focus (without a platform window: true).
    bool IsActiveWindow() const;
    // Windowed: the stored client rectangle; full screen: (0, 0, full-screen size).
    IntRect GetClientRect() const;
    // Set by the message modes: whether the system cursor may show over the window.
    bool mbSystemCursorVisible = true;
    // The system cursor is hidden only while the window is active, cursor 0 lies inside
    // the client area (normalised 0 to 1 on both axes) and mbSystemCursorVisible is false.
    bool WantsSystemCursor() const;
    // Shows or hides the system cursor accordingly (once per frame, by the frame loop).
    void UpdateSystemCursor();

    // Pointers: one outside multiple-cursor mode. Pointer 0 is the system pointer in
    // client pixels, or the pad's virtual cursor while the sticks drive it; other
    // indices give (0, 0).
    int32_t GetPointerCount() const;
    int32_t GetPointerId(int32_t index) const;
    IntPoint GetPointerPosition(int32_t index) const;
    Vector2 GetPointerPositionNormalized(int32_t index) const;
    // Moves the pointer whose id this is (none: nothing); pointer 0 also moves the pad's
    // virtual cursor and warps the system pointer.
    void SetPointerPosition(int32_t id, int32_t x, int32_t y);
    // Confines the system pointer to a rectangle of client pixels (right and bottom
    // excluded; an empty one frees it). Nothing without a platform window.
    void ClipCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // True: to the render area (render offset to offset plus render size), which is
    // where the game is drawn in either mode; false: frees the pointer.
    void ClipCursorToRenderArea(bool clip);
    // Mouse capture while a button is held.
    void SetCapture();
    void ReleaseCapture();
    void SetPosition(int32_t x, int32_t y);
    IntRect GetWindowRect() const;
    // The device area: windowed, the window's rectangle on the desktop (all 0 without a
    // platform window); full screen, (0, 0, full-screen size).
    IntRect GetDeviceRect() const;
    void UpdateTitle();
    // Forwards to the current mode's OnRender (the scene renderer calls it).
    void OnRender(void* renderContext);

    // The window title.
    static String GetGameWindowName();

    // The agent at a render position (pixels); null unless the window is active. The
    // scene's selectable hit test answers through the picker (unset: no agent).
    using AgentPicker = Agent* (*)(IntPoint renderPosition);
    static void SetAgentPicker(AgentPicker picker);
    static Agent* PickAgentAt(IntPoint renderPosition);
    // The agent under cursor n; null without that cursor.
    static Agent* PickAgentAtCursor(int32_t cursorIndex);

    // The scene's other hit tests, on logical positions (fractions of the render area)
    // and on single agents. Unset members answer no hit. Scenes are not filtered here.
    struct LogicalPicking {
        Agent* (*atLogical)(Vector2 position, bool gameSelectableOnly) = nullptr;
        // Every agent hit, nearest first.
        void (*collectAtLogical)(Vector2 position, bool gameSelectableOnly, std::vector<Agent*>& out) = nullptr;
        bool (*isAgentAt)(Agent* agent, IntPoint renderPosition) = nullptr;
        bool (*isAgentAtLogical)(Agent* agent, Vector2 position) = nullptr;
    };
    static void SetLogicalPicking(const LogicalPicking& picking);
    // Without a current game window each answers no hit (null, empty, false).
    static Agent* PickAgentAtLogical(Vector2 position, bool gameSelectableOnly);
    // out is emptied first.
    static void PickAgentsAtLogical(Vector2 position, bool gameSelectableOnly, std::vector<Agent*>& out);
    static bool IsAgentAt(Agent* agent, IntPoint renderPosition);
    static bool IsAgentAtLogical(Agent* agent, Vector2 position);
    // Whether agent is hit at cursor n's render position; false without the cursor.
    static bool IsAgentUnderCursor(Agent* agent, int32_t cursorIndex);

    // Flips between windowed and full screen; with store, writes "Windowed"; requests a
    // device reset.
    static void ToggleWindowed(bool store);
    // Toggles (storing) only when the wanted mode differs.
    static void SetWindowed(bool windowed);
    // "Game Window Position" (left, top) of the preferences, when present.
    static void ApplyWindowPosition();
    // Writes the window's left and top as "Game Window Position".
    static void StoreWindowPosition();
    // End of a move or resize: stores the position; a client size other than "Window
    // Size" becomes the window size.
    static void OnExitSizeMove();

    // Stores the client size (given by the render device when it creates its back
    // buffer) and computes the render size from it.
    static void SetClientSize(int32_t width, int32_t height);
    static IntSize GetClientSize();
    static IntSize GetRenderSize();
    // ((client - render) / 2) per axis, integer division.
    static IntPoint GetRenderOffset();
    // Render width / render height; 0 while the render area has no height.
    static float GetAspectRatio();

    // Store when different and request a device reset; the render size follows at the
    // next SetClientSize. An aspect that is not a positive finite number is refused
    // (false, nothing changes).
    static bool SetAspectRatio(float aspect);
    static void SetFixedAspect(bool fixed);
    static float GetTargetAspectRatio();
    static bool IsFixedAspect();
    static float GetDefaultAspectRatio() { return 16.0f / 9.0f; }

    // A size within 0.001 of the stored one (squared distance below 1e-6) changes
    // nothing, nor does a size that is not finite; any other is stored, written to the
    // preferences while they are loaded, and requests a device reset.
    static void SetWindowSize(Vector2 size);
    static void SetFullscreenSize(Vector2 size);
    static Vector2 GetWindowSize();
    static Vector2 GetFullscreenSize();
    static bool IsWindowed();

    // Set when the mode, a size or the aspect changes; the render device's next render
    // step resets the device and clears it.
    static bool IsDeviceResetRequested();
    static void ClearDeviceResetRequest();

    // Pixels as fractions of the client size and back (0 on an axis without size).
    static Vector2 PixelsToNormalized(Vector2 pixels);
    static Vector2 NormalizedToPixels(Vector2 normalized);

    // Small render operations, through WindowRenderDevice. Viewports: as given; the
    // render area (render offset and size, depth 0 to 1); the whole client area.
    static void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minDepth, float maxDepth);
    static void SetViewportToRenderArea();
    static void SetViewportToClient();
    // Clears with depth 1: colour, depth and stencil in the clear colour; colour and
    // depth in the clear colour; depth and stencil only.
    static void ClearTargets();
    static void ClearColorAndDepth();
    static void ClearDepthStencil();
    // The render device's clear colour (its "Background Color" key): red, green and blue
    // are set; the window clears with alpha 1.
    static void SetClearColor(const Color& color);
    static Color GetClearColor();
    // The render device's texture quality (its "Texture Quality" key): a level different
    // from the stored one is stored and every loaded texture is reloaded at that level.
    static void SetTextureLevel(int32_t level);
    static int32_t GetTextureLevel();
    // Replaces the request by the device's display mode nearest in width, then in height
    // (of equally near ones the last listed); unchanged when the device lists none.
    static void FindClosestDisplayMode(int32_t& width, int32_t& height);
    // Debug draw colours as 0xAARRGGBB: 0 white, 1 and 6 magenta, 2 green, 5 blue, else
    // black.
    static uint32_t GetDebugColor(int32_t kind);
    // Primitives drawn from vertexCount vertices of a Direct3D primitive type (1 point
    // list ... 6 triangle fan); never negative, 0 for other types.
    static int32_t GetPrimitiveCount(int32_t primitiveType, int32_t vertexCount);
    // A normalised point times the size of GetClientRect; (0, 0) without a current window.
    static Vector2 NormalizedToClientPixels(Vector2 normalized);

    // The project window file and its keys with their defaults: "Game Window Position"
    // Rect (20, 124, 800, 450), "Background Color" black, "Windowed" false, the render
    // device's keys, "Game Window Name" "Quillmark Games", "Fullscreen Size" and "Window
    // Size" (800, 450). Set as own keys of set, replacing values already there.
    static constexpr const char* kProjectDefaultsName = "project_gamewindow.prop";
    static void MakeProjectDefaults(PropertySet& set);
    // Creates kProjectDefaultsName in location from the defaults, or adds the keys a
    // stored one lacks (retyping keys of another type). False when it could not be read
    // or written.
    static bool RegisterProjectDefaults(const Ptr<ResourceConcreteLocation>& location);

    // Back to the process-start state (tests only).
    static void ResetForTest();

private:
    static void ResetRenderSettings();
    void Teardown();
    void RetireNative();
    void ApplyDisplayMode();

    GameWindow_GameMode* mpModes = nullptr;
    IntRect mClientRect;
    std::unique_ptr<plat::NativeWindow> mpNative;
    // A closed or destroyed window, hidden: the render device's context and objects live on
    // it until the device ends, which the engine does before it deletes this object.
    std::unique_ptr<plat::NativeWindow> mpRetiredNative;
    bool mbFocused = false;
    bool mbCaptured = false;
    bool mbSizeMovePending = false; // moves or sizes seen, their end not yet
    IntPoint mPointer; // last pointer position seen, client pixels
    std::vector<WindowMessage> mPosted;

    // Full screen shows the client rect (the back buffer) centred, or scaled to fit, on a
    // display of another size; the pointer's pixels move between the two spaces here.
    void DisplayToClient(int32_t& x, int32_t& y) const;
    void ClientToDisplay(int32_t& x, int32_t& y) const;
    bool PresentedArea(plat::PresentArea& area, IntRect& client) const;
};
