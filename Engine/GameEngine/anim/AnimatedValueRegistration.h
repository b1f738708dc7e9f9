#pragma once
// RegisterAnimatedValueType<T>: builds the descriptions of the stored forms of an animated
// value of T (keyframed, compressed keys, then the single value), so that an animation
// naming one by its hash finds it. Building a description that exists changes nothing.
#include "anim/CompressedKeys.h"
#include "anim/KeyframedValue.h"
#include "anim/SingleValue.h"

template <class T> void RegisterAnimatedValueType() {
    ::GetMetaClassDescription<KeyframedValue<T>>();
    ::GetMetaClassDescription<CompressedKeys<T>>();
    ::GetMetaClassDescription<SingleValue<T>>();
}
