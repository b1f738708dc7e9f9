#pragma once
// The start-up registration of the animated-value classes: every keyed class that a
// stored animation may name is described (and so found by its name's hash) before the
// first animation is read. It lives here because two of the value types (Handle<Dlg>,
// Handle<SoundData>) are above anim. Running it again (an engine restart) changes nothing.

// For each value type, in order: AnimOrChore, bool, Color, float, the handles of D3DMesh,
// Dlg, Font, PhonemeTable, PropertySet, SoundData, SoundReverbDefinition, K3Texture and
// WalkBoxes, int, PhonemeKey, Quaternion, ScriptEnum, String, the position and the normal
// vertex-sample buffers, Transform, Vector3, Polar: RegisterAnimatedValueType<T>
// (anim/AnimatedValueRegistration.h); then KeyframedValue<Handle<Chore>>; then the bit-packed
// compressed classes (vector, rotation, transform, phoneme, vertex position and normal keys).
void RegisterAnimatedValueTypes();
