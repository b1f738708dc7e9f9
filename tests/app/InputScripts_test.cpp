#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "app/InputMapperScriptHooks.h"
#include "app/Platform.h"
#include "app/ScriptFamilyTable.h"
#include "app/support/FakePlatform.h"
#include "Platform/GamePadDevice.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

// Keys held down as the test says; every asked input code is kept.
struct KeyPlatform : test::FakePlatform {
    std::vector<int32_t> mDown;
    std::vector<int32_t> mAsked;
    bool IsKeyDown(int32_t code) override {
        mAsked.push_back(code);
        for (int32_t c : mDown)
            if (c == code) return true;
        return false;
    }
};

// A pad that only says whether it is an Xbox pad.
class XboxPad final : public plat::GamePadDevice {
public:
    explicit XboxPad(bool xbox) : mXbox(xbox) {}
    bool Poll() override { return true; }
    bool Acquire() override { return true; }
    bool GetState(plat::PadState& out) override {
        out = plat::PadState();
        return true;
    }
    bool IsXbox() const override { return mXbox; }
    bool IsLogitech() const override { return false; }

private:
    bool mXbox;
};

// The program's families over the object cache; mappers are cache records
// ("qmcache:<name>.imap") that scripts name; the test poses as a running script thread.
class InputScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        InstallInputMapperScriptHooks();
        mRecord = MakeRecord("m.imap", GetMetaClassDescription<InputMapper>());
        mMapper = static_cast<InputMapper*>(mRecord->GetObject());
        ASSERT_TRUE(Run("M = 'qmcache:m.imap'"));
    }
    void TearDown() override {
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
        Cursor::DestroyAll();
        GameWindow::ResetForTest();
        Platform::Destroy();
        ScriptCacheFixture::TearDown();
    }

    std::string Mapping(int32_t i) {
        const InputMapper::EventMapping& m = mMapper->GetMappings()[i];
        return std::to_string(m.mInputCode) + "," + std::to_string(m.mEvent) + ",'" + std::string(m.mScriptFunction) +
               "'," + std::to_string(m.mControllerIndexOverride);
    }
    int32_t Count() { return mMapper->GetMappings().GetSize(); }

    HandleObjectInfo* mRecord = nullptr;
    InputMapper* mMapper = nullptr;
};

