#include "resource/PropertySet.h"

#include <gtest/gtest.h>

#include <vector>

#include "meta/FunctionImpl.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/MetaHooks.h"
#include "meta/ValueTypes.h"

namespace {

const Symbol kA("a");
const Symbol kB("b");

// Records every value a callback receives.
struct Listener {
    std::vector<int> ints;
    std::vector<size_t> setSizes;
    PropertySet* rewrite = nullptr; // when set, each call stores value + 1 into kA
    void OnInt(int v) {
        ints.push_back(v);
        if (rewrite) rewrite->SetKeyValue(kA, int32_t(v + 1), true);
    }
    void OnSet(const Set<Symbol>& s) { setSizes.push_back(s.size()); }
};

class PropertySetTest : public ::testing::Test {
protected:
    void SetUp() override { PropertySet::ProcessPendingChanges(); }
    void TearDown() override {
        Meta::SetEnableCallbacksForUnchangedKeys(false);
        PropertySet::ProcessPendingChanges();
    }
};

TEST_F(PropertySetTest, SetKeyValueForceDecidesWhetherAnExistingKeyChanges) {
    struct Case {
        bool present;
        bool force;
        int expected;
    } cases[] = {
        {false, false, 2},
        {false, true, 2},
        {true, false, 1},
        {true, true, 2},
    };
    for (const Case& c : cases) {
        PropertySet set;
        if (c.present) set.SetKeyValue(kA, int32_t(1), true);
        set.SetKeyValue(kA, int32_t(2), c.force);
        int32_t out = 0;
        EXPECT_TRUE(set.GetKeyValue(kA, out, false));
        EXPECT_EQ(out, c.expected) << "present " << c.present << " force " << c.force;
    }
}

TEST_F(PropertySetTest, GetKeyValueNeedsTheExactTypeAndLeavesTheOutputOtherwise) {
    PropertySet set;
    set.SetKeyValue(kA, int32_t(7), true);
    set.SetKeyValue(kB, Color(1, 0, 0, 1), true);

    float f = -1.0f;
    EXPECT_FALSE(set.GetKeyValue(kA, f, true));
    EXPECT_EQ(f, -1.0f);
    Vector3 v(9, 9, 9);
    EXPECT_FALSE(set.GetKeyValue(kB, v, true));
    EXPECT_EQ(v.x, 9.0f);
    EXPECT_EQ(set.GetKeyValuePtr<bool>(kA, true), nullptr);
    EXPECT_EQ(set.GetKeyValuePtr<float>(Symbol("missing"), true), nullptr);

    int32_t i = 0;
    EXPECT_TRUE(set.GetKeyValue(kA, i, false));
    EXPECT_EQ(i, 7);
    ASSERT_NE(set.GetKeyValuePtr<int32_t>(kA, false), nullptr);
    EXPECT_EQ(*set.GetKeyValuePtr<int32_t>(kA, false), 7);
    EXPECT_EQ(set.GetKeyMetaClassDescription(kB), GetMetaClassDescription<Color>());
}

TEST_F(PropertySetTest, KeysAreAddedRemovedAndCounted) {
    PropertySet set;
    ASSERT_NE(set.AddKey(kA, GetMetaClassDescription<float>()), nullptr);
    float f = -1.0f;
    EXPECT_TRUE(set.GetKeyValue(kA, f, false));
    EXPECT_EQ(f, 0.0f); // the type's default
    EXPECT_EQ(set.AddKey(kB, nullptr), nullptr);
    set.SetKeyValue(kB, String("text"), true);
    EXPECT_EQ(set.GetNumKeys(false), 2);
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 2u);

    EXPECT_TRUE(set.RemoveKey(kA));
    EXPECT_FALSE(set.RemoveKey(kA));
    EXPECT_FALSE(set.HasKey(kA, true));
    set.ClearKeys(false);
    EXPECT_EQ(set.GetNumKeys(true), 0);
}

TEST_F(PropertySetTest, ValueChangesWaitForTheDrainOrTheOutermostBatch) {
    PropertySet set;
    Listener l;
    ASSERT_TRUE(set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt)));

    set.SetKeyValue(kA, int32_t(1), true);
    EXPECT_TRUE(l.ints.empty());
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints, (std::vector<int>{1}));

    {
        PropertySet::ChangeBatch outer;
        {
            PropertySet::ChangeBatch inner;
            set.SetKeyValue(kA, int32_t(2), true);
            set.SetKeyValue(kA, int32_t(3), true);
        }
        PropertySet::ProcessPendingChanges(); // held back by the open batch
        EXPECT_EQ(l.ints.size(), 1u);
    }
    // Two changes before delivery give one call with the current value.
    EXPECT_EQ(l.ints, (std::vector<int>{1, 3}));
}

