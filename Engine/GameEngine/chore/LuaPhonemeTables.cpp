#include "chore/LuaPhonemeTables.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "anim/Animation.h"
#include "chore/Chore.h"
#include "chore/PhonemeTable.h"
#include "resource/HandleObjectInfo.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

int luaPhonemeTableAddAnimation(lua_State* L) {
    Handle<PhonemeTable> table = ScriptArgToHandle<PhonemeTable>(L, 1);
    const Symbol phoneme(lua_type(L, 2) == LUA_TSTRING ? ScriptArgToString(L, 2) : String());
    HandleBase resource = ScriptArgToHandleBase(L, 3);
    lua_settop(L, 0);
    PhonemeTable* object = table.GetObject();
    if (!object || !resource.GetObject()) return 0;
    MetaClassDescription* type = resource.GetHandleObjectInfo()->GetObjectDescription();
    if (type == GetMetaClassDescription<Animation>())
        object->SetPhonemeAnimation(phoneme, Handle<Animation>(resource.GetHandleObjectInfo()));
    else if (type == GetMetaClassDescription<Chore>())
        object->SetPhonemeChore(phoneme, Handle<Chore>(resource.GetHandleObjectInfo()));
    return 0;
}

constexpr ScriptFunctionEntry kPhonemeTableFunctions[] = {
    {"PhonemeTableAddAnimation", &luaPhonemeTableAddAnimation},
};

} // namespace

void AddPhonemeTableScriptFunctions() {
    AddScriptFunctions(kFamilyLanguages, kPhonemeTableFunctions, std::size(kPhonemeTableFunctions));
}
