// The script functions of the program layer: frame clocks, display coordinates and the
// pointer, and what the engine is, each on a real script state with the program's table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/EnginePreferences.h"
#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "resource/PendingPrefsWrites.h"
#include "app/Platform.h"
#include "app/ScriptFamilyTable.h"
#include "core/EngineConsole.h"
#include "chore/Style.h"
#include "dialog/DialogManager.h"
#include "script/ScriptFunctionList.h"
#include "script/support/ScriptCacheFixture.h"
#include "script/support/ScriptResults.h"

namespace {

using Texts = std::vector<std::string>;

uint32_t gClockMs = 0;
uint32_t TestClock() { return gClockMs += 20; }

// A platform whose held keys the test chooses, recording every key asked for.
struct KeyPlatform : Platform {
    std::set<int32_t> held;
    std::vector<int32_t> asked;
    bool IsKeyDown(int32_t code) override {
        asked.push_back(code);
        return held.count(code) != 0;
    }
};

class EngineScriptFunctionsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        InstallScriptFamilyTable(); // before the first state builds the function lists
        GameWindow::ResetForTest();
        FrameTimer::ResetForTest();
        ScriptCacheFixture::SetUp();
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        mPrefs.Release();
        EngineSubsystems::RestoreDefaults();
        if (Platform::Get()) Platform::Destroy();
        mWindow.reset();
        GameWindow::ResetForTest();
        InputMapper::ClearEventQueue();
        FrameTimer::SetClock(nullptr);
        FrameTimer::ResetForTest();
        // As the engine's shutdown does: the process's dialog manager lets go of the dialog
        // runtime set that DialogClearRuntimeState made.
        GetDialogManager().Shutdown();
        // The style switches are the process's: later suites start from their defaults.
        Style::SetManualControl(false);
        Style::SetPersistentBehavior(false, -1);
        ScriptCacheFixture::TearDown();
    }
    // The engine's own preferences as the cache record "qmcache:prefs.prop".
    PropertySet* InstallPreferences() {
        EngineSubsystems::Get().preferences = &mPrefs;
        mPrefs.Create();
        return GameEngine::GetPreferences();
    }
    void OpenWindow() { mWindow = std::make_unique<GameWindow>(); }
    // A 1280 x 720 render area centred in a 1280 x 1024 client area.
    void LetterBox() {
        GameWindow::SetFixedAspect(true);
        GameWindow::SetAspectRatio(16.0f / 9.0f);
        GameWindow::SetClientSize(1280, 1024);
        ASSERT_EQ(GameWindow::GetRenderSize(), (IntSize{1280, 720}));
        ASSERT_EQ(GameWindow::GetRenderOffset(), (IntPoint{0, 152}));
    }

    EnginePreferences mPrefs;
    std::unique_ptr<GameWindow> mWindow;
};

void ExpectPoint(const std::string& expr, float x, float y) {
    const Vector3 got = test::ResultVector(expr);
    EXPECT_FLOAT_EQ(got.x, x) << expr;
    EXPECT_FLOAT_EQ(got.y, y) << expr;
    EXPECT_EQ(got.z, 0.0f) << expr;
}

TEST_F(EngineScriptFunctionsTest, FrameClocksComeFromTheFrameTimer) {
    FrameTimer::SetClock(TestClock);
    FrameTimer::Start();
    for (int i = 0; i < 3; ++i) FrameTimer::Tick();
    EXPECT_EQ(test::ResultNumbers("EngineGetFrameNumber(), GetFrameNumber()"), (std::vector<double>{3, 3}));
    const std::vector<double> t = test::ResultNumbers("GetFrameTime(), GetAverageFrameTime(), GetTotalTime()");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(float(t[0]), FrameTimer::GetFrameTime());
    EXPECT_EQ(float(t[1]), FrameTimer::GetMeanFrameTime());
    EXPECT_EQ(float(t[2]), FrameTimer::GetTotalGameTime());
    EXPECT_GT(t[2], 0.0);
}