TEST_F(PropertySetTest, AnUnchangedValueFiresOnlyWhenThePreferenceAsks) {
    for (bool preference : {false, true}) {
        Meta::SetEnableCallbacksForUnchangedKeys(preference);
        PropertySet set;
        set.SetKeyValue(kA, int32_t(5), true);
        Listener l;
        set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
        set.SetKeyValue(kA, int32_t(5), true);
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(l.ints.size(), preference ? 1u : 0u) << "preference " << preference;
    }
}

TEST_F(PropertySetTest, ASymbolSetKeyFiresWhenItsContentsChange) {
    PropertySet set;
    Set<Symbol> names;
    names.insert(Symbol("x"));
    set.SetKeyValue(kA, names, true);
    Listener l;
    set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnSet));

    names.insert(Symbol("y"));
    set.SetKeyValue(kA, names, true);
    PropertySet::ProcessPendingChanges();
    set.SetKeyValue(kA, names, true); // same contents: nothing
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.setSizes, (std::vector<size_t>{2}));
}

TEST_F(PropertySetTest, ACallbackThatRewritesItsOwnKeyStopsAfterTheRoundLimit) {
    PropertySet set;
    Listener l;
    l.rewrite = &set;
    set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
    set.SetKeyValue(kA, int32_t(0), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints.size(), size_t(PropertySet::kMaxChangeRounds));
    EXPECT_EQ(PropertySet::GetPendingChangeCount(), 0u);
    // The limit is per drain: the next change is delivered again.
    l.rewrite = nullptr;
    set.SetKeyValue(kA, int32_t(-5), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints.back(), -5);
}

int gPlainCalls = 0;
void PlainIntCallback(int) { ++gPlainCalls; }

TEST_F(PropertySetTest, CallAllKeyCallbacksForTargetCallsAtOnceOnlyThatTarget) {
    PropertySet set;
    set.SetKeyValue(kA, int32_t(4), true);
    PropertySet::ProcessPendingChanges();
    Listener mine, other;
    set.AddKeyCallback(kA, MakeMethodCallback(&mine, &Listener::OnInt));
    set.AddKeyCallback(kA, MakeMethodCallback(&other, &Listener::OnInt));
    set.AddKeyCallback(kA, MakeFunctionCallback(&PlainIntCallback));
    set.AddKeyCallback(kB, MakeMethodCallback(&mine, &Listener::OnInt)); // no such key: not called

    set.CallAllKeyCallbacksForTarget(&mine);
    EXPECT_EQ(mine.ints, (std::vector<int>{4}));
    EXPECT_TRUE(other.ints.empty());
    gPlainCalls = 0;
    set.CallAllKeyCallbacksForTarget(nullptr);
    EXPECT_EQ(gPlainCalls, 1);
}

TEST_F(PropertySetTest, CallbacksAreRemovedByKeyByTargetAndAll) {
    PropertySet set;
    Listener l, m;
    set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
    set.AddKeyCallback(kB, MakeMethodCallback(&l, &Listener::OnInt));
    set.AddKeyCallback(kB, MakeMethodCallback(&m, &Listener::OnInt));
    EXPECT_FALSE(set.AddKeyCallback(kA, nullptr));

    auto probe = MakeMethodCallback(&l, &Listener::OnInt);
    EXPECT_TRUE(set.HasKeyCallback(kA, probe));
    EXPECT_TRUE(set.RemoveKeyCallback(kA, *probe));
    EXPECT_FALSE(set.RemoveKeyCallback(kA, *probe));
    EXPECT_FALSE(set.HasKeyCallback(kA)); // the emptied record is gone
    delete probe;

    EXPECT_TRUE(set.RemoveAllCallbacks(&l));
    EXPECT_FALSE(set.RemoveAllCallbacks(&l));
    EXPECT_TRUE(set.HasKeyCallback(kB));
    set.ClearCallbacks();
    EXPECT_FALSE(set.HasKeyCallback(kB));
}

TEST_F(PropertySetTest, ADestroyedSetLeavesNothingInTheQueue) {
    Listener l;
    {
        PropertySet set;
        set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
        set.SetKeyValue(kA, int32_t(1), true);
        EXPECT_EQ(PropertySet::GetPendingChangeCount(), 1u);
    }
    EXPECT_EQ(PropertySet::GetPendingChangeCount(), 0u);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(l.ints.empty());
}

TEST_F(PropertySetTest, CopiesOwnTheirValues) {
    PropertySet set;
    set.SetKeyValue(kA, String("a long text that cannot sit in a short buffer"), true);
    set.mPropertyFlags = PropertySet::eNotInSavedGames | PropertySet::eScriptKeyCallbacks;
    PropertySet copy(set);
    set.ClearKeys(false);
    String out;
    EXPECT_TRUE(copy.GetKeyValue(kA, out, false));
    EXPECT_EQ(out, "a long text that cannot sit in a short buffer");
    EXPECT_EQ(copy.mPropertyFlags, uint32_t(PropertySet::eNotInSavedGames));

    PropertySet assigned;
    assigned.SetKeyValue(kB, int32_t(1), true);
    assigned = copy;
    EXPECT_FALSE(assigned.HasKey(kB, true));
    EXPECT_TRUE(assigned.IsEquivalentTo(copy));
}

