#pragma once
// The material group (2) of lit drawing: MaterialParams::Setup fills the block from a
// material, its mesh render object and their scene (ParamBlocks.h declares it), the
// specular fit that approximates x^n by a squared line, and the group's handler.
// Main thread only.
#include <utility>

class K3GlslEffect;
struct K3EffectParameters;

// (s, 1 - s) such that (s x + 1 - s)^m follows x^n on [0, 1] with equal largest errors
// below and above the point where both meet; (1, 0) when m > n. At most 100 rounds.
std::pair<float, float> FitSpecularPower(float n, float m);
// The largest |(c x + d)^m - x^n| on [0, split] and on [split, 1] (the line part taken as 0
// where c x + d < 0), each found by bisecting for the turning point.
std::pair<float, float> MeasureSpecularFitError(float n, float m, float c, float d, float split);

// Group 2 (block and previous are MaterialParams; previous may be null).
void SetMaterialParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                           const void* previous);
