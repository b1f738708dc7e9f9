// The camera script functions: field of view, conversions, the scene's camera layer, the
// navigation-camera keys, settling, and which functions report a missing camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/support/AnimScriptFamilies.h"
#include "anim/support/NavCamWorld.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"

namespace {

class CameraScripts : public animtest::NavCamWorld {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        NavCamWorld::SetUp();
        if (HasFatalFailure()) return;
        SetScriptEngineHost(&mHost);
        ScriptManager::Initialize(false, false);
        ASSERT_NE(ScriptManager::GetState(), nullptr);
        GetEngineConsole()->ClearLines();
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        SetScriptEngineHost(nullptr);
        NavCamWorld::TearDown();
    }
    // The first result of "return <expression>" run as a script thread, "none" for none.
    std::string Eval(const std::string& expression) {
        const DCArray<String> r = ScriptExecuteString("return " + expression);
        return r.GetSize() == 0 ? "none" : std::string(r[0]);
    }
    // Runs text as a script thread, then delivers the key changes it made (as the frame does).
    void Exec(const std::string& text) {
        ScriptExecuteString(text);
        PropertySet::ProcessPendingChanges();
    }
    int Errors() {
        int count = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            count += GetEngineConsole()->GetLine(i).mChannel == "ScriptError";
        return count;
    }

    ScriptEngineHostStandIn mHost;
};

TEST_F(CameraScripts, FieldOfViewConversionsAndModes) {
    SetKey(mCam, "Field of View Scale", 0.5f);
    EXPECT_EQ(Eval("CameraGetFOV('cam')"), "30");
    Exec("CameraSetFOV('cam', 80)");
    EXPECT_EQ(Eval("CameraGetFOV('cam')"), "40");
    float key = 0;
    EXPECT_TRUE(Props(mCam)->GetKeyValue(Symbol("Field of View"), key, true) && key == 60.0f) << "the key keeps its value";
    EXPECT_EQ(Eval("CameraGetFOV('nobody')"), "0");

    // Depth 0 or NaN lands on the near plane (0.01 ahead of the camera at z -5).
    for (const char* depth : {"0", "0/0", "-3"}) {
        SCOPED_TRACE(depth);
        Exec(std::string("p = CameraGetWorldPosFromLogicalScreenPos('cam', {x = 0.5, y = 0.5}, ") + depth + ")");
        EXPECT_EQ(std::stof(Eval("p.z")), -4.99f);
        EXPECT_NEAR(std::stof(Eval("p.x")), 0.0f, 1e-5f);
    }
    Exec("p = CameraGetWorldPosFromLogicalScreenPos('cam', {x = 0.5, y = 0.5}, 2)");
    EXPECT_EQ(Eval("p.z"), "-3");
    EXPECT_EQ(Eval("CameraGetScreenPosFromWorldPos('cam', {x = 0, y = 0, z = 0}).x"), "0.5");
    EXPECT_EQ(Eval("CameraGetLogicalScreenPos('hero', {x = 0, y = 0, z = 0}).z"), "0");

    EXPECT_EQ(Errors(), 1) << "only the unknown agent";

    // Modes: exact names of the first six only; any other is reported by name and changes
    // nothing.
    struct Case {
        const char* name;
        int32_t mode;
        const char* report;
    } cases[] = {
        {"'eOrbit'", NavCam::eOrbit, nullptr},
        {"'eorbit'", NavCam::eOrbit, "CameraSetNavMode: argument 2: no camera mode 'eorbit'"},
        {"'eNone '", NavCam::eOrbit, "CameraSetNavMode: argument 2: no camera mode 'eNone '"},
        {"'eScenePosition'", NavCam::eOrbit, "CameraSetNavMode: argument 2: no camera mode 'eScenePosition'"},
        {"'eDynamicConversationCamera'", NavCam::eOrbit,
         "CameraSetNavMode: argument 2: no camera mode 'eDynamicConversationCamera'"},
        {"3", NavCam::eOrbit, "CameraSetNavMode: argument 2: expected a camera mode name, got a number"},
        {"'eAnimation_Pos_ProceduralLookAt'", NavCam::eAnimation_Pos_ProceduralLookAt, nullptr},
        {"'eNone'", NavCam::eNone, nullptr},
    };
    for (const Case& k : cases) {
        GetEngineConsole()->ClearLines();
        Exec(std::string("CameraSetNavMode('cam', ") + k.name + ")");
        EXPECT_EQ(mNav->mMode, k.mode) << k.name;
        std::vector<std::string> errors;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (GetEngineConsole()->GetLine(i).mChannel == "ScriptError")
                errors.push_back(GetEngineConsole()->GetLine(i).mText.c_str());
        EXPECT_EQ(errors, k.report ? std::vector<std::string>{k.report} : std::vector<std::string>{}) << k.name;
    }
}

