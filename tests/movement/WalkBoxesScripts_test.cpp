// The walk-box script functions over walk boxes stored in the game location, scenes seen
// through camera agents, and agents with selection boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movement/WalkBoxGeometry.h"
#include "movement/support/MovementScriptFamilies.h"
#include "movement/support/WalkFloor.h"
#include "scene/SceneScriptServices.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "scene/support/SelectionWorld.h"

namespace {

using walkfloor::At;

// The direction the camera looks through the cursor's pixel, and that pixel.
struct WalkBoxesScriptRay {
    static inline Vector3 direction = Vector3::Down;
    static inline Vector2 pixel;
    static bool Through(Camera*, Vector2 renderPixel, Vector3& out) {
        pixel = renderPixel;
        out = direction;
        return true;
    }
};

// Two scenes seen from above: "room" (first visible) walks on "floor.wbox", its camera at
// (1, 5, 1); "hall" on "raised.wbox" (the floor lifted to y 1), its camera at (3, 5, 1).
// "layers.wbox" holds one triangle at y 0 and one above it at y 1.
class WalkBoxesScriptsTest : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {
protected:
    void SetUp() override {
        InstallMovementModules();
        movementtest::InstallMovementScriptFamilies();
        SceneScriptWorldOf::SetUp();
        WalkBoxesScriptRay::direction = Vector3::Down;
        SceneScriptServices services;
        services.screenPosToWorldDir = &WalkBoxesScriptRay::Through;
        SetSceneScriptServices(&services);
        Store("floor.wbox", walkfloor::StoredFloor());
        WalkBoxes raised = walkfloor::StoredFloor();
        for (WalkBoxes::Vert& v : raised.mVerts) v.mPos.y = 1.0f;
        Store("raised.wbox", raised);
        WalkBoxes layers;
        for (float y : {0.0f, 1.0f}) {
            const int32_t a = walkfloor::AddStoredVert(layers, Vector3(0, y, 0));
            const int32_t b = walkfloor::AddStoredVert(layers, Vector3(2, y, 0));
            const int32_t c = walkfloor::AddStoredVert(layers, Vector3(0, y, 2));
            walkfloor::AddStoredTri(layers, a, b, c);
        }
        Store("layers.wbox", layers);
        mRoom = ViewedScene("room.scene", 0);
        mHall = ViewedScene("hall.scene", 5);
        mRoom->OnWalkBoxes(Floor());
        mHall->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("raised.wbox")));
        MoveTo(Agent::FindByName(Symbol("room.scene_cam")), Vector3(1, 5, 1));
        MoveTo(Agent::FindByName(Symbol("hall.scene_cam")), Vector3(3, 5, 1));
        StartScripts();
        Run("function V(v) if v == nil then return 'nil' end "
            "return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end");
    }
    void TearDown() override {
        SetSceneScriptServices(nullptr);
        SceneScriptWorldOf::TearDown();
        WalkBoxes::SetUpdateHook(nullptr);
    }

    void Store(const char* name, WalkBoxes boxes) {
        mGame->Put(name, scenetest::StreamBytesOf(&boxes, GetMetaClassDescription<WalkBoxes>()));
    }
    static Handle<WalkBoxes> Floor() { return Handle<WalkBoxes>(ResourceAddress("floor.wbox")); }
    static WalkBoxes& FloorBoxes() { return *Floor().GetObject(); }
    static bool Disabled(int32_t tri) { return FloorBoxes().mTris[tri].mFlags.Test(WalkBoxes::Tri::eDisabled); }
    static std::vector<int32_t> DisabledTris(const WalkBoxes& b) {
        std::vector<int32_t> out;
        for (int32_t t = 0; t < b.mTris.GetSize(); ++t)
            if (b.mTris[t].mFlags.Test(WalkBoxes::Tri::eDisabled)) out.push_back(t);
        return out;
    }

    Scene* mRoom = nullptr;
    Scene* mHall = nullptr;
};