TEST_F(InputScriptsTest, AddEventReadsTheArgumentsItsCountNames) {
    const struct {
        const char* call;
        const char* mapping;
    } kCases[] = {
        {"InputMapperAddEvent(M, 5)", "5,0,'',-1"},
        {"InputMapperAddEvent(M, 5, 1)", "5,1,'',-1"},
        {"InputMapperAddEvent(M, 5, 1, 'OnClick(agent)')", "5,1,'OnClick(agent)',-1"},
        {"InputMapperAddEvent(M, 5, 1, 'F', 2)", "5,1,'F',2"},
        {"InputMapperAddEvent(M, 5, 1, 'F', 2, 'x')", "0,0,'',-1"},
        {"InputMapperAddEvent(M)", "0,0,'',-1"},
        {"InputMapperAddEvent(M, 7.9, -1.9)", "7,-1,'',-1"},
        {"InputMapperAddEvent(M, 'text', {})", "0,0,'',-1"},
    };
    int32_t i = 0;
    for (const auto& c : kCases) {
        ASSERT_TRUE(Run(c.call)) << c.call;
        ASSERT_EQ(Count(), i + 1) << c.call;
        EXPECT_EQ(Mapping(i), c.mapping) << c.call;
        ++i;
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(InputScriptsTest, MappingEditsStayInsideTheArray) {
    ASSERT_TRUE(Run("InputMapperAddEvent(M, 1, 0, 'A') InputMapperAddEvent(M, 2, 0, 'B') InputMapperAddEvent(M, 3, 0, 'C')"));
    ASSERT_TRUE(Run("InputMapperSetCallback(M, 0, 'OnClick(agent)')"));
    EXPECT_EQ(Mapping(0), "1,0,'OnClick',-1");
    ASSERT_TRUE(Run("InputMapperSetControllerOverride(M, 1, -7) InputMapperSetControllerOverride(M, 2, 3)"));
    EXPECT_EQ(Mapping(1), "2,0,'B',-1");
    EXPECT_EQ(Mapping(2), "3,0,'C',3");
    ASSERT_TRUE(Run("InputMapperSetInput(M, 2, 99) InputMapperSetEvent(M, 2, 1)"));
    EXPECT_EQ(Mapping(2), "99,1,'C',3");

    // Indices outside the array change nothing (ASan sees any stray write).
    for (const char* call : {"InputMapperSetInput(M, 3, 5)", "InputMapperSetInput(M, -1, 5)",
                             "InputMapperSetEvent(M, 3, 1)", "InputMapperSetCallback(M, -1, 'X')",
                             "InputMapperSetCallback(M, 3, 'X')", "InputMapperSetControllerOverride(M, 3, 1)",
                             "InputMapperDeleteEvent(M, -1)"}) {
        ASSERT_TRUE(Run(call)) << call;
        ASSERT_EQ(Count(), 3) << call;
        EXPECT_EQ(Mapping(0) + Mapping(1) + Mapping(2), "1,0,'OnClick',-12,0,'B',-199,1,'C',3") << call;
    }

    // At or past the last index the last one goes; before it the rest move down.
    ASSERT_TRUE(Run("InputMapperDeleteEvent(M, 7)"));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Mapping(1), "2,0,'B',-1");
    ASSERT_TRUE(Run("InputMapperDeleteEvent(M, 0)"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Mapping(0), "2,0,'B',-1");
    ASSERT_TRUE(Run("InputMapperDeleteEvent(M, 0) InputMapperDeleteEvent(M, 0)"));
    EXPECT_EQ(Count(), 0);
}

TEST_F(InputScriptsTest, ClearDropsEveryMappingAndReleasesItsReference) {
    ASSERT_TRUE(Run("function OnKey(e) keyCalls = (keyCalls or 0) + 1 end"));
    ASSERT_TRUE(Run("InputMapperAddEvent(M, 65, 0, 'OnKey') InputMapperAddEvent(M, 66, 0, 'OnKey')"));
    InputMapper::SetInputEnabled(true);
    mMapper->SetActive(true);
    InputMapper::QueueEvent(65, 0, 0.0f, 0.0f, nullptr, -1, nullptr);
    InputMapper::Update();
    ASSERT_EQ(Global("keyCalls"), "1");
    const int32_t ref = mMapper->GetMappings()[0].mFunctionRef;
    ASSERT_GT(ref, 0);

    ASSERT_TRUE(Run("InputMapperClear(M)"));
    EXPECT_EQ(Count(), 0);
    lua_rawgeti(L, LUA_GLOBALSINDEX, ref);
    EXPECT_FALSE(lua_isfunction(L, -1)) << "the cached reference is released";
    lua_pop(L, 1);
    EXPECT_TRUE(mMapper->IsActive());
}

TEST_F(InputScriptsTest, AMapperThatDoesNotResolveMakesEveryCallANoOp) {
    for (const char* call :
         {"InputMapperActivate('nothing')", "InputMapperAddEvent('nothing', 5)", "InputMapperSetInput('nothing', 0, 1)",
          "InputMapperDeleteEvent('nothing', 0)", "InputMapperClear('nothing')", "InputMapperDeactivate('nothing')",
          "InputMapperRemoveHandler('nothing', {})", "InputMapperSetCallback(nil, 0, 'x')"}) {
        ASSERT_TRUE(Run(call)) << call;
        EXPECT_EQ(Errors(), 0u) << call;
    }
    EXPECT_EQ(Eval("InputMapperIsActive('nothing')"), "false");
    EXPECT_EQ(Eval("InputMapperIsActive()"), "false");
    EXPECT_EQ(Count(), 0);

    // A name without extension is an "imap" resource.
    HandleObjectInfo* menuRecord = MakeRecord("menu.imap", GetMetaClassDescription<InputMapper>());
    auto* menu = static_cast<InputMapper*>(menuRecord->GetObject());
    ASSERT_TRUE(Run("InputMapperActivate('menu')"));
    EXPECT_TRUE(menu->IsActive());
    EXPECT_EQ(Eval("InputMapperIsActive('menu')"), "true");
}

TEST_F(InputScriptsTest, ActivationJoinsTheActiveListAtTheNextInputStep) {
    InputMapper::SetInputEnabled(true);
    mMapper->mName = "m";
    ASSERT_TRUE(Run("InputMapperAddEvent(M, 65, 0, 'OnKey') function OnKey(e) end"));
    EXPECT_EQ(mRecord->GetLockCount(), 0);

    ASSERT_TRUE(Run("InputMapperActivate(M)"));
    EXPECT_EQ(Eval("InputMapperIsActive(M)"), "true");
    EXPECT_EQ(Eval("#InputMapperGetActiveMapperNames()"), "0") << "pending until the next input step";
    EXPECT_EQ(mRecord->GetLockCount(), 1) << "locked while active";
    ASSERT_TRUE(Run("InputMapperDeactivateAll()"));
    EXPECT_EQ(Eval("InputMapperIsActive(M)"), "true") << "a pending mapper is not on the active list";

    InputMapper::Update();
    EXPECT_EQ(Eval("InputMapperGetActiveMapperNames()[1]"), "m");
    InputMapper::QueueEvent(65, 0, 0.0f, 0.0f, nullptr, -1, nullptr);
    InputMapper::Update();
    ASSERT_NE(mMapper->GetMappings()[0].mFunctionRef, 0);

    ASSERT_TRUE(Run("InputMapperActivate(M, false)"));
    EXPECT_EQ(Eval("InputMapperIsActive(M)"), "false");
    EXPECT_EQ(mMapper->GetMappings()[0].mFunctionRef, 0) << "deactivation releases cached references";
    EXPECT_EQ(mRecord->GetLockCount(), 0);

    ASSERT_TRUE(Run("InputMapperActivate(M, true)"));
    InputMapper::Update();
    ASSERT_TRUE(Run("InputMapperDeactivateAll()"));
    EXPECT_EQ(Eval("InputMapperIsActive(M)"), "false");
    EXPECT_EQ(Eval("#InputMapperGetActiveMapperNames()"), "0");
    ASSERT_TRUE(Run("InputMapperActivate(M) InputMapperDeactivate(M)"));
    EXPECT_EQ(Eval("InputMapperIsActive(M)"), "false");
    EXPECT_EQ(mRecord->GetLockCount(), 0);
}

TEST_F(InputScriptsTest, HandlersAreCountedReferences) {
    ASSERT_TRUE(Run("H = {} InputMapperAddHandler(M, H) InputMapperAddHandler(M, H)"));
    ASSERT_EQ(mMapper->GetHandlers().size(), 2u);
    EXPECT_TRUE(mMapper->IsActive());
    const int32_t lower = *mMapper->GetHandlers().begin();

    ASSERT_TRUE(Run("InputMapperRemoveHandler(M, H)"));
    ASSERT_EQ(mMapper->GetHandlers().size(), 1u);
    EXPECT_NE(*mMapper->GetHandlers().begin(), lower) << "the lower reference goes";
    lua_rawgeti(L, LUA_GLOBALSINDEX, lower);
    EXPECT_FALSE(lua_istable(L, -1)) << "its registry reference is released";
    lua_pop(L, 1);
    EXPECT_TRUE(mMapper->IsActive());

    ASSERT_TRUE(Run("InputMapperRemoveHandler(M, {})"));
    EXPECT_EQ(mMapper->GetHandlers().size(), 1u) << "another table matches nothing";
    ASSERT_TRUE(Run("InputMapperRemoveHandler(M, H)"));
    EXPECT_TRUE(mMapper->GetHandlers().empty());
    EXPECT_FALSE(mMapper->IsActive());

    ASSERT_TRUE(Run("InputMapperAddHandler(M, nil)"));
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"InputMapperAddHandler: no handler"});
    EXPECT_TRUE(mMapper->GetHandlers().empty());
    EXPECT_FALSE(mMapper->IsActive());
    ASSERT_TRUE(Run("InputMapperAddHandler('nothing', H)"));
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(InputScriptsTest, HandlersReceiveTheMappedMethodWithTheEventTable) {
    InputMapper::SetInputEnabled(true);
    ASSERT_TRUE(Run(R"(
        H = {}
        function H:OnKey(e) self.got = e.code .. '/' .. e.type .. '/' .. e.controller end
        InputMapperAddEvent(M, 65, 1, 'OnKey', 2)
        InputMapperAddHandler(M, H))"));
    InputMapper::Update();
    InputMapper::QueueEvent(65, 1, 0.0f, 0.0f, nullptr, -1, nullptr);
    InputMapper::Update();
    EXPECT_EQ(Eval("H.got"), "65/1/2");
}

TEST_F(InputScriptsTest, QueuedEventsReachTheMappedFunctionInTheNextFrame) {
    GameWindow window;
    GameWindow::SetClientSize(800, 600);
    Cursor::Initialise();
    window.SetPointerPosition(0, 200, 450);
    Cursor::UpdatePositions();
    InputMapper::SetInputEnabled(true);
    ASSERT_TRUE(Run(R"(
        function OnScripted(e) got = e end
        InputMapperAddEvent(M, 1026, 1, 'OnScripted')
        InputMapperActivate(M))"));
    InputMapper::Update();

    ASSERT_TRUE(Run("InputMapperQueueEvent(0, 0) InputMapperQueueEvent(1027, 1) InputMapperQueueEvent(-5, 1)"));
    EXPECT_EQ(InputMapper::GetEventQueue().GetSize(), 0);
    ASSERT_TRUE(Run("InputMapperQueueEvent(1026, 1, 'nobody', 9)"));
    ASSERT_EQ(InputMapper::GetEventQueue().GetSize(), 1);
    EXPECT_EQ(InputMapper::GetEventQueue()[0].mControllerIndex, 4);
    EXPECT_EQ(Global("got"), "nil");

    InputMapper::Update();
    EXPECT_EQ(Eval("got.code .. ' ' .. got.type .. ' ' .. got.x .. ' ' .. got.y .. ' ' .. got.controller"),
              "1026 1 0.25 0.75 4");
    EXPECT_EQ(Eval("got.agent"), "nil");
    EXPECT_EQ(Eval("'[' .. got.agentName .. ']'"), "[]");
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"InputMapperQueueEvent: argument 3: no agent 'nobody'"});
}

TEST_F(InputScriptsTest, ACopyLivesApartFromItsSource) {
    ASSERT_TRUE(Run("function OnKey(e) end InputMapperAddEvent(M, 65, 0, 'OnKey', 3) InputMapperAddEvent(M, 66, 1)"));
    mMapper->mName = "m";
    ASSERT_TRUE(Run("InputMapperAddHandler(M, {})"));
    const int32_t handles = mRecord->GetHandleCount();

    MetaClassDescription* desc = GetMetaClassDescription<InputMapper>();
    auto* copy = static_cast<InputMapper*>(desc->NewObject());
    ASSERT_NE(copy, nullptr);
    copy->~InputMapper();
    desc->CopyConstructObject(copy, mMapper);
    EXPECT_EQ(copy->mName, String("m"));
    EXPECT_EQ(copy->GetHandleInfo(), mRecord);
    EXPECT_EQ(mRecord->GetHandleCount(), handles + 1);
    ASSERT_EQ(copy->GetMappings().GetSize(), 2);
    EXPECT_EQ(copy->GetMappings()[0].mInputCode, 65);
    EXPECT_EQ(copy->GetMappings()[0].mScriptFunction, String("OnKey"));
    EXPECT_EQ(copy->GetMappings()[0].mControllerIndexOverride, 3);
    EXPECT_EQ(copy->GetMappings()[1].mEvent, 1);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_TRUE(copy->GetHandlers().empty());

    // Both active, dispatched, then the copy dies while its source stays listed.
    InputMapper::SetInputEnabled(true);
    copy->SetActive(true);
    InputMapper::Update();
    InputMapper::QueueEvent(65, 0, 0.0f, 0.0f, nullptr, -1, nullptr);
    InputMapper::Update();
    EXPECT_NE(copy->GetMappings()[0].mFunctionRef, 0);
    EXPECT_EQ(copy->GetMappings()[0].mpCallbacks, nullptr);
    desc->DeleteObject(copy);
    EXPECT_EQ(mRecord->GetHandleCount(), handles);
    EXPECT_TRUE(mMapper->IsActive());
    EXPECT_EQ(Eval("#InputMapperGetActiveMapperNames()"), "1");
    InputMapper::QueueEvent(65, 0, 0.0f, 0.0f, nullptr, -1, nullptr);
    InputMapper::Update();
}

TEST_F(InputScriptsTest, KeyboardMouseAndPadQuestions) {
    auto* platform = new KeyPlatform;
    platform->mDown = {VirtualKeyToInputCode(65)};
    Platform::CreateWith(platform);
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(65)"), "true");
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(66)"), "false");
    platform->mAsked.clear();
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(7)"), "false") << "a code the engine does not know";
    EXPECT_TRUE(platform->mAsked.empty());
    EXPECT_EQ(Eval("InputPCMouseButtonsAreSwapped()"), "false");
    EXPECT_EQ(Eval("IsJoystickXbox()"), "false") << "no pad";
    GamePad::SetDevice(std::make_unique<XboxPad>(true));
    EXPECT_EQ(Eval("IsJoystickXbox()"), "true");
    GamePad::SetDevice(std::make_unique<XboxPad>(false));
    EXPECT_EQ(Eval("IsJoystickXbox()"), "false");
    GamePad::ResetForTest();
    EXPECT_EQ(Eval("InputGetInputCodeName(768)"), std::string(InputCodeName(768)));
    EXPECT_EQ(Eval("InputGetInputCodeName(65)"), std::string(InputCodeName(65)));
    EXPECT_EQ(Eval("select('#', InputEnableNunchuk(true))"), "0");
    EXPECT_EQ(Eval("select('#', InputSetVibration(1, true, 2, 3))"), "0");
    EXPECT_EQ(Errors(), 0u);
}

} // namespace
