#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "meta/List.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptResourceCollector.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using test::ScriptNote;

const Symbol kKey("k");

template <class T> PropertyValue ValueOf(const T& v) {
    PropertyValue value;
    value.SetValue(GetMetaClassDescription<T>(), &v);
    return value;
}

// Same type and an equivalent value.
::testing::AssertionResult SameValue(const PropertyValue* actual, const PropertyValue& expected) {
    if (!actual || actual->GetDescription() != expected.GetDescription())
        return ::testing::AssertionFailure()
               << "the key holds "
               << (actual && actual->GetDescription()
                       ? actual->GetDescription()->GetTypeName().c_str()
                       : "nothing");
    MetaEquivalenceArgs args;
    args.mpOther = expected.GetData();
    Meta::PerformOperation(const_cast<void*>(actual->GetData()), actual->GetDescription(), nullptr,
                           MetaOperation_Equivalence, &args);
    if (args.mbEqual) return ::testing::AssertionSuccess();
    String a, b;
    Meta::PerformOperation(const_cast<void*>(actual->GetData()), actual->GetDescription(), nullptr,
                           MetaOperation_ToString, &a);
    Meta::PerformOperation(const_cast<void*>(expected.GetData()), expected.GetDescription(),
                           nullptr, MetaOperation_ToString, &b);
    return ::testing::AssertionFailure() << "holds " << a.c_str() << ", expected " << b.c_str();
}

struct Listener {
    std::vector<float> floats;
    void OnFloat(float v) { floats.push_back(v); }
};

class ScriptPropertyValuesTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        mSet = MakeSet("props.prop", &mRecord);
        mOther = MakeSet("other.prop", &mOtherRecord);
        ScriptPushHandle(L, HandleBase(mRecord));
        lua_setglobal(L, "props");
        ScriptPushHandle(L, HandleBase(mOtherRecord));
        lua_setglobal(L, "other");
    }
    const PropertyValue* Own(PropertySet* set, Symbol key) {
        PropertySet::KeyInfo* info = set->GetKeyInfo(key, PropertySet::eKeyMode_Own);
        return info ? &info->mValue : nullptr;
    }

    PropertySet* mSet = nullptr;
    PropertySet* mOther = nullptr;
    HandleObjectInfo* mRecord = nullptr;
    HandleObjectInfo* mOtherRecord = nullptr;
};

