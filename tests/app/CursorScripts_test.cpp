#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/CursorAgentHit.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/ScriptFamilyTable.h"
#include "app/WindowPreferences.h"
#include "Platform/NativeWindow.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptLoader.h"
#include "script/ScriptReport.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

// The program's families over the object cache, the cursors, and a game window on SDL's
// dummy video driver (opened by the tests that need its client area).
class CursorScriptsTest : public test::ScriptCacheFixture {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        mPrefs.mWindowSize = Vector2(640.0f, 360.0f);
        WindowPreferences::Set(&mPrefs);
        GameWindow::ResetForTest();
        Cursor::Initialise();
    }
    void TearDown() override {
        SetSceneScriptServices(nullptr);
        mWindow.reset();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
        Cursor::DestroyAll();
        Cursor::SetMultipleMode(false);
        GameWindow::ResetForTest();
        GamePad::ResetForTest();
        WindowPreferences::Set(nullptr);
        ScriptCacheFixture::TearDown();
    }
    void Open() {
        if (!GameWindow::IsWindowed()) GameWindow::ToggleWindowed(false);
        mWindow = std::make_unique<GameWindow>();
        ASSERT_TRUE(mWindow->Open());
        mWindow->PumpMessages();
    }
    Cursor& At(int32_t i) { return *Cursor::GetByIndex(i); }
    size_t Failures() { return Lines("").size(); }

    MemoryWindowPreferences mPrefs;
    std::unique_ptr<GameWindow> mWindow;
};

TEST_F(CursorScriptsTest, MultipleCursorCountIsCapped) {
    for (const char* count : {"1e9", "17"}) {
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("CursorEnableMultiple(true, ") + count + ")"));
        EXPECT_EQ(Cursor::GetCount(), Cursor::kMaxCursors) << count;
        EXPECT_EQ(Lines(kScriptErrorChannel).size(), 1u) << count;
    }
}

TEST_F(CursorScriptsTest, TheIndexArgumentRoundsHalfToEvenAndSitsWhereEachFunctionReadsIt) {
    ASSERT_TRUE(Run("CursorEnableMultiple(true, 3)"));
    EXPECT_TRUE(Cursor::IsMultipleMode());
    ASSERT_EQ(Cursor::GetCount(), 3);
    ASSERT_TRUE(Run("CursorEnableMultiple(true, 2)"));
    EXPECT_EQ(Cursor::GetCount(), 3) << "cursors are never removed";

    const struct {
        const char* call;
        int32_t cursor;
        float size;
    } kSizes[] = {
        {"CursorSetSize(10, 1.5)", 2, 10.0f}, {"CursorSetSize(11, 2.5)", 2, 11.0f}, {"CursorSetSize(12, 0.5)", 0, 12.0f},
        {"CursorSetSize(13, 1.4)", 1, 13.0f}, {"CursorSetSize(14)", 0, 14.0f},       {"CursorSetSize(15, 'x')", 0, 15.0f},
    };
    for (const auto& c : kSizes) {
        ASSERT_TRUE(Run(c.call)) << c.call;
        EXPECT_EQ(At(c.cursor).GetSize(), c.size) << c.call;
    }
    ASSERT_TRUE(Run("CursorSetOffset(3, 4, 1.5)"));
    EXPECT_EQ(At(2).GetOffset(), Vector2(3.0f, 4.0f));
    ASSERT_TRUE(Run("CursorSetColor(0.25, 0.5, 0.75, 1, 1)"));
    EXPECT_EQ(At(1).GetColor().b, 0.75f);
    EXPECT_EQ(Errors(), 0u);
    ASSERT_TRUE(Run("CursorSetSize(1, 3) CursorSetOffset(1, 2, 3) CursorSetColor(1, 1, 1, 1, 3)"));
    EXPECT_EQ(Errors(), 3u) << "a missing cursor reports";
}

