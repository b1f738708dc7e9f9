#include "render/BlendMode.h"

BlendMode AdjustBlendModeForAlpha(BlendMode mode, bool first, bool second) {
    if (first || second) {
        if (mode == eBlendMode_Default || mode == eBlendMode_Normal) return eBlendMode_Alpha;
        if (mode == eBlendMode_Add) return eBlendMode_AlphaAdd;
        return mode;
    }
    return mode == eBlendMode_Default ? eBlendMode_Normal : mode;
}
