#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/ValueTypes.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using test::ScriptNote;

class ScriptHandleValuesTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        mSetRecord = MakeRecord("set.prop", GetMetaClassDescription<PropertySet>());
        mNoteRecord = MakeRecord("note.snote", GetMetaClassDescription<ScriptNote>());
    }
    void SetGlobal(const char* name) { lua_setglobal(L, name); }
    // The proxy table's metatable name, "" for none.
    std::string MetaTableOf(int index) {
        if (!lua_getmetatable(L, index)) return "";
        for (const char* name : {"PropertySetMetaTable", "ContainerMetaTable", "SymbolMetaTable"}) {
            luaL_getmetatable(L, name);
            const bool same = lua_rawequal(L, -1, -2);
            lua_pop(L, 1);
            if (same) {
                lua_pop(L, 1);
                return name;
            }
        }
        lua_pop(L, 1);
        return "another";
    }

    HandleObjectInfo* mSetRecord = nullptr;
    HandleObjectInfo* mNoteRecord = nullptr;
};

TEST_F(ScriptHandleValuesTest, HandleArgumentsByNameSymbolAndRecordProxy) {
    ScriptPushSymbol(L, Symbol("set.prop"));
    SetGlobal("setSymbol");
    ScriptPushSymbol(L, Symbol("nowhere.prop"));
    SetGlobal("unknownSymbol");
    ScriptPushHandle(L, HandleBase(mNoteRecord));
    SetGlobal("noteProxy");
    ScriptNote plain;
    ScriptPushValue(L, &plain, GetMetaClassDescription<ScriptNote>());
    SetGlobal("objectProxy");

    struct Case {
        const char* expression;
        const char* untyped; // ScriptArgToHandleBase: record name, "" for empty
        const char* typed;   // ScriptArgToHandle<PropertySet>
        const char* typedClass;
        size_t errorsEach;
        const char* objectInfo; // ScriptArgToHandleObjectInfo: record name, "" for null
        size_t typedErrors = 0; // reports of the typed reader alone
    };
    const Case cases[] = {
        {"'set.prop'", "set.prop", "set.prop", "PropertySet", 0, "set.prop"},
        {"'SET.PROP'", "set.prop", "set.prop", "PropertySet", 0, "set.prop"},
        {"'qmcache:set.prop'", "set.prop", "set.prop", "PropertySet", 0, "set.prop"},
        {"'set'", "", "set.prop", "PropertySet", 0, ""},
        {"'fresh'", "", "fresh.prop", "PropertySet", 0, ""},
        {"12", "", "12.prop", "PropertySet", 0, ""},
        {"'note.snote'", "note.snote", "", "", 0, "note.snote", 1}, // another class's name: refused
        {"'other.unknownext'", "", "other.unknownext", "PropertySet", 0, ""},
        {"''", "", "", "", 0, ""},
        {"setSymbol", "set.prop", "set.prop", "PropertySet", 0, ""},
        {"unknownSymbol", "", "nowhere.prop", "PropertySet", 0, ""}, // only the typed reader makes one
        {"noteProxy", "note.snote", "", "", 0, "note.snote", 1}, // another class's record
        {"objectProxy", "", "", "", 0, ""},
        {"nil", "", "", "", 0, ""},
        {"true", "", "", "", 1, ""},
        {"{}", "", "", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        GetEngineConsole()->ClearLines();
        ASSERT_TRUE(Run(std::string("value = ") + c.expression));
        lua_getglobal(L, "value");
        HandleBase untyped = ScriptArgToHandleBase(L, -1);
        // Before the typed reader, which makes records of its own.
        Ptr<HandleObjectInfo> info = ScriptArgToHandleObjectInfo(L, -1);
        Handle<PropertySet> typed = ScriptArgToHandle<PropertySet>(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(info == nullptr, *c.objectInfo == '\0');
        if (info) {
            EXPECT_EQ(info->GetObjectName(), Symbol(c.objectInfo));
        }
        EXPECT_EQ(untyped.IsEmpty(), *c.untyped == '\0');
        EXPECT_EQ(untyped.GetObjectName(), Symbol(c.untyped));
        EXPECT_EQ(typed.IsEmpty(), *c.typed == '\0');
        EXPECT_EQ(typed.GetObjectName(), Symbol(c.typed));
        if (!typed.IsEmpty()) {
            EXPECT_EQ(typed.GetObjectClass()->GetTypeName(), c.typedClass);
        }
        EXPECT_EQ(Errors(), 3 * c.errorsEach + c.typedErrors);
    }
    EXPECT_TRUE(lua_gettop(L) == 0);
    ScriptObject* plainProxy = ScriptObject::Find(&plain).get();
    delete plainProxy; // the object dies before the state
}

// A script function reading a set: whether it got one.
int ScriptHandleValuesReadSet(lua_State* L) {
    const bool got = !ScriptArgToHandle<PropertySet>(L, 1).IsEmpty();
    lua_settop(L, 0);
    lua_pushboolean(L, got);
    return 1;
}

TEST_F(ScriptHandleValuesTest, AnotherClassesRecordIsReportedWithTheCalledFunctionsName) {
    lua_register(L, "ReadASet", &ScriptHandleValuesReadSet);
    ScriptPushHandle(L, HandleBase(mNoteRecord));
    SetGlobal("note");
    ScriptPushHandle(L, HandleBase(mSetRecord));
    SetGlobal("set");
    EXPECT_EQ(Eval("ReadASet(note)"), "false");
    EXPECT_EQ(Lines("ScriptError"),
              (std::vector<std::string>{
                  "ReadASet: argument 1: expected a PropertySet, got 'note.snote', a ScriptTest::Note"}));
    EXPECT_EQ(Eval("ReadASet(set)"), "true");
    EXPECT_EQ(Errors(), 1u) << "a record of the class asked for is taken silently";
    // A name of another class's extension makes no record of the class asked for: the
    // resource stays its own class's.
    EXPECT_EQ(Eval("ReadASet('unmade.snote')"), "false");
    EXPECT_EQ(Lines("ScriptError").back(),
              "ReadASet: argument 1: expected a PropertySet, got 'unmade.snote', a ScriptTest::Note");
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress(String("unmade.snote"))).get(), mCache->GetEmptyRecord());
    Ptr<HandleObjectInfo> own = mCache->FindOrCreateByName("unmade.snote");
    EXPECT_EQ(own->GetObjectDescription(), GetMetaClassDescription<ScriptNote>());
}

