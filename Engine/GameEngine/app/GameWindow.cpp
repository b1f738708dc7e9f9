#include "app/GameWindow.h"

#include <cmath>

#include "Platform/NativeWindow.h"
#include "Platform/PresentArea.h"
#include "Platform/WindowEvents.h"
#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWinMessageMap.h"
#include "app/WindowPreferences.h"
#include "renderdevice/RenderDevice.h"

namespace {

struct WindowState {
    bool windowed = false;
    Vector2 windowSize{800.0f, 450.0f};
    Vector2 fullscreenSize{1024.0f, 768.0f};
    IntSize clientSize;
    IntSize renderSize;
    bool fixedAspect = false;
    float aspectRatio = 16.0f / 9.0f;
    bool deviceResetRequested = false;
};

WindowState gWindow;

struct Requests {
    GameWindow* current = nullptr;
    GameWindow::Host host;
    GameWindow::AgentPicker picker = nullptr;
    GameWindow::LogicalPicking logical;
    bool quitRequested = false;
    int32_t quitCode = 0;
    bool applicationActive = true;
};

Requests gRequests;

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkF4 = 115;
constexpr Vector2 kDefaultWindowSize{800.0f, 450.0f};

// "Window Size" of the preferences, or fallback when they are not loaded or hold none that
// makes a window with area. The preferences can be read again after the window opened, so
// the mode switch reads it afresh rather than trusting the size it opened with.
Vector2 PreferredWindowSize(Vector2 fallback) {
    WindowPreferences& prefs = WindowPreferences::Get();
    Vector2 stored;
    if (prefs.IsLoaded() && prefs.GetWindowSize(stored) && std::isfinite(stored.x) && std::isfinite(stored.y) &&
        stored.x >= 1.0f && stored.y >= 1.0f && stored.x <= 16384.0f && stored.y <= 16384.0f)
        return stored;
    return fallback;
}

bool SetSize(Vector2& stored, Vector2 size) {
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return false;
    const Vector2 d = size - stored;
    if (d.x * d.x + d.y * d.y < 1e-6f) return false;
    stored = size;
    gWindow.deviceResetRequested = true;
    return true;
}

void RequestQuit(int32_t code) {
    gRequests.quitRequested = true;
    gRequests.quitCode = code;
}

void SetPaused(bool paused) {
    if (gRequests.host.setPaused) gRequests.host.setPaused(paused);
}

// The messages of one platform event, in the order Windows would send them.
int MessagesFor(const plat::WindowEvent& e, WindowMessage out[2]) {
    using K = plat::WindowEventKind;
    using plat::MouseButton;
    WindowMessage& m = out[0];
    m = WindowMessage();
    m.x = e.x;
    m.y = e.y;
    switch (e.kind) {
    case K::kKeyDown:
        m.id = e.systemKey ? WindowMessageId::kSysKeyDown : WindowMessageId::kKeyDown;
        m.wParam = e.virtualKey;
        m.repeat = e.repeat;
        return 1;
    case K::kKeyUp:
        m.id = e.systemKey ? WindowMessageId::kSysKeyUp : WindowMessageId::kKeyUp;
        m.wParam = e.virtualKey;
        return 1;
    case K::kMouseMove: m.id = WindowMessageId::kMouseMove; return 1;
    case K::kMouseButtonDown:
    case K::kMouseButtonUp: {
        const bool down = e.kind == K::kMouseButtonDown;
        switch (e.button) {
        case MouseButton::kLeft:
            m.id = !down ? WindowMessageId::kLButtonUp
                         : e.doubleClick ? WindowMessageId::kLButtonDblClk : WindowMessageId::kLButtonDown;
            return 1;
        case MouseButton::kRight: m.id = down ? WindowMessageId::kRButtonDown : WindowMessageId::kRButtonUp; return 1;
        case MouseButton::kMiddle: m.id = down ? WindowMessageId::kMButtonDown : WindowMessageId::kMButtonUp; return 1;
        default: return 0; // the X buttons reach no mode
        }
    }
    case K::kMouseWheel:
        m.id = WindowMessageId::kMouseWheel;
        m.wParam = e.wheelDelta;
        return 1;
    case K::kMouseLeave: m.id = WindowMessageId::kMouseLeave; return 1;
    case K::kFocusGained:
    case K::kFocusLost:
        m.id = WindowMessageId::kActivate;
        m.wParam = e.kind == K::kFocusGained;
        out[1] = m;
        out[1].id = WindowMessageId::kActivateApp;
        return 2;
    case K::kResized: m.id = WindowMessageId::kSize; return 1;
    case K::kMoved: m.id = WindowMessageId::kMove; return 1;
    case K::kClose: m.id = WindowMessageId::kClose; return 1;
    default: return 0;
    }
}

} // namespace

