#pragma once
// The window's preference keys, behind one narrow accessor: "Window Size" (Vector2),
// "Fullscreen Size" (Vector2), "Windowed" (bool) and "Game Window Position" (left and
// top of a Rect). The preferences chain (own keys, then parents) supplies the real one;
// MemoryWindowPreferences stands in until then and in tests. Main thread only.
#include <cstdint>
#include <optional>
#include <utility>

#include "core/Vector.h"

class WindowPreferences {
public:
    virtual ~WindowPreferences() = default;
    // Reads and writes only happen while the preferences are loaded.
    virtual bool IsLoaded() = 0;
    // False when the key is missing or has another type.
    virtual bool GetWindowSize(Vector2& out) = 0;
    virtual bool GetWindowPosition(int32_t& left, int32_t& top) = 0;
    // Own keys.
    virtual void SetWindowSize(Vector2 size) = 0;
    virtual void SetFullscreenSize(Vector2 size) = 0;
    virtual void SetWindowed(bool windowed) = 0;
    virtual void SetWindowPosition(int32_t left, int32_t top) = 0;

    // The accessor in use (never null: the stand-in until Set is called); Set(null)
    // goes back to the stand-in, which is then emptied.
    static WindowPreferences& Get();
    static void Set(WindowPreferences* preferences);
};

class MemoryWindowPreferences : public WindowPreferences {
public:
    bool mLoaded = true;
    std::optional<Vector2> mWindowSize;
    std::optional<Vector2> mFullscreenSize;
    std::optional<bool> mWindowed;
    std::optional<std::pair<int32_t, int32_t>> mPosition;

    bool IsLoaded() override { return mLoaded; }
    bool GetWindowSize(Vector2& out) override;
    bool GetWindowPosition(int32_t& left, int32_t& top) override;
    void SetWindowSize(Vector2 size) override { mWindowSize = size; }
    void SetFullscreenSize(Vector2 size) override { mFullscreenSize = size; }
    void SetWindowed(bool windowed) override { mWindowed = windowed; }
    void SetWindowPosition(int32_t left, int32_t top) override { mPosition = {left, top}; }
};
