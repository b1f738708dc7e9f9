#include "Platform/GamePadDevice.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

constexpr uint8_t kPressed = 0x80;
constexpr int32_t kTriggerButtonThreshold = 16384; // half of a trigger's travel

int32_t StickAxis(int16_t v) { return int32_t(v) + 32768; }

bool ContainsIgnoringCase(const char* text, const char* part) {
    if (!text) return false;
    const size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p) {
        if (strncasecmp(p, part, n) == 0) return true;
    }
    return false;
}

class SdlGamePad final : public GamePadDevice {
public:
    SdlGamePad(SDL_GameController* controller, bool xbox) : mController(controller), mXbox(xbox) {}
    ~SdlGamePad() override {
        if (mController) SDL_GameControllerClose(mController);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    bool Poll() override {
        SDL_GameControllerUpdate();
        return mController && SDL_GameControllerGetAttached(mController);
    }

    bool Acquire() override {
        if (mController && SDL_GameControllerGetAttached(mController)) return true;
        // A pad plugged back in is a new SDL device: take the first controller again.
        if (mController) SDL_GameControllerClose(mController);
        mController = nullptr;
        for (int i = 0; i < SDL_NumJoysticks() && !mController; ++i) {
            if (SDL_IsGameController(i)) mController = SDL_GameControllerOpen(i);
        }
        return mController != nullptr;
    }

    bool GetState(PadState& out) override {
        if (!mController || !SDL_GameControllerGetAttached(mController)) return false;
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(mController, a); };
        auto button = [&](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(mController, b) != 0;
        };
        ControllerReading r;
        r.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
        r.leftY = axis(SDL_CONTROLLER_AXIS_LEFTY);
        r.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        r.rightY = axis(SDL_CONTROLLER_AXIS_RIGHTY);
        r.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        r.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        r.a = button(SDL_CONTROLLER_BUTTON_A);
        r.b = button(SDL_CONTROLLER_BUTTON_B);
        r.x = button(SDL_CONTROLLER_BUTTON_X);
        r.y = button(SDL_CONTROLLER_BUTTON_Y);
        r.back = button(SDL_CONTROLLER_BUTTON_BACK);
        r.guide = button(SDL_CONTROLLER_BUTTON_GUIDE);
        r.start = button(SDL_CONTROLLER_BUTTON_START);
        r.leftStick = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        r.rightStick = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        r.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        r.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        r.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        r.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        r.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        r.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        out = PadStateFromReading(r);
        return true;
    }

    bool IsXbox() const override { return mXbox; }
    bool IsLogitech() const override { return false; }

private:
    SDL_GameController* mController;
    bool mXbox;
};

} // namespace

uint32_t HatFromDirections(bool up, bool down, bool left, bool right) {
    if (up && down) up = down = false;
    if (left && right) left = right = false;
    if (up) return right ? 4500 : left ? 31500 : 0;
    if (down) return right ? 13500 : left ? 22500 : 18000;
    if (right) return 9000;
    if (left) return 27000;
    return kPadHatCentred;
}

PadState PadStateFromReading(const ControllerReading& r) {
    PadState s;
    s.lX = StickAxis(r.leftX);
    s.lY = StickAxis(r.leftY);
    s.lRx = StickAxis(r.rightX);
    s.lRy = StickAxis(r.rightY);
    const int32_t left = std::clamp<int32_t>(r.leftTrigger, 0, 32767);
    const int32_t right = std::clamp<int32_t>(r.rightTrigger, 0, 32767);
    s.lZ = 32767 + left - right;
    s.pov = HatFromDirections(r.dpadUp, r.dpadDown, r.dpadLeft, r.dpadRight);
    const bool pressed[10] = {r.a,    r.b,     r.x,         r.y,         r.leftShoulder,
                              r.rightShoulder, r.back, r.start, r.leftStick, r.rightStick};
    for (int i = 0; i < 10; ++i) s.buttons[i] = pressed[i] ? kPressed : 0;
    s.buttons[64] = left >= kTriggerButtonThreshold ? kPressed : 0;
    s.buttons[65] = right >= kTriggerButtonThreshold ? kPressed : 0;
    return s;
}

std::unique_ptr<GamePadDevice> OpenFirstGamePad() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller) continue;
        const SDL_GameControllerType type = SDL_GameControllerGetType(controller);
        const char* name = SDL_GameControllerName(controller);
        const bool xbox = type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE ||
                          ContainsIgnoringCase(name, "XBOX 360 For Windows") ||
                          ContainsIgnoringCase(name, "XUSB Gamepad");
        return std::make_unique<SdlGamePad>(controller, xbox);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return nullptr;
}

} // namespace plat