// --- The window object ----------------------------------------------------------

GameWindow::GameWindow() {
    gRequests.current = this;
    mpModes = new GameWindow_GameMode();
    mpModes->OnEnter();
}

GameWindow::~GameWindow() {
    Teardown();
    mpNative.reset();
    mpRetiredNative.reset();
}

void GameWindow::RetireNative() {
    if (!mpNative) return;
    mpNative->ReleasePointerClip();
    mpNative->SetCapture(false);
    mpNative->Hide();
    mpRetiredNative = std::move(mpNative);
}

GameWindow* GameWindow::Get() { return gRequests.current; }

void GameWindow::Teardown() {
    GameWindow_GameMode* modes = mpModes;
    mpModes = nullptr;
    delete modes;
    if (gRequests.current == this) gRequests.current = nullptr;
}

bool GameWindow::Open() {
    if (mpNative) return true;
    const Vector2 size = PreferredWindowSize(kDefaultWindowSize);
    gWindow.windowSize = size;
    const String title = GetGameWindowName();
    mpNative = plat::NativeWindow::Create(title.c_str(), int32_t(size.x), int32_t(size.y), !gWindow.windowed);
    if (!mpNative) return false;
    mbFocused = mpNative->HasInputFocus();
    int32_t w = 0, h = 0;
    mpNative->GetClientSize(w, h);
    mClientRect = {0, 0, w, h};
    SetClientSize(w, h);
    int64_t result = 0;
    ProcessMessage({WindowMessageId::kCreate}, result);
    return true;
}

void GameWindow::Show() {
    if (mpNative) mpNative->Show();
}

bool GameWindow::IsVisible() const { return mpNative && mpNative->IsShown(); }

void GameWindow::Destroy() {
    if (!mpNative) return;
    int64_t result = 0;
    ProcessMessage({WindowMessageId::kDestroy}, result);
    if (mbCaptured) ReleaseCapture();
    RetireNative();
}

void GameWindow::PostWindowMessage(const WindowMessage& message) { mPosted.push_back(message); }

int32_t GameWindow::PumpMessages() {
    int32_t processed = 0;
    bool sizedOrMoved = false;
    // Taken first: a message may post again, or close the window on the way.
    std::vector<WindowMessage> posted;
    posted.swap(mPosted);
    for (const WindowMessage& message : posted) {
        if (gRequests.current != this) break;
        int64_t result = 0;
        ProcessMessage(message, result);
        ++processed;
    }
    plat::WindowEvent event;
    while (gRequests.current == this && mpNative && plat::PollWindowEvent(event, mpNative->GetId())) {
        using K = plat::WindowEventKind;
        if (event.kind == K::kMouseMove || event.kind == K::kMouseButtonDown || event.kind == K::kMouseButtonUp) {
            DisplayToClient(event.x, event.y);
            mPointer = {event.x, event.y};
        }
        if (event.kind == K::kMoved || event.kind == K::kResized)
            sizedOrMoved = true;
        if (event.kind == K::kFocusGained || event.kind == K::kFocusLost)
            mbFocused = event.kind == K::kFocusGained;
        WindowMessage messages[2];
        const int count = MessagesFor(event, messages);
        for (int i = 0; i < count && gRequests.current == this; ++i) {
            int64_t result = 0;
            ProcessMessage(messages[i], result);
        }
        ++processed;
    }
    // The desktop reports a drag as a stream of moves and sizes, with no event at its
    // end: the first pump without one after them stands for the end of the move.
    if (sizedOrMoved) {
        mbSizeMovePending = true;
    } else if (mbSizeMovePending && gRequests.current == this && mpNative) {
        mbSizeMovePending = false;
        // Full screen takes the display's size and place; only a window's are the player's.
        if (gWindow.windowed) {
            int64_t result = 0;
            ProcessMessage({WindowMessageId::kExitSizeMove}, result);
        }
    }
    return processed;
}

