#include <gtest/gtest.h>

#include <vector>

#include "Platform/GamePadDevice.h"
#include "app/GamePad.h"
#include "app/InputMapper.h"
#include "app/PlatformInputMapper.h"

namespace {

// A pad whose state and failures the test sets.
struct FakePadControl {
    plat::PadState state;
    bool pollFails = false;
    bool acquireFails = false;
    bool stateFails = false;
    int acquires = 0;
};

class FakePad final : public plat::GamePadDevice {
public:
    FakePad(FakePadControl& control, bool xbox, bool logitech)
        : mControl(control), mXbox(xbox), mLogitech(logitech) {}
    bool Poll() override { return !mControl.pollFails; }
    bool Acquire() override {
        ++mControl.acquires;
        return !mControl.acquireFails;
    }
    bool GetState(plat::PadState& out) override {
        if (mControl.stateFails) return false;
        out = mControl.state;
        return true;
    }
    bool IsXbox() const override { return mXbox; }
    bool IsLogitech() const override { return mLogitech; }

private:
    FakePadControl& mControl;
    bool mXbox;
    bool mLogitech;
};

float gNow = 0.0f;
float TestTime() { return gNow; }

Agent gPadAgent("pad agent");
Agent* const kAgent = &gPadAgent;
void TestPointer(Vector2& position, Agent*& agent) {
    position = {0.25f, 0.5f};
    agent = kAgent;
}

struct Ev {
    int32_t code;
    int32_t event;
    friend bool operator==(Ev a, Ev b) { return a.code == b.code && a.event == b.event; }
};
std::ostream& operator<<(std::ostream& os, Ev e) { return os << e.code << "/" << e.event; }

class GamePadTest : public ::testing::Test {
protected:
    void SetUp() override {
        GamePad::ResetForTest();
        GamePad::SetTimeSource(TestTime);
        GamePad::SetPointerQuery(TestPointer);
        ASSERT_TRUE(PlatformInputMapper::Create());
        InputMapper::SetInputEnabled(true);
        InputMapper::ClearEventQueue();
        gNow = 10.0f;
    }
    void TearDown() override {
        GamePad::ResetForTest();
        PlatformInputMapper::Destroy();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
    }

    void Attach(bool xbox = true, bool logitech = false) {
        GamePad::SetDevice(std::make_unique<FakePad>(pad, xbox, logitech));
        GamePad::Poll(); // the first poll only takes the state
        ASSERT_TRUE(InputMapper::GetEventQueue().IsEmpty());
    }

    // Polls once and returns the codes and events queued by it.
    std::vector<Ev> Frame() {
        InputMapper::ClearEventQueue();
        GamePad::Poll();
        std::vector<Ev> events;
        for (const auto& e : InputMapper::GetEventQueue()) events.push_back({e.mInputCode, e.mEvent});
        return events;
    }

    // Settles the axes so that only the changes a test makes report.
    void Settle() {
        Frame();
        ASSERT_TRUE(Frame().empty());
    }

