#pragma once
// The window's preference keys, behind one narrow accessor: "Window Size" (Vector2),
// "Fullscreen Size" (Vector2), "Windowed" (bool) and "Game Window Position" (left and
// top of a Rect). Reads look in the own keys, then the parents; writes go to own keys.
// Main thread only.
#include <cstdint>
#include <optional>
#include <utility>

#include "core/Vector.h"

class PropertySet;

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

    // The accessor in use, never null: the one given to Set; else the engine's preferences
    // set while it exists; else an in-memory stand-in (tests without preferences). Set(null)
    // drops the given accessor and empties the stand-in.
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

// Over a preferences property set; not loaded without one. Does not own the set.
class PropertySetWindowPreferences : public WindowPreferences {
public:
    explicit PropertySetWindowPreferences(PropertySet* set = nullptr) : mpSet(set) {}
    void Bind(PropertySet* set) { mpSet = set; }

    bool IsLoaded() override { return mpSet != nullptr; }
    bool GetWindowSize(Vector2& out) override;
    bool GetWindowPosition(int32_t& left, int32_t& top) override;
    void SetWindowSize(Vector2 size) override;
    void SetFullscreenSize(Vector2 size) override;
    void SetWindowed(bool windowed) override;
    // Stored as Rect (left, top, 0, 0).
    void SetWindowPosition(int32_t left, int32_t top) override;

private:
    PropertySet* mpSet;
};