bool GameWindow::ProcessMessage(const WindowMessage& message, int64_t& result) {
    namespace M = WindowMessageId;
    result = 1;
    switch (message.id) {
    case M::kCreate: UpdateTitle(); return true;
    case M::kDestroy: Teardown(); return true;
    case M::kClose:
        Teardown();
        RequestQuit(0);
        RetireNative();
        if (mbCaptured) mbCaptured = false;
        result = 0;
        return true;
    case M::kMove: return true;
    case M::kSize:
        if (gRequests.host.invalidateCameras) gRequests.host.invalidateCameras();
        mClientRect = {0, 0, message.x, message.y};
        // Until the render device reports its back buffer, the window's size is it. After
        // that the render area stays the back buffer's: a size the system gives the window
        // on the way (leaving full screen restores the size it was created with) would put
        // the drawn area outside a smaller back buffer. A new size reaches the back buffer
        // through a device reset (a mode switch, the end of a resize).
        if (!RenderDevice::Exists()) SetClientSize(message.x, message.y);
        return true;
    case M::kSetCursor:
        if (!gWindow.windowed) plat::NativeWindow::ShowSystemCursor(false);
        return true;
    case M::kExitSizeMove:
        OnExitSizeMove();
        result = 0;
        return true;
    case M::kSysKeyDown:
        // A held key auto-repeats: only its first press switches the mode or quits.
        if (message.repeat) return true;
        if (message.wParam == kVkReturn) ToggleWindowed(true);
        else if (message.wParam == kVkF4) RequestQuit(1);
        return true;
    case M::kActivateApp:
        gRequests.applicationActive = message.wParam != 0;
        SetPaused(message.wParam == 0);
        return true;
    case M::kPowerBroadcast:
        if (message.wParam == kPowerSuspend) SetPaused(true);
        else if (message.wParam == kPowerResume) SetPaused(false);
        return true;
    default: break;
    }
    result = 0;
    if (!mpModes) return false;
    return mpModes->ProcessWindowMessage(message, result, 0);
}

void GameWindow::SetHost(const Host& host) { gRequests.host = host; }

bool GameWindow::TakeQuitRequest(int32_t& exitCode) {
    if (!gRequests.quitRequested) return false;
    gRequests.quitRequested = false;
    exitCode = gRequests.quitCode;
    return true;
}

bool GameWindow::IsApplicationActive() { return gRequests.applicationActive; }

bool GameWindow::IsActiveWindow() const { return !mpNative || mbFocused; }

IntRect GameWindow::GetClientRect() const {
    if (gWindow.windowed || !mpNative) return mClientRect;
    return {0, 0, int32_t(gWindow.fullscreenSize.x), int32_t(gWindow.fullscreenSize.y)};
}

bool GameWindow::WantsSystemCursor() const {
    const Vector2 p = Cursor::GetNormalisedPositionByIndex(0);
    const bool inside = p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f;
    return !(IsActiveWindow() && inside && !mbSystemCursorVisible);
}

void GameWindow::UpdateSystemCursor() {
    if (mpNative) plat::NativeWindow::ShowSystemCursor(WantsSystemCursor());
}

int32_t GameWindow::GetPointerCount() const {
    // One pointer per raw mouse in multiple-cursor mode; SDL merges every mouse into the
    // one system pointer, so there are none of those here.
    return Cursor::IsMultipleMode() ? 0 : 1;
}

int32_t GameWindow::GetPointerId(int32_t) const { return 0; }

IntPoint GameWindow::GetPointerPosition(int32_t index) const {
    if (index != 0) return {};
    if (!GamePad::SticksEnabled()) {
        const Vector2 v = GamePad::GetVirtualCursor();
        return {int32_t(v.x), int32_t(v.y)};
    }
    if (Cursor::IsMultipleMode()) return {};
    return mPointer;
}

Vector2 GameWindow::GetPointerPositionNormalized(int32_t index) const {
    const IntPoint p = GetPointerPosition(index);
    return PixelsToNormalized({float(p.x), float(p.y)});
}

void GameWindow::SetPointerPosition(int32_t id, int32_t x, int32_t y) {
    if (id != 0 || GetPointerCount() == 0) return;
    GamePad::SetVirtualCursor(float(x), float(y));
    if (Cursor::IsMultipleMode()) return;
    mPointer = {x, y};
    if (!mpNative) return;
    ClientToDisplay(x, y);
    mpNative->WarpPointer(x, y);
}

void GameWindow::ClipCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!mpNative) return;
    ClientToDisplay(left, top);
    ClientToDisplay(right, bottom);
    mpNative->ClipPointer(left, top, right, bottom);
}

void GameWindow::ClipCursorToRenderArea(bool clip) {
    if (!mpNative) return;
    if (!clip) {
        mpNative->ReleasePointerClip();
        return;
    }
    const IntPoint offset = GetRenderOffset();
    const IntSize size = GetRenderSize();
    ClipCursorToRect(offset.x, offset.y, offset.x + size.width, offset.y + size.height);
}