TEST_F(WalkBoxesScriptsTest, DisableTriActsOnIndicesInRange) {
    struct Case {
        const char* call;
        std::vector<int32_t> disabled; // afterwards, triangle 5 having been disabled first
    };
    const Case cases[] = {
        {"WalkBoxesDisableTri('floor.wbox', 7)", {5}}, // the triangle count
        {"WalkBoxesDisableTri('floor.wbox', -1)", {5}},
        {"WalkBoxesDisableTri('floor.wbox', 2.9)", {2, 5}},
        {"WalkBoxesDisableTri('floor.wbox', 0, true)", {0, 5}},
        {"WalkBoxesDisableTri('floor.wbox', 5, false)", {}},
        {"WalkBoxesDisableTri('floor.wbox', 5, nil)", {5}},
        {"WalkBoxesDisableTri('floor.wbox', 'x')", {5}},
        {"WalkBoxesDisableTri('floor.wbox', 0/0)", {5}},
        {"WalkBoxesDisableTri('missing.wbox', 0)", {5}},
        {"WalkBoxesEnableAll('floor.wbox')", {}},
        {"WalkBoxesEnableAll('missing.wbox')", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        WalkBoxes& b = FloorBoxes();
        WalkBoxEnableAllTris(b);
        b.mTris[5].mFlags.Set(WalkBoxes::Tri::eDisabled);
        b.mTris[1].mFlags.Set(WalkBoxes::Tri::eVisited);
        EXPECT_EQ(Exec(c.call), std::vector<std::string>{});
        EXPECT_EQ(DisabledTris(b), c.disabled);
        EXPECT_TRUE(b.mTris[1].mFlags.Test(WalkBoxes::Tri::eVisited)) << "only the disabled bit changes";
    }
}

TEST_F(WalkBoxesScriptsTest, ValidatePositionAnswersForTheNearestPlanesTriangle) {
    WalkBoxes& layers = *Handle<WalkBoxes>(ResourceAddress("layers.wbox")).GetObject();
    struct Case {
        const char* position;
        int32_t disabled; // -1: none
        const char* want;
    };
    const Case cases[] = {
        {"{x=0.5, y=0.9, z=0.5}", -1, "true"},
        {"{x=0.5, y=0.9, z=0.5}", 1, "false"}, // the upper one, though the lower is enabled
        {"{x=0.5, y=0.9, z=0.5}", 0, "true"},
        {"{x=0.5, y=0.1, z=0.5}", 0, "false"},
        {"{x=0.5, y=0.1, z=0.5}", 1, "true"},
        {"{x=3, y=0, z=3}", -1, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " disabled " << c.disabled);
        WalkBoxEnableAllTris(layers);
        if (c.disabled >= 0) layers.mTris[c.disabled].mFlags.Set(WalkBoxes::Tri::eDisabled);
        EXPECT_EQ(Eval(std::string("WalkBoxesValidatePosition('layers.wbox', ") + c.position + ")"), c.want);
    }
    EXPECT_EQ(Eval("WalkBoxesValidatePosition('missing.wbox', {x=0.5, y=0, z=0.5})"), "false");
    ClearReports();
    Exec("WalkBoxesValidatePosition('layers.wbox', 5)");
    EXPECT_EQ(Reports("ScriptError"), 1) << "a position of the wrong type";
}

TEST_F(WalkBoxesScriptsTest, SetVertexPosMovesTheVertexAndKeepsTheDerivedData) {
    WalkBoxes& b = FloorBoxes();
    const WalkBoxes::Tri before = b.mTris[3];
    Run("WalkBoxesSetVertexPos('floor.wbox', 0, {x=-1, y=0.5, z=-1})");
    EXPECT_EQ(b.mVerts[0].mPos, Vector3(-1, 0.5f, -1));
    const WalkBoxes::Tri& after = b.mTris[3];
    EXPECT_EQ(after.mNormal, before.mNormal);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after.mVertOffsets[i], before.mVertOffsets[i]);
        EXPECT_EQ(after.mVertScales[i], before.mVertScales[i]);
        EXPECT_EQ(after.mEdgeInfo[i].mEdgeDir, before.mEdgeInfo[i].mEdgeDir);
    }
    for (const char* call : {"WalkBoxesSetVertexPos('floor.wbox', 11, {x=9, y=9, z=9})",
                             "WalkBoxesSetVertexPos('floor.wbox', -1, {x=9, y=9, z=9})",
                             "WalkBoxesSetVertexPos('missing.wbox', 1, {x=9, y=9, z=9})"}) {
        Run(call);
        for (const WalkBoxes::Vert& v : b.mVerts) EXPECT_NE(v.mPos, Vector3(9, 9, 9)) << call;
    }
    ClearReports();
    Exec("WalkBoxesSetVertexPos('floor.wbox', 1, 5)");
    EXPECT_EQ(b.mVerts[1].mPos, At(2, 0)) << "a position that does not read moves nothing";
    EXPECT_EQ(Reports("ScriptError"), 1);
}

