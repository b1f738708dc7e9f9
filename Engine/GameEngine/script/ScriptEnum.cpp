#include "script/ScriptEnum.h"

#include <deque>
#include <string>
#include <vector>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaFlags.h"

namespace {

struct MadeEnum {
    String typeName;
    MetaClassDescription* description;
    std::vector<const char*> values; // into Made::texts
};

// Never destroyed: the descriptions stay linked in the reflection registry until exit.
struct Made {
    std::deque<std::string> texts;
    std::vector<MadeEnum> enums;
};

Made& M() {
    static Made* const sMade = new Made;
    return *sMade;
}

ScriptEnumOperationInstaller gMixerInstaller = nullptr;

ScriptEnum* AsEnum(void* obj) { return static_cast<ScriptEnum*>(obj); }

int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaEquivalenceArgs*>(arg);
    if (!a) return eMetaOp_Fail;
    a->mbEqual = obj && a->mpOther &&
                 AsEnum(obj)->mCurValue == static_cast<const ScriptEnum*>(a->mpOther)->mCurValue;
    return obj && a->mpOther ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = AsEnum(obj)->mCurValue;
    return eMetaOp_Succeed;
}

int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    AsEnum(obj)->mCurValue = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

void Install(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence);
    d.InstallOperation(MetaOperation_ToString, &ToString);
    d.InstallOperation(MetaOperation_FromString, &FromString);
    if (gMixerInstaller) gMixerInstaller(d);
}

void Build(MadeEnum& e) {
    MetaClassDescription* base = GetMetaClassDescription<ScriptEnum>();
    MetaClassDescription* d = e.description;
    d->Initialize(std::string_view(e.typeName), base->mFlags | kScriptEnumTypeFlags);
    d->mClassSize = base->mClassSize;
    d->mpExtension = "";
    d->mLifecycle = base->mLifecycle;
    MetaMemberDescription& member =
        d->AddMember("mCurValue", 0, &GetMetaClassDescription<String>, kScriptEnumMemberFlags);
    member.mpMemberDesc = GetMetaClassDescription<String>();
    for (auto it = e.values.rbegin(); it != e.values.rend(); ++it)
        member.mpEnumDescriptions = new MetaEnumDescription{*it, kScriptEnumValueFlags, 0, member.mpEnumDescriptions};
    ScriptEnumInstallOperations(*d);
}

} // namespace

void ScriptEnum::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ScriptEnum, mCurValue, 0);
}

MetaClassDescription* ScriptEnumSetValues(const String& name, const String* values, size_t count) {
    const String typeName = MetaClassDescription::NormalizeTypeName("ScriptEnum:" + name);
    if (MetaClassDescription* found = MetaClassDescription::FindBySymbol(Symbol(std::string_view(typeName))))
        return found;
    Made& made = M();
    for (MadeEnum& e : made.enums) {
        if (e.typeName != typeName) continue;
        // Wiped with every description at an engine restart: the same type again.
        Build(e);
        return e.description;
    }
    MadeEnum e{typeName, new MetaClassDescription, {}};
    for (size_t i = 0; i < count; ++i) e.values.push_back(made.texts.emplace_back(values ? values[i] : String()).c_str());
    made.enums.push_back(std::move(e));
    Build(made.enums.back());
    return made.enums.back().description;
}

void ScriptEnumInstallOperations(MetaClassDescription& desc) {
    MetaClassDescription* base = GetMetaClassDescription<ScriptEnum>();
    Install(*base);
    base->mFlags |= MetaFlag_StringLike;
    if (&desc != base) Install(desc);
}

void SetScriptEnumMixerOperations(ScriptEnumOperationInstaller installer) { gMixerInstaller = installer; }
