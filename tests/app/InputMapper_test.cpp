#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "meta/FunctionImpl.h"
#include "meta/Meta.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/StreamBytes.h"

namespace {

// A script side that resolves names from a table and logs every call.
struct FakeScript {
    std::map<std::string, int32_t> functions; // name -> reference
    std::vector<std::string> calls;
    int resolves = 0;
    int unrefs = 0;
};
FakeScript* gScript = nullptr;

std::string Describe(const InputMapper::EventArgs& a) {
    return std::to_string(a.code) + "/" + std::to_string(a.type) + " c" + std::to_string(a.controller) +
           (a.agent ? " " + a.agentName : "");
}

int32_t Resolve(const String& name) {
    ++gScript->resolves;
    auto it = gScript->functions.find(name);
    return it == gScript->functions.end() ? 0 : it->second;
}

void CallFunction(int32_t ref, const InputMapper::EventArgs& args) {
    for (auto& [name, r] : gScript->functions)
        if (r == ref) gScript->calls.push_back(name + " " + Describe(args));
}

void CallHandler(int32_t handler, const String& method, const InputMapper::EventArgs& args) {
    gScript->calls.push_back("h" + std::to_string(handler) + "." + method + " " + Describe(args));
}

void Unref(int32_t) { ++gScript->unrefs; }

Agent* gPicked = nullptr;
Agent* Pick(IntPoint) { return gPicked; }

class InputMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScript = &script;
        InputMapper::ScriptHooks hooks;
        hooks.getFunctionRef = Resolve;
        hooks.callFunction = CallFunction;
        hooks.callHandlerMethod = CallHandler;
        hooks.unref = Unref;
        InputMapper::SetScriptHooks(&hooks);
        InputMapper::SetInputEnabled(true);
        GameWindow::SetAgentPicker(Pick);
        GameWindow::SetClientSize(800, 600);
        Cursor::Initialise();
        gPicked = nullptr;
    }
    void TearDown() override {
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::SetScriptHooks(nullptr);
        InputMapper::SetInputEnabled(false);
        GameWindow::ResetForTest();
        Cursor::DestroyAll();
        gScript = nullptr;
    }

    // A mapper with one script mapping per (code, event, function).
    std::unique_ptr<InputMapper> Mapper(const char* name,
                                        std::vector<std::tuple<int32_t, int32_t, const char*>> maps) {
        auto m = std::make_unique<InputMapper>();
        m->mName = name;
        for (auto& [code, event, fn] : maps) {
            InputMapper::EventMapping mapping;
            mapping.mInputCode = code;
            mapping.mEvent = event;
            mapping.mScriptFunction = fn;
            m->AddEvent(mapping);
            // "Missing..." and placeholder names do not resolve.
            const std::string text = fn;
            if (text.rfind("Missing", 0) != 0 && text.find('<') == std::string::npos)
                script.functions.emplace(text, int32_t(script.functions.size()) + 1);
        }
        return m;
    }

    static void Key(int32_t code, int32_t event, InputMapper* target = nullptr) {
        InputMapper::QueueEvent(code, event, 0.0f, 0.0f, nullptr, -1, target);
    }

    std::vector<std::string> TakeCalls() { return std::exchange(script.calls, {}); }

    FakeScript script;
};

using Calls = std::vector<std::string>;

TEST_F(InputMapperTest, PendingMapperJoinsAtTheNextUpdateInActivationOrder) {
    auto a = Mapper("a", {{65, 0, "A_Down"}});
    auto b = Mapper("b", {{65, 0, "B_Down"}});
    b->SetActive(true);
    a->SetActive(true);
    Key(65, 0); // queued before the update that activates them: still seen
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"B_Down 65/0 c-1", "A_Down 65/0 c-1"}));

    DCArray<String> names;
    InputMapper::GetActiveMapperNames(names);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[1], "a");
}

TEST_F(InputMapperTest, ActivatedAndDeactivatedInOneFrameSeesNothing) {
    auto a = Mapper("a", {{65, 0, "A_Down"}});
    a->SetActive(true);
    Key(65, 0);
    a->SetActive(false);
    InputMapper::Update();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(InputMapper::GetEventQueue().GetSize(), 0);
}

TEST_F(InputMapperTest, RolloverEventsForNewMappersAndAgentChanges) {
    GameWindow window; // rollover is tracked only while a window exists
    Agent door("Door"), box("Box");
    auto a = Mapper("a", {{800, 0, "A_On"}, {800, 1, "A_Off"}});
    a->SetActive(true);
    gPicked = &door;
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"A_On 800/0 c-1 Door"}));

    // A newly active mapper alone learns the agent under the pointer.
    auto b = Mapper("b", {{800, 0, "B_On"}, {800, 1, "B_Off"}});
    b->SetActive(true);
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"B_On 800/0 c-1 Door"}));

    gPicked = &box;
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(),
              (Calls{"A_Off 800/1 c-1 Door", "B_Off 800/1 c-1 Door", "A_On 800/0 c-1 Box", "B_On 800/0 c-1 Box"}));

    gPicked = nullptr;
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"A_Off 800/1 c-1 Box", "B_Off 800/1 c-1 Box"}));
    EXPECT_EQ(InputMapper::GetRolloverAgent(), nullptr);
}

