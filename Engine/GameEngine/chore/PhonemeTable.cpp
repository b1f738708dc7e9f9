#include "chore/PhonemeTable.h"

#include <cmath>

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "scene/Agent.h"

const char* const PhonemeTable::kDefaultPhonemes[kDefaultPhonemeCount] = {
    "AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default",
};

namespace {

int PhonemeTableSetName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<PhonemeTable*>(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

// Fetching an entry's object loads it; a phoneme that cannot load simply plays nothing.
int PhonemeTableLoadEntries(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    for (auto& [phoneme, entry] : static_cast<PhonemeTable*>(obj)->mAnimations) entry.mAnimation.GetObject();
    return eMetaOp_Succeed;
}

// The member-wise form; a read starts from an empty map, so the table holds exactly the stored
// phonemes (a map read adds to what is there, and a new table already holds the twelve).
// A table read with a scaler that is no finite number is refused: every chore built from it
// would hold NaN weights or block lengths.
bool PhonemeTableScalersFinite(const PhonemeTable& table) {
    if (!std::isfinite(table.mContributionScaler)) return false;
    for (const auto& [phoneme, entry] : table.mAnimations)
        if (!std::isfinite(entry.mContributionScalar) || !std::isfinite(entry.mTimeScalar)) return false;
    return true;
}

int PhonemeTableSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !stream) return eMetaOp_Fail;
    auto* table = static_cast<PhonemeTable*>(obj);
    if (!stream->IsRead()) return Meta::MetaOperation_Serialize(obj, desc, member, arg);
    table->mAnimations.clear();
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    return result != eMetaOp_Fail && !PhonemeTableScalersFinite(*table) ? eMetaOp_Fail : result;
}

} // namespace

PhonemeTable::PhonemeTable() {
    for (const char* name : kDefaultPhonemes) mAnimations[Symbol(name)];
}

Symbol PhonemeTable::GetPhonemeName(Symbol phoneme) const {
    auto it = mAnimations.find(phoneme);
    return it != mAnimations.end() ? it->second.mAnimation.GetName() : Symbol();
}

float PhonemeTable::GetPhonemeLength(Symbol phoneme) const {
    auto it = mAnimations.find(phoneme);
    return it != mAnimations.end() ? it->second.mAnimation.GetLength() : 0.0f;
}

void PhonemeTable::CollectPlayablePhonemes(Set<Symbol>& out) const {
    for (const auto& [phoneme, entry] : mAnimations)
        if (entry.mAnimation.HasObject()) out.insert(phoneme);
}

void PhonemeTable::SetPhonemeAnimation(Symbol phoneme, const Handle<Animation>& animation) {
    AnimOrChore& value = mAnimations[phoneme].mAnimation;
    value.Clear();
    value.mhAnim = animation;
}

void PhonemeTable::SetPhonemeChore(Symbol phoneme, const Handle<Chore>& chore) {
    AnimOrChore& value = mAnimations[phoneme].mAnimation;
    value.Clear();
    value.mhChore = chore;
}

Ptr<Animation> PhonemeTable::CreatePhonemeAnimation(Symbol phoneme, Agent* agent, PlaybackController* controller) {
    auto it = mAnimations.find(phoneme);
    if (it == mAnimations.end() || !controller) return nullptr;
    AnimOrChore& value = it->second.mAnimation;
    if (Animation* animation = value.mhAnim.GetObject()) {
        controller->AddHandleLock(value.mhAnim.GetHandleObjectInfo());
        return animation;
    }
    Chore* chore = value.mhChore.GetObject();
    if (!chore) return nullptr;
    auto* inst = static_cast<ChoreInst*>(GetMetaClassDescription<ChoreInst>()->NewObject());
    if (!inst) return nullptr;
    controller->AddObjData(inst, Symbol());
    inst->SetChore(value.mhChore.GetHandleObjectInfo());
    inst->SetController(controller);
    if (!agent) return nullptr;
    int32_t index = chore->FindAgentIndex(agent->mName);
    if (index < 0) index = chore->FindAgentIndex(String("default"));
    if (index < 0) return nullptr;
    inst->AddAgentInst(chore->GetAgent(index), agent);
    ChoreAgentInst* agentInst = inst->FindAgentInst(agent);
    return agentInst ? &agentInst->GetAnimation() : nullptr;
}

void PhonemeTable::PhonemeEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PhonemeEntry, mAnimation, 0);
    GE_META_MEMBER(d, PhonemeEntry, mContributionScalar, 0);
    GE_META_MEMBER(d, PhonemeEntry, mTimeScalar, 0);
}

void PhonemeTable::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, PhonemeTable, mName, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, PhonemeTable, mContributionScaler, 0);
    GE_META_MEMBER(d, PhonemeTable, mAnimations, 0);
    d.InstallOperation(MetaOperation_Serialize, &PhonemeTableSerialize);
    d.InstallOperation(MetaOperation_SetObjectName, &PhonemeTableSetName);
    d.InstallOperation(MetaOperation_LoadDependantResources, &PhonemeTableLoadEntries);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PhonemeTableLoadEntries);
}