TEST_F(EngineScriptFunctionsTest, TimeScaleIsHeldBetweenZeroAndTen) {
    struct Case {
        const char* argument;
        float scale;
    };
    const Case cases[] = {{"-1", 0},     {"'x'", 0},  {"25", 10}, {"10", 10},
                          {"0.5", 0.5f}, {"0/0", 0},  {"", 0},    {"9.99", 9.99f}};
    for (const Case& c : cases) {
        FrameTimer::SetTimeScale(1.0f);
        ASSERT_TRUE(Run(std::string("SetTimeScale(") + c.argument + ")"));
        EXPECT_EQ(FrameTimer::GetTimeScale(), c.scale) << c.argument;
    }
}

TEST_F(EngineScriptFunctionsTest, UsagePrefsTakeTheTotalTimeWithoutSaving) {
    EXPECT_TRUE(Run("UpdateUsagePrefs()")) << "without preferences: nothing";
    PropertySet* prefs = InstallPreferences();
    ASSERT_NE(prefs, nullptr);
    FrameTimer::SetClock(TestClock);
    FrameTimer::Start();
    for (int i = 0; i < 4; ++i) FrameTimer::Tick();
    ASSERT_TRUE(Run("UpdateUsagePrefs()"));
    float stored = -1;
    ASSERT_TRUE(prefs->GetKeyValue(Symbol("Usage Session Execution Time"), stored, false));
    EXPECT_EQ(stored, FrameTimer::GetTotalGameTime());
    EXPECT_GT(stored, 0.0f);
    EXPECT_EQ(PendingPrefsWrites::GetPendingCount(), 0);
}

TEST_F(EngineScriptFunctionsTest, WithoutAWindowConversionsAreNil) {
    ASSERT_EQ(GameWindow::Get(), nullptr);
    for (const char* name : {"DeviceToViewport", "ViewportToDevice", "ScreenToViewport", "ViewportToScreen"})
        EXPECT_EQ(test::ResultTexts(std::string(name) + "({x=0.5, y=0.5})"), Texts{"nil"}) << name;
    ExpectPoint("GetViewportDimensions()", 0, 0);
    ExpectPoint("GetDeviceDimensions()", 0, 0);
    EXPECT_TRUE(Run("MouseClick()"));
}

TEST_F(EngineScriptFunctionsTest, ViewportAndScreenInALetterBox) {
    OpenWindow();
    LetterBox();
    ExpectPoint("ViewportToScreen({x=0, y=0})", 0, 152.0f / 1024.0f);
    ExpectPoint("ScreenToViewport({x=0, y=0})", 0, -152.0f / 720.0f);
    ExpectPoint("ViewportToScreen({x=1, y=1})", 1, 872.0f / 1024.0f);
    ExpectPoint("ScreenToViewport({x=0.5, y=0.5})", 0.5f, 0.5f);
    ExpectPoint("GetViewportDimensions()", 1280, 720);
    ExpectPoint("GetDeviceDimensions()", 1280, 720);
    // Not a vector: read as (0, 0).
    ExpectPoint("ViewportToScreen(7)", 0, 152.0f / 1024.0f);

    // Device and screen agree from the viewport, for every point.
    for (const char* p : {"{x=0, y=0}", "{x=0.3, y=0.7}", "{x=1, y=1}", "{x=-0.25, y=2}", "{x=0.0004, y=0.9999}"}) {
        EXPECT_EQ(test::ResultVector(std::string("ViewportToDevice(") + p + ")"),
                  test::ResultVector(std::string("ViewportToScreen(") + p + ")"))
            << p;
    }
}

TEST_F(EngineScriptFunctionsTest, ConversionsTruncateToWholePixels) {
    OpenWindow();
    GameWindow::SetClientSize(1000, 500);
    ExpectPoint("ViewportToScreen({x=0.0004, y=0.0019})", 0, 0);
    ExpectPoint("ViewportToScreen({x=0.0016, y=0.5})", 0.001f, 0.5f);
    ExpectPoint("ScreenToViewport({x=0.0009, y=0.999})", 0, 499.0f / 500.0f);
}

