#pragma once
// Script enumerations: a value holding one text, mCurValue, that names one of the values
// a script listed. Each enumeration a script defines (ScriptEnumSetValues) becomes a type
// of its own, "ScriptEnum:<name>", whose one member carries the list of value names; the
// types are made once and kept for the life of the process, engine restarts included.
// Main thread only.
#include <cstddef>

#include "core/String.h"
#include "meta/MetaClass.h"

struct ScriptEnum {
    String mCurValue;

    GE_META_CLASS("ScriptEnum", 0);
};

// Flags every enumeration type adds to those of ScriptEnum.
constexpr uint32_t kScriptEnumTypeFlags = 0x860C;
// Flags of the member mCurValue of an enumeration type.
constexpr uint32_t kScriptEnumMemberFlags = 0x10000480;
// Flags of each value name record.
constexpr uint32_t kScriptEnumValueFlags = 1024;

// The enumeration type "ScriptEnum:" + name (normalised): found when registered (its
// values never change), else made with the count values in order; a type made before and
// wiped by an engine restart is made again with the values it had. Null texts read as
// empty. Installs the operations on the new type.
MetaClassDescription* ScriptEnumSetValues(const String& name, const String* values, size_t count);

// Installs, on ScriptEnum's own description and on desc, equivalence (the texts equal
// byte for byte), to-text (the text) and from-text (the text stored unchecked), then the
// mixer operations when they are known; an id already installed is kept. Sets flag 0x200
// on ScriptEnum's description.
void ScriptEnumInstallOperations(MetaClassDescription& desc);

// The animation layer's installer of the mixer and computed-value operations, called by
// ScriptEnumInstallOperations for both descriptions. Null: none.
using ScriptEnumOperationInstaller = void (*)(MetaClassDescription& desc);
void SetScriptEnumMixerOperations(ScriptEnumOperationInstaller installer);
