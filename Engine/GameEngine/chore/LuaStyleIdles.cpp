#include "chore/LuaStyleIdles.h"

#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "chore/Chore.h"
#include "chore/Style.h"
#include "chore/StyleGuide.h"
#include "resource/HandleObjectInfo.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Reports the first wrong argument of one call only.
struct StyleScriptArgs {
    lua_State* L;
    const char* function;
    bool reported = false;

    void Wrong(int index, const char* wanted) {
        if (reported) return;
        reported = true;
        ReportScriptError(String(function) + ": argument " + std::to_string(index).c_str() + " is a " +
                          lua_typename(L, lua_type(L, index)) + ", not " + wanted);
    }
    bool IsNameOrNil(int index) const {
        const int type = lua_type(L, index);
        return type == LUA_TNONE || type == LUA_TNIL || type == LUA_TSTRING || type == LUA_TNUMBER;
    }
    // A name, or a table or userdata that is a script object (a resource record's proxy);
    // anything else is reported once.
    bool IsResourceArg(int index, const char* wanted) {
        if (IsNameOrNil(index)) return true;
        const int type = lua_type(L, index);
        if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && ScriptArgToObject(L, index, true)) return true;
        Wrong(index, wanted);
        return false;
    }
    String Name(int index) {
        if (!IsNameOrNil(index)) Wrong(index, "a string");
        return ScriptArgToString(L, index);
    }
    int32_t Int(int index) {
        const int type = lua_type(L, index);
        if (type != LUA_TNONE && type != LUA_TNIL && !lua_isnumber(L, index)) {
            Wrong(index, "a number");
            return 0;
        }
        // A number with no whole value in range is reported there.
        return ScriptArgToIntOrReport(L, index, function, 0);
    }
};

int luaStyleIdleUsePersistentBehavior(lua_State* L) {
    lua_settop(L, 0);
    Style::SetPersistentBehavior(true, -1);
    return 0;
}

int luaStyleIdleSetPersistentBehavior(lua_State* L) {
    StyleScriptArgs args{L, "StyleIdleSetPersistentBehavior"};
    const int32_t slot = args.Int(1);
    const bool enable = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    // Slot 0 or less: all five (index -1 and below); above 5: nothing.
    Style::SetPersistentBehavior(enable, slot <= 0 ? -1 : slot - 1);
    return 0;
}

int luaStyleIdleSetManualControl(lua_State* L) {
    const bool enable = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    Style::SetManualControl(enable);
    return 0;
}

int luaStyleGuideSetMoodGroupIdle(lua_State* L) {
    StyleScriptArgs args{L, "StyleGuideSetMoodGroupIdle"};
    Handle<StyleGuide> guide;
    if (args.IsResourceArg(1, "a style guide")) guide = ScriptArgToHandle<StyleGuide>(L, 1);
    const String className = args.Name(2);
    const String groupName = args.Name(3);
    AnimOrChore idle;
    Ptr<HandleObjectInfo> record;
    if (args.IsResourceArg(4, "a resource")) record = ScriptArgToHandleObjectInfo(L, 4);
    if (record) {
        MetaClassDescription* type = record->GetObjectDescription();
        if (type == GetMetaClassDescription<Animation>()) idle.SetAnimation(record.get());
        else if (type == GetMetaClassDescription<Chore>()) idle.SetChore(record.get());
    }
    lua_settop(L, 0);
    bool set = false;
    if (StyleGuide* object = guide.GetObject())
        if (ActingPaletteClass* cls = object->FindPaletteClassByName(className)) {
            ActingPaletteGroup* group = groupName.empty() ? cls->GetDefaultGroup() : cls->FindGroupByName(groupName);
            if (group && idle.HasObject()) {
                group->mIdle = idle;
                set = true;
            }
        }
    lua_pushboolean(L, set ? 1 : 0);
    return 1;
}

constexpr ScriptFunctionEntry kStyleIdleFunctions[] = {
    {"StyleIdleUsePersistentBehavior", &luaStyleIdleUsePersistentBehavior},
    {"StyleIdleSetPersistentBehavior", &luaStyleIdleSetPersistentBehavior},
    {"StyleIdleSetManualControl", &luaStyleIdleSetManualControl},
    {"StyleGuideSetMoodGroupIdle", &luaStyleGuideSetMoodGroupIdle},
};

} // namespace

void AddStyleIdleScriptFunctions() {
    AddScriptFunctions(kFamilyIdles, kStyleIdleFunctions, std::size(kStyleIdleFunctions));
}