// The client rect's place on the display in full screen; false in a window, where the two
// are one.
bool GameWindow::PresentedArea(plat::PresentArea& area, IntRect& client) const {
    if (gWindow.windowed || !mpNative) return false;
    client = GetClientRect();
    int32_t width = 0, height = 0;
    mpNative->GetClientSize(width, height);
    area = plat::FitPresentArea(client.Width(), client.Height(), width, height);
    return true;
}

void GameWindow::DisplayToClient(int32_t& x, int32_t& y) const {
    plat::PresentArea area;
    IntRect client;
    if (PresentedArea(area, client)) plat::DrawableToBackBuffer(area, client.Width(), client.Height(), x, y);
}

void GameWindow::ClientToDisplay(int32_t& x, int32_t& y) const {
    plat::PresentArea area;
    IntRect client;
    if (PresentedArea(area, client)) plat::BackBufferToDrawable(area, client.Width(), client.Height(), x, y);
}

void GameWindow::SetCapture() {
    mbCaptured = true;
    if (mpNative) mpNative->SetCapture(true);
}

void GameWindow::ReleaseCapture() {
    mbCaptured = false;
    if (mpNative) mpNative->SetCapture(false);
}

void GameWindow::SetPosition(int32_t x, int32_t y) {
    if (mpNative) mpNative->SetPosition(x, y);
}

IntRect GameWindow::GetWindowRect() const {
    IntRect r;
    if (mpNative) mpNative->GetWindowRect(r.left, r.top, r.right, r.bottom);
    return r;
}

IntRect GameWindow::GetDeviceRect() const {
    if (gWindow.windowed) return GetWindowRect();
    return {0, 0, int32_t(gWindow.fullscreenSize.x), int32_t(gWindow.fullscreenSize.y)};
}

void GameWindow::UpdateTitle() {
    if (mpNative) mpNative->SetTitle(GetGameWindowName().c_str());
}

void GameWindow::OnRender(void* renderContext) {
    if (mpModes) mpModes->OnRender(renderContext);
}

String GameWindow::GetGameWindowName() { return String("Greyhaven"); }

void GameWindow::SetAgentPicker(AgentPicker picker) { gRequests.picker = picker; }

Agent* GameWindow::PickAgentAt(IntPoint renderPosition) {
    GameWindow* window = Get();
    if (!window || !window->IsActiveWindow() || !gRequests.picker) return nullptr;
    return gRequests.picker(renderPosition);
}

Agent* GameWindow::PickAgentAtCursor(int32_t cursorIndex) {
    if (!Cursor::GetByIndex(cursorIndex)) return nullptr;
    const Vector2 p = Cursor::GetRenderPositionByIndex(cursorIndex);
    return PickAgentAt({int32_t(p.x), int32_t(p.y)});
}

void GameWindow::SetLogicalPicking(const LogicalPicking& picking) { gRequests.logical = picking; }

Agent* GameWindow::PickAgentAtLogical(Vector2 position, bool gameSelectableOnly) {
    if (!Get() || !gRequests.logical.atLogical) return nullptr;
    return gRequests.logical.atLogical(position, gameSelectableOnly);
}

void GameWindow::PickAgentsAtLogical(Vector2 position, bool gameSelectableOnly, std::vector<Agent*>& out) {
    out.clear();
    if (Get() && gRequests.logical.collectAtLogical) gRequests.logical.collectAtLogical(position, gameSelectableOnly, out);
}

bool GameWindow::IsAgentAt(Agent* agent, IntPoint renderPosition) {
    return agent && Get() && gRequests.logical.isAgentAt && gRequests.logical.isAgentAt(agent, renderPosition);
}

bool GameWindow::IsAgentAtLogical(Agent* agent, Vector2 position) {
    return agent && Get() && gRequests.logical.isAgentAtLogical && gRequests.logical.isAgentAtLogical(agent, position);
}

bool GameWindow::IsAgentUnderCursor(Agent* agent, int32_t cursorIndex) {
    if (!Cursor::GetByIndex(cursorIndex)) return false;
    const Vector2 p = Cursor::GetRenderPositionByIndex(cursorIndex);
    return IsAgentAt(agent, {int32_t(p.x), int32_t(p.y)});
}

void GameWindow::ToggleWindowed(bool store) {
    gWindow.windowed = !gWindow.windowed;
    WindowPreferences& prefs = WindowPreferences::Get();
    if (store && prefs.IsLoaded()) prefs.SetWindowed(gWindow.windowed);
    if (GameWindow* window = Get()) window->ApplyDisplayMode();
    gWindow.deviceResetRequested = true;
}

