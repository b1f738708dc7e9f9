#include "scene/LuaRules.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "resource/HandleObjectInfo.h"
#include "scene/Rule.h"
#include "scene/Rules.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The loaded rule set of the argument, or null.
Rules* ArgToRules(lua_State* L, int index) {
    return ScriptArgToHandle<Rules>(L, index).GetObject();
}

// The rule of the argument, or null; the proxy of another type's record is reported.
Rule* ArgToRule(lua_State* L, int index, const char* function) {
    Ptr<ScriptObject> proxy = ScriptArgToObject(L, index);
    if (!proxy || proxy->GetKind() != ScriptObject::kKindObject || !proxy->GetObject()) return nullptr;
    MetaClassDescription* ruleDesc = GetMetaClassDescription<Rule>();
    if (proxy->GetDescription() == ruleDesc) return static_cast<Rule*>(proxy->GetObject());
    if (proxy->GetDescription() != GetMetaClassDescription<HandleObjectInfo>()) return nullptr;
    auto* record = static_cast<HandleObjectInfo*>(proxy->GetObject());
    if (record->GetObjectDescription() != ruleDesc) {
        ReportScriptError(String(function) + ": " + ScriptQuotedName(record->GetObjectName().DisplayText()) +
                          " is not a rule");
        return nullptr;
    }
    return static_cast<Rule*>(HandleBase(record).GetObject());
}

int luaRulesSetActive(lua_State* L) {
    ScriptBeginCall(L);
    Rules* rules = ArgToRules(L, 1);
    const bool active = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (rules) rules->SetActive(active);
    return lua_gettop(L);
}

int luaRulesExecute(lua_State* L) {
    ScriptBeginCall(L);
    Rules* rules = ArgToRules(L, 1);
    lua_settop(L, 0);
    if (rules) rules->Execute();
    return lua_gettop(L);
}

int luaRuleExecute(lua_State* L) {
    ScriptBeginCall(L);
    Rule* rule = ArgToRule(L, 1, "RuleExecute");
    lua_settop(L, 0);
    if (rule) {
        if (rule->EvaluateConditions()) rule->PerformActions();
        else rule->PerformElse();
    }
    return lua_gettop(L);
}

int luaRuleTestCondition(lua_State* L) {
    ScriptBeginCall(L);
    Rule* rule = ArgToRule(L, 1, "RuleTestCondition");
    lua_settop(L, 0);
    lua_pushboolean(L, rule ? rule->EvaluateConditions() : true);
    return lua_gettop(L);
}

int luaRulePerformActions(lua_State* L) {
    ScriptBeginCall(L);
    Rule* rule = ArgToRule(L, 1, "RulePerformActions");
    lua_settop(L, 0);
    if (rule) rule->PerformActions();
    return lua_gettop(L);
}

// Editor functions: the arguments are read and nothing else happens.
int luaRulesEdit(lua_State* L) {
    ScriptBeginCall(L);
    (void)ScriptArgToString(L, 1);
    lua_settop(L, 0);
    return lua_gettop(L);
}

int luaRulesAddAgentSelectionFilter(lua_State* L) {
    ScriptBeginCall(L);
    (void)ScriptArgToString(L, 1);
    (void)ScriptArgToString(L, 2);
    lua_settop(L, 0);
    return lua_gettop(L);
}

const ScriptFunctionEntry kRulesFunctions[] = {
    {"RulesSetActive", &luaRulesSetActive},
    {"RulesExecute", &luaRulesExecute},
    {"RuleExecute", &luaRuleExecute},
    {"RuleTestCondition", &luaRuleTestCondition},
    {"RulePerformActions", &luaRulePerformActions},
    {"RulesEdit", &luaRulesEdit},
    {"RulesAddAgentSelectionFilter", &luaRulesAddAgentSelectionFilter},
};

} // namespace

void AddRulesScriptFunctions() { AddScriptFunctions(kFamilyRules, kRulesFunctions, std::size(kRulesFunctions)); }