TEST_F(PropertySetTest, MergeDefaultsAddsMissingAndConvertsMistypedKeys) {
    PropertySet defaults;
    defaults.SetKeyValue(kA, int32_t(10), true);
    defaults.SetKeyValue(kB, int32_t(20), true);
    defaults.SetKeyValue(Symbol("c"), int32_t(30), true);
    PropertySet set;
    set.SetKeyValue(kA, int32_t(1), true);            // right type: kept
    set.SetKeyValue(kB, uint32_t(70000), true);       // another type: converted

    EXPECT_TRUE(set.MergeDefaults(defaults));
    int32_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(set.GetKeyValue(kA, a, false));
    EXPECT_TRUE(set.GetKeyValue(kB, b, false));
    EXPECT_TRUE(set.GetKeyValue(Symbol("c"), c, false));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 70000);
    EXPECT_EQ(c, 30);
    EXPECT_FALSE(set.MergeDefaults(defaults));
}

TEST_F(PropertySetTest, ReadJSONTypesEveryValue) {
    PropertySet set;
    const char* text = R"({"name":"Ada","sym":"#symbol:6C40DF5F0B497347","on":true,"count":-3,)"
                       R"("big":3000000000,"scale":0.5,"whole":2.0,"nested":{"x":1},"list":[1],"none":null})";
    ASSERT_TRUE(set.ReadJSONText(text, strlen(text)));

    String name;
    Symbol sym;
    bool on = false;
    int32_t count = 0;
    float big = 0, scale = 0, whole = 0;
    EXPECT_TRUE(set.GetKeyValue(Symbol("name"), name, false));
    EXPECT_EQ(name, "Ada");
    EXPECT_TRUE(set.GetKeyValue(Symbol("sym"), sym, false));
    EXPECT_EQ(sym.GetCRC(), 0x6C40DF5F0B497347ull);
    EXPECT_TRUE(set.GetKeyValue(Symbol("on"), on, false));
    EXPECT_TRUE(on);
    EXPECT_TRUE(set.GetKeyValue(Symbol("count"), count, false));
    EXPECT_EQ(count, -3);
    EXPECT_TRUE(set.GetKeyValue(Symbol("big"), big, false));
    EXPECT_EQ(big, 3e9f);
    EXPECT_TRUE(set.GetKeyValue(Symbol("scale"), scale, false));
    EXPECT_EQ(scale, 0.5f);
    EXPECT_TRUE(set.GetKeyValue(Symbol("whole"), whole, false));
    EXPECT_EQ(whole, 2.0f);
    for (const char* skipped : {"nested", "list", "none"}) EXPECT_FALSE(set.HasKey(Symbol(skipped), false)) << skipped;
    EXPECT_EQ(set.GetNumKeys(false), 7);
}

TEST_F(PropertySetTest, ReadJSONRefusesWhatIsNotOneObject) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", false},
        {"{", false},
        {"{\"a\":1,}", false},
        {"[1,2]", false},
        {"\"text\"", false},
        {"{} {}", false},
        {"{}", true},
        {"{\"s\":\"#symbol:123\"}", true}, // too short for a Symbol: a String
    };
    for (const Case& c : cases) {
        PropertySet set;
        EXPECT_EQ(set.ReadJSONText(c.text, strlen(c.text)), c.ok) << c.text;
    }
    PropertySet set;
    String s;
    const char* shortSymbol = "{\"s\":\"#symbol:123\"}";
    ASSERT_TRUE(set.ReadJSONText(shortSymbol, strlen(shortSymbol)));
    EXPECT_TRUE(set.GetKeyValue(Symbol("s"), s, false));
    EXPECT_FALSE(set.ReadJSON(nullptr));
}

} // namespace

namespace {

std::vector<PropertySet*> gUnbound;
void RecordUnbind(PropertySet* set) { gUnbound.push_back(set); }

TEST_F(PropertySetTest, ClearAndDestructionDropScriptBindingsAndQueuedChanges) {
    PropertySet::SetUnbindHook(&RecordUnbind);
    gUnbound.clear();
    Listener l;
    {
        PropertySet set;
        set.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
        set.SetKeyValue(kA, int32_t(1), true);
        set.Clear();
        EXPECT_EQ(PropertySet::GetPendingChangeCount(), 0u);
        EXPECT_FALSE(set.HasKeyCallback(kA));
        EXPECT_EQ(set.GetNumKeys(true), 0);
        EXPECT_EQ(gUnbound, (std::vector<PropertySet*>{&set}));
    }
    EXPECT_EQ(gUnbound.size(), 2u);
    PropertySet::SetUnbindHook(nullptr);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(l.ints.empty());
}

} // namespace