TEST_F(CursorScriptsTest, PositionsAreClientFractionsOfTheRenderPosition) {
    Open();
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(640, 360);
    const IntRect client = mWindow->GetClientRect();
    ASSERT_EQ(client.Width(), 640);

    ASSERT_TRUE(Run("CursorSetPos({x = 1.5, y = -0.2})"));
    EXPECT_EQ(At(0).GetRenderPosition(), Vector2(640.0f, 0.0f));
    ASSERT_TRUE(Run("CursorSetPos({x = 0.25, y = 0.5})"));
    EXPECT_EQ(At(0).GetRenderPosition(), Vector2(160.0f, 180.0f));
    EXPECT_EQ(Eval("CursorGetPos().x .. ',' .. CursorGetPos().y .. ',' .. CursorGetPos().z"), "0.25,0.5,0");

    // Letterboxed: the fraction is of the client size, not of the render size.
    GameWindow::SetClientSize(1000, 500); // render 888 x 500 at (56, 0)
    At(0).SetPosition(444, 250);
    EXPECT_EQ(Eval("string.format('%.4f,%.4f', CursorGetPos().x, CursorGetPos().y)"), "0.4440,0.5000");
    EXPECT_EQ(Eval("CursorGetDevicePos().x .. ',' .. CursorGetDevicePos().y"), "444,250");

    EXPECT_EQ(Eval("CursorGetPos(4)"), "nil");
    EXPECT_EQ(Eval("CursorGetDevicePos(4)"), "nil");
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(CursorScriptsTest, ShownAndEnabledStates) {
    ASSERT_TRUE(Run("CursorHide(false)"));
    EXPECT_TRUE(At(0).IsVisible());
    EXPECT_EQ(Eval("CursorHidden()"), "false");
    ASSERT_TRUE(Run("CursorHide(true)"));
    EXPECT_FALSE(At(0).IsVisible());
    EXPECT_EQ(Eval("CursorHidden()"), "true");
    ASSERT_TRUE(Run("CursorEnable(false)"));
    EXPECT_EQ(Eval("CursorIsEnabled()"), "false");
    EXPECT_EQ(Errors(), 0u);

    EXPECT_EQ(Eval("CursorHidden(7)"), "nil");
    EXPECT_EQ(Errors(), 0u) << "CursorHidden answers nil silently";
    EXPECT_EQ(Eval("CursorIsEnabled(7)"), "nil");
    EXPECT_EQ(Errors(), 1u);
    ASSERT_TRUE(Run("CursorHide(true, 7) CursorEnable(true, 7) CursorReset(7)"));
    EXPECT_EQ(Errors(), 4u);

    // Reports are made outside script threads too, naming the cursor asked for.
    ScriptManager::SetCurrent(nullptr, nullptr);
    ASSERT_TRUE(Run("CursorIsEnabled(7)"));
    EXPECT_EQ(Errors(), 5u);
    EXPECT_EQ(Lines(kScriptErrorChannel).back(), "CursorIsEnabled: argument 1: no cursor 7");
    ScriptExecuteString("CursorIsEnabled(7)");
    EXPECT_EQ(Errors(), 6u);
}

TEST_F(CursorScriptsTest, LooksComeFromPropertySetsAndTexturesAreKeptAsNamed) {
    PropertySet* props = MakeSet("look.prop");
    props->SetKeyValue(Symbol("Cursor Size"), 40.0f, true);
    ASSERT_TRUE(Run("CursorSet('nothing.prop')"));
    EXPECT_TRUE(At(0).GetCurrentProperties().IsEmpty());
    EXPECT_EQ(Errors(), 0u);
    ASSERT_TRUE(Run("CursorSet('qmcache:look.prop')"));
    EXPECT_EQ(At(0).GetSize(), 40.0f);
    EXPECT_FALSE(At(0).GetDefaultProperties().IsEmpty());
    ASSERT_TRUE(Run("CursorSetSize(5) CursorReset()"));
    EXPECT_EQ(At(0).GetSize(), 40.0f);
    ASSERT_TRUE(Run("CursorSet('qmcache:look.prop', 3)"));
    EXPECT_EQ(Errors(), 1u);

    ASSERT_TRUE(Run("CursorSetTexture('arrow')"));
    EXPECT_EQ(At(0).GetTexture().GetObjectName(), Symbol("arrow.d3dtx"));
    EXPECT_EQ(Eval("CursorGetTexture()"), "nil") << "an unresolved texture pushes nil";
    EXPECT_EQ(Eval("CursorGetTexture(2)"), "nil");
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(CursorScriptsTest, ScreenCentreAndConfinement) {
    ASSERT_TRUE(Run("CursorSetAtScreenCenter() CursorConfine(true)"));
    EXPECT_EQ(Errors(), 1u) << "no game window: the centre reports, the confinement does nothing";

    Open();
    plat::NativeWindow* native = mWindow->GetPlatformWindow();
    const IntRect client = mWindow->GetClientRect();
    ASSERT_TRUE(Run("CursorSetAtScreenCenter()"));
    EXPECT_EQ(At(0).GetRenderPosition(), Vector2(client.Width() / 2, client.Height() / 2));

    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(Run("CursorConfine(1)"));
    EXPECT_FALSE(native->GetPointerClip(l, t, r, b)) << "a single number does nothing";
    ASSERT_TRUE(Run("CursorConfine()"));
    EXPECT_TRUE(native->GetPointerClip(l, t, r, b));
    ASSERT_TRUE(Run("CursorConfine(false)"));
    EXPECT_FALSE(native->GetPointerClip(l, t, r, b));

    // Two vectors: fractions of the client size, in client pixels.
    GameWindow::SetClientSize(640, 360);
    ASSERT_TRUE(Run("CursorConfine({x = 0.25, y = 0.5}, {x = 0.75, y = 1})"));
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{160, 180, 480, 360}));
    ASSERT_TRUE(Run("CursorConfine({x = 0, y = 0}, 5)"));
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ(r, 480) << "not two tables: nothing";
    // Corners beyond the pixel range confine nothing (and convert nothing out of range).
    for (const char* corners : {"{x = 1e30, y = 0}, {x = 1, y = 1}", "{x = 0, y = 0}, {x = 1, y = -1e30}",
                                "{x = 0, y = 0}, {x = 4e6, y = 1}"}) {
        const size_t errors = Errors();
        ASSERT_TRUE(Run(std::string("CursorConfine(") + corners + ")"));
        ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
        EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{160, 180, 480, 360})) << corners;
        EXPECT_EQ(Errors(), errors + 1) << corners;
    }

    // Three or more arguments: one report naming the function and what it takes.
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("CursorConfine(true, true, true)"));
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"CursorConfine: 3 arguments; it takes none, a flag, "
                                                             "or two vectors; nothing is confined"});
    EXPECT_EQ(Failures(), 0u) << "no line without a channel";
    ASSERT_TRUE(native->GetPointerClip(l, t, r, b));
    EXPECT_EQ(r, 480) << "the clip stays";
}