TEST_F(InputMapperTest, TargetsOverridesAndInputSwitch) {
    auto a = Mapper("a", {{65, 0, "A_Down"}});
    auto b = Mapper("b", {{65, 0, "B_Down"}});
    b->SetControllerOverride(0, 2);
    a->SetActive(true);
    b->SetActive(true);
    InputMapper::Update();

    Key(65, 0, b.get());
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"B_Down 65/0 c2"})); // the keyboard's -1 reported as 2

    Key(65, 0);
    InputMapper::SetInputEnabled(false);
    InputMapper::Update();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(InputMapper::GetEventQueue().GetSize(), 0);
}

TEST_F(InputMapperTest, HandlersAreCalledInAscendingOrderAndControlActivation) {
    auto a = Mapper("a", {{65, 1, "OnKey"}});
    a->AddHandler(30);
    EXPECT_TRUE(a->IsActive());
    a->AddHandler(-1); // the nil reference is never called
    a->AddHandler(10);
    a->AddHandler(30); // once only
    Key(65, 1);
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"h10.OnKey 65/1 c-1", "h30.OnKey 65/1 c-1"}));
    EXPECT_EQ(script.resolves, 0); // handlers take the name, no global lookup

    a->RemoveHandler(-1);
    a->RemoveHandler(10);
    EXPECT_TRUE(a->IsActive());
    a->RemoveHandler(30);
    EXPECT_FALSE(a->IsActive());
}

TEST_F(InputMapperTest, AgentPlaceholderResolvesPerEvent) {
    Agent door("Big Door"), box("Old Box");
    auto a = Mapper("a", {{768, 0, "Use_<AGENT>"}});
    script.functions["Use_Big_Door"] = 50;
    script.functions["Use_Old_Box"] = 51;
    a->SetActive(true);
    InputMapper::QueueEvent(768, 0, 0.5f, 0.5f, &door, -1, nullptr);
    InputMapper::QueueEvent(768, 0, 0.5f, 0.5f, &box, -1, nullptr);
    InputMapper::QueueEvent(768, 0, 0.5f, 0.5f, nullptr, -1, nullptr);
    {
        // An agent gone before dispatch counts as none.
        Agent gone("Gone");
        InputMapper::QueueEvent(768, 0, 0.5f, 0.5f, &gone, -1, nullptr);
    }
    InputMapper::Update();
    EXPECT_EQ(TakeCalls(), (Calls{"Use_Big_Door 768/0 c-1 Big Door", "Use_Old_Box 768/0 c-1 Old Box"}));
    EXPECT_EQ(script.resolves, 4);
    EXPECT_EQ(script.unrefs, 2); // each resolved reference released after its call
}

TEST_F(InputMapperTest, PlainNamesResolveOnceUntilReset) {
    auto a = Mapper("a", {{65, 0, "A_Down"}, {66, 0, "Missing"}});
    a->SetActive(true);
    for (int i = 0; i < 3; ++i) {
        Key(65, 0);
        Key(66, 0);
        InputMapper::Update();
    }
    EXPECT_EQ(TakeCalls().size(), 3u);
    EXPECT_EQ(script.resolves, 1 + 3); // the missing name is looked up at every event

    a->SetCallback(0, "A_Down(self, event)");
    EXPECT_EQ(a->GetMappings()[0].mScriptFunction, "A_Down");
    EXPECT_EQ(script.unrefs, 1);
    a->SetActive(false); // nothing cached any more
    EXPECT_EQ(script.unrefs, 1);
}

