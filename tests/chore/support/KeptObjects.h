#pragma once
// New chores, animations and phoneme tables in cache records of their own name, the records
// kept in the test's list (scenetest::KeptRecord) so they live as long as the test.
#include <initializer_list>
#include <vector>

#include "anim/Animation.h"
#include "chore/Chore.h"
#include "chore/PhonemeTable.h"
#include "scene/support/SceneRecord.h"

namespace choretest {

inline Chore* KeptChore(std::vector<HandleBase>& kept, const char* name, float length,
                        std::initializer_list<const char*> agents = {}) {
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
    chore->mName = name;
    chore->mLength = length;
    for (const char* agent : agents) chore->AddAgent(agent);
    scenetest::KeptRecord(kept, name, GetMetaClassDescription<Chore>(), chore);
    return chore;
}

inline Animation* KeptAnimation(std::vector<HandleBase>& kept, const char* name, float length) {
    auto* anim = static_cast<Animation*>(GetMetaClassDescription<Animation>()->NewObject());
    anim->mName = Symbol(name);
    anim->mLength = length;
    scenetest::KeptRecord(kept, name, GetMetaClassDescription<Animation>(), anim);
    return anim;
}

inline PhonemeTable* KeptPhonemeTable(std::vector<HandleBase>& kept, const char* name) {
    auto* table = static_cast<PhonemeTable*>(GetMetaClassDescription<PhonemeTable>()->NewObject());
    table->mName = name;
    scenetest::KeptRecord(kept, name, GetMetaClassDescription<PhonemeTable>(), table);
    return table;
}

} // namespace choretest
