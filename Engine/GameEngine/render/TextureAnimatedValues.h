#pragma once
// The mixers that animations drive one diffuse texture instance of a mesh render object
// with: slots 0-12 its floats from mMoveU on (MeshRenderObject::TextureAnimationSlot), 13
// its texture by name, 14 its visibility. Owned by the instance; deleting it deletes them.
#include "anim/AnimationValueInterface.h"

struct TextureAnimatedValues {
    static constexpr int kSlotCount = 15;
    static constexpr int kFloatSlots = 13;
    static constexpr int kTextureSlot = 13;
    static constexpr int kVisibilitySlot = 14;

    TextureAnimatedValues() = default;
    TextureAnimatedValues(const TextureAnimatedValues&) = delete;
    TextureAnimatedValues& operator=(const TextureAnimatedValues&) = delete;
    ~TextureAnimatedValues() {
        for (AnimationValueInterfaceBase*& mixer : mMixers) delete mixer;
    }

    AnimationValueInterfaceBase* mMixers[kSlotCount] = {};
};
