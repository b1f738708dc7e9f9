#include "scene/Rules.h"

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "scene/GameLogic.h"

namespace {

int AnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

Rules::Rules() {
    SetLogicProps(GetGameLogicProperties());
    mFlags.Set(eInactive);
}

Rules::Rules(const Rules& other) : mFlags(other.mFlags), mhLogicProps(other.mhLogicProps) {
    for (const auto& [name, rule] : other.mRuleMap)
        if (rule) mRuleMap[name] = new Rule(*rule);
}

Rules::~Rules() { ClearRules(); }

void Rules::ClearRules() {
    for (auto& [name, rule] : mRuleMap) delete rule;
    mRuleMap.clear();
}

void Rules::SetActive(bool active) {
    if (active) mFlags.Clear(eInactive);
    else mFlags.Set(eInactive);
}

void Rules::SetLogicProps(const Handle<PropertySet>& h) {
    mhLogicProps = h;
    for (auto& [name, rule] : mRuleMap)
        if (rule) rule->SetLogicProps(h);
}

void Rules::Execute() {
    for (auto& [name, rule] : mRuleMap) {
        if (!rule) continue;
        if (rule->EvaluateConditions()) rule->PerformActions();
        else rule->PerformElse();
    }
}

Rule* Rules::GetOrCreateRule(const String& name) {
    Rule*& slot = mRuleMap[name];
    if (!slot) {
        slot = new Rule;
        slot->mName = name;
        slot->SetLogicProps(mhLogicProps);
    }
    return slot;
}

void Rules::DeleteRule(const String& name) {
    auto it = mRuleMap.find(name);
    if (it == mRuleMap.end()) return;
    Rule* rule = it->second;
    mRuleMap.erase(it);
    delete rule;
}

void Rules::RenameRule(const String& oldName, const String& newName) {
    auto it = mRuleMap.find(oldName);
    if (it == mRuleMap.end()) return;
    Rule* rule = it->second;
    if (rule) rule->mName = newName;
    if (oldName == newName) return;
    mRuleMap.erase(it);
    auto [slot, inserted] = mRuleMap.try_emplace(newName, rule);
    if (!inserted) {
        // The displaced rule has no other owner.
        delete slot->second;
        slot->second = rule;
    }
}

void Rules::ToggleRuleDeactivateAfterActions(const String& name) {
    auto it = mRuleMap.find(name);
    if (it != mRuleMap.end() && it->second) it->second->ToggleDeactivateAfterActions();
}

void Rules::CollectRuleNames(Set<String>& out) const {
    for (const auto& [name, rule] : mRuleMap) out.insert(name);
}

int Rules::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* rules = static_cast<Rules*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!rules || !s) return eMetaOp_Fail;
    const bool writing = s->IsWrite();
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    MetaClassDescription* ruleDesc = GetMetaClassDescription<Rule>();
    s->BeginObject("mRuleMap");
    const bool block = s->BeginBlock();
    ok &= block;
    if (block) {
        Set<String> names;
        if (writing) rules->CollectRuleNames(names);
        // Rules after a name list that did not read cannot be placed: none is read.
        const bool named = Meta::PerformOperation(&names, GetMetaClassDescription<Set<String>>(), nullptr,
                                                  ::MetaOperation_Serialize, s) != eMetaOp_Fail;
        ok &= named;
        if (!named) names.clear();
        s->BeginObject("Rules");
        s->SetObjectAsArrayType();
        for (const String& name : names) {
            Rule* rule = nullptr;
            if (writing) {
                rule = rules->mRuleMap[name];
            } else {
                rule = new Rule;
                Rule*& slot = rules->mRuleMap[name];
                delete slot; // a name read twice keeps the later rule, never a leaked one
                slot = rule;
            }
            void* cookie = s->BeginAnonObject(rule);
            if (rule) ok &= Meta::PerformOperation(rule, ruleDesc, nullptr, ::MetaOperation_Serialize, s) != eMetaOp_Fail;
            s->EndAnonObject(cookie);
        }
        s->EndObject("Rules");
        ok &= s->EndBlock();
    }
    s->EndObject("mRuleMap");
    rules->mFlags.Set(eInactive);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Rules::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Rules, mFlags, 0);
    GE_META_MEMBER(d, Rules, mhLogicProps, 0);
    GE_META_MEMBER(d, Rules, mRuleMap, MetaFlag_NotSerialized);
    d.InstallOperation(::MetaOperation_Serialize, &Rules::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_SetObjectName, &AnswerDone);
    // The default members, then the block word and the name count.
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 8;
}

void RegisterGameLogicMetaClasses() {
    GetMetaClassDescription<LogicGroup::LogicItem>();
    GetMetaClassDescription<LogicGroup>();
    GetMetaClassDescription<Rule>();
    GetMetaClassDescription<Rules>();
    GetMetaClassDescription<Handle<Rules>>();
}
