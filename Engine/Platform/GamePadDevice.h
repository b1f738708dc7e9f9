#pragma once
// One game pad, read as the engine's pad code expects it: six axes of 0-65535, a hat
// (point-of-view) value and 128 button bytes, the shape of a DirectInput joystick state.
// The SDL implementation reads a game controller through SDL's controller mapping, so
// every supported pad arrives in the Xbox button order.
#include <cstdint>
#include <memory>

namespace plat {

constexpr uint32_t kPadHatCentred = 0xFFFFFFFFu;

struct PadState {
    // 0 (left/up/full left trigger) .. 65535; centred sticks read 32768.
    int32_t lX = 32768, lY = 32768; // left stick
    int32_t lZ = 32767;             // both triggers on one axis: right pulls to 0, left to 65535
    int32_t lRx = 32768, lRy = 32768; // right stick
    int32_t lRz = 32768;            // unused by controller-mapped pads
    // Hundredths of a degree clockwise from up (0, 4500, ... 31500); kPadHatCentred when
    // no direction is held.
    uint32_t pov = kPadHatCentred;
    // High bit set while pressed. 0-9: A, B, X, Y, left shoulder, right shoulder, Back,
    // Start, left stick, right stick; 64 and 65: left and right trigger pulled past half.
    uint8_t buttons[128] = {};
};

// A pad's state in SDL's game-controller terms (axes -32768..32767, triggers 0..32767).
struct ControllerReading {
    int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
    int16_t leftTrigger = 0, rightTrigger = 0;
    bool a = false, b = false, x = false, y = false;
    bool back = false, guide = false, start = false;
    bool leftStick = false, rightStick = false;
    bool leftShoulder = false, rightShoulder = false;
    bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
};

// The pad state of a controller reading. The hat is built from the D-pad; opposite
// directions held together cancel. The guide button is not reported.
PadState PadStateFromReading(const ControllerReading& reading);

// The hat value of four D-pad directions (kPadHatCentred for none or a cancelled pair).
uint32_t HatFromDirections(bool up, bool down, bool left, bool right);

class GamePadDevice {
public:
    virtual ~GamePadDevice() = default;
    // Refreshes the device; false when it cannot be read now (unplugged, lost).
    virtual bool Poll() = 0;
    // Tries to take the device back after a failed Poll. True when it is readable again.
    virtual bool Acquire() = 0;
    // The current state; false when it cannot be read.
    virtual bool GetState(PadState& out) = 0;
    // The pad's product name matched an Xbox pad.
    virtual bool IsXbox() const = 0;
    // The pad reports the Logitech button order (never for controller-mapped pads).
    virtual bool IsLogitech() const = 0;
};

// Opens the first attached game controller SDL recognises; null when there is none or
// SDL's controller subsystem cannot start. Starts that subsystem when needed.
std::unique_ptr<GamePadDevice> OpenFirstGamePad();

} // namespace plat