TEST_F(CursorScriptsTest, WithoutSceneOrCameraTheRaysAreZero) {
    for (const char* call : {"ScreenPosToWorldDir({x = 0.5, y = 0.5})", "CursorGet3DOrigin()", "CursorGet3DDirection()",
                             "CursorGet3DOrigin('nowhere')"}) {
        const size_t before = Errors();
        EXPECT_EQ(Eval(std::string("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(") + call + ")"), "0,0,0")
            << call;
        EXPECT_EQ(Errors(), before + 1) << call;
    }
    const size_t before = Errors();
    EXPECT_EQ(Eval("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(CursorGetPointOnAgent('guard'))"), "0,0,0");
    EXPECT_EQ(Eval("CursorGetAgent()"), "nil");
    EXPECT_EQ(Eval("CursorGetAgent(3)"), "nil");
    EXPECT_EQ(Errors(), before + 1) << "only the unknown agent";
}

// A scene whose camera sits at (0, 0, 0) looking along +z, and a box agent at (0, 0, 10).
struct RayScene {
    Scene scene;
    Camera camera;
    Agent cameraAgent{String("cam")};
    Node cameraNode;
    Agent box{String("box")};
    Node boxNode;
    static inline RayScene* current = nullptr;
    static inline Vector2 askedPixel;

