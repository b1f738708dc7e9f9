#include "app/GameWinMessageMap.h"

#include "app/Cursor.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "app/InputMapper.h"

namespace {

GameWindow_PlayMode::CursorPass gCursorPass = nullptr;

void SetSystemCursorFlag(bool visible) {
    if (GameWindow* window = GameWindow::Get()) window->mbSystemCursorVisible = visible;
}

// A button or wheel event at pointer 0, with the agent there.
void QueueAtPointer(int32_t code, int32_t event) {
    GameWindow* window = GameWindow::Get();
    if (!window) return;
    const IntPoint p = window->GetPointerPosition(0);
    const Vector2 n = GameWindow::PixelsToNormalized({float(p.x), float(p.y)});
    InputMapper::QueueEvent(code, event, n.x, n.y, GameWindow::PickAgentAt(p), -1, nullptr);
}

bool IsMouseMessage(uint32_t id) {
    namespace M = WindowMessageId;
    return id == M::kMouseMove || id == M::kLButtonDown || id == M::kLButtonUp ||
           id == M::kLButtonDblClk || id == M::kRButtonDown || id == M::kRButtonUp ||
           id == M::kMButtonDown || id == M::kMButtonUp || id == M::kMouseWheel ||
           id == M::kMouseLeave;
}

} // namespace

// --- Play mode ------------------------------------------------------------------

void GameWindow_PlayMode::OnEnter() {
    InputMapper::SetInputEnabled(true);
    SetSystemCursorFlag(false);
}

void GameWindow_PlayMode::OnLeave() {
    InputMapper::SetInputEnabled(false);
    SetSystemCursorFlag(true);
}

void GameWindow_PlayMode::OnRender(void* renderContext) {
    Cursor::UpdateRollover();
    if (gCursorPass) gCursorPass(renderContext);
}

void GameWindow_PlayMode::SetCursorPass(CursorPass pass) { gCursorPass = pass; }

bool GameWindow_PlayMode::ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                                               int32_t messageMapId) {
    namespace M = WindowMessageId;
    using namespace InputCode;
    if (messageMapId != 0) return false;
    GameWindow* window = GameWindow::Get();
    // Raw input drives the cursors in multiple-cursor mode.
    const bool handled = [&] {
        if (Cursor::IsMultipleMode() && IsMouseMessage(message.id)) return true;
        switch (message.id) {
        case M::kActivate:
            if (message.wParam != 0) SetSystemCursorFlag(false);
            return true;
        case M::kInput: return true; // no raw mice on this platform
        case M::kKeyDown:
            if (!message.repeat)
                InputMapper::QueueEvent(VirtualKeyToInputCode(message.wParam), 0, 0.0f, 0.0f, nullptr, -1, nullptr);
            return true;
        case M::kKeyUp:
            InputMapper::QueueEvent(VirtualKeyToInputCode(message.wParam), 1, 0.0f, 0.0f, nullptr, -1, nullptr);
            return true;
        case M::kMouseMove: {
            if (!window || !window->IsActiveWindow()) return true;
            const IntRect client = window->GetClientRect();
            const float x = client.Width() > 0 ? float(message.x) / float(client.Width()) : 0.0f;
            const float y = client.Height() > 0 ? float(message.y) / float(client.Height()) : 0.0f;
            InputMapper::QueueEvent(kMouseMove, 0, x, y, nullptr, -1, nullptr);
            SetSystemCursorFlag(false);
            return true;
        }
        case M::kLButtonDown: {
            if (window) window->SetCapture();
            const Vector2 n = Cursor::GetNormalisedPositionByIndex(0);
            InputMapper::QueueEvent(kMouseLeftButton, 0, n.x, n.y, GameWindow::PickAgentAtCursor(0), -1,
                                    nullptr);
            return true;
        }
        case M::kLButtonUp:
            if (!window) return true;
            window->ReleaseCapture();
            QueueAtPointer(kMouseLeftButton, 1);
            return true;
        case M::kLButtonDblClk:
            if (!window) return true;
            window->SetCapture();
            QueueAtPointer(kMouseDoubleLeftButton, 1);
            return true;
        case M::kRButtonDown: QueueAtPointer(kMouseRightButton, 0); return true;
        case M::kRButtonUp: QueueAtPointer(kMouseRightButton, 1); return true;
        case M::kMButtonDown: QueueAtPointer(kMouseMiddleButton, 0); return true;
        case M::kMButtonUp: QueueAtPointer(kMouseMiddleButton, 1); return true;
        case M::kMouseWheel:
            // The delta's 16 bits read unsigned: 32767 or more is a turn towards the user.
            QueueAtPointer((uint32_t(message.wParam) & 0xFFFFu) >= 32767u ? kMouseWheelDown : kMouseWheelUp, 1);
            return true;
        case M::kMouseLeave:
            InputMapper::QueueEvent(kMouseMove, 1, 0.0f, 0.0f, nullptr, -1, nullptr);
            SetSystemCursorFlag(true);
            return true;
        default: return false;
        }
    }();
    if (handled) result = 1;
    return handled;
}

// --- System-message mode --------------------------------------------------------

void GameWindow_SystemMessageMode::OnEnter() { InputMapper::SetInputEnabled(false); }

void GameWindow_SystemMessageMode::OnLeave() { InputMapper::SetInputEnabled(true); }

bool GameWindow_SystemMessageMode::ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                                                        int32_t messageMapId) {
    if (messageMapId != 0 || message.id != WindowMessageId::kKeyUp) return false;
    result = 1;
    return true;
}

// --- Mode switcher --------------------------------------------------------------

GameWindow_GameMode::GameWindow_GameMode() {
    mModes[kPlayMode] = new GameWindow_PlayMode();
    mModes[kSystemMessageMode] = new GameWindow_SystemMessageMode();
}

GameWindow_GameMode::~GameWindow_GameMode() {
    for (CGameWinMessageMap*& mode : mModes) {
        delete mode;
        mode = nullptr;
    }
}

void GameWindow_GameMode::SetMode(int32_t index) {
    if (index < 0 || index > 2 || index == mCurrent) return;
    if (CGameWinMessageMap* mode = Current()) mode->OnLeave();
    mCurrent = index;
    if (CGameWinMessageMap* mode = Current()) mode->OnEnter();
}

void GameWindow_GameMode::OnEnter() {
    if (CGameWinMessageMap* mode = Current()) mode->OnEnter();
}

void GameWindow_GameMode::OnLeave() {
    if (CGameWinMessageMap* mode = Current()) mode->OnLeave();
}

void GameWindow_GameMode::OnRender(void* renderContext) {
    if (CGameWinMessageMap* mode = Current()) mode->OnRender(renderContext);
}

bool GameWindow_GameMode::ProcessWindowMessage(const WindowMessage& message, int64_t& result,
                                               int32_t messageMapId) {
    CGameWinMessageMap* mode = Current();
    return mode && mode->ProcessWindowMessage(message, result, messageMapId);
}