// From device space the device rectangle is used: in full screen the display, which here
// is not the client area, so the answer differs from the screen's.
TEST_F(EngineScriptFunctionsTest, DeviceToViewportUsesTheDeviceRectangle) {
    OpenWindow();
    LetterBox();
    ASSERT_FALSE(GameWindow::IsWindowed());
    GameWindow::SetFullscreenSize(Vector2(1920.0f, 1080.0f));
    const IntRect device = mWindow->GetDeviceRect();
    EXPECT_EQ(device.Width(), 1920);
    EXPECT_EQ(device.Height(), 1080);
    ExpectPoint("DeviceToViewport({x=0.5, y=0.5})", 960.0f / 1280.0f, (540.0f - 152.0f) / 720.0f);
    ExpectPoint("ScreenToViewport({x=0.5, y=0.5})", 0.5f, 0.5f);

    // Windowed, the window's own rectangle: none without a platform window.
    GameWindow::ToggleWindowed(false);
    EXPECT_EQ(mWindow->GetDeviceRect().Width(), 0);
    ExpectPoint("DeviceToViewport({x=0.5, y=0.5})", 0, -152.0f / 720.0f);
}

// The click goes through the window's own message path: nothing is queued until the
// window pumps its messages, then the input step sees the press and the release.
TEST_F(EngineScriptFunctionsTest, MouseClickReachesTheNextInputStep) {
    OpenWindow();
    GameWindow::SetClientSize(640, 360);
    InputMapper::ClearEventQueue();
    ASSERT_TRUE(Run("n = select('#', MouseClick())"));
    EXPECT_EQ(Global("n"), "0");
    EXPECT_TRUE(InputMapper::GetEventQueue().IsEmpty());
    EXPECT_EQ(mWindow->PumpMessages(), 2);
    std::vector<std::pair<int32_t, int32_t>> events;
    for (const auto& e : InputMapper::GetEventQueue()) events.emplace_back(e.mInputCode, e.mEvent);
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{768, 0}, {768, 1}}));
    EXPECT_EQ(mWindow->PumpMessages(), 0) << "posted once";
}

TEST_F(EngineScriptFunctionsTest, DeveloperKeyNeedsShiftControlAndD) {
    EXPECT_EQ(test::ResultTexts("DeveloperKeyPressed()"), Texts{"false"}) << "no platform";
    auto* platform = new KeyPlatform;
    Platform::CreateWith(platform);
    ASSERT_EQ(Platform::Get(), platform);
    const int32_t shift = VirtualKeyToInputCode(0x10), control = VirtualKeyToInputCode(0x11),
                  d = VirtualKeyToInputCode(0x44);
    struct Case {
        std::set<int32_t> held;
        const char* pressed;
        size_t asked;
    };
    const Case cases[] = {
        {{}, "false", 1},                 // stops at Shift
        {{control, d}, "false", 1},
        {{shift, d}, "false", 2},
        {{shift, control}, "false", 3},
        {{shift, control, d}, "true", 3},
    };
    for (const Case& c : cases) {
        platform->held = c.held;
        platform->asked.clear();
        EXPECT_EQ(test::ResultTexts("DeveloperKeyPressed()"), Texts{c.pressed});
        EXPECT_EQ(platform->asked.size(), c.asked);
    }
    EXPECT_EQ(platform->asked, (std::vector<int32_t>{shift, control, d}));
}

TEST_F(EngineScriptFunctionsTest, IdentityQueries) {
    GameEngine::SetExecutablePath("/games/Adventure/GameEngine");
    EXPECT_EQ(test::ResultTexts("GetExecutable(), IsSafeMode(), IsRunningFromCommandLine()"),
              (Texts{"/games/Adventure/GameEngine", "false", "false"}));

    PropertySet* prefs = InstallPreferences();
    ASSERT_NE(prefs, nullptr);
    prefs->SetKeyValue(Symbol("Project Name"), String("Adventure"), true);
    EXPECT_EQ(test::ResultTexts("GetProjectName()"), Texts{""}) << "no platform object yet";
    Platform::CreateWith(new KeyPlatform);
    EXPECT_EQ(test::ResultTexts("GetProjectName()"), Texts{"Adventure"});
    prefs->SetKeyValue(Symbol("Project Name"), String(600, 'p'), true);
    EXPECT_EQ(test::ResultTexts("GetProjectName()"), Texts{std::string(55, 'p')});
    GameEngine::SetExecutablePath(nullptr);
}

