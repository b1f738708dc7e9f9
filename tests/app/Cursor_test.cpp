#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "scene/Rollover.h"
#include "scene/Node.h"
#include "support/GameFolderCache.h"

namespace {

std::vector<std::string> gScriptCalls;
void RecordCall(const String& function, Agent* agent) { gScriptCalls.push_back(function + "(" + agent->mName + ")"); }

Agent* gUnder = nullptr;
Agent* Pick(IntPoint) { return gUnder; }

Handle<K3Texture> Texture(const char* name) { return Handle<K3Texture>(ResourceAddress(Symbol(name))); }

// Cursors over the object cache, with a scratch folder mounted as the game's.
class CursorTest : public test::GameFolderCache {
protected:
    void SetUp() override {
        GameFolderCache::SetUp();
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
        GameFolderCache::TearDown();
    }
    Cursor& First() { return *Cursor::GetFirst(); }

    Handle<PropertySet> Props(const char* name, float size, const char* texture) {
        PropertySet* set = nullptr;
        Handle<PropertySet> h = MakeProps(name, &set);
        set->SetKeyValue(Symbol("Cursor Size"), size, true);
        if (texture) set->SetKeyValue(Symbol("Cursor Texture"), Texture(texture), true);
        return h;
    }
};

TEST_F(CursorTest, ApplyingPropertiesReadsOnlyPresentKeysButAlwaysTheTexture) {
    struct Case {
        const char* what;
        Handle<PropertySet> props;
        float size;
        const char* texture;
        Color color;
    };
    PropertySet* set = nullptr;
    Handle<PropertySet> defaults = MakeProps("defaults.prop", &set);
    Cursor::MakeModuleDefaults(*set);
    Handle<PropertySet> colored = MakeProps("colored.prop", &set);
    set->SetKeyValue(Symbol("Cursor Color"), Color(1, 0, 0, 1), true);
    set->SetKeyValue(Symbol("Cursor Offset X"), 3.0f, true);
    Handle<PropertySet> wrongType = MakeProps("wrong.prop", &set);
    set->SetKeyValue(Symbol("Cursor Size"), Color(), true); // a size of another type is not read
    set->SetKeyValue(Symbol("Cursor Texture"), String("arrow.d3dtx"), true);
    // Keys a parent holds count as the set's own.
    Handle<PropertySet> child = MakeProps("child.prop", &set);
    set->AddParent(Props("parent.prop", 56.0f, "parent.d3dtx"), false);
    const Color white(1, 1, 1, 1);
    const Case cases[] = {
        {"defaults of the module file", defaults, 32.0f, "", white},
        {"size and texture", Props("sized.prop", 40.0f, "arrow.d3dtx"), 40.0f, "arrow.d3dtx", white},
        {"no texture key empties the texture", Props("bare.prop", 48.0f, nullptr), 48.0f, "", white},
        {"props that cannot load change nothing", Handle<PropertySet>(ResourceAddress(Symbol("absent.prop"))),
         24.0f, "old.d3dtx", white},
        {"no props change nothing", Handle<PropertySet>(), 24.0f, "old.d3dtx", white},
        {"colour only: size stays", colored, 24.0f, "", Color(1, 0, 0, 1)},
        {"keys of another type", wrongType, 24.0f, "", white},
        {"keys of a parent", child, 56.0f, "parent.d3dtx", white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cursor::DestroyAll();
        Cursor::Initialise();
        First().SetTexture(Texture("old.d3dtx"));
        First().SetProperties(c.props);
        EXPECT_EQ(First().GetSize(), c.size);
        EXPECT_EQ(First().GetTexture().GetObjectName(), Symbol(c.texture));
        EXPECT_EQ(First().GetColor(), c.color);
        EXPECT_TRUE(First().GetCurrentProperties().IsSameObject(c.props));
    }
    EXPECT_EQ(First().GetOffset(), Vector2(1.0f, 1.0f)); // no case had offsets but colored
}

TEST_F(CursorTest, ModuleFileIsMadeFromTheDefaultsAndReadThroughTheCache) {
    ASSERT_TRUE(Cursor::RegisterModuleDefaults(mLocation));
    EXPECT_TRUE(std::filesystem::exists(mFolder / "module_cursor.prop"));
    Handle<PropertySet> module = Cursor::GetModuleProperties();
    ASSERT_NE(module.GetObject(), nullptr);
    First().SetSize(10.0f);
    First().SetTexture(Texture("old.d3dtx"));
    First().SetProperties(module);
    EXPECT_EQ(First().GetSize(), 32.0f);
    EXPECT_EQ(First().GetOffset(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(First().GetTexture().GetObjectName(), Symbol());
    // A second registration finds every key and leaves the file alone.
    EXPECT_TRUE(Cursor::RegisterModuleDefaults(mLocation));
}

TEST_F(CursorTest, RolloverCallbacksAndProps) {
    GameWindow window;
    Cursor& c = First();
    c.SetVisible(true);
    c.SetProperties(Props("default.prop", 24.0f, "default.d3dtx"));
    // The agents outlive their nodes, as an agent outlives the modules on its node.
    Agent door("Door"), wall("Wall");
    Node doorNode, wallNode;
    door.mpNode = &doorNode;
    wall.mpNode = &wallNode; // a node without a Rollover
    EXPECT_EQ(Rollover::Get(&door, false), nullptr);
    Rollover* rollover = Rollover::Get(&door, true);
    ASSERT_NE(rollover, nullptr);
    EXPECT_EQ(Rollover::Get(&door, false), rollover);
    rollover->mhCursorProps = Props("hand.prop", 64.0f, "hand.d3dtx");
    rollover->mpAgent = &door;

    // Without callbacks the look follows the agent's props and comes back after.
    gUnder = &door;
    Cursor::UpdateRollover();
    EXPECT_EQ(c.GetRolloverAgent(), &door);
    EXPECT_EQ(c.GetTexture().GetObjectName(), Symbol("hand.d3dtx"));
    gUnder = nullptr;
    Cursor::UpdateRollover();
    EXPECT_EQ(c.GetRolloverAgent(), nullptr);
    EXPECT_EQ(c.GetTexture().GetObjectName(), Symbol("default.d3dtx"));
    EXPECT_EQ(c.GetSize(), 24.0f);

    // A roll-on callback replaces the look change.
    c.SetRolledOnCallback("OnRollOn");
    gUnder = &door;
    Cursor::UpdateRollover();
    Cursor::UpdateRollover(); // same agent: nothing new
    EXPECT_EQ(gScriptCalls, (std::vector<std::string>{"OnRollOn(Door)"}));
    EXPECT_EQ(c.GetTexture().GetObjectName(), Symbol("default.d3dtx"));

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

TEST_F(CursorTest, RolloverPropsThatCannotLoadFallBackToTheDefaultsUnread) {
    Cursor& c = First();
    c.SetProperties(Props("default.prop", 24.0f, "default.d3dtx"));
    c.SetSize(30.0f); // changed since: a re-read would undo it
    Node node;
    Agent door("Door");
    door.mpNode = &node;
    Rollover::Get(&door, true)->mhCursorProps = Handle<PropertySet>(ResourceAddress(Symbol("absent.prop")));
    c.RollOn(&door);
    EXPECT_EQ(c.GetRolloverAgent(), &door);
    EXPECT_TRUE(c.GetCurrentProperties().IsSameObject(c.GetDefaultProperties()));
    EXPECT_EQ(c.GetSize(), 30.0f);

    Agent nodeless("Nodeless");
    EXPECT_EQ(Rollover::Get(&nodeless, true), nullptr);
    EXPECT_EQ(Rollover::Get(nullptr, true), nullptr);
}

TEST_F(CursorTest, RolloverCopiesHoldTheirOwnLockOnTheProps) {
    Handle<PropertySet> props = Props("hand.prop", 64.0f, nullptr);
    HandleObjectInfo* record = props.GetHandleObjectInfo();
    const int32_t unlocked = record->GetLockCount();
    MetaClassDescription* desc = GetMetaClassDescription<Rollover>();
    auto* original = static_cast<Rollover*>(desc->NewObject());
    ASSERT_NE(original, nullptr);
    EXPECT_TRUE(original->mhCursorProps.IsEmpty());
    EXPECT_EQ(original->mpAgent, nullptr);
    original->mhCursorProps = props;
    EXPECT_EQ(record->GetLockCount(), unlocked + 1);
    {
        ObjOwner node;
        Rollover* copy = node.SetObjData(Symbol(), *original);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(record->GetLockCount(), unlocked + 2);
        EXPECT_TRUE(copy->mhCursorProps.IsSameObject(props));
    } // the node deletes its copy
    EXPECT_EQ(record->GetLockCount(), unlocked + 1);
    alignas(Rollover) unsigned char place[sizeof(Rollover)];
    desc->mLifecycle.mpCopyConstruct(place, original);
    EXPECT_EQ(record->GetLockCount(), unlocked + 2);
    desc->mLifecycle.mpDestroy(place);
    EXPECT_EQ(record->GetLockCount(), unlocked + 1);
    desc->DeleteObject(original);
    EXPECT_EQ(record->GetLockCount(), unlocked);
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
