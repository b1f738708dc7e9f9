#include <gtest/gtest.h>

#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "app/PlatformInputMapper.h"

namespace {

// Names without the platform mapper: one row per code, including the edges of every
// named range and the gaps beside them.
struct NameCase {
    int32_t code;
    const char* name;
};
constexpr const char* U = " - UNKNOWN - ";
const NameCase kNames[] = {
    {0, "None"}, {1, U}, {3, U}, {7, U}, {8, "Backspace"}, {9, "Tab"}, {10, U},
    {12, "Clear"}, {13, "Return"}, {15, U}, {16, "Shift"}, {17, "Control"}, {18, "Alt"},
    {19, "Pause"}, {20, "Caps Lock"}, {21, U}, {27, "Escape"}, {31, U}, {32, "Space Bar"},
    {33, "Page Up"}, {34, "Page Down"}, {35, "End"}, {36, "Home"}, {37, "Left"}, {38, "Up"},
    {39, "Right"}, {40, "Down"}, {41, U}, {42, "Print Screen"}, {43, U}, {44, "Snapshot"},
    {45, "Insert"}, {46, "Delete"}, {47, "Delp"}, {48, "0"}, {57, "9"}, {58, U}, {64, U},
    {65, "A"}, {77, "M"}, {90, "Z"}, {91, "Left Windows"}, {92, "Right Windows"},
    {93, "Application"}, {94, U}, {95, U}, {96, "NumberPad 0"}, {105, "NumberPad 9"},
    {106, "NumberPad *"}, {107, "NumberPad +"}, {108, U}, {109, "NumberPad -"},
    {110, "NumberPad ."}, {111, "NumberPad /"}, {112, "F1"}, {123, "F12"}, {124, U},
    {143, U}, {144, "Num Lock"}, {145, "Scroll Lock"}, {146, U}, {159, U},
    {160, "Left Shift"}, {161, "Right Shift"}, {162, "Left Control"},
    {163, "Right Control"}, {164, "Left Menu"}, {165, "Right Menu"}, {166, U}, {185, U},
    {186, "Colon"}, {187, "Equals"}, {188, "Comma"}, {189, "Minus"}, {190, "Period"},
    {191, "Slash"}, {192, "Tilde"}, {193, U}, {218, U}, {219, "Left Bracket"},
    {220, "Backslash"}, {221, "Right Bracket"}, {222, "Quote"}, {223, U}, {255, U},
    {256, "Enter"}, {257, U}, {511, U}, {512, "Button 0"}, {521, "Button 9"},
    {523, "Button 11"}, {524, "D-Pad Up"}, {525, "D-Pad Down"}, {526, "D-Pad Right"},
    {527, "D-Pad Left"}, {528, U}, {767, U}, {768, "Mouse Left Button"},
    {769, "Mouse Right Button"}, {770, "Mouse Middle Button"}, {771, "Mouse X Button"},
    {772, "Mouse Double Left Button"}, {773, U}, {783, U}, {784, "Mouse Move"}, {785, U},
    {799, U}, {800, "Mouse Rollover"}, {801, "Mouse Wheel Up"}, {802, "Mouse Wheel Down"},
    {803, U}, {1023, U}, {1024, "Left stick move"}, {1025, "Right stick move"},
    {1026, "Trigger move"}, {1027, U}, {1279, U}, {1280, "Gesture 2-Touch Single Tap"},
    {1281, "Gesture 2-Touch Double Tap"}, {1282, U}, {1295, U},
    {1296, "Gesture 1-Touch Swipe Left"}, {1297, "Gesture 1-Touch Swipe Up"},
    {1298, "Gesture 1-Touch Swipe Right"}, {1299, "Gesture 1-Touch Swipe Down"},
    {1300, "Gesture 2-Touches Swipe Left"}, {1301, "Gesture 2-Touches Swipe Up"},
    {1302, "Gesture 2-Touches Swipe Right"}, {1303, "Gesture 2-Touches Swipe Down"},
    {1304, "2-Touches Down"}, {1305, "3-Touches Down"}, {1306, U},
    {4352, U}, {-1, U}, {INT32_MIN, U}, {INT32_MAX, U},
};

const NameCase kPlatformNames[] = {
    {4351, U}, {4352, "Xbox A"}, {4353, "Xbox B"}, {4354, "Xbox X"}, {4355, "Xbox Y"},
    {4356, "Xbox L"}, {4357, "Xbox R"}, {4358, "Xbox Left Trigger"},
    {4359, "Xbox Right Trigger"}, {4360, "Xbox Start"}, {4361, "Xbox Back"},
    {4362, "Xbox Left Stick"}, {4363, "Xbox Right Stick"}, {4364, "Xbox Left"},
    {4365, "Xbox Right"}, {4366, "Xbox Up"}, {4367, "Xbox Down"}, {4368, U}, {4607, U},
    {4608, "Wii A"}, {4609, "Wii B"}, {4610, "Wii 1"}, {4611, "Wii 2"}, {4612, "Wii +"},
    {4613, "Wii -"}, {4614, "Wii Home"}, {4615, "Wii Left"}, {4616, "Wii Right"},
    {4617, "Wii Up"}, {4618, "Wii Down"}, {4619, "Wii C"}, {4620, "Wii Z"}, {4621, U},
    {4863, U}, {4864, "PS3 Square"}, {4865, "PS3 Triangle"}, {4866, "PS3 Circle"},
    {4867, "PS3 Cross"}, {4868, "PS3 L1"}, {4869, "PS3 L2"}, {4870, "PS3 L3"},
    {4871, "PS3 R1"}, {4872, "PS3 R2"}, {4873, "PS3 R3"}, {4874, "PS3 Start"},
    {4875, "PS3 Select"}, {4876, "PS3 Left"}, {4877, "PS3 Right"}, {4878, "PS3 Up"},
    {4879, "PS3 Down"}, {4880, U}, {5119, U}, {5120, "IPhone Double Tap"}, {5121, U},
    {5375, U}, {5376, "Vita Square"}, {5377, "Vita Triangle"}, {5378, "Vita Circle"},
    {5379, "Vita Cross"}, {5380, "Vita L1"}, {5381, "Vita L2"}, {5382, U},
    {5383, "Vita R1"}, {5384, "Vita R2"}, {5385, U}, {5386, "Vita Start"},
    {5387, "Vita Select"}, {5388, "Vita Left"}, {5389, "Vita Right"}, {5390, "Vita Up"},
    {5391, "Vita Down"}, {5392, U}, {0, U}, {512, U},
};

class InputCodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformInputMapper::Destroy();
        InputMapper::SetInputEnabled(true);
        InputMapper::ClearEventQueue();
    }
    void TearDown() override {
        PlatformInputMapper::Destroy();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
    }
};