void GameWindow::ApplyDisplayMode() {
    if (!mpNative) return;
    mpNative->SetFullscreen(!gWindow.windowed);
    if (gWindow.windowed) {
        RenderDevice::ApplyWindowedStyle();
        gWindow.windowSize = PreferredWindowSize(gWindow.windowSize);
        mpNative->SetClientSize(int32_t(gWindow.windowSize.x), int32_t(gWindow.windowSize.y));
        ApplyWindowPosition();
    }
}

void GameWindow::SetWindowed(bool windowed) {
    if (windowed != gWindow.windowed) ToggleWindowed(true);
}

void GameWindow::ApplyWindowPosition() {
    WindowPreferences& prefs = WindowPreferences::Get();
    int32_t left = 0, top = 0;
    GameWindow* window = Get();
    if (window && prefs.IsLoaded() && prefs.GetWindowPosition(left, top)) window->SetPosition(left, top);
}

void GameWindow::StoreWindowPosition() {
    WindowPreferences& prefs = WindowPreferences::Get();
    GameWindow* window = Get();
    if (!window || !prefs.IsLoaded()) return;
    const IntRect r = window->GetWindowRect();
    prefs.SetWindowPosition(r.left, r.top);
}

void GameWindow::OnExitSizeMove() {
    WindowPreferences& prefs = WindowPreferences::Get();
    GameWindow* window = Get();
    if (!window || !prefs.IsLoaded()) return;
    StoreWindowPosition();
    const IntRect client = window->GetClientRect();
    Vector2 stored;
    const Vector2 size{float(client.Width()), float(client.Height())};
    if (!prefs.GetWindowSize(stored) || !(stored == size)) SetWindowSize(size);
}

// --- Module settings ------------------------------------------------------------

void GameWindow::SetClientSize(int32_t width, int32_t height) {
    gWindow.clientSize = {width, height};
    gWindow.renderSize =
        RenderArea::ComputeRenderSize(gWindow.clientSize, gWindow.fixedAspect, gWindow.aspectRatio);
}

IntSize GameWindow::GetClientSize() { return gWindow.clientSize; }

IntSize GameWindow::GetRenderSize() { return gWindow.renderSize; }

IntPoint GameWindow::GetRenderOffset() {
    return RenderArea::ComputeRenderOffset(gWindow.clientSize, gWindow.renderSize);
}

float GameWindow::GetAspectRatio() {
    if (gWindow.renderSize.height <= 0) return 0.0f;
    return float(gWindow.renderSize.width) / float(gWindow.renderSize.height);
}

bool GameWindow::SetAspectRatio(float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0.0f) return false;
    if (aspect != gWindow.aspectRatio) {
        gWindow.aspectRatio = aspect;
        gWindow.deviceResetRequested = true;
    }
    return true;
}

void GameWindow::SetFixedAspect(bool fixed) {
    if (fixed == gWindow.fixedAspect) return;
    gWindow.fixedAspect = fixed;
    gWindow.deviceResetRequested = true;
}

float GameWindow::GetTargetAspectRatio() { return gWindow.aspectRatio; }

bool GameWindow::IsFixedAspect() { return gWindow.fixedAspect; }

void GameWindow::SetWindowSize(Vector2 size) {
    WindowPreferences& prefs = WindowPreferences::Get();
    if (SetSize(gWindow.windowSize, size) && prefs.IsLoaded()) prefs.SetWindowSize(size);
}

void GameWindow::SetFullscreenSize(Vector2 size) {
    WindowPreferences& prefs = WindowPreferences::Get();
    if (SetSize(gWindow.fullscreenSize, size) && prefs.IsLoaded()) prefs.SetFullscreenSize(size);
}

Vector2 GameWindow::GetWindowSize() { return gWindow.windowSize; }

Vector2 GameWindow::GetFullscreenSize() { return gWindow.fullscreenSize; }

bool GameWindow::IsWindowed() { return gWindow.windowed; }

bool GameWindow::IsDeviceResetRequested() { return gWindow.deviceResetRequested; }

void GameWindow::ClearDeviceResetRequest() { gWindow.deviceResetRequested = false; }

Vector2 GameWindow::PixelsToNormalized(Vector2 pixels) {
    return RenderArea::PixelsToNormalized(pixels, gWindow.clientSize);
}

Vector2 GameWindow::NormalizedToPixels(Vector2 normalized) {
    return RenderArea::NormalizedToPixels(normalized, gWindow.clientSize);
}

void GameWindow::ResetForTest() {
    gWindow = WindowState();
    ResetRenderSettings();
    GameWindow* current = gRequests.current;
    gRequests = Requests();
    gRequests.current = current;
}
