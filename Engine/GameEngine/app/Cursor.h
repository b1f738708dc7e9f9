#pragma once
// The game's own mouse cursors: where each is, whether it is shown and follows its
// pointer, how it looks (read from a property set), and the rollover state (the agent
// under it and the script callbacks run when it rolls onto or off an agent). Cursor 0
// always exists once Initialise ran; multiple-cursor mode adds one per mouse. Main
// thread only.
#include <cstdint>

#include "scene/Agent.h"
#include "renderdevice/K3Texture.h"
#include "core/Color.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector.h"
#include "core/WeakPtr.h"
#include "resource/Handle.h"

class PropertySet;
class ResourceConcreteLocation;
void PtrModifyRefCount(ResourceConcreteLocation* location, int delta);

class Cursor {
public:
    // The module property file of cursor looks.
    static constexpr const char* kModulePropsName = "module_cursor.prop";

    // The keys of kModulePropsName with their defaults: "Cursor Size" 32, "Cursor Offset
    // X" and "Cursor Offset Y" 0, "Cursor Color" white, "Cursor Texture" empty. Added to
    // set as own keys, values already there replaced.
    static void MakeModuleDefaults(PropertySet& set);
    // The module's registrar: creates kModulePropsName in location from the defaults, or
    // adds the keys a stored one lacks. False when it could not be read or written.
    static bool RegisterModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
    // The handle of kModulePropsName through the object cache (empty without a cache);
    // loaded on first use.
    static Handle<PropertySet> GetModuleProperties();

    // Makes cursor 0 when there is none.
    static void Initialise();
    // One per pointing device at most; a script asking for millions must not exhaust memory.
    static constexpr int32_t kMaxCursors = 16;
    // Appends a cursor with index = the count; null when the heap refuses or kMaxCursors exist.
    static Cursor* Create();
    // Destroys every cursor.
    static void DestroyAll();
    static int32_t GetCount();
    // Null for a negative index or one not below the count.
    static Cursor* GetByIndex(int32_t index);
    static Cursor* GetFirst() { return GetByIndex(0); }

    // One cursor per mouse (raw mouse input) instead of the system pointer.
    static void SetMultipleMode(bool multiple);
    static bool IsMultipleMode();

    // Render position (pixels) of a cursor by index; (0, 0) for a missing one.
    static Vector2 GetRenderPositionByIndex(int32_t index);
    // Its render position over the client size; (0, 0) for a missing cursor or without a
    // game window. What raw events carry.
    static Vector2 GetNormalisedPositionByIndex(int32_t index);
    // Each enabled cursor takes its pointer's position plus the render offset (per
    // frame; only while the game window exists).
    static void UpdatePositions();

    // Every cursor drops its handles (device reset) / its rollover agent / both callback
    // names (script reset).
    static void ReleaseAllHandles();
    static void ResetRolloverStatus();
    static void ClearRolloverCallbacks();

    // The renderer's per-frame rollover step for each visible cursor: the agent at its
    // render position decides between RollOff + RollOn, RollOff, or nothing.
    static void UpdateRollover();

    int32_t GetIndex() const { return mIndex; }

    // Render position in pixels: mX, mY minus the render offset.
    Vector2 GetRenderPosition() const;
    // Moves the cursor to a render position; the game window moves this cursor's pointer
    // there too. The current position changes nothing (no pointer warp).
    void SetPosition(int32_t x, int32_t y);
    // Window position in pixels (render position plus render offset).
    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }

    void SetVisible(bool visible) { mbVisible = visible; }
    bool IsVisible() const { return mbVisible; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    bool IsEnabled() const { return mbEnabled; }
    void SetSize(float size) { mSize = size; }
    float GetSize() const { return mSize; }
    void SetOffset(float x, float y) { mOffsetX = x; mOffsetY = y; }
    Vector2 GetOffset() const { return {mOffsetX, mOffsetY}; }
    void SetColor(const Color& color) { mColor = color; }
    const Color& GetColor() const { return mColor; }
    void SetTexture(const Handle<K3Texture>& texture) { mhTexture = texture; }
    const Handle<K3Texture>& GetTexture() const { return mhTexture; }

    // Default props := current props := props, then ApplyProperties.
    void SetProperties(const Handle<PropertySet>& props);
    const Handle<PropertySet>& GetDefaultProperties() const { return mhDefaultProps; }
    const Handle<PropertySet>& GetCurrentProperties() const { return mhCurrentProps; }
    // Reads the keys of the current props (own keys, then parents) into the cursor, each
    // only when present with its type; the texture is always replaced (an absent key
    // empties it). Nothing when there are no props or they cannot be loaded now (they
    // are loaded on demand).
    void ApplyProperties();
    void ReleaseHandles();

    void SetRolledOnCallback(const String& name) { mRolledOnCallback = name; }
    void SetRolledOffCallback(const String& name) { mRolledOffCallback = name; }
    const String& GetRolledOnCallback() const { return mRolledOnCallback; }
    const String& GetRolledOffCallback() const { return mRolledOffCallback; }
    Agent* GetRolloverAgent() const { return mRolloverAgent.Get(); }
    // Onto an agent with a Rollover object: the rolled-on callback when set (the look
    // stays), else the agent's cursor props. Nothing for an agent without one.
    void RollOn(Agent* agent);
    // Off the rollover agent: the rolled-off callback when set, else the default props.
    void RollOff();

    // Script calls with one agent argument: the game's script function of the name (its
    // agent's script object as the argument) unless a test sets its own; null restores it.
    using ScriptCall = void (*)(const String& function, Agent* agent);
    static void SetScriptCall(ScriptCall call);

private:
    explicit Cursor(int32_t index) : mIndex(index) {}
    friend struct CursorArray;

    int32_t mIndex;
    int32_t mX = 0;
    int32_t mY = 0;
    bool mbVisible = false;
    bool mbEnabled = true;
    Handle<PropertySet> mhDefaultProps;
    Handle<PropertySet> mhCurrentProps;
    Handle<K3Texture> mhTexture;
    WeakPtr<Agent> mRolloverAgent;
    String mRolledOnCallback;
    String mRolledOffCallback;
    float mSize = 24.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mOffsetX = 1.0f;
    float mOffsetY = 1.0f;
};