TEST_F(ScriptHandleValuesTest, OneProxyPerRecordNamedAfterItsClass) {
    ScriptPushHandle(L, HandleBase(mSetRecord));
    ScriptPushHandle(L, HandleBase(mSetRecord));
    ScriptPushHandle(L, HandleBase(mNoteRecord));
    ScriptPushHandle(L, HandleBase());
    ScriptPushHandle(L, HandleBase(mCache->GetEmptyRecord()));
    EXPECT_TRUE(lua_rawequal(L, 1, 2));
    EXPECT_TRUE(lua_isnil(L, 4));
    EXPECT_TRUE(lua_isnil(L, 5)) << "the cache's empty record is no resource";
    EXPECT_EQ(mSetRecord->GetScriptLockCount(), 1);
    EXPECT_EQ(MetaTableOf(1), "PropertySetMetaTable");
    EXPECT_EQ(MetaTableOf(3), "");
    EXPECT_EQ(ScriptArgToObject(L, 1)->GetTypeName(), "Handle<PropertySet>");
    EXPECT_EQ(ScriptArgToObject(L, 3)->GetTypeName(), "Handle<ScriptTest::Note>");
    lua_settop(L, 0);
}

TEST_F(ScriptHandleValuesTest, DeletingTheResourceDetachesItsProxyWithOneUnlock) {
    ScriptPushHandle(L, HandleBase(mNoteRecord));
    SetGlobal("note");
    ASSERT_EQ(mNoteRecord->GetScriptLockCount(), 1);
    HandleBase keep(mNoteRecord); // watch the record after the resource goes
    const int32_t handlesBefore = mNoteRecord->GetHandleCount();

    ASSERT_TRUE(mCache->DeleteHandleObjectInfo(mNoteRecord));
    EXPECT_EQ(mNoteRecord->GetScriptLockCount(), 0);
    EXPECT_EQ(mNoteRecord->GetHandleCount(), handlesBefore - 1)
        << "the script lock's reference went with it";
    EXPECT_EQ(mNoteRecord->GetObject(), nullptr);
    EXPECT_EQ(ScriptObject::Find(mNoteRecord), nullptr);

    // The script keeps a table that stands for nothing.
    EXPECT_EQ(Eval("rawget(note, '__ScriptObject') ~= nil"), "true");
    lua_getglobal(L, "note");
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, -1);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetObject(), nullptr);
    EXPECT_TRUE(ScriptArgToHandleBase(L, -1).IsEmpty());
    lua_settop(L, 0);
    proxy = nullptr;
    ScriptManager::Shutdown();
    EXPECT_EQ(mNoteRecord->GetScriptLockCount(), 0) << "no second unlock at shutdown";
}