TEST_F(WalkBoxesScriptsTest, PosOnWalkBoxesFindsTheNearestEnabledPoint) {
    struct Case {
        const char* call;
        const char* want;
    };
    const Case cases[] = {
        {"WalkBoxesPosOnWalkBoxes({x=-1, y=0, z=-1}, 0.5, 'floor.wbox')", "0.50 0.00 0.50"},
        {"WalkBoxesPosOnWalkBoxes({x=-1, y=0, z=-1}, 0.5)", "0.50 0.00 0.50"}, // the room's
        {"WalkBoxesPosOnWalkBoxes({x=-1, y=0, z=-1}, 0.5, 'raised.wbox')", "0.50 1.00 0.50"},
        {"WalkBoxesPosOnWalkBoxes({x=1, y=0, z=1}, 0.25, 'floor.wbox')", "1.00 0.00 1.00"},
        // A height casts straight down from that far above, whatever the radius.
        {"WalkBoxesPosOnWalkBoxes({x=0.1, y=0, z=0.1}, 0.5, 'floor.wbox')", "0.50 0.00 0.50"},
        {"WalkBoxesPosOnWalkBoxes({x=0.1, y=0, z=0.1}, 0.5, 'floor.wbox', 1)", "0.10 0.00 0.10"},
        {"WalkBoxesPosOnWalkBoxes({x=-1, y=0, z=-1}, 0.5, 'missing.wbox')", "0.00 0.00 0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("V(") + c.call + ")"), c.want) << c.call;
    // Disabled triangles are passed over: with the first square off, the nearest is the second's.
    FloorBoxes().mTris[3].mFlags.Set(WalkBoxes::Tri::eDisabled);
    FloorBoxes().mTris[4].mFlags.Set(WalkBoxes::Tri::eDisabled);
    EXPECT_EQ(Eval("V(WalkBoxesPosOnWalkBoxes({x=1, y=0, z=1}, 0, 'floor.wbox'))"), "2.00 0.00 1.00");
    mRoom->OnWalkBoxes(Handle<WalkBoxes>());
    EXPECT_EQ(Eval("V(WalkBoxesPosOnWalkBoxes({x=-1, y=0, z=-1}, 0.5))"), "0.00 0.00 0.00") << "no walk boxes";
}

TEST_F(WalkBoxesScriptsTest, GetClickPosPicksWalkBoxesAndSceneByTheArguments) {
    scenetest::FakeWindow::cursorX = 320, scenetest::FakeWindow::cursorY = 200;
    struct Case {
        const char* call;
        const char* want;
    };
    const Case cases[] = {
        {"WalkBoxesGetClickPos()", "1.00 0.00 1.00"},                               // the room's, its camera
        {"WalkBoxesGetClickPos('raised.wbox')", "1.00 1.00 1.00"},                  // the room's camera
        {"WalkBoxesGetClickPos('floor.wbox', 'hall')", "3.00 1.00 1.00"},           // the hall's and its camera
        {"WalkBoxesGetClickPos('raised.wbox', 'hall', 1)", "1.00 0.00 1.00"},       // as with none
        {"WalkBoxesGetClickPos('missing.wbox')", "nil"},
        {"WalkBoxesGetClickPos('floor.wbox', 'nowhere')", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("V(") + c.call + ")"), c.want) << c.call;
    EXPECT_EQ(WalkBoxesScriptRay::pixel, Vector2(320, 200)) << "the cursor's render-area pixel";

    // Aimed at the sky from above the gap: the line meets the floor's plane off the walk
    // boxes, and the nearest point of the boxes answers.
    MoveTo(Agent::FindByName(Symbol("room.scene_cam")), Vector3(1.2f, 5, 3));
    WalkBoxesScriptRay::direction = Vector3::Up;
    EXPECT_EQ(Eval("V(WalkBoxesGetClickPos())"), "2.00 0.00 3.00");
    WalkBoxesScriptRay::direction = Vector3::Right; // along the floor: no plane counts
    EXPECT_EQ(Eval("V(WalkBoxesGetClickPos())"), "0.00 0.00 0.00");

    scenetest::FakeWindow::cursorPresent = false;
    EXPECT_EQ(Eval("V(WalkBoxesGetClickPos())"), "nil") << "no cursor";
    scenetest::FakeWindow::cursorPresent = true;
    Scene* bare = MakeScene("bare.scene");
    bare->OnWalkBoxes(Floor());
    EXPECT_EQ(Eval("V(WalkBoxesGetClickPos('floor.wbox', 'bare'))"), "nil") << "no camera";
    mRoom->OnWalkBoxes(Handle<WalkBoxes>());
    EXPECT_EQ(Eval("V(WalkBoxesGetClickPos())"), "nil") << "the room has no walk boxes";
}

TEST_F(WalkBoxesScriptsTest, AreasAroundAnAgentFollowItsSelectionBox) {
    // The crate stands at (1, 0, 1); its box reaches 0.2 across and 1 up and down.
    Agent* crate = Box(mRoom, "crate", Vector3(1, 0, 1));
    SetBox(crate, Vector3(-0.2f, -1, -0.2f), Vector3(0.2f, 1, 0.2f));
    // The shelf's box, at the same place, floats 0.5 to 1.5 above the floor.
    Agent* shelf = Box(mRoom, "shelf", Vector3(1, 0, 1));
    SetBox(shelf, Vector3(-0.2f, 0.5f, -0.2f), Vector3(0.2f, 1.5f, 0.2f));
    Make(mRoom, "ghost", Vector3(1, 0, 1), StoredSet("plain.prop"));
    struct Case {
        const char* call;
        std::vector<int32_t> disabled; // afterwards, triangle 1 having been disabled first
    };
    const Case cases[] = {
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'crate')", {1, 3, 4}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'crate', 1)", {0, 1, 3, 4, 5, 6}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'crate', {x=1, y=0, z=0})", {1, 3, 4, 5}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'shelf')", {1}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'shelf', 0.5)", {1, 3, 4}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'shelf', {x=0, y=0.5, z=0})", {1, 3, 4}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'shelf', {x=1, y=0, z=1})", {1}},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'ghost', 1)", {1}}, // no Selectable
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'nobody')", {1}},
        {"WalkBoxesDisableAreaAroundAgent('missing.wbox', 'crate')", {1}},
        {"WalkBoxesEnableAreaAroundAgent('floor.wbox', 'crate')", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        WalkBoxEnableAllTris(FloorBoxes());
        FloorBoxes().mTris[1].mFlags.Set(WalkBoxes::Tri::eDisabled);
        Run(c.call);
        EXPECT_EQ(DisabledTris(FloorBoxes()), c.disabled);
    }
    // Enabling the area takes back every triangle in it, also those disabled before.
    WalkBoxEnableAllTris(FloorBoxes());
    for (int32_t t : {3, 5}) FloorBoxes().mTris[t].mFlags.Set(WalkBoxes::Tri::eDisabled);
    Run("WalkBoxesDisableAreaAroundAgent('floor.wbox', 'crate')");
    Run("WalkBoxesEnableAreaAroundAgent('floor.wbox', 'crate')");
    EXPECT_EQ(DisabledTris(FloorBoxes()), std::vector<int32_t>{5});
    EXPECT_FALSE(Disabled(3));
    // The box goes where the agent goes.
    MoveTo(crate, Vector3(3, 0, 2.8f));
    WalkBoxEnableAllTris(FloorBoxes());
    Run("WalkBoxesDisableAreaAroundAgent('floor.wbox', 'crate')");
    EXPECT_EQ(DisabledTris(FloorBoxes()), (std::vector<int32_t>{0, 1}));
}

} // namespace