TEST_F(EngineScriptFunctionsTest, PreferencesAsAScriptObject) {
    EXPECT_EQ(test::ResultTexts("select('#', GetPreferences())"), Texts{"0"});
    ASSERT_NE(InstallPreferences(), nullptr);
    EXPECT_EQ(test::ResultTexts("IsScriptObject(GetPreferences())"), Texts{"true"});
    EXPECT_EQ(test::ResultTexts("TypeName(GetPreferences())"), Texts{"Handle<PropertySet>"});
}

// Every name of these families is registered once in the program's table, as a real
// function: no stub left behind next to it.
TEST_F(EngineScriptFunctionsTest, EveryNameIsOneRealFunction) {
    const char* names[] = {
        // frame, time, performance and random numbers
        "EngineGetFrameNumber", "GetFrameNumber", "GetFrameTime", "GetAverageFrameTime", "GetTotalTime",
        "SetTimeScale", "PerfReset", "PerfElapsed", "PerfElapsedAndReset", "RandomSeed", "RandomInt",
        "RandomFloat", "UpdateUsagePrefs",
        // display and pointer
        "DeviceToViewport", "ViewportToDevice", "ScreenToViewport", "ViewportToScreen",
        "GetViewportDimensions", "GetDeviceDimensions", "MouseClick", "DeveloperKeyPressed",
        // identity, fixed answers and inert functions
        "GetProjectName", "GameGetName", "GameSetName", "GetExecutable", "GetHeapSizeMB", "IsSafeMode",
        "IsRunningFromCommandLine", "IsEnginePC", "IsEngineWii", "IsEngineXbox360", "IsEnginePS3",
        "IsEngineMac", "IsEngineIPhone", "IsEngineAndroid", "IsEngineVita", "IsShipping", "IsToolBuild",
        "IsRunningFromMaya", "IsRunningSteam", "IsEditorMode", "GetDateTimeWii", "LuaSetTrace", "LuaNotTrace",
        "Print", "ResetSourceSafe", "SetSourceSafeNoToAll", "GameMode", "EditorMode", "ActivateSystemHUD",
        "CanActivateSystemHUD", "SystemHUDSetBGTexture", "SuspendSystemExits", "SetSubProject",
        "ScreenBurnInProtectionEnable", "SetSystemInterruptionDelayTime",
        "SetSystemInterruptionDelayTimeToDefault", "PointerEnable", "OutlinerAddAgentScriptCommand",
        "OutlinerAddSceneScriptCommand", "SendQueuedTaskNotifications", "PimFunc", "PimFunc3",
        // script utilities
        "LoadScript", "DoLoad", "DoString", "ScriptManagerGetCurrentScriptName",
        "ScriptManagerSetCurrentScriptName", "TypeName", "IsScriptObject", "ValidateK3Object", "SymbolToString",
        "StringToSymbol", "Hex64ToDec", "ScriptEnumSetValues", "RegisterShutdownCallback",
        "EngineAddOnAgentSetupCallback", "GetPreferences", "GetTextFileContents", "GetSubProjectExists",
        "NoteAddCategory",
        // maths
        "Vector", "VectorSet", "VectorIsFinite", "VectorCompare", "VectorLength", "VectorLengthSq",
        "VectorDistance", "VectorDistanceSq", "VectorDot", "VectorAdd", "VectorSubtract", "VectorCross",
        "VectorScale", "VectorNegate", "VectorNormalize", "VectorSetLength", "VectorClamp", "VectorProject",
        "VectorGetYawDelta", "VectorGetPitchDelta", "VectorGetRollDelta", "Quaternion", "QuaternionGetEuler",
        "QuaternionGetForward", "QuaternionSlerp", "QuaternionComposite", "MathGetEulars",
        "MathRotateAroundAxis", "MathPointLineDistance", "MathRayPlaneIntersect", "MathDoRayAndPlaneIntersect",
        "MathRayAgentIntersect", "VectorAddInPlace", "VectorSubtractInPlace", "VectorCrossInPlace",
        "VectorScaleInPlace", "VectorNegateInPlace", "VectorNormalizeInPlace", "VectorSetLengthInPlace",
        "VectorClampInPlace",
        // meshes
        "MeshGetVertCount", "MeshGetAlphaMode", "MeshSetAlphaMode", "MeshSetDiffuseTexture", "MeshGetDiffuseTexture"};
    for (const char* name : names) {
        int real = 0, stubs = 0;
        for (int family = 0; family < kScriptFunctionFamilyCount; ++family)
            for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext)
                if (std::string(n->mpName) == name) ++(n->mbStub || !n->mpFunction ? stubs : real);
        EXPECT_EQ(real, 1) << name;
        EXPECT_EQ(stubs, 0) << name;
    }
}

