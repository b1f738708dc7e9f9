#pragma once
// The texture group (3) of lit drawing: the UV transform built from translate, scale, shear
// and rotation (each about its own origin), and the group's handler that writes the texture
// matrices, the screen-space projection and binds every map the effect samples. Main
// thread only.
#include "core/Matrix4.h"
#include "core/Vector.h"

class K3GlslEffect;
struct K3EffectParameters;

// Row-vector: out := T(-scaleOrigin) S(scale) T(scaleOrigin) H(shear, shearOrigin)
// T(-rotationOrigin) R(rotation degrees about z) T(rotationOrigin), translate then added to
// the translation row.
void BuildUVTransformMatrix(const Vector2& scale, const Vector2& rotationOrigin, Matrix4& out, const Vector2& translate,
                            const Vector2& scaleOrigin, const Vector2& shear, const Vector2& shearOrigin,
                            float rotation);

// Group 3 (block and previous are TextureParams; previous may be null). Every texture is
// waited on before it is bound; a movie source binds nothing.
void SetTextureParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                          const void* previous);
