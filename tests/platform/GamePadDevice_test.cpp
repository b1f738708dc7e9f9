#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/GamePadDevice.h"

namespace {

TEST(GamePadDeviceTest, HatFromDPad) {
    struct Case {
        bool up, down, left, right;
        uint32_t hat;
    } cases[] = {
        {false, false, false, false, plat::kPadHatCentred},
        {true, false, false, false, 0},
        {true, false, false, true, 4500},
        {false, false, false, true, 9000},
        {false, true, false, true, 13500},
        {false, true, false, false, 18000},
        {false, true, true, false, 22500},
        {false, false, true, false, 27000},
        {true, false, true, false, 31500},
        {true, true, false, false, plat::kPadHatCentred}, // opposite directions cancel
        {true, true, false, true, 9000},
        {false, false, true, true, plat::kPadHatCentred},
        {true, false, true, true, 0},
        {true, true, true, true, plat::kPadHatCentred},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::HatFromDirections(c.up, c.down, c.left, c.right), c.hat)
            << c.up << c.down << c.left << c.right;
}

TEST(GamePadDeviceTest, AxesOfAReading) {
    struct Case {
        int16_t stick, leftTrigger, rightTrigger;
        int32_t axis, z;
        float trigger; // as the pad code reads z: right pulls towards +1, left towards -1
    } cases[] = {
        {0, 0, 0, 32768, 32767, 1.0f / 255.0f},
        {-32768, 32767, 0, 0, 65534, -1.0f},       // full left stick; left trigger pulls z up
        {32767, 0, 32767, 65535, 0, 1.0f},         // full right stick; right trigger pulls z down
        {-1, 32767, 32767, 32767, 32767, 1.0f / 255.0f}, // both triggers cancel
        {100, -20, 0, 32868, 32767, 1.0f / 255.0f},      // a negative reading counts as released
    };
    for (const Case& c : cases) {
        plat::ControllerReading r;
        r.leftX = r.leftY = r.rightX = r.rightY = c.stick;
        r.leftTrigger = c.leftTrigger;
        r.rightTrigger = c.rightTrigger;
        const plat::PadState s = plat::PadStateFromReading(r);
        EXPECT_EQ(s.lX, c.axis);
        EXPECT_EQ(s.lY, c.axis);
        EXPECT_EQ(s.lRx, c.axis);
        EXPECT_EQ(s.lRy, c.axis);
        EXPECT_EQ(s.lRz, 32768);
        EXPECT_EQ(s.lZ, c.z);
        EXPECT_NEAR((float(s.lZ >> 8) * (1.0f / 255.0f) - 0.5f) * -2.0f, c.trigger, 1e-6f);
    }
}

TEST(GamePadDeviceTest, ButtonsInPadOrder) {
    using R = plat::ControllerReading;
    struct Case {
        bool R::*field;
        int index;
    } cases[] = {
        {&R::a, 0},         {&R::b, 1},          {&R::x, 2},     {&R::y, 3},
        {&R::leftShoulder, 4}, {&R::rightShoulder, 5}, {&R::back, 6}, {&R::start, 7},
        {&R::leftStick, 8}, {&R::rightStick, 9}, {&R::guide, -1},
    };
    for (const Case& c : cases) {
        R r;
        r.*c.field = true;
        const plat::PadState s = plat::PadStateFromReading(r);
        for (int i = 0; i < 128; ++i) EXPECT_EQ(s.buttons[i], i == c.index ? 0x80 : 0) << c.index << " " << i;
        EXPECT_EQ(s.pov, plat::kPadHatCentred);
    }
}

TEST(GamePadDeviceTest, TriggersPastHalfAreButtons64And65) {
    struct Case {
        int16_t left, right;
        uint8_t b64, b65;
    } cases[] = {
        {0, 0, 0, 0}, {16383, 16383, 0, 0}, {16384, 0, 0x80, 0}, {0, 32767, 0, 0x80},
        {32767, 32767, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        plat::ControllerReading r;
        r.leftTrigger = c.left;
        r.rightTrigger = c.right;
        const plat::PadState s = plat::PadStateFromReading(r);
        EXPECT_EQ(s.buttons[64], c.b64) << c.left;
        EXPECT_EQ(s.buttons[65], c.b65) << c.right;
    }
}

TEST(GamePadDeviceTest, NoControllerGivesNoPad) {
    // The test machine has no game controller; opening must fail cleanly, twice.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    const int joysticks = SDL_NumJoysticks();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (joysticks > 0) GTEST_SKIP() << "a joystick is attached";
    EXPECT_EQ(plat::OpenFirstGamePad(), nullptr);
    EXPECT_EQ(plat::OpenFirstGamePad(), nullptr);
}

} // namespace
