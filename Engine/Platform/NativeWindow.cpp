#include "Platform/NativeWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace plat {

namespace {

SDL_Window* W(void* w) { return static_cast<SDL_Window*>(w); }

} // namespace

std::unique_ptr<NativeWindow> NativeWindow::Create(const char* title, int32_t width, int32_t height,
                                                   bool fullscreen) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          std::max(width, 1), std::max(height, 1), flags);
    if (!window) {
        // Without a GL-capable display (the dummy driver) a plain window still serves input.
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  std::max(width, 1), std::max(height, 1),
                                  flags & ~Uint32(SDL_WINDOW_OPENGL));
    }
    if (!window) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<NativeWindow>(new NativeWindow(window));
}

NativeWindow::~NativeWindow() {
    SDL_CaptureMouse(SDL_FALSE);
    SDL_DestroyWindow(W(mpWindow));
}

void NativeWindow::SetTitle(const char* title) { SDL_SetWindowTitle(W(mpWindow), title); }

void NativeWindow::SetClientSize(int32_t width, int32_t height) {
    SDL_SetWindowSize(W(mpWindow), std::max(width, 1), std::max(height, 1));
}

void NativeWindow::GetClientSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(W(mpWindow), &w, &h);
    width = w;
    height = h;
}

void NativeWindow::SetPosition(int32_t x, int32_t y) {
    // SDL places the client area; the frame, where known, lies above and left of it.
    int bt = 0, bl = 0, bb = 0, br = 0;
    SDL_GetWindowBordersSize(W(mpWindow), &bt, &bl, &bb, &br);
    SDL_SetWindowPosition(W(mpWindow), x + bl, y + bt);
}

void NativeWindow::GetWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    int x = 0, y = 0, w = 0, h = 0, bt = 0, bl = 0, bb = 0, br = 0;
    SDL_GetWindowPosition(W(mpWindow), &x, &y);
    SDL_GetWindowSize(W(mpWindow), &w, &h);
    SDL_GetWindowBordersSize(W(mpWindow), &bt, &bl, &bb, &br); // stays 0 where unknown
    left = x - bl;
    top = y - bt;
    right = x + w + br;
    bottom = y + h + bb;
}

bool NativeWindow::SetFullscreen(bool fullscreen) {
    return SDL_SetWindowFullscreen(W(mpWindow), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void NativeWindow::SetWindowedStyle(bool windowed) {
    if (IsFramed() != windowed) SDL_SetWindowBordered(W(mpWindow), windowed ? SDL_TRUE : SDL_FALSE);
    if (IsOnTop() == windowed) SDL_SetWindowAlwaysOnTop(W(mpWindow), windowed ? SDL_FALSE : SDL_TRUE);
}

bool NativeWindow::IsFramed() const { return (SDL_GetWindowFlags(W(mpWindow)) & SDL_WINDOW_BORDERLESS) == 0; }

bool NativeWindow::IsOnTop() const { return (SDL_GetWindowFlags(W(mpWindow)) & SDL_WINDOW_ALWAYS_ON_TOP) != 0; }

void NativeWindow::Raise() { SDL_RaiseWindow(W(mpWindow)); }

bool NativeWindow::HasInputFocus() const {
    return (SDL_GetWindowFlags(W(mpWindow)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

uint32_t NativeWindow::GetId() const { return SDL_GetWindowID(W(mpWindow)); }

void NativeWindow::Show() { SDL_ShowWindow(W(mpWindow)); }

void NativeWindow::Hide() { SDL_HideWindow(W(mpWindow)); }

bool NativeWindow::IsShown() const { return (SDL_GetWindowFlags(W(mpWindow)) & SDL_WINDOW_SHOWN) != 0; }

void NativeWindow::WarpPointer(int32_t x, int32_t y) { SDL_WarpMouseInWindow(W(mpWindow), x, y); }

void NativeWindow::ClipPointer(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (right <= left || bottom <= top) {
        ReleasePointerClip();
        return;
    }
    const SDL_Rect rect{left, top, right - left, bottom - top};
    SDL_SetWindowMouseRect(W(mpWindow), &rect);
}

void NativeWindow::ReleasePointerClip() { SDL_SetWindowMouseRect(W(mpWindow), nullptr); }

bool NativeWindow::GetPointerClip(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    const SDL_Rect* rect = SDL_GetWindowMouseRect(W(mpWindow));
    if (!rect) return false;
    left = rect->x;
    top = rect->y;
    right = rect->x + rect->w;
    bottom = rect->y + rect->h;
    return true;
}

void NativeWindow::SetCapture(bool capture) { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

void NativeWindow::ShowSystemCursor(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace plat
