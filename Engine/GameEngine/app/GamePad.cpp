#include "app/GamePad.h"

#include <algorithm>
#include <cstring>

#include "Platform/GamePadDevice.h"
#include "app/Cursor.h"
#include "app/FrameTimer.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "app/PlatformInputMapper.h"

namespace {

// A lost device is asked back at most this often per frame.
constexpr int kAcquireAttempts = 3;

float DefaultTime() { return FrameTimer::GetTotalGameTime(); }

// Cursor 0's normalised position and the agent under it.
void CursorPointer(Vector2& position, Agent*& agent) {
    position = Cursor::GetNormalisedPositionByIndex(0);
    agent = GameWindow::PickAgentAtCursor(0);
}

struct PadGlobals {
    std::unique_ptr<plat::GamePadDevice> device;
    bool acquired = false;
    bool isXbox = false;
    bool isLogitech = false;
    uint8_t lastButtons[128] = {};
    uint32_t lastHat = plat::kPadHatCentred;
    bool sticksEnabled = true;
    Vector2 lastLeft;
    Vector2 lastRight;
    float lastTrigger = 0.0f;
    Vector2 cursor{640.0f, 480.0f};
    Vector2 cursorMin{0.0f, 0.0f};
    Vector2 cursorMax{1280.0f, 960.0f};
    Vector2 lastCursor;
    float lastAPressTime = -1.0f;
    GamePad::TimeSource time = DefaultTime;
    GamePad::PointerQuery pointer = CursorPointer;
};

PadGlobals& Pad() {
    static PadGlobals globals;
    return globals;
}

struct ButtonCode {
    int index;
    int32_t platformCode;
};

using namespace PlatformInputCode;

constexpr ButtonCode kXboxButtons[12] = {
    {0, kXboxA},     {1, kXboxB},     {2, kXboxX},         {3, kXboxY},
    {4, kXboxL},     {5, kXboxR},     {6, kXboxBack},      {7, kXboxStart},
    {8, kXboxLeftStick}, {9, kXboxRightStick}, {64, kXboxLeftTrigger}, {65, kXboxRightTrigger},
};
constexpr ButtonCode kLogitechButtons[12] = {
    {0, kXboxX},     {1, kXboxA},     {2, kXboxB},            {3, kXboxY},
    {4, kXboxL},     {5, kXboxR},     {6, kXboxLeftTrigger},  {7, kXboxRightTrigger},
    {8, kXboxBack},  {9, kXboxStart}, {10, kXboxLeftStick},   {11, kXboxRightStick},
};

// An axis of 0-65535 as its top byte.
int32_t Byte(int32_t axis) { return std::clamp(axis, 0, 65535) >> 8; }
float Normalised(int32_t axis) { return (float(Byte(axis)) * (1.0f / 255.0f) - 0.5f) * 2.0f; }

float ApplyDeadZone(float c, float d) {
    if (c > d) return (c - d) / (1.0f - d);
    if (c < -d) return (c + d) / (1.0f - d);
    return 0.0f;
}

void Queue(int32_t code, float x, float y) {
    InputMapper::QueueEvent(code, 0, x, y, nullptr, -1, nullptr);
}

// Asks a lost (or not yet acquired) device back and takes its state without events.
void Reacquire(PadGlobals& pad) {
    bool ok = false;
    for (int i = 0; i < kAcquireAttempts && !ok; ++i) ok = pad.device->Acquire();
    plat::PadState state;
    if (!pad.device->GetState(state)) return;
    std::memcpy(pad.lastButtons, state.buttons, sizeof(pad.lastButtons));
    pad.lastHat = state.pov;
    pad.acquired = ok;
}

void PollSticks(PadGlobals& pad, const plat::PadState& state) {
    const Vector2 left{ApplyDeadZone(Normalised(state.lX), GamePad::kDeadZone),
                       ApplyDeadZone(Normalised(state.lY), GamePad::kDeadZone)};
    const Vector2 rawRight = pad.isLogitech ? Vector2(Normalised(state.lZ), Normalised(state.lRz))
                                            : Vector2(Normalised(state.lRx), Normalised(state.lRy));
    const Vector2 right{ApplyDeadZone(rawRight.x, GamePad::kDeadZone),
                        ApplyDeadZone(rawRight.y, GamePad::kDeadZone)};
    const float trigger =
        pad.isLogitech ? 0.0f : (float(Byte(state.lZ)) * (1.0f / 255.0f) - 0.5f) * -2.0f;

    if (trigger != pad.lastTrigger) {
        Queue(InputCode::kTriggerMove, trigger, 0.0f);
        pad.lastTrigger = trigger;
    }
    if (pad.sticksEnabled) {
        if (left.x != pad.lastLeft.x || left.y != pad.lastLeft.y) {
            Queue(InputCode::kLeftStickMove, left.x, -left.y);
            pad.lastLeft = left;
        }
        if (right.x != pad.lastRight.x || right.y != pad.lastRight.y) {
            Queue(InputCode::kRightStickMove, right.x, -right.y);
            pad.lastRight = right;
        }
        return;
    }
    Vector2& c = pad.cursor;
    c = c + left * GamePad::kVirtualCursorSpeed;
    c.x = std::min(std::max(c.x, pad.cursorMin.x), pad.cursorMax.x);
    c.y = std::min(std::max(c.y, pad.cursorMin.y), pad.cursorMax.y);
    if (!(c == pad.lastCursor)) {
        pad.lastCursor = c;
        Queue(InputCode::kMouseMove, c.x, c.y);
    }
}

void PollButtons(PadGlobals& pad, const plat::PadState& state) {
    const ButtonCode* buttons = pad.isLogitech ? kLogitechButtons : kXboxButtons;
    for (int i = 0; i < 12; ++i) {
        const ButtonCode& b = buttons[i];
        const uint8_t byte = state.buttons[b.index];
        if (byte == pad.lastButtons[b.index]) continue;
        const int32_t event = (byte & 0x80) ? 0 : 1;
        Vector2 position;
        Agent* agent = nullptr;
        pad.pointer(position, agent);
        bool queue = true;
        if (b.platformCode == kXboxA && event == 0) {
            const float now = pad.time();
            if (now - pad.lastAPressTime <= GamePad::kDoubleClickTime) {
                InputMapper::QueueEvent(InputCode::kMouseDoubleLeftButton, 1, position.x,
                                        position.y, agent, -1, nullptr);
                pad.lastAPressTime = -1.0f;
                queue = false;
            } else {
                pad.lastAPressTime = now;
            }
        }
        if (queue)
            PlatformInputMapper::QueueEvent(b.platformCode, event, position.x, position.y, agent,
                                            -1, nullptr);
        pad.lastButtons[b.index] = byte;
    }
}

struct HatDirections {
    bool up, down, right, left;
};

HatDirections Directions(uint32_t hat) {
    return {hat == 0 || hat == 4500 || hat == 31500, hat == 13500 || hat == 18000 || hat == 22500,
            hat == 4500 || hat == 9000 || hat == 13500, hat == 22500 || hat == 27000 || hat == 31500};
}

void PollHat(PadGlobals& pad, const plat::PadState& state) {
    if (state.pov == pad.lastHat) return;
    const HatDirections now = Directions(state.pov);
    const HatDirections before = Directions(pad.lastHat);
    const bool nowHeld[4] = {now.up, now.down, now.right, now.left};
    const bool wasHeld[4] = {before.up, before.down, before.right, before.left};
    const int32_t codes[4] = {kXboxUp, kXboxDown, kXboxRight, kXboxLeft};
    for (int i = 0; i < 4; ++i) {
        if (nowHeld[i] == wasHeld[i]) continue;
        Vector2 position;
        Agent* agent = nullptr;
        pad.pointer(position, agent);
        PlatformInputMapper::QueueEvent(codes[i], nowHeld[i] ? 0 : 1, position.x, position.y,
                                        agent, -1, nullptr);
    }
    pad.lastHat = state.pov;
}

} // namespace

