#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"

namespace {

std::vector<std::string> gScriptCalls;
void RecordCall(const String& function, Agent* agent) { gScriptCalls.push_back(function + "(" + agent->mName + ")"); }

Agent* gUnder = nullptr;
Agent* Pick(IntPoint) { return gUnder; }

std::shared_ptr<MemoryCursorProps> Props(float size, const char* texture) {
    auto p = std::make_shared<MemoryCursorProps>();
    p->mFloats["Cursor Size"] = size;
    if (texture) p->mTextures["Cursor Texture"] = texture;
    return p;
}

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cursor::Initialise();
        Cursor::SetScriptCall(RecordCall);
        GameWindow::SetAgentPicker(Pick);
        gScriptCalls.clear();
        gUnder = nullptr;
    }
    void TearDown() override {
        Cursor::SetScriptCall(nullptr);
        Cursor::DestroyAll();
        GameWindow::ResetForTest();
        GamePad::ResetForTest();
        InputMapper::SetInputEnabled(false);
    }
    Cursor& First() { return *Cursor::GetFirst(); }
};

TEST_F(CursorTest, ApplyingPropertiesReadsOnlyPresentKeysButAlwaysTheTexture) {
    struct Case {
        const char* what;
        std::shared_ptr<MemoryCursorProps> props;
        float size;
        const char* texture;
        Color color;
    };
    auto offline = Props(40.0f, "arrow.d3dtx");
    offline->mAvailable = false;
    auto colored = std::make_shared<MemoryCursorProps>();
    colored->mColors["Cursor Color"] = Color(1, 0, 0, 1);
    colored->mFloats["Cursor Offset X"] = 3.0f;
    auto wrongType = std::make_shared<MemoryCursorProps>();
    wrongType->mColors["Cursor Size"] = Color(); // a size of another type is not read
    const Color white(1, 1, 1, 1);
    const Case cases[] = {
        {"defaults of the module file", MemoryCursorProps::MakeModuleDefaults(), 32.0f, "", white},
        {"size and texture", Props(40.0f, "arrow.d3dtx"), 40.0f, "arrow.d3dtx", white},
        {"no texture key empties the texture", Props(48.0f, nullptr), 48.0f, "", white},
        {"props that cannot load change nothing", offline, 24.0f, "old.d3dtx", white},
        {"colour only: size stays", colored, 24.0f, "", Color(1, 0, 0, 1)},
        {"key of another type", wrongType, 24.0f, "", white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cursor::DestroyAll();
        Cursor::Initialise();
        First().SetTexture("old.d3dtx");
        First().SetProperties(c.props);
        EXPECT_EQ(First().GetSize(), c.size);
        EXPECT_EQ(First().GetTexture(), c.texture);
        EXPECT_EQ(First().GetColor(), c.color);
        EXPECT_EQ(First().GetCurrentProperties(), c.props);
    }
    EXPECT_EQ(First().GetOffset(), Vector2(1.0f, 1.0f)); // wrongType had no offsets
}

TEST_F(CursorTest, RolloverCallbacksAndProps) {
    GameWindow window;
    Cursor& c = First();
    c.SetVisible(true);
    c.SetProperties(Props(24.0f, "default.d3dtx"));
    Rollover rollover;
    rollover.mhCursorProps = Props(64.0f, "hand.d3dtx");
    Agent door("Door"), wall("Wall");
    door.mpRollover = &rollover;
    rollover.mpAgent = &door;

    // Without callbacks the look follows the agent's props and comes back after.
    gUnder = &door;
    Cursor::UpdateRollover();
    EXPECT_EQ(c.GetRolloverAgent(), &door);
    EXPECT_EQ(c.GetTexture(), "hand.d3dtx");
    gUnder = nullptr;
    Cursor::UpdateRollover();
    EXPECT_EQ(c.GetRolloverAgent(), nullptr);
    EXPECT_EQ(c.GetTexture(), "default.d3dtx");
    EXPECT_EQ(c.GetSize(), 24.0f);

    // A roll-on callback replaces the look change.
    c.SetRolledOnCallback("OnRollOn");
    gUnder = &door;
    Cursor::UpdateRollover();
    Cursor::UpdateRollover(); // same agent: nothing new
    EXPECT_EQ(gScriptCalls, (std::vector<std::string>{"OnRollOn(Door)"}));
    EXPECT_EQ(c.GetTexture(), "default.d3dtx");

    // After a reset the same agent is rolled onto again.
    Cursor::ResetRolloverStatus();
    Cursor::UpdateRollover();
    EXPECT_EQ(gScriptCalls.size(), 2u);

    c.SetRolledOffCallback("OnRollOff");
    gUnder = &wall; // no Rollover object: rolled off, nothing rolled onto
    Cursor::UpdateRollover();
    EXPECT_EQ(gScriptCalls.back(), "OnRollOff(Door)");
    EXPECT_EQ(c.GetRolloverAgent(), nullptr);

    Cursor::ClearRolloverCallbacks();
    c.SetVisible(false); // invisible cursors do not roll over
    gUnder = &door;
    Cursor::UpdateRollover();
    EXPECT_EQ(c.GetRolloverAgent(), nullptr);
}

TEST_F(CursorTest, PositionsFollowThePointerWithTheRenderOffset) {
    GameWindow window;
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(1000, 500); // render 888 x 500 at (56, 0)
    window.SetPointerPosition(0, 100, 50);
    Cursor::UpdatePositions();
    EXPECT_EQ(First().GetX(), 156);
    EXPECT_EQ(First().GetRenderPosition(), Vector2(100.0f, 50.0f));
    EXPECT_EQ(Cursor::GetNormalisedPositionByIndex(0), Vector2(0.1f, 0.1f));

    First().SetEnabled(false);
    window.SetPointerPosition(0, 300, 60);
    Cursor::UpdatePositions();
    EXPECT_EQ(First().GetRenderPosition(), Vector2(100.0f, 50.0f));

    EXPECT_EQ(Cursor::GetByIndex(1), nullptr);
    EXPECT_EQ(Cursor::GetByIndex(-1), nullptr);
    EXPECT_EQ(Cursor::GetRenderPositionByIndex(5), Vector2());
}

TEST_F(CursorTest, SettingTheSamePositionDoesNotWarp) {
    GameWindow window;
    GameWindow::SetClientSize(800, 600);
    First().SetPosition(200, 100);
    EXPECT_EQ(window.GetPointerPosition(0), (IntPoint{200, 100}));
    // Anything that moves the pointer afterwards shows whether a second warp happened.
    window.SetPointerPosition(0, 5, 5);
    First().SetPosition(200, 100);
    EXPECT_EQ(window.GetPointerPosition(0), (IntPoint{5, 5}));
    First().SetPosition(201, 100);
    EXPECT_EQ(window.GetPointerPosition(0), (IntPoint{201, 100}));
}

} // namespace
