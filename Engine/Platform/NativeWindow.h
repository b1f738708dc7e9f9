#pragma once
// The game's top-level window on SDL: made with SDL_WINDOW_OPENGL so the render device can
// attach to it, windowed (caption, border, minimise box) or full screen on the desktop's
// display mode. Sizes are client pixels; positions are desktop pixels. Main thread only; SDL's video
// subsystem is started on first use.
#include <cstdint>
#include <memory>

namespace plat {

class NativeWindow {
public:
    // A window of that client size (each side at least 1), titled as given; null when
    // SDL cannot start its video subsystem or make the window (LastErrorText is then
    // not set: SDL's reason goes to standard error).
    static std::unique_ptr<NativeWindow> Create(const char* title, int32_t width, int32_t height,
                                                bool fullscreen);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void SetTitle(const char* title);
    void SetClientSize(int32_t width, int32_t height);
    void GetClientSize(int32_t& width, int32_t& height) const;
    // Moves the window so that its whole rectangle (frame included, where the desktop
    // reports one) starts at x, y: the left and top GetWindowRect then gives.
    void SetPosition(int32_t x, int32_t y);
    // Left, top, right, bottom of the whole window on the desktop.
    void GetWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // False when SDL refuses the switch.
    bool SetFullscreen(bool fullscreen);
    bool HasInputFocus() const;
    // The windowed style (a frame with title and minimise box, not above other windows)
    // or the fullscreen one (no frame, above other windows); only what differs is written.
    void SetWindowedStyle(bool windowed);
    bool IsFramed() const;
    bool IsOnTop() const;
    // Brings the window to the front and asks for input focus.
    void Raise();
    // Shown on the desktop (a minimised window still counts as shown).
    void Show();
    void Hide();
    bool IsShown() const;
    // Moves the system pointer to client pixels.
    void WarpPointer(int32_t x, int32_t y);
    // Confines the system pointer to a client rectangle (right and bottom excluded); an
    // empty rectangle, or Release, frees it. GetPointerClip: false while it is free.
    void ClipPointer(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ReleasePointerClip();
    bool GetPointerClip(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Keeps mouse events coming while a button is held outside the window.
    void SetCapture(bool capture);
    // The system pointer's visibility (over every window of the program).
    static void ShowSystemCursor(bool show);
    // The id the window's events carry (never 0).
    uint32_t GetId() const;
    // SDL's window (for the render device); never null.
    void* GetSdlWindow() const { return mpWindow; }

private:
    explicit NativeWindow(void* window) : mpWindow(window) {}
    void* mpWindow;
};

} // namespace plat