TEST_F(CameraScripts, NavKeysSettleAndActivate) {
    // The setters write the keys, with or without a NavCam.
    Exec("CameraSetNavTarget('cam', 'hero') CameraSetNavTargetOffset('cam', 1, 2, 3) "
         "CameraSetNavHome('cam', 0, 0, 5) CameraSetNavResetOnActivate('cam', false) "
         "CameraSetNavChore('cam', 'talk.chore') CameraSetNavHome('hero', 4, 5, 6)");
    EXPECT_EQ(mNav->mTargetAgentName, String("hero"));
    EXPECT_EQ(mNav->mTargetOffset, Vector3(1, 2, 3));
    EXPECT_EQ(mNav->mHomePos, Vector3(0, 0, 5));
    EXPECT_FALSE(mNav->mbResetOnActivate);
    EXPECT_EQ(mNav->mhNavCamAnim.mhChore.GetObjectName(), Symbol("talk.chore"));
    Vector3 heroHome;
    EXPECT_TRUE(Props(mHero)->GetKeyValue(NavCamKey::kHomePosition, heroHome, true) && heroHome == Vector3(4, 5, 6));

    // Activation twice in a frame: one frame not drawn.
    scenetest::FakeWindow::renderDelay = 0;
    Exec("CameraActivate('cam') CameraActivate('cam')");
    EXPECT_EQ(mRoom->GetActiveCamera(), CameraOf(mCam));
    EXPECT_EQ(scenetest::FakeWindow::renderDelay, 1);

    // Settle: alone it jumps now; with false it only clears the pending reset.
    Exec("CameraSetNavResetOnActivate('cam', true)");
    SetKey(mCam, "NavCam - Mode", NavCam::EnumMode(NavCam::eAnimation_Track));
    mNav->mbResetPending = true;
    Exec("CameraSettle('cam', false)");
    EXPECT_FALSE(mNav->mbResetPending);
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5));
    Exec("CameraSettle('cam')");
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, 5));

    mNav->mbMoving = true;
    EXPECT_EQ(Eval("CameraGetSettled('cam')"), "false");
    mNav->mbMoving = false;
    EXPECT_EQ(Eval("CameraGetSettled('cam')"), "true");
    EXPECT_EQ(Eval("CameraGetSettled(nil)"), "true");
    EXPECT_EQ(Eval("CameraGetSettled('hero')"), "true");
    EXPECT_EQ(Errors(), 0);
}

// A field of view that no projection can take is refused with one report naming the
// function; the camera keeps (and reads back) what it had.
TEST_F(CameraScripts, FieldsOfViewOutsideTheRangeAreReportedAndKept) {
    Exec("CameraSetFOV('cam', 50)");
    ASSERT_EQ(Eval("CameraGetFOV('cam')"), "50");
    for (const char* bad : {"0/0", "math.huge", "1e30", "-math.huge", "0", "-5", "180", "1e-30", "'wide'"}) {
        SCOPED_TRACE(bad);
        GetEngineConsole()->ClearLines();
        Exec(std::string("CameraSetFOV('cam', ") + bad + ")");
        EXPECT_EQ(Errors(), 1);
        bool named = false;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            named |= std::string(GetEngineConsole()->GetLine(i).mText.c_str()).find("CameraSetFOV") != std::string::npos;
        EXPECT_TRUE(named);
        EXPECT_EQ(Eval("CameraGetFOV('cam')"), "50");
    }
    GetEngineConsole()->ClearLines();
    Exec("CameraSetFOV('cam', 179.5)");
    EXPECT_EQ(Eval("CameraGetFOV('cam')"), "179.5");
    EXPECT_EQ(Errors(), 0);
}

TEST_F(CameraScripts, OnlySixFunctionsReportAMissingCamera) {
    struct Case {
        const char* call;
        int reports;
    } cases[] = {
        {"CameraActivate('hero')", 1},
        {"CameraPush('hero')", 1},
        {"CameraPop('hero')", 1},
        {"CameraGetFOV('hero')", 1},
        {"CameraSetFOV('hero', 3)", 1},
        {"CameraGetScreenPosFromWorldPos('hero', {x = 1, y = 1, z = 1})", 1},
        {"CameraGetLogicalScreenPos('hero', {x = 1, y = 1, z = 1})", 0},
        {"CameraGetWorldPosFromLogicalScreenPos('hero', {x = 1, y = 1}, 1)", 0},
        {"CameraSettle('hero')", 0},
        {"CameraGetSettled('hero')", 0},
        {"CameraSetNavMode('hero', 'eOrbit')", 0},
        {"CameraActivate('nobody')", 1}, // the unknown agent, not a missing camera
        {"CameraGetFOV('nobody')", 1},
    };
    for (const Case& k : cases) {
        GetEngineConsole()->ClearLines();
        Exec(k.call);
        EXPECT_EQ(Errors(), k.reports) << k.call;
    }
    EXPECT_EQ(Eval("CameraGetScreenPosFromWorldPos('hero', {x = 1, y = 1, z = 1})"), "nil");
}

TEST_F(CameraScripts, APushedCameraIsNotPoppedByItsDeath) {
    Exec("CameraActivate('cam')");
    Agent* other = CameraAgent(mRoom, "other");
    ASSERT_TRUE(CameraOf(other));
    Exec("CameraPush('other')");
    EXPECT_EQ(mRoom->GetActiveCamera(), CameraOf(other));
    EXPECT_FALSE(CameraOf(other)->mbPushed);
    CameraLayer* base = mRoom->GetCameraLayer();
    const size_t entries = LayerCameras(base).size();
    mRoom->QueueAgentDelete(other);
    mRoom->ProcessPendingAgentDeletes();
    EXPECT_EQ(LayerCameras(base).size(), entries) << "the destructor does not pop it";
    EXPECT_EQ(base->GetTopCamera(), CameraOf(mCam));
    EXPECT_EQ(LayerCameras(base).size(), entries - 1) << "the layer drops the dead entry";
    Exec("CameraPop('cam')");
    EXPECT_EQ(base->GetTopCamera(), nullptr);
}

} // namespace
