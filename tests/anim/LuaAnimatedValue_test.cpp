// Script-described animated values: AnimationAddLuaEntry reading a table, the value's
// evaluation through the table's ComputeValue, and refused calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/LuaAnimatedValue.h"
#include "anim/PlaybackController.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/AnimScriptFamilies.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"
#include "script/ScriptManager.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using PC = PlaybackController;

class LuaAnimatedValueTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        StartAnimationSystem();
        anmenc::Header header;
        header.name = Symbol("blank");
        header.length = 1.0f;
        const std::vector<uint8_t> bytes = anmenc::EncodeAnimation(header, {});
        WriteScript("blank.anm", std::string(bytes.begin(), bytes.end()));
    }
    Animation* Blank() {
        Handle<Animation> h(ResourceAddress("blank.anm"));
        return h.GetObject();
    }
    LuaAnimatedValueBase* Last() {
        Animation* a = Blank();
        return a && a->GetNumValues() ? dynamic_cast<LuaAnimatedValueBase*>(a->GetValue(a->GetNumValues() - 1))
                                      : nullptr;
    }
};

} // namespace

TEST_F(LuaAnimatedValueTest, TheTableGivesNameClassBehaviourAndType) {
    struct Case {
        const char* table;
        const char* name;
        uint32_t classNumber;
        uint32_t behaviourBits;
        MetaClassDescription* type;
    };
    const Case cases[] = {
        {"{name = 'glow', type = 4, behaviour = 1, data_type = 'float'}", "glow", 4, 0x80000,
         GetMetaClassDescription<float>()},
        {"{name = 'tint', type = 2, behaviour = 2, data_type = 'Vector3'}", "tint", 2, 0x100000,
         GetMetaClassDescription<Vector3>()},
        {"{type = 5, behaviour = 3, data_type = 'NoSuchType'}", "", 5, 0, nullptr},
        {"{}", "", 0, 0, nullptr},
    };
    int32_t count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(std::string("AnimationAddLuaEntry('blank', ") + c.table + ")"), "true") << c.table;
        ASSERT_NE(Blank(), nullptr);
        EXPECT_EQ(Blank()->GetNumValues(), ++count) << "appended";
        LuaAnimatedValueBase* v = Last();
        ASSERT_NE(v, nullptr) << c.table;
        EXPECT_EQ(v->GetName(), Symbol(c.name)) << c.table;
        EXPECT_EQ(v->GetFlagsHighByte(), c.classNumber) << c.table;
        EXPECT_EQ(v->GetFlags() & 0x180000u, c.behaviourBits) << c.table;
        EXPECT_EQ(v->GetValueType(), c.type) << c.table;
    }
    EXPECT_EQ(Errors(), 0u);

    // Mixers get nothing: the record stays as it was.
    ComputedValue<float> r;
    r.mValue = 3.0f;
    r.mContribution = 0.25f;
    const float one = 1.0f;
    Last()->ComputeValue(&r, nullptr, 0.0f, &one);
    EXPECT_FLOAT_EQ(r.mValue, 3.0f);
    EXPECT_FLOAT_EQ(r.mContribution, 0.25f);
}

TEST_F(LuaAnimatedValueTest, EvaluateScriptAsksTheTableAndLeavesTheStackAlone) {
    ASSERT_TRUE(Run("calls = 0\n"
                    "AnimationAddLuaEntry('blank', {data_type = 'float', scale = 3,\n"
                    "  ComputeValue = function(self, controller, time) calls = calls + 1\n"
                    "    seen = controller ~= nil return 'ignored', self.scale * time end})"));
    LuaAnimatedValueBase* v = Last();
    ASSERT_NE(v, nullptr);
    lua_State* main = ScriptManager::GetState();
    lua_pushinteger(main, 77); // something the caller had on the stack
    const int top = lua_gettop(main);
    Ptr<PC> controller(new PC);
    float out = 0.0f;
    v->EvaluateScript(&out, controller.get(), 2.0f);
    EXPECT_FLOAT_EQ(out, 6.0f) << "the last result";
    EXPECT_EQ(lua_gettop(main), top);
    EXPECT_EQ(lua_tointeger(main, -1), 77);
    EXPECT_EQ(Global("calls"), "1");
    EXPECT_EQ(Global("seen"), "true");
    lua_pop(main, 1);
    controller = nullptr;
    PC::CollectReleased();

    // Failing, or giving nothing convertible: the float preset; the stack as it was.
    for (const char* body : {"local broken = nil return broken.field", "return 'text'", "return", "return nil"}) {
        ASSERT_TRUE(Run(std::string("AnimationAddLuaEntry('blank', {data_type = 'float', ComputeValue = function() ") +
                        body + " end})"));
        const int before = lua_gettop(main);
        out = 9.0f;
        Last()->EvaluateScript(&out, nullptr, 1.0f);
        EXPECT_FLOAT_EQ(out, LuaAnimatedValueBase::kPreset) << body;
        EXPECT_EQ(lua_gettop(main), before) << body;
    }
    EXPECT_EQ(Errors(), 0u) << "a failing ComputeValue is not reported";
}

