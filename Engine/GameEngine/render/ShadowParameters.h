#pragma once
// The shadow group (5): its handler turns a ShadowParams block into the constants a shadow
// projection reads: the matrix from view space to shadow-map texture space, the fade terms,
// the light direction in view space, the shadow colour, the map and the PCF taps. Main
// thread only.
#include <cstdint>

#include "core/Matrix4.h"

class Camera;
class K3GlslEffect;
struct K3EffectParameters;

// Row-vector: a view-space point p maps to p x out = inverse(view camera's view) x light
// camera's view x light camera's projection x bias x border, where bias scales by
// (0.5, -0.5, 1) and moves by (0.5, 0.5, -depthBias), and border shrinks the map to the
// inner (width - 2 x borderTexels) texels of a width-texel map.
Matrix4& BuildShadowMatrix(Matrix4& out, Camera* viewCamera, Camera* lightCamera, int32_t mapWidth,
                           float depthBias, float borderTexels);

// The four PCF taps in two vectors (taps 0 and 1, then 2 and 3): tap k turned k x 90
// degrees at radius 0.375 x (k + 1), in units of a 1024-texel map whatever the map's size.
void GetShadowPCFKernel(float out[2][4]);

// Group 5 (block is ShadowParams; previous is not compared). Without a shadow map the
// texel size is 1; a missing camera leaves out what needs it.
void SetShadowParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* previous);