    RayScene() {
        cameraAgent.mpNode = &cameraNode;
        cameraAgent.mpScene = &scene;
        camera.mpAgent = &cameraAgent;
        scene.SetActiveCamera(&camera);
        box.mpNode = &boxNode;
        box.mpScene = &scene;
        boxNode.mLocalXform.mTrans = Vector3(0.0f, 0.0f, 10.0f);
        current = this;
    }
    static Scene* First() { return &current->scene; }
    static bool Direction(Camera*, Vector2 pixel, Vector3& out) {
        askedPixel = pixel;
        out = Vector3(0.0f, 0.0f, 1.0f);
        return true;
    }
    static Agent* Find(Symbol name) { return name == Symbol("BOX") ? &current->box : nullptr; }
    static bool Box(Agent* agent, BoundingBox& out) {
        if (agent != &current->box) return false;
        out = BoundingBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
        return true;
    }
};

TEST_F(CursorScriptsTest, RaysGoFromTheActiveCameraThroughTheCursor) {
    Open();
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(1000, 500); // render 888 x 500 at (56, 0)
    At(0).SetPosition(100, 50);
    RayScene world;
    world.cameraNode.mLocalXform.mTrans = Vector3(1.0f, 2.0f, 3.0f);
    SceneScriptServices services;
    services.firstVisibleScene = &RayScene::First;
    services.screenPosToWorldDir = &RayScene::Direction;
    SetSceneScriptServices(&services);
    auto vec = [this](const std::string& call) {
        return Eval("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(" + call + ")");
    };

    EXPECT_EQ(vec("CursorGet3DOrigin()"), "1,2,3");
    EXPECT_EQ(vec("CursorGet3DDirection()"), "0,0,1");
    EXPECT_EQ(RayScene::askedPixel, Vector2(100.0f, 50.0f)) << "cursor 0's render position";
    EXPECT_EQ(vec("ScreenPosToWorldDir({x = 0.5, y = 2})"), "0,0,1");
    EXPECT_EQ(RayScene::askedPixel, Vector2(444.0f, 500.0f)) << "clamped, times the render size";
    EXPECT_EQ(Errors(), 0u);

    world.scene.SetActiveCamera(nullptr); // the scene's camera layer holds none either
    ASSERT_EQ(world.scene.GetActiveCamera(), nullptr);
    EXPECT_EQ(vec("CursorGet3DOrigin()"), "0,0,0");
    EXPECT_EQ(vec("CursorGet3DDirection()"), "0,0,0");
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(CursorScriptsTest, PointOnAgentIsWhereTheCursorRayEntersItsGameSelectableBox) {
    Open();
    RayScene world;
    SceneScriptServices services;
    services.screenPosToWorldDir = &RayScene::Direction;
    services.findAgentByName = &RayScene::Find;
    SetSceneScriptServices(&services);
    auto point = [this](const char* agent) {
        return Eval(std::string("(function(v) return v.x .. ',' .. v.y .. ',' .. v.z end)(CursorGetPointOnAgent(") + agent +
                    "))");
    };
    EXPECT_EQ(point("'box'"), "0,0,0") << "not game-selectable";
    services.gameSelectableBox = &RayScene::Box;
    SetSceneScriptServices(&services);
    EXPECT_EQ(point("'box'"), "0,0,9");
    EXPECT_EQ(point("'Box'"), "0,0,9") << "names match without regard to case";

    // Turned half a turn about y, the box's local -z face (world z 11) is still behind
    // its +z face: the ray meets the world face at z 9.
    world.boxNode.mLocalXform.mRot = Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    world.boxNode.mFlags = 0;
    EXPECT_EQ(point("'box'"), "0,0,9");

    // The camera inside the box answers the camera's own position.
    world.cameraNode.mLocalXform.mTrans = Vector3(0.5f, 0.0f, 10.0f);
    world.cameraNode.mFlags = 0;
    EXPECT_EQ(point("'box'"), "0.5,0,10");

    // Beside the box: no hit.
    world.cameraNode.mLocalXform.mTrans = Vector3(5.0f, 0.0f, 0.0f);
    world.cameraNode.mFlags = 0;
    EXPECT_EQ(point("'box'"), "0,0,0");
    EXPECT_EQ(point("'nobody'"), "0,0,0");
    EXPECT_EQ(Errors(), 1u) << "only the unknown agent";
}

// The local box test on its own.
TEST(CursorAgentHit, SegmentAgainstBoxByOutsideCodes) {
    const BoundingBox box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(BoxOutsideCode(Vector3(-2.0f, 2.0f, 0.0f), box), 4 | 1);
    EXPECT_EQ(BoxOutsideCode(Vector3(2.0f, -2.0f, 2.0f), box), 8 | 2 | 0x20);
    EXPECT_EQ(BoxOutsideCode(Vector3(1.0f, -1.0f, 1.0f), box), 0) << "strict: the faces are inside";
    EXPECT_EQ(BoxOutsideCode(Vector3(0.0f, 0.0f, -1.5f), box), 0x10);

    const struct {
        const char* what;
        Vector3 start, end;
        bool hit;
        Vector3 point;
    } kCases[] = {
        {"start inside", {0.5f, 0.5f, 0.5f}, {9.0f, 9.0f, 9.0f}, true, {0.5f, 0.5f, 0.5f}},
        {"start on a face", {1.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 0.0f}, true, {1.0f, 0.0f, 0.0f}},
        {"both beyond +x", {2.0f, -5.0f, 0.0f}, {3.0f, 5.0f, 0.0f}, false, {}},
        {"both below y", {-5.0f, -2.0f, 0.0f}, {5.0f, -3.0f, 0.0f}, false, {}},
        {"along +z", {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 5.0f}, true, {0.0f, 0.0f, -1.0f}},
        {"along -x", {5.0f, 0.5f, 0.0f}, {-5.0f, 0.5f, 0.0f}, true, {1.0f, 0.5f, 0.0f}},
        {"beside the box", {-5.0f, 3.0f, 0.0f}, {5.0f, 1.5f, 0.0f}, false, {}},
        {"grazing an edge", {-5.0f, 1.0f, 0.0f}, {5.0f, 1.0f, 0.0f}, true, {-1.0f, 1.0f, 0.0f}},
        {"corner first", {-3.0f, -3.0f, 0.0f}, {3.0f, 3.0f, 0.0f}, true, {-1.0f, -1.0f, 0.0f}},
        {"end inside", {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true, {0.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : kCases) {
        Vector3 hit(7.0f, 7.0f, 7.0f);
        EXPECT_EQ(SegmentFirstBoxHit(c.start, c.end, box, hit), c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_NEAR(hit.x, c.point.x, 1e-5f) << c.what;
        EXPECT_NEAR(hit.y, c.point.y, 1e-5f) << c.what;
        EXPECT_NEAR(hit.z, c.point.z, 1e-5f) << c.what;
    }

    // In an agent's frame: moved to (0, 0, 10) and a quarter turn about z.
    const float h = 0.70710678f;
    const Transform agent(Quaternion(0.0f, 0.0f, h, h), Vector3(0.0f, 0.0f, 10.0f));
    const BoundingBox thin(Vector3(-1.0f, -3.0f, -1.0f), Vector3(1.0f, 3.0f, 1.0f));
    Vector3 hit;
    ASSERT_TRUE(RayHitsAgentBox(Vector3(2.5f, 0.0f, 10.0f), Vector3(-10.0f, 0.0f, 10.0f), agent, thin, hit))
        << "the box's long local y axis lies along world x";
    EXPECT_NEAR(hit.x, 2.5f, 1e-5f);
    EXPECT_FALSE(RayHitsAgentBox(Vector3(0.0f, 2.5f, 10.0f), Vector3(0.0f, 10.0f, 10.0f), agent, thin, hit));
}

} // namespace