void GamePad::Initialise() { SetDevice(plat::OpenFirstGamePad()); }

void GamePad::SetDevice(std::unique_ptr<plat::GamePadDevice> device) {
    PadGlobals& pad = Pad();
    pad.device = std::move(device);
    pad.acquired = false;
    pad.isXbox = pad.device && pad.device->IsXbox();
    pad.isLogitech = pad.device && pad.device->IsLogitech();
}

void GamePad::Shutdown() { SetDevice(nullptr); }

void GamePad::Poll() {
    PadGlobals& pad = Pad();
    if (!pad.device) return;
    if (!pad.acquired || !pad.device->Poll()) {
        Reacquire(pad);
        return;
    }
    plat::PadState state;
    if (!pad.device->GetState(state)) return;
    PollSticks(pad, state);
    PollButtons(pad, state);
    PollHat(pad, state);
}

bool GamePad::IsXbox() { return Pad().device && Pad().isXbox; }

bool GamePad::IsPresent() { return Pad().device != nullptr; }

void GamePad::SetSticksEnabled(bool enabled) { Pad().sticksEnabled = enabled; }

bool GamePad::SticksEnabled() { return Pad().sticksEnabled; }

void GamePad::SetCursorLimits(float minX, float minY, float maxX, float maxY) {
    Pad().cursorMin = {minX, minY};
    Pad().cursorMax = {maxX, maxY};
}

void GamePad::GetCursorLimits(Vector2& min, Vector2& max) {
    min = Pad().cursorMin;
    max = Pad().cursorMax;
}

Vector2 GamePad::GetVirtualCursor() { return Pad().cursor; }

void GamePad::SetVirtualCursor(float x, float y) { Pad().cursor = {x, y}; }

void GamePad::SetTimeSource(TimeSource source) { Pad().time = source ? source : DefaultTime; }

void GamePad::SetPointerQuery(PointerQuery query) { Pad().pointer = query ? query : CursorPointer; }

void GamePad::ResetForTest() { Pad() = PadGlobals(); }
