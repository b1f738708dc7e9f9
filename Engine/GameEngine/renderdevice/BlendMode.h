#pragma once
// How a draw blends with what is behind it. The values are stored in resources and
// reflected under the names in the comments.
#include <cstdint>

#include "meta/EnumBase.h"

enum BlendMode : int32_t {
    eBlendMode_Default = -1,                   // "Default"
    eBlendMode_Normal = 0,                     // "Normal"
    eBlendMode_Alpha = 1,                      // "Alpha"
    eBlendMode_AlphaAlphaTest = 2,             // "Alpha Alpha Test"
    eBlendMode_AlphaTest = 3,                  // "Alpha Test"
    eBlendMode_InvAlphaTest = 4,               // "Inverse Alpha Test"
    eBlendMode_Add = 5,                        // "Add"
    eBlendMode_Multiply = 6,                   // "Multiply"
    eBlendMode_InvMultiply = 7,                // "Inverse Multiply"
    eBlendMode_AlphaAdd = 8,                   // "Alpha Add"
    eBlendMode_AlphaSubtract = 9,              // "Alpha Subtract"
    eBlendMode_AlphaInvAlphaTest = 10,         // "Alpha Inverse Alpha Test"
    eBlendMode_AddAlphaTest = 11,              // "Add Alpha Test"
    eBlendMode_AddInvAlphaTest = 12,           // "Add Inverse Alpha Test"
    eBlendMode_MultiplyAlphaTest = 13,         // "Multiply Alpha Test"
    eBlendMode_MultiplyInvAlphaTest = 14,      // "Multiply Inverse Alpha Test"
};

// The mode a draw uses when the caller wants transparency (either flag): "Default" and
// "Normal" become "Alpha", "Add" becomes "Alpha Add". Without flags "Default" becomes
// "Normal". Every other value comes back unchanged.
BlendMode AdjustBlendModeForAlpha(BlendMode mode, bool first, bool second);

// The reflected value of a blend mode, for property keys (a mesh texture's "Alpha Mode") and
// animated values: description "BlendMode", flags 0x8008, "mVal" carrying the names above,
// then "Baseclass_EnumBase"; stored as a block holding the int. Text reads and writes by
// name, and other values convert from an int. A new one is "Default".
struct EnumBlendMode : EnumBase {
    int32_t mVal = eBlendMode_Default;

    EnumBlendMode() = default;
    EnumBlendMode(int32_t value) : mVal(value) {}
    operator BlendMode() const { return BlendMode(mVal); }

    GE_META_CLASS("BlendMode", 0);
};
