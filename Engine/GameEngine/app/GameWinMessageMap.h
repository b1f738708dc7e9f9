#pragma once
// The game window's message modes. The window handles its own housekeeping messages and
// passes every other message to its current mode, which turns input messages into raw
// input events, switches input on when entered and off when left, and draws the cursor
// overlay after the scenes. The mode switcher (GameWindow_GameMode) holds the play mode
// (index 1, current from construction) and the system-message mode (index 2); index 0
// holds no mode. Main thread only.
#include <cstdint>

#include "app/WindowMessage.h"

class CGameWinMessageMap {
public:
    virtual ~CGameWinMessageMap() = default;
    virtual void OnEnter() = 0;
    virtual void OnLeave() = 0;
    // After the scenes are drawn; renderContext is the renderer's.
    virtual void OnRender(void* renderContext) = 0;
    // True (result 1) for the messages the mode handles; false for any other message or
    // a message map id other than 0.
    virtual bool ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                                      int32_t messageMapId) = 0;
};

class GameWindow_PlayMode final : public CGameWinMessageMap {
public:
    // Input on; the system cursor hidden over the window.
    void OnEnter() override;
    // Input off; the system cursor shown.
    void OnLeave() override;
    // Rollover of the visible cursors, then the renderer's cursor pass.
    void OnRender(void* renderContext) override;
    // Keys (no repeats), buttons, wheel, moves and leaving become raw events at
    // normalised positions with the agent there.
    bool ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                              int32_t messageMapId) override;

    // The renderer's cursor pass (drawing only); null: none.
    using CursorPass = void (*)(void* renderContext);
    static void SetCursorPass(CursorPass pass);
};

class GameWindow_SystemMessageMode final : public CGameWinMessageMap {
public:
    void OnEnter() override;  // input off
    void OnLeave() override;  // input on
    void OnRender(void*) override {}
    // Swallows key releases only.
    bool ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                              int32_t messageMapId) override;
};

class GameWindow_GameMode final : public CGameWinMessageMap {
public:
    static constexpr int32_t kPlayMode = 1;
    static constexpr int32_t kSystemMessageMode = 2;

    GameWindow_GameMode();
    ~GameWindow_GameMode() override; // deletes the modes
    GameWindow_GameMode(const GameWindow_GameMode&) = delete;
    GameWindow_GameMode& operator=(const GameWindow_GameMode&) = delete;

    // When different: OnLeave of the current mode, then OnEnter of the new one. An index
    // outside 0-2 is refused.
    void SetMode(int32_t index);
    int32_t GetMode() const { return mCurrent; }

    // Forward to the current mode (nothing, not handled, for index 0).
    void OnEnter() override;
    void OnLeave() override;
    void OnRender(void* renderContext) override;
    bool ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                              int32_t messageMapId) override;

private:
    CGameWinMessageMap* Current() const { return mModes[mCurrent]; }
    int32_t mCurrent = kPlayMode;
    CGameWinMessageMap* mModes[3] = {};
};