    FakePadControl pad;
};

TEST_F(GamePadTest, NoPadPollsNothing) {
    EXPECT_FALSE(GamePad::IsPresent());
    EXPECT_FALSE(GamePad::IsXbox());
    EXPECT_TRUE(Frame().empty());
}

TEST_F(GamePadTest, XboxADoubleClickSequence) {
    Attach();
    Settle();
    auto setA = [&](bool down) { pad.state.buttons[0] = down ? 0x80 : 0; };
    struct Step {
        float time;
        bool down;
        std::vector<Ev> events;
    } steps[] = {
        {10.0f, true, {{512, 0}, {768, 0}}},
        {10.1f, false, {{512, 1}, {768, 1}}},
        {10.3f, true, {{772, 1}}}, // 0.3 s after the first press
        {10.4f, false, {{512, 1}, {768, 1}}},
        {10.6f, true, {{512, 0}, {768, 0}}}, // after a double click, an ordinary press
        {10.7f, false, {{512, 1}, {768, 1}}},
        {11.1f, true, {{512, 0}, {768, 0}}}, // 0.5 s: too slow for a double click
        {11.2f, false, {{512, 1}, {768, 1}}},
    };
    for (const Step& s : steps) {
        gNow = s.time;
        setA(s.down);
        EXPECT_EQ(Frame(), s.events) << s.time;
    }
    // Button events carry cursor 0's position and agent.
    setA(true);
    gNow = 20.0f;
    Frame();
    const auto& q = InputMapper::GetEventQueue();
    ASSERT_EQ(q.GetSize(), 2);
    EXPECT_EQ(q[0].mX, 0.25f);
    EXPECT_EQ(q[0].mY, 0.5f);
    EXPECT_EQ(q[0].mAgent.Get(), kAgent);
    EXPECT_EQ(q[0].mControllerIndex, -1);
}

TEST_F(GamePadTest, ButtonOrderOfBothLayouts) {
    struct Case {
        int index;
        std::vector<Ev> xbox;
        std::vector<Ev> logitech;
    } cases[] = {
        {0, {{512, 0}, {768, 0}}, {{514, 0}}},
        {1, {{513, 0}, {769, 0}}, {{512, 0}, {768, 0}}},
        {2, {{514, 0}}, {{513, 0}, {769, 0}}},
        {3, {{515, 0}}, {{515, 0}}},
        {4, {{516, 0}}, {{516, 0}}},
        {5, {{517, 0}}, {{517, 0}}},
        {6, {{518, 0}}, {{520, 0}}},
        {7, {{519, 0}}, {{521, 0}}},
        {8, {{522, 0}}, {{518, 0}}},
        {9, {{523, 0}}, {{519, 0}}},
        {10, {}, {{522, 0}}},
        {11, {}, {{523, 0}}},
        {64, {{520, 0}}, {}},
        {65, {{521, 0}}, {}},
        {12, {}, {}},
    };
    for (bool logitech : {false, true}) {
        pad = FakePadControl();
        Attach(!logitech, logitech);
        Settle();
        EXPECT_EQ(GamePad::IsXbox(), !logitech);
        for (const Case& c : cases) {
            gNow += 1.0f; // never a double click
            pad.state.buttons[c.index] = 0x80;
            EXPECT_EQ(Frame(), logitech ? c.logitech : c.xbox) << c.index << " " << logitech;
            pad.state.buttons[c.index] = 0;
            Frame();
        }
    }
}

TEST_F(GamePadTest, HatDirections) {
    Attach();
    Settle();
    struct Step {
        uint32_t hat;
        std::vector<Ev> events;
    } steps[] = {
        {0, {{524, 0}}},                          // up
        {4500, {{526, 0}}},                       // up-right: only a right press
        {9000, {{524, 1}}},                       // right: only an up release
        {9000, {}},
        {22500, {{525, 0}, {526, 1}, {527, 0}}},  // down-left, in the order up, down, right, left
        {plat::kPadHatCentred, {{525, 1}, {527, 1}}},
        {31500, {{524, 0}, {527, 0}}},
        {12345, {{524, 1}, {527, 1}}},            // a value between the eight holds nothing
    };
    for (const Step& s : steps) {
        pad.state.pov = s.hat;
        EXPECT_EQ(Frame(), s.events) << s.hat;
    }
}

TEST_F(GamePadTest, SticksAndDeadZones) {
    Attach();
    // The resting trigger axis reads slightly off centre once; the sticks rest at 0.
    EXPECT_EQ(Frame(), (std::vector<Ev>{{1026, 0}}));
    EXPECT_TRUE(Frame().empty());

    struct Step {
        int32_t lX, lY, lRx, lRy;
        std::vector<Ev> events;
        float x, y; // of the last event
    } steps[] = {
        {32768 + 8000, 32768 - 8000, 32768, 32768, {}, 0, 0},   // inside the dead zone
        {65535, 32768, 32768, 32768, {{1024, 0}}, 1.0f, 0.0f},  // full right
        {65535, 0, 32768, 32768, {{1024, 0}}, 1.0f, 1.0f},      // and full up: y negated
        {65535, 0, 32768, 32768, {}, 0, 0},                     // unchanged
        {32768, 32768, 0, 65535, {{1024, 0}, {1025, 0}}, -1.0f, -1.0f}, // right stick down-left
        {32768, 32768, 32768 + 5000, 32768, {{1025, 0}}, 0.0f, 0.0f}, // back into the dead zone
        {32768, 32768, 32768 + 6000, 32768, {}, 0, 0},
    };
    for (const Step& s : steps) {
        pad.state.lX = s.lX;
        pad.state.lY = s.lY;
        pad.state.lRx = s.lRx;
        pad.state.lRy = s.lRy;
        EXPECT_EQ(Frame(), s.events) << s.lX << " " << s.lY << " " << s.lRx << " " << s.lRy;
        const auto& q = InputMapper::GetEventQueue();
        if (!q.IsEmpty()) {
            EXPECT_FLOAT_EQ(q[q.GetSize() - 1].mX, s.x);
            EXPECT_FLOAT_EQ(q[q.GetSize() - 1].mY, s.y);
        }
    }
}

TEST_F(GamePadTest, TriggerAxis) {
    Attach();
    Settle();
    struct Step {
        int32_t z;
        bool event;
        float value;
    } steps[] = {
        {0, true, 1.0f},      // right trigger fully pulled
        {0, false, 0},
        {65535, true, -1.0f}, // left trigger fully pulled
        {65534, false, 0},    // the same top byte
        {32767, true, 1.0f / 255.0f},
    };
    for (const Step& s : steps) {
        pad.state.lZ = s.z;
        const auto events = Frame();
        ASSERT_EQ(events.size(), s.event ? 1u : 0u) << s.z;
        if (s.event) {
            EXPECT_EQ(events[0], (Ev{1026, 0}));
            EXPECT_NEAR(InputMapper::GetEventQueue()[0].mX, s.value, 1e-6f);
            EXPECT_EQ(InputMapper::GetEventQueue()[0].mY, 0.0f);
        }
    }
}

TEST_F(GamePadTest, VirtualCursorStopsAtItsLimit) {
    Attach();
    Settle();
    GamePad::SetSticksEnabled(false);
    EXPECT_FALSE(GamePad::SticksEnabled());
    EXPECT_EQ(GamePad::GetVirtualCursor(), Vector2(640, 480));
    pad.state.lX = 65535; // fully right

    int moves = 0;
    float lastX = 640.0f;
    for (int frame = 0; frame < 200; ++frame) {
        const auto events = Frame();
        if (events.empty()) continue;
        ASSERT_EQ(events, (std::vector<Ev>{{784, 0}}));
        const auto& e = InputMapper::GetEventQueue()[0];
        EXPECT_EQ(e.mX, lastX + 8.0f); // pixels, not fractions
        EXPECT_EQ(e.mY, 480.0f);
        lastX = e.mX;
        ++moves;
    }
    EXPECT_EQ(moves, 80);
    EXPECT_EQ(GamePad::GetVirtualCursor(), Vector2(1280, 480));

    // Stick events stay quiet while the stick drives the cursor; new limits clamp it.
    GamePad::SetCursorLimits(100, 100, 1000, 400);
    EXPECT_EQ(Frame(), (std::vector<Ev>{{784, 0}}));
    EXPECT_EQ(GamePad::GetVirtualCursor(), Vector2(1000, 400));
    pad.state.lX = 0; // fully left
    GamePad::SetVirtualCursor(105, 200);
    Frame();
    EXPECT_EQ(GamePad::GetVirtualCursor(), Vector2(100, 200));
    EXPECT_TRUE(Frame().empty());
}

TEST_F(GamePadTest, LostPadIsTakenBackWithoutEvents) {
    Attach();
    Settle();
    const int acquiresBefore = pad.acquires;
    pad.pollFails = true;
    pad.state.buttons[2] = 0x80; // pressed while the pad was lost
    pad.state.pov = 0;
    EXPECT_TRUE(Frame().empty());
    EXPECT_GT(pad.acquires, acquiresBefore);
    pad.pollFails = false;
    EXPECT_TRUE(Frame().empty()); // the state taken back holds the press
    pad.state.buttons[2] = 0;
    EXPECT_EQ(Frame(), (std::vector<Ev>{{514, 1}}));

    // A pad that cannot be taken back keeps trying, a bounded number of times per frame.
    pad.pollFails = true;
    pad.acquireFails = true;
    const int before = pad.acquires;
    EXPECT_TRUE(Frame().empty());
    EXPECT_LE(pad.acquires - before, 3);
    EXPECT_GE(pad.acquires - before, 1);
    pad.pollFails = false; // polls again, but not acquired yet: still no events
    pad.state.buttons[3] = 0x80;
    EXPECT_TRUE(Frame().empty());
    pad.acquireFails = false;
    EXPECT_TRUE(Frame().empty()); // taken back with the press
    pad.state.buttons[3] = 0;
    EXPECT_EQ(Frame(), (std::vector<Ev>{{515, 1}}));

    // A failed state read skips the frame.
    pad.stateFails = true;
    pad.state.buttons[4] = 0x80;
    EXPECT_TRUE(Frame().empty());
    pad.stateFails = false;
    EXPECT_EQ(Frame(), (std::vector<Ev>{{516, 0}}));
}

TEST_F(GamePadTest, EventsAreDroppedWhileInputIsOff) {
    Attach();
    Settle();
    InputMapper::SetInputEnabled(false);
    pad.state.buttons[0] = 0x80;
    EXPECT_TRUE(Frame().empty());
    InputMapper::SetInputEnabled(true);
    EXPECT_TRUE(Frame().empty()); // the press was seen, only its events were dropped
}

} // namespace
