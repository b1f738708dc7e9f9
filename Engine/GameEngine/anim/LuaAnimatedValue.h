#pragma once
// LuaAnimatedValueBase: an animated value a script described with a table (script function
// AnimationAddLuaEntry). The table gives the name ("name"), the value type ("data_type", a
// reflected type's name), the class number ("type") and the behaviour ("behaviour": 1 sets
// 0x80000, 2 sets 0x100000). The table is kept in the main script state's globals (a
// reference never released), so it outlives a coroutine that made it.
//
// Mixers get nothing from it (ComputeValue leaves the record alone); EvaluateScript asks the
// table's ComputeValue(self, controller, time) for the value. Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "meta/MetaClass.h"

struct lua_State;

class LuaAnimatedValueBase final : public AnimationValueInterfaceBase {
public:
    // The preset a float result keeps when the script gives nothing convertible.
    static constexpr float kPreset = 0.5f;

    MetaClassDescription* GetValueType() override { return mpValueType; }
    // Leaves result unchanged.
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    MetaClassDescription* GetMetaClassDescription() override {
        return ::GetMetaClassDescription<LuaAnimatedValueBase>();
    }

    // Reads the table at index of L (any thread of the main state) and keeps it in the main
    // state. False, nothing kept, when there is no main state or the value is no table.
    bool InitFromTable(lua_State* L, int index);
    // Writes the table's ComputeValue result at time, converted to the value type, into
    // out; a float result that fails or gives no number is the preset. Types converted:
    // float, int, bool, String, Symbol, Vector3, Quaternion; other types leave out alone.
    // The main state's stack is left as it was.
    void EvaluateScript(void* out, PlaybackController* controller, float time);

    int GetScriptRef() const { return mScriptRef; }

    GE_META_CLASS("LuaAnimatedValueBase", 0);

private:
    MetaClassDescription* mpValueType = nullptr;
    int mScriptRef = -1;
};