// The controller and chore families of the program: 35 and 20 real functions, each name
// registered once across every family and a global of the started state.
TEST_F(EngineScriptFunctionsTest, ControllerAndChoreNamesAreGlobalsOnce) {
    std::vector<std::string> names;
    for (int family : {int(kFamilyControllers), int(kFamilyChores)}) {
        size_t count = 0;
        for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext, ++count) {
            EXPECT_FALSE(n->mbStub || !n->mpFunction) << n->mpName;
            names.push_back(n->mpName);
        }
        EXPECT_EQ(count, family == kFamilyControllers ? 35u : 20u) << family;
    }
    for (const std::string& name : names) {
        int registered = 0;
        for (int family = 0; family < kScriptFunctionFamilyCount; ++family)
            for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext)
                if (name == n->mpName) ++registered;
        EXPECT_EQ(registered, 1) << name;
        EXPECT_EQ(Eval("type(" + name + ")"), "function") << name;
    }
}

// Every engine function meets hostile numbers (NaN, infinities, beyond the float and the int
// range) in each of its first four arguments: no number reaches an undefined conversion (the
// sanitized build stops at one) and none ends the program. Families that reach the network,
// mail or the system's browser are left out: a number there is text, not a conversion.
TEST_F(EngineScriptFunctionsTest, EveryFunctionTakesHostileNumbers) {
    InstallPreferences();
    OpenWindow();
    const std::set<int> kLeftOut = {kFamilyMail, kFamilyHttp};
    std::string names;
    for (int family = 0; family < kScriptFunctionFamilyCount; ++family) {
        if (kLeftOut.count(family)) continue;
        for (const ScriptFunctionNode* n = GetScriptFunctionList(family)->mpFirst; n; n = n->mpNext) {
            const std::string name = n->mpName;
            if (n->mbStub || name.find("URL") != std::string::npos || name.find("Url") != std::string::npos) continue;
            names += "'" + name + "', ";
        }
    }
    ASSERT_TRUE(Run("local numbers = {0/0, 1/0, -1/0, 1e300, -1e300, 1e30, -1e30, 4294967296, -2147483649}\n"
                    "called = 0\n"
                    "for _, name in ipairs({" + names + "}) do\n"
                    "  if type(_G[name]) == 'function' then called = called + 1 end\n"
                    "  for _, v in ipairs(numbers) do\n"
                    "    for _, args in ipairs({{v}, {v, v}, {1, v}, {v, v, v}, {1, 1, v}, {v, v, v, v}, {1, 1, 1, v}}) do\n"
                    "      pcall(_G[name], unpack(args, 1, 4))\n"
                    "    end\n"
                    "  end\n"
                    "end\n"));
    EXPECT_GT(std::stoi(Global("called")), 500);
}

} // namespace

namespace {

// Every registered function given a first argument of a wrong type (a boolean, which no
// function reads as what it works on): whatever it reports names it first. Exempt: those
// whose first argument may be of any type or a boolean, and those that act without
// arguments in a way a test cannot undo.
TEST_F(EngineScriptFunctionsTest, EveryReportOfAWrongFirstArgumentStartsWithTheFunctionsName) {
    const std::set<std::string> exempt = {
        "EngineQuit", "EngineRestart", "RestartGame", "Quit", "OpenURL", "PlatformOpenURL",
    };
    int called = 0;
    for (int family = 0; family < kScriptFunctionFamilyCount; ++family) {
        const ScriptFunctionList* list = GetScriptFunctionList(family);
        for (const ScriptFunctionNode* n = list ? list->mpFirst : nullptr; n; n = n->mpNext) {
            if (n->mbStub || exempt.count(n->mpName)) continue;
            GetEngineConsole()->ClearLines();
            Run(std::string("pcall(function() ") + n->mpName + "(true, 1) end)");
            ++called;
            for (const std::string& line : Lines("ScriptError"))
                EXPECT_EQ(line.rfind(std::string(n->mpName) + ": ", 0), 0u) << n->mpName << ": " << line;
        }
    }
    EXPECT_GT(called, 500);
}

} // namespace