TEST_F(LuaAnimatedValueTest, OnlyFloatResultsArePreset) {
    ASSERT_TRUE(Run("AnimationAddLuaEntry('blank', {data_type = 'String', ComputeValue = function() error('x') end})"));
    String text("kept");
    Last()->EvaluateScript(&text, nullptr, 0.0f);
    EXPECT_EQ(text, "kept") << "a String result is not overwritten by a float";
    ASSERT_TRUE(Run("AnimationAddLuaEntry('blank', {data_type = 'String', ComputeValue = function() return 'made' end})"));
    Last()->EvaluateScript(&text, nullptr, 0.0f);
    EXPECT_EQ(text, "made");
}

TEST_F(LuaAnimatedValueTest, ATableAddedFromACoroutineOutlivesIt) {
    ASSERT_TRUE(Run("local co = coroutine.create(function()\n"
                    "  AnimationAddLuaEntry('blank', {name = 'late', data_type = 'float',\n"
                    "    ComputeValue = function(self, c, t) return t + 1 end})\n"
                    "end)\n"
                    "assert(coroutine.resume(co))\n"
                    "co = nil\n"
                    "collectgarbage()"));
    ASSERT_TRUE(Run("collectgarbage()"));
    LuaAnimatedValueBase* v = Last();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetName(), Symbol("late"));
    float out = 0.0f;
    v->EvaluateScript(&out, nullptr, 4.0f);
    EXPECT_FLOAT_EQ(out, 5.0f);
}

TEST_F(LuaAnimatedValueTest, WithoutAnAnimationOrATableNothingIsAdded) {
    for (const char* call : {"AnimationAddLuaEntry('nothing', {name = 'x'})", "AnimationAddLuaEntry('blank', 'x')",
                             "AnimationAddLuaEntry('blank')", "AnimationAddLuaEntry()"}) {
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(Eval(call), "false") << call;
        const std::vector<std::string> errors = Lines("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << call;
        EXPECT_NE(errors[0].find("AnimationAddLuaEntry"), std::string::npos) << errors[0];
        ASSERT_NE(Blank(), nullptr);
        EXPECT_EQ(Blank()->GetNumValues(), 0) << call;
    }
}

TEST_F(LuaAnimatedValueTest, FieldsComeThroughMetatablesAndARaisingLookupRefusesTheValue) {
    // Inherited fields and ComputeValue are found as a script would find them.
    ASSERT_TRUE(Run("Base = {data_type = 'float', ComputeValue = function(self, c, t) return t * 2 end}\n"
                    "Base.__index = Base\n"
                    "AnimationAddLuaEntry('blank', setmetatable({name = 'derived'}, Base))"));
    LuaAnimatedValueBase* v = Last();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetName(), Symbol("derived"));
    float out = 0.0f;
    v->EvaluateScript(&out, nullptr, 1.5f);
    EXPECT_FLOAT_EQ(out, 3.0f);

    // A lookup that raises, from a coroutine (the value's fields are read on the main state):
    // the call answers false with one report, and nothing stops the program.
    const int values = Blank()->GetNumValues();
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("local bad = setmetatable({}, {__index = function() local none = nil return none.field end})\n"
                    "local co = coroutine.create(function() added = AnimationAddLuaEntry('blank', bad) end)\n"
                    "assert(coroutine.resume(co))"));
    EXPECT_EQ(Global("added"), "false");
    EXPECT_EQ(Blank()->GetNumValues(), values);
    EXPECT_EQ(Lines("ScriptError").size(), 1u);

    // A ComputeValue lookup that raises gives the preset.
    ASSERT_TRUE(Run("AnimationAddLuaEntry('blank', setmetatable({data_type = 'float'},\n"
                    "  {__index = function(t, k) if k == 'ComputeValue' then local none = nil return none.field end end}))"));
    out = 9.0f;
    Last()->EvaluateScript(&out, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(out, LuaAnimatedValueBase::kPreset);
}
