// A script thread waiting on a dialog of the dialog manager: woken inside the instance's
// end, left asleep when the instance goes without ending, and leaving no wake behind when
// it is killed.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lua.h>
}

#include "dialog/DialogScriptWait.h"
#include "dialog/support/DialogRunFixture.h"
#include "script/ScriptLoader.h"
#include "script/ScriptObject.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

using dialogtest::DialogRunBuild;

// WaitOnDialog(id) waits the calling thread on the dialog and yields.
int DialogWaitTestWait(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    const int32_t id = int32_t(lua_tointeger(L, 1));
    lua_settop(L, 0);
    if (!thread) return 0;
    ScriptThreadWaitForDialog(thread, id, -1);
    return thread->GetThreadState() == ThreadData::kSleeping ? ScriptYield(L) : 0;
}

class DialogScriptWaits : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        DialogRunFixture::SetUp();
        // The host the script families installed (once a process) stays for later suites.
        mPreviousHost = &GetScriptDialogHost();
        DialogScriptWait::Install();
        lua_register(ScriptManager::GetState(), "WaitOnDialog", &DialogWaitTestWait);
        // "d": one branch whose one choice ends the dialog; "chat": a solo item.
        DialogRunBuild b;
        b.Branch(b.Dialog("d"), "start", {}, {b.Item("Q", "", 2)}, {});
        b.r.mSoloItems.PushBack(b.r.GetResItemID(b.Item("chat")));
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    }
    void TearDown() override {
        SetScriptDialogHost(mPreviousHost);
        DialogRunFixture::TearDown();
    }
    ScriptDialogHost* mPreviousHost = nullptr;

    static DialogManager& Manager() { return GetDialogManager(); }
    static int32_t RunTalk(const char* name) {
        return Manager().RunDialog(Handle<DialogResource>(ResourceAddress("talk.dlg")), name, "");
    }
    static void Lua(const std::string& text) { ScriptExecuteString(text.c_str()); }
    static std::string Global(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        std::string out = text ? text : lua_isnil(L, -1) ? "nil" : "?";
        lua_pop(L, 1);
        return out;
    }
    // Starts a thread named name that notes "<name>" in log once its wait on id is over.
    static Ptr<ScriptObject> StartWaiter(const char* name, int32_t id) {
        Lua(std::string(name) + " = ThreadStart(function() WaitOnDialog(" + std::to_string(id) + ") log = log .. '" +
            name + " ' end)");
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        Ptr<ScriptObject> thread = ScriptArgToObject(L, -1);
        lua_pop(L, 1);
        return thread;
    }
    static int EndCallbackCount(int32_t id) {
        DialogInstance* instance = Manager().FindInstance(id);
        return instance ? instance->mEndCallbacks.Count() : -1;
    }
    // The dialog "d" of id, begun, takes its one choice: it ends in the next update.
    static void EndDialog(int32_t id) {
        ASSERT_NE(Manager().FindInstance(id), nullptr);
        Manager().FindInstance(id)->SelectChoice(0);
        Manager().Update();
    }
};

TEST_F(DialogScriptWaits, AWaitingThreadWakesInsideTheEndOfAStartingOrPendingInstance) {
    Lua("log = ''");
    // A dialog in the start slot.
    const int32_t dialog = RunTalk("d");
    Ptr<ScriptObject> t = StartWaiter("t", dialog);
    ASSERT_NE(t, nullptr);
    const int32_t heldByWake = t->GetRefCount();
    EXPECT_EQ(EndCallbackCount(dialog), 1);
    Manager().Update(); // begins
    ScriptManager::Update();
    EXPECT_EQ(Global("log"), "");
    EXPECT_EQ(t->GetThreadState(), uint32_t(ThreadData::kSleeping));
    EndDialog(dialog);
    EXPECT_EQ(Global("log"), "t ") << "woken inside the end, before the update returned";
    EXPECT_EQ(t->GetThreadState(), uint32_t(ThreadData::kDead));
    EXPECT_EQ(t->GetRefCount(), heldByWake - 1) << "the wake's reference went with it";

    // A pending solo item.
    const int32_t item = RunTalk("chat");
    ASSERT_TRUE(Manager().IsSoloItemPending(item));
    Ptr<ScriptObject> u = StartWaiter("u", item);
    for (int i = 0; i < 3 && Manager().FindInstance(item); ++i) Manager().Update();
    EXPECT_EQ(Manager().FindInstance(item), nullptr);
    EXPECT_EQ(Global("log"), "t u ");
}

// Replaced, stopped or reset before it ends: the instance is deleted with the wake uncalled,
// the thread's reference comes back and the thread sleeps on until something else wakes it.
TEST_F(DialogScriptWaits, AnInstanceGoneWithoutItsEndLeavesTheThreadAsleepAndGivesItsReferenceBack) {
    struct Case {
        const char* what;
        const char* name;
        void (*gone)(int32_t id);
    } cases[] = {
        {"replaced before it starts", "d", [](int32_t) { RunTalk("d"); }},
        {"stopped before it starts", "d", [](int32_t id) { Manager().StopDialog(id); }},
        {"pending item stopped", "chat", [](int32_t id) { Manager().StopDialog(id); }},
        {"reset while running", "d",
         [](int32_t) {
             Manager().Update();
             Manager().Reset();
         }},
    };
    for (const Case& c : cases) {
        Lua("log = ''");
        const int32_t id = RunTalk(c.name);
        Ptr<ScriptObject> t = StartWaiter("t", id);
        ASSERT_NE(t, nullptr) << c.what;
        const int32_t withWake = t->GetRefCount();
        c.gone(id);
        EXPECT_EQ(Manager().FindInstance(id), nullptr) << c.what;
        EXPECT_EQ(t->GetRefCount(), withWake - 1) << c.what;
        for (int i = 0; i < 3; ++i) {
            Manager().Update();
            ScriptManager::Update();
        }
        EXPECT_EQ(t->GetThreadState(), uint32_t(ThreadData::kSleeping)) << c.what;
        EXPECT_EQ(Global("log"), "") << c.what;
        Lua("ThreadWake(t)");
        EXPECT_EQ(Global("log"), "t ") << c.what;
        Manager().Reset();
    }
}

// A killed waiter's wake leaves the instance's list at once; the instance's end then wakes
// only the other waiter, and touches nothing of the collected thread.
TEST_F(DialogScriptWaits, AThreadKilledWhileWaitingLeavesNoWakeBehind) {
    Lua("log = ''");
    const int32_t id = RunTalk("d");
    Manager().Update();
    StartWaiter("k", id);
    StartWaiter("w", id);
    EXPECT_EQ(EndCallbackCount(id), 2);
    Lua("ThreadKill(k, true) k = nil collectgarbage('collect')");
    EXPECT_EQ(EndCallbackCount(id), 1);
    ScriptManager::Update();
    EndDialog(id);
    EXPECT_EQ(Global("log"), "w ");
}

} // namespace