TEST_F(ScriptPropertyValuesTest, EachValueTypeRoundTripsThroughIndexing) {
    String vectorText;
    Vector3 textVector(1.5f, -2, 3);
    Meta::PerformOperation(&textVector, GetMetaClassDescription<Vector3>(), nullptr,
                           MetaOperation_ToString, &vectorText);
    struct Case {
        const char* label;
        PropertyValue initial;
        std::string value;
        PropertyValue expected;
    };
    const Case cases[] = {
        {"float", ValueOf(0.0f), "2.5", ValueOf(2.5f)},
        {"int truncated", ValueOf(int32_t(0)), "-7.9", ValueOf(int32_t(-7))},
        {"int from text", ValueOf(int32_t(0)), "'42'", ValueOf(int32_t(42))},
        {"bool", ValueOf(false), "true", ValueOf(true)},
        {"string", ValueOf(String()), "'text'", ValueOf(String("text"))},
        {"number into a string", ValueOf(String()), "0.1", ValueOf(String("0.1"))},
        {"record into a string", ValueOf(String()), "other",
         ValueOf(Symbol("other.prop").AsString())},
        {"symbol from text", ValueOf(Symbol()), "'Name'", ValueOf(Symbol("name"))},
        {"vector2", ValueOf(Vector2()), "{x = 1, y = 2}", ValueOf(Vector2(1, 2))},
        {"vector3 missing keys", ValueOf(Vector3(9, 9, 9)), "{x = 1}", ValueOf(Vector3(1, 0, 0))},
        {"vector3 text", ValueOf(Vector3()), "'" + vectorText + "'", ValueOf(textVector)},
        {"quaternion", ValueOf(Quaternion()), "{x = 0, y = 1, z = 0, w = 0}",
         ValueOf(Quaternion(0, 1, 0, 0))},
        {"color without alpha", ValueOf(Color()), "{r = 1, g = 1, b = 1}",
         ValueOf(Color(1, 1, 1, 0))},
        {"polar", ValueOf(Polar()), "{r = 1, yaw = 2, pitch = 3}", ValueOf(Polar(1, 2, 3))},
        {"range", ValueOf(TRange<float>()), "{min = 1, max = 2}", ValueOf(TRange<float>(1, 2))},
        {"handle from a record proxy", ValueOf(Handle<PropertySet>()), "other",
         ValueOf(Handle<PropertySet>(mOtherRecord))},
        {"handle from a name", ValueOf(Handle<PropertySet>()), "'other.prop'",
         ValueOf(Handle<PropertySet>(mOtherRecord))},
        {"bool replaces any type", ValueOf(Vector3()), "false", ValueOf(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mSet->SetKeyValue(kKey, c.initial.GetData(), c.initial.GetDescription(), true);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run("props.k = " + c.value));
        EXPECT_TRUE(SameValue(Own(mSet, kKey), c.expected));
        // What a script reads it can write back unchanged.
        ASSERT_TRUE(Run("local back = props.k; props.k = back"));
        EXPECT_TRUE(SameValue(Own(mSet, kKey), c.expected));
        EXPECT_EQ(Errors(), 0u);
        EXPECT_EQ(Eval("rawget(props, 'k')"), "nil") << "no raw field in the proxy";
        mSet->RemoveKey(kKey);
    }
    EXPECT_TRUE(mSet->mPropertyFlags & PropertySet::eChangedAtRuntime);
}

TEST_F(ScriptPropertyValuesTest, WrongTypesAreRefusedWithAReport) {
    ScriptNote object;
    ScriptPushValue(L, &object, GetMetaClassDescription<ScriptNote>());
    lua_setglobal(L, "object");
    MakeRecord("n.snote", GetMetaClassDescription<ScriptNote>());
    ScriptPushSymbol(L, Symbol("n.snote"));
    lua_setglobal(L, "noteName");
    struct Case {
        const char* label;
        PropertyValue initial;
        const char* value;
        size_t errors;
    };
    const Case cases[] = {
        {"nil leaves the key", ValueOf(1.0f), "nil", 0},
        {"number into a vector", ValueOf(Vector3(1, 2, 3)), "5", 1},
        {"table into a float", ValueOf(1.0f), "{x = 1}", 1},
        {"function into a string", ValueOf(String("kept")), "print", 1},
        {"text for a type without a text form", ValueOf(TRange<float>(1, 2)), "'1 2'", 1},
        {"plain table into a handle", ValueOf(Handle<PropertySet>(mOtherRecord)), "{}", 2},
        {"object proxy into a handle", ValueOf(Handle<PropertySet>(mOtherRecord)), "object", 1},
        {"name of a resource of another class", ValueOf(Handle<PropertySet>(mOtherRecord)),
         "noteName", 2}, // the argument reader's report and the key's
        {"object without text into a string", ValueOf(String("kept")), "object", 1},
        {"plain table into a symbol", ValueOf(Symbol("kept")), "{}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mSet->SetKeyValue(kKey, c.initial.GetData(), c.initial.GetDescription(), true);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("props.k = ") + c.value));
        EXPECT_TRUE(SameValue(Own(mSet, kKey), c.initial));
        EXPECT_EQ(Errors(), c.errors);
        mSet->RemoveKey(kKey);
    }
    ScriptObject* objectProxy = ScriptObject::Find(&object).get();
    delete objectProxy; // the object dies before the state
}

TEST_F(ScriptPropertyValuesTest, KeysAreNeverMadeAndInheritedOnesBecomeOwn) {
    mOther->SetKeyValue(Symbol("inherited"), 1.0f, true);
    ASSERT_TRUE(mSet->AddParent(Handle<PropertySet>(mOtherRecord), false));
    Listener listener;
    mSet->AddKeyCallback(Symbol("inherited"), MakeMethodCallback(&listener, &Listener::OnFloat));
    PropertySet::ProcessPendingChanges();

    ASSERT_TRUE(Run("props.inherited = 3; props.missing = 4; seen = props.missing"));
    PropertySet::ProcessPendingChanges();
    float own = 0, parent = 0;
    EXPECT_TRUE(mSet->GetKeyValue(Symbol("inherited"), own, false));
    EXPECT_EQ(own, 3.0f);
    EXPECT_TRUE(mOther->GetKeyValue(Symbol("inherited"), parent, false));
    EXPECT_EQ(parent, 1.0f) << "the parent keeps its value";
    EXPECT_EQ(listener.floats, std::vector<float>{3.0f});
    EXPECT_FALSE(mSet->HasKey(Symbol("missing"), true));
    EXPECT_EQ(Global("seen"), "nil");
    // Writing a missing key is reported whatever runs; reading it on "ScriptOutput".
    ASSERT_EQ(Lines("").size(), 1u);
    EXPECT_NE(Lines("")[0].find("\"missing\" does not exist"), std::string::npos);
    ASSERT_EQ(Lines("ScriptOutput").size(), 1u);
    EXPECT_NE(Lines("ScriptOutput")[0].find("\"missing\""), std::string::npos);

    // Asked quietly, a missing key is nil without a report; an unloadable set is nil.
    GetEngineConsole()->ClearLines();
    ScriptPushPropertyValue(L, mSet, Symbol("missing"), false);
    ScriptPushPropertyValueFromHandle(
        L,
        Handle<PropertySet>(HandleFromResourceAddress(ResourceAddress("absent.prop"),
                                                      GetMetaClassDescription<PropertySet>())
                                .GetHandleObjectInfo()),
        Symbol("inherited"), true);
    EXPECT_TRUE(lua_isnil(L, -1) && lua_isnil(L, -2));
    lua_settop(L, 0);
    EXPECT_TRUE(Lines("ScriptOutput").empty());
}

TEST_F(ScriptPropertyValuesTest, RuntimeSetsAreNotMarkedChanged) {
    struct Case {
        uint32_t flags;
        bool marked;
    };
    for (const Case c :
         {Case{0, true}, Case{PropertySet::eRuntimeSet, false},
          Case{PropertySet::eAgentMark, false}, Case{PropertySet::eNotInSavedGames, false}}) {
        SCOPED_TRACE(c.flags);
        mSet->mPropertyFlags = c.flags;
        mSet->SetKeyValue(kKey, 0.0f, true);
        ASSERT_TRUE(Run("props.k = 1"));
        EXPECT_EQ((mSet->mPropertyFlags & PropertySet::eChangedAtRuntime) != 0, c.marked);
    }
}

TEST_F(ScriptPropertyValuesTest, AContainerKeepsItsSetLockedUntilCollected) {
    List<int32_t> list;
    list.push_back(5);
    mOther->SetKeyValue(Symbol("list"), list, true);
    ASSERT_TRUE(mSet->AddParent(Handle<PropertySet>(mOtherRecord), false));

    // The set that holds the key is locked, once per proxy handed out.
    ASSERT_TRUE(Run("a = props.list; b = props.list"));
    EXPECT_EQ(Eval("rawequal(a, b)"), "false");
    EXPECT_EQ(mOtherRecord->GetLockCount(), 2);
    EXPECT_EQ(mRecord->GetLockCount(), 0);
    EXPECT_TRUE(mOther->GetKeyInfo(Symbol("list"), PropertySet::eKeyMode_Own)->mFlags &
                PropertySet::KeyInfo::eFlag_ScriptContainer);

    ASSERT_TRUE(Run("a = nil"));
    ResourceRuntimeHooks::ScriptCollector().CollectGarbage(); // the cache's call before a purge
    EXPECT_EQ(mOtherRecord->GetLockCount(), 1);
    ASSERT_TRUE(Run("b = nil"));
    ResourceRuntimeHooks::ScriptCollector().CollectGarbage();
    EXPECT_EQ(mOtherRecord->GetLockCount(), 0);
    ResourceRuntimeHooks::ScriptCollector().CollectGarbage();
    EXPECT_EQ(mOtherRecord->GetLockCount(), 0) << "one unlock per proxy";
}

TEST_F(ScriptPropertyValuesTest, TheMetaTableMovedOntoAnotherProxyGivesNothing) {
    HandleObjectInfo* note = MakeRecord("n.snote", GetMetaClassDescription<ScriptNote>());
    ScriptPushHandle(L, HandleBase(note));
    lua_setglobal(L, "note");
    std::string message;
    ASSERT_TRUE(
        Run("setmetatable(note, getmetatable(props)); x = note.k; note.k = 1; "
            "y = getmetatable(props).__index({}, 'k'); getmetatable(props).__newindex(1, 'k', 2); "
            "z = props[true]",
            &message))
        << message;
    EXPECT_EQ(Global("x"), "nil");
    EXPECT_EQ(Eval("rawget(note, 'k')"), "nil");
    EXPECT_EQ(Global("y"), "nil");
    EXPECT_EQ(Global("z"), "nil");
    EXPECT_EQ(static_cast<ScriptNote*>(note->GetObject())->mValue, 0);
}

TEST_F(ScriptPropertyValuesTest, ADeletedSetsProxyReadsNil) {
    mSet->SetKeyValue(kKey, 1.0f, true);
    ASSERT_TRUE(mCache->DeleteHandleObjectInfo(mRecord));
    ASSERT_TRUE(Run("x = props.k; props.k = 2"));
    EXPECT_EQ(Global("x"), "nil");
}

} // namespace