TEST_F(ScriptHandleValuesTest, PushedHandleAndSetValues) {
    PropertySet inMemory;
    struct Case {
        const char* label;
        HandleBase handle; // pushed as a Handle<PropertySet> value when set is null
        PropertySet* set;  // pushed as a PropertySet value
        // The record's name, "" for a proxy of an unnamed record, null for nil.
        const char* expected;
    };
    const Case cases[] = {
        {"loaded set", HandleBase(mSetRecord), nullptr, "set.prop"},
        {"missing resource",
         HandleFromResourceAddress(ResourceAddress("missing.prop"),
                                   GetMetaClassDescription<PropertySet>()),
         nullptr, nullptr},
        {"empty handle", HandleBase(), nullptr, nullptr},
        {"set in the cache", HandleBase(), static_cast<PropertySet*>(mSetRecord->GetObject()),
         "set.prop"},
        {"set made in memory", HandleBase(), &inMemory, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Handle<PropertySet> typed(c.handle.GetHandleObjectInfo());
        Ptr<ScriptObject> proxy =
            c.set ? ScriptPushValue(L, c.set, GetMetaClassDescription<PropertySet>())
                  : ScriptPushValue(L, &typed, GetMetaClassDescription<Handle<PropertySet>>());
        ASSERT_EQ(lua_gettop(L), 1);
        if (!c.expected) {
            EXPECT_TRUE(lua_isnil(L, 1));
            EXPECT_EQ(proxy, nullptr);
        } else {
            ASSERT_NE(proxy, nullptr);
            EXPECT_EQ(MetaTableOf(1), "PropertySetMetaTable");
            HandleBase back = ScriptArgToHandleBase(L, 1);
            EXPECT_EQ(back.GetObjectName(), Symbol(c.expected));
            EXPECT_EQ(back.GetObject(), c.set ? c.set : typed.GetObject());
        }
        lua_settop(L, 0);
    }
    EXPECT_TRUE(cases[1].handle.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::LoadFailed));

    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(ScriptPushValue(L, &q, GetMetaClassDescription<Quaternion>()), nullptr)
        << "a copy, not a proxy";
    Quaternion back;
    ScriptArgToQuaternion(L, 1, back);
    EXPECT_EQ(back.w, 0.5f);
    lua_settop(L, 0);
    // The in-memory set goes before the state: its proxy must not reach it.
    ScriptManager::Shutdown();
}

} // namespace