TEST_F(InputCodesTest, NamesWithoutPlatformMapper) {
    for (const NameCase& c : kNames) EXPECT_EQ(InputCodeName(c.code), c.name) << c.code;
}

TEST_F(InputCodesTest, PlatformCodeNames) {
    for (const NameCase& c : kPlatformNames)
        EXPECT_EQ(PlatformInputCodeName(c.code), c.name) << c.code;
}

TEST_F(InputCodesTest, NamesListPlatformButtonsWhileTheMapperExists) {
    ASSERT_TRUE(PlatformInputMapper::Create());
    const NameCase cases[] = {
        {65, "A"},
        {3, " - UNKNOWN - "},
        {768, "Mouse Left Button (Xbox A, Wii A, PS3 Cross, Vita Cross)"},
        {512, "Button 0 (Xbox A, PS3 Cross, Vita Cross)"},
        {520, "Button 8 (Xbox Left Trigger, Wii C, PS3 L2, Vita L2)"},
        {522, "Button 10 (Xbox Left Stick, PS3 L3)"},
        {772, "Mouse Double Left Button (IPhone Double Tap)"},
        {524, "D-Pad Up (Xbox Up, Wii Up, PS3 Up, Vita Up)"},
        {770, "Mouse Middle Button"},
        {0, "None"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(InputCodeName(c.code), c.name) << c.code;
    PlatformInputMapper::Destroy();
    EXPECT_EQ(InputCodeName(768), "Mouse Left Button");
}

TEST_F(InputCodesTest, BuiltInTableHas66EntriesAndEveryPlatformCodeIsNamed) {
    ASSERT_TRUE(PlatformInputMapper::Create());
    const PlatformInputMapper* mapper = PlatformInputMapper::Get();
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->mName.empty());
    ASSERT_EQ(mapper->GetMappings().GetSize(), 66);
    for (const PlatformInputMapper::EventMapping& m : mapper->GetMappings()) {
        EXPECT_NE(PlatformInputCodeName(m.mPlatformInputCode), " - UNKNOWN - ")
            << m.mPlatformInputCode;
        EXPECT_NE(InputCodeBaseName(m.mInputCode), nullptr) << m.mInputCode;
    }
    // A second Create keeps the one instance and its table.
    ASSERT_TRUE(PlatformInputMapper::Create());
    EXPECT_EQ(PlatformInputMapper::Get(), mapper);
    EXPECT_EQ(mapper->GetMappings().GetSize(), 66);
}

TEST_F(InputCodesTest, GetPlatformCodesAppendsInEntryOrder) {
    ASSERT_TRUE(PlatformInputMapper::Create());
    DArray<int32_t> codes;
    codes.PushBack(7); // appends, never clears
    PlatformInputMapper::Get()->GetPlatformCodes(769, codes);
    ASSERT_EQ(codes.GetSize(), 5);
    const int32_t expected[] = {7, 4353, 4609, 4866, 5378};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(codes[i], expected[i]);
    DArray<int32_t> none;
    PlatformInputMapper::Get()->GetPlatformCodes(65, none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(InputCodesTest, PlatformEventQueuesEveryMappedCodeInOrder) {
    ASSERT_TRUE(PlatformInputMapper::Create());
    auto* target = reinterpret_cast<InputMapper*>(0x1000);
    PlatformInputMapper::QueueEvent(PlatformInputCode::kXboxA, 1, 0.25f, 0.75f, nullptr, 3, target);
    const auto& q = InputMapper::GetEventQueue();
    ASSERT_EQ(q.GetSize(), 2);
    EXPECT_EQ(q[0].mInputCode, 512);
    EXPECT_EQ(q[1].mInputCode, 768);
    for (const auto& e : q) {
        EXPECT_EQ(e.mEvent, 1);
        EXPECT_EQ(e.mX, 0.25f);
        EXPECT_EQ(e.mY, 0.75f);
        EXPECT_EQ(e.mControllerIndex, 3);
        ASSERT_EQ(e.mTargetMappers.GetSize(), 1);
        EXPECT_EQ(e.mTargetMappers[0], target);
    }
    // A code without an entry, and any code while input is off, queue nothing.
    PlatformInputMapper::QueueEvent(4368, 0, 0, 0, nullptr, -1, nullptr);
    PlatformInputMapper::QueueEvent(512, 0, 0, 0, nullptr, -1, nullptr);
    InputMapper::SetInputEnabled(false);
    PlatformInputMapper::QueueEvent(PlatformInputCode::kXboxB, 0, 0, 0, nullptr, -1, nullptr);
    EXPECT_EQ(q.GetSize(), 2);
}

TEST_F(InputCodesTest, PlatformEventWithoutMapperQueuesNothing) {
    PlatformInputMapper::QueueEvent(PlatformInputCode::kXboxA, 0, 0, 0, nullptr, -1, nullptr);
    EXPECT_TRUE(InputMapper::GetEventQueue().IsEmpty());
}

// Virtual key -> input code and back, over every key number and a few beyond.
TEST_F(InputCodesTest, VirtualKeyTranslationBothWays) {
    struct Range { int first, last; } identityBoth[] = {
        {8, 9}, {12, 13}, {16, 20}, {27, 27}, {32, 40}, {42, 42}, {44, 57}, {65, 90},
        {96, 105}, {112, 123}, {144, 145}, {160, 183}, {186, 192}, {219, 222}};
    auto inBoth = [&](int k) {
        for (const Range& r : identityBoth)
            if (k >= r.first && k <= r.last) return true;
        return false;
    };
    for (int k = -2; k <= 1100; ++k) {
        int toCode = inBoth(k) || (k >= 91 && k <= 93) ? k : 0;
        if (k == 1) toCode = 768;
        if (k == 2) toCode = 769;
        if (k == 4) toCode = 770;
        if (k == 223) toCode = 192;
        EXPECT_EQ(VirtualKeyToInputCode(k), toCode) << k;

        int toKey = inBoth(k) ? k : 0;
        if (k == 768) toKey = 1;
        if (k == 769) toKey = 2;
        if (k == 770) toKey = 4;
        EXPECT_EQ(InputCodeToVirtualKey(k), toKey) << k;
    }
    // The cases that are not inverse of each other.
    EXPECT_EQ(VirtualKeyToInputCode(106), 0);
    EXPECT_EQ(VirtualKeyToInputCode(111), 0);
    EXPECT_EQ(VirtualKeyToInputCode(192), 192);
    EXPECT_EQ(VirtualKeyToInputCode(223), 192);
    EXPECT_EQ(InputCodeToVirtualKey(91), 0);
    EXPECT_EQ(InputCodeToVirtualKey(771), 0);
    EXPECT_EQ(VirtualKeyToInputCode(INT32_MIN), 0);
    EXPECT_EQ(InputCodeToVirtualKey(INT32_MAX), 0);
}

TEST_F(InputCodesTest, QueueHonoursTheInputSwitch) {
    InputMapper::SetInputEnabled(false);
    EXPECT_FALSE(InputMapper::QueueEvent(65, 0, 0, 0, nullptr, -1, nullptr));
    EXPECT_TRUE(InputMapper::GetEventQueue().IsEmpty());
    InputMapper::SetInputEnabled(true);
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(InputMapper::QueueEvent(65 + i, i & 1, 0, 0, nullptr, -1, nullptr));
    const auto& q = InputMapper::GetEventQueue();
    ASSERT_EQ(q.GetSize(), 25);
    EXPECT_EQ(q.GetCapacity(), 40); // grows by max(10, capacity): 10, 20, 40
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(q[i].mInputCode, 65 + i);
        EXPECT_TRUE(q[i].mTargetMappers.IsEmpty());
    }
    InputMapper::ClearEventQueue();
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace
