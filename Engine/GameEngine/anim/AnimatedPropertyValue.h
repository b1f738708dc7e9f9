#pragma once
// AnimatedPropertyValue: the animation manager's record of one animated property key: the
// mixer of the key's value type (named after the key) that every controller driving the
// key adds its value to, and the setter bound to the property set the record writes. It
// owns the mixer and the setter. Records come from the pool "AnimatedPropertyValue".
// Main thread only.
#include "anim/AnimationMixerBase.h"
#include "core/Symbol.h"
#include "resource/PropertyKeyFunction.h"

class AnimatedPropertyValue {
public:
    // Takes over mixer (deleted with the record).
    AnimatedPropertyValue(Symbol key, AnimationMixerBase* mixer, const Handle<PropertySet>& target);
    AnimatedPropertyValue(const AnimatedPropertyValue&) = delete;
    AnimatedPropertyValue& operator=(const AnimatedPropertyValue&) = delete;
    ~AnimatedPropertyValue();

    // Blocks of the pool "AnimatedPropertyValue"; null when it cannot grow.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    Symbol GetKey() const { return mKey; }
    AnimationMixerBase* GetMixer() const { return mpMixer; }
    PropertyKeyFunction& GetSetter() { return mSetter; }
    // The set the setter writes (null once its record has gone).
    PropertySet* GetTarget() const { return mSetter.GetSet().GetObject(); }

private:
    Symbol mKey;
    AnimationMixerBase* mpMixer = nullptr;
    PropertyKeyFunction mSetter;
};