TEST_F(InputMapperTest, MappingEdits) {
    auto m = Mapper("m", {{1, 0, "F1"}, {2, 0, "F2"}, {3, 0, "F3"}});
    auto codes = [&] {
        std::vector<int32_t> out;
        for (const auto& e : m->GetMappings()) out.push_back(e.mInputCode);
        return out;
    };
    m->SetInput(3, 99);
    m->SetInput(-1, 99);
    m->SetEvent(1, 1);
    m->SetCallback(5, "X");
    EXPECT_EQ(codes(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(m->GetMappings()[1].mEvent, 1);
    m->DeleteEvent(-1);
    EXPECT_EQ(codes(), (std::vector<int32_t>{1, 2, 3}));
    m->DeleteEvent(7); // at or past the end: the last one
    EXPECT_EQ(codes(), (std::vector<int32_t>{1, 2}));
    m->DeleteEvent(0);
    EXPECT_EQ(codes(), (std::vector<int32_t>{2}));
    EXPECT_FALSE(m->AddEventCallback(4, MakeFunctionCallback(+[](InputMapper::RawEvent*) {})));
}

// Native callbacks that deactivate or destroy mappers in the middle of a dispatch.
std::vector<std::string> gNativeLog;
InputMapper* gVictim = nullptr;
bool gDeleteVictim = false;
void LogA(InputMapper::RawEvent* e) {
    gNativeLog.push_back("a" + std::to_string(e->mInputCode));
    if (!gVictim) return;
    if (gDeleteVictim) delete gVictim;
    else gVictim->SetActive(false);
    gVictim = nullptr;
}
void LogB(InputMapper::RawEvent* e) { gNativeLog.push_back("b" + std::to_string(e->mInputCode)); }
void LogC(InputMapper::RawEvent* e) { gNativeLog.push_back("c" + std::to_string(e->mInputCode)); }

TEST_F(InputMapperTest, RemovingMappersDuringDispatchIsSafe) {
    struct Case {
        const char* what;
        int victim; // 0 a itself, 1 b (the next one)
        bool destroy;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a deactivates itself", 0, false, {"a65", "b65", "c65", "b66", "c66"}},
        {"a deactivates the next mapper", 1, false, {"a65", "c65", "a66", "c66"}},
        {"a destroys the next mapper", 1, true, {"a65", "c65", "a66", "c66"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gNativeLog.clear();
        auto a = std::make_unique<InputMapper>();
        auto* b = new InputMapper();
        auto c3 = std::make_unique<InputMapper>();
        void (*logs[3])(InputMapper::RawEvent*) = {LogA, LogB, LogC};
        InputMapper* mappers[3] = {a.get(), b, c3.get()};
        for (int i = 0; i < 3; ++i) {
            for (int32_t code : {65, 66}) mappers[i]->AddEvent(code, 0, MakeFunctionCallback(logs[i]), -1);
            mappers[i]->SetActive(true);
        }
        gVictim = mappers[c.victim];
        gDeleteVictim = c.destroy;
        Key(65, 0);
        Key(66, 0);
        InputMapper::Update();
        EXPECT_EQ(gNativeLog, c.log);
        if (!c.destroy) delete b;
    }
}

int SerializeMapper(InputMapper& m, MetaStreamInterface& s) {
    return Meta::PerformOperation(&m, GetMetaClassDescription<InputMapper>(), nullptr, MetaOperation_Serialize, &s);
}

TEST_F(InputMapperTest, StoredMapperKeepsNamesAndMappingsButNoRuntimeState) {
    auto m = Mapper("menu.imap", {{27, 1, "Menu_Close"}, {768, 0, "Use_<AGENT>"}});
    m->SetControllerOverride(1, 3);
    m->AddEventCallback(0, MakeFunctionCallback(+[](InputMapper::RawEvent*) {}));
    m->SetActive(true);
    Key(27, 1);
    InputMapper::Update(); // caches Menu_Close's reference

    Ptr<DataStream> out = EmptyStream();
    {
        MetaStream_JSON w(MetaStream::eMode_Write);
        ASSERT_TRUE(w.Open(out, 0, 0));
        ASSERT_EQ(SerializeMapper(*m, w), eMetaOp_Succeed);
        ASSERT_TRUE(w.Close());
    }
    const std::string text = TextOf(out);
    EXPECT_NE(text.find("\"mScriptFunction\":{\"_0\":\"Use_<AGENT>\"}"), std::string::npos) << text;
    EXPECT_EQ(text.find("mFunctionRef"), std::string::npos) << text;
    EXPECT_STREQ(GetMetaClassDescription<InputMapper>()->GetExtension(), "imap");

    InputMapper back;
    MetaStream_JSON r(MetaStream::eMode_Read);
    ASSERT_TRUE(r.Open(StreamOf(text), 0, 0));
    ASSERT_EQ(SerializeMapper(back, r), eMetaOp_Succeed) << text;
    EXPECT_EQ(back.mName, "menu.imap");
    ASSERT_EQ(back.GetMappings().GetSize(), 2);
    const InputMapper::EventMapping& e = back.GetMappings()[1];
    EXPECT_EQ(e.mInputCode, 768);
    EXPECT_EQ(e.mEvent, 0);
    EXPECT_EQ(e.mScriptFunction, "Use_<AGENT>");
    EXPECT_EQ(e.mControllerIndexOverride, 3);
    EXPECT_EQ(back.GetMappings()[0].mFunctionRef, 0);
    EXPECT_EQ(back.GetMappings()[0].mpCallbacks, nullptr);
    EXPECT_FALSE(back.IsActive());

    String name("renamed.imap");
    EXPECT_EQ(Meta::PerformOperation(&back, GetMetaClassDescription<InputMapper>(), nullptr,
                                     MetaOperation_SetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(back.mName, "renamed.imap");
}

} // namespace