namespace {

// An unknown agent or scene name is reported once, on the line of the function that got it,
// naming the argument and the name, in every family that reads one; existence queries ask
// without a report.
TEST_F(EngineScriptFunctionsTest, AnUnknownNameIsReportedOnceByTheFunctionThatGotIt) {
    const struct {
        const char* call;
        const char* line; // "" for no report
    } cases[] = {
        {"AgentGetWorldPos('nobody')", "AgentGetWorldPos: argument 1: no agent 'nobody'"},
        {"AgentGetName(42)", "AgentGetName: argument 1: no agent '42'"},
        {"AgentSetProperty('nobody', 'Sample: Wave', 2)", "AgentSetProperty: argument 1: no agent 'nobody'"},
        {"AgentAttach(nil, 'ghost')", "AgentAttach: argument 2: no agent 'ghost'"},
        {"AgentSetName('nobody', 'x')", "AgentSetName: argument 1: no agent 'nobody'"},
        {"AgentDuplicate('x', 'nobody')", "AgentDuplicate: argument 2: no agent 'nobody'"},
        {"PathAgentTo('nobody', {x=1, y=0, z=1})", "PathAgentTo: argument 1: no agent 'nobody'"},
        {"PathAgentGetUsePosition(nil, 'ghost')", "PathAgentGetUsePosition: argument 2: no agent 'ghost'"},
        {"TextSet('nobody', 'x')", "TextSet: argument 1: no agent 'nobody'"},
        {"SceneHide('nowhere', true)", "SceneHide: argument 1: no scene 'nowhere.scene'"},
        {"SceneGetCamera('nowhere.scene')", "SceneGetCamera: argument 1: no scene 'nowhere.scene'"},
        {"SceneGetAgentNames(4)", "SceneGetAgentNames: argument 1: no scene '4.scene'"},
        {"CursorGet3DOrigin('nowhere')", "CursorGet3DOrigin: argument 1: no scene 'nowhere.scene'"},
        {"AgentExists('nobody')", ""},
        {"AgentIsValid('nobody')", ""},
        {"AgentFind('nobody')", "AgentFind: no agent \"nobody\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("local _ = ") + c.call));
        const std::vector<std::string> lines = Lines("ScriptError");
        if (!*c.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

} // namespace

namespace {

// Every waiting function called from a main chunk cannot wait there: each says so once,
// naming itself, and returns. Found by name (those ending in "Wait", Sleep and Yield), so a
// new waiting function joins the table by itself. The platform's Update...AndWait answer
// nothing on this platform and wait nowhere.
TEST_F(EngineScriptFunctionsTest, EveryWaitingFunctionOutsideAThreadSaysItCannotWait) {
    const std::set<std::string> neverWait = {"UpdateAchievementsAndWait", "UpdateFriendsAndWait",
                                             "UpdateProfileAndWait", "UpdateStatsAndWait"};
    const std::string because = ": not called from a script thread (a main chunk, a callback or inside pcall); not waiting";
    std::vector<std::string> names;
    for (int family = 0; family < kScriptFunctionFamilyCount; ++family) {
        const ScriptFunctionList* list = GetScriptFunctionList(family);
        for (const ScriptFunctionNode* n = list ? list->mpFirst : nullptr; n; n = n->mpNext) {
            const std::string name = n->mpName;
            const bool waits = name == "Sleep" || name == "Yield" ||
                               (name.size() > 4 && name.compare(name.size() - 4, 4, "Wait") == 0);
            if (waits && !n->mbStub && !neverWait.count(name)) names.push_back(name);
        }
    }
    EXPECT_GE(names.size(), 19u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        GetEngineConsole()->ClearLines();
        // The transfers read their address first: without one there is nothing to ask for.
        const std::string args = name.rfind("Http", 0) == 0 ? "'http://127.0.0.1:9/'" : "";
        ASSERT_TRUE(Run(name + "(" + args + ")"));
        std::vector<std::string> cannotWait;
        for (const std::string& line : Lines("ScriptError"))
            if (line.find(because) != std::string::npos) cannotWait.push_back(line);
        EXPECT_EQ(cannotWait, std::vector<std::string>{name + because});
    }
}

} // namespace
