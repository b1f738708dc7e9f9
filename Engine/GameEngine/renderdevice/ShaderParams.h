#pragma once
// ShaderParams: the material of one drawable batch as the renderer asks for it, 22 getters
// after the destructor (the slot order below is the interface order). The base answers
// neutral values; a mesh triangle set (D3DMesh::TriangleSet) answers from its members.
#include <cstdint>

#include "core/Color.h"

class ShaderParams {
public:
    ShaderParams() = default;
    ShaderParams(const ShaderParams&) = default;
    ShaderParams& operator=(const ShaderParams&) = default;
    virtual ~ShaderParams() = default; // slot 0

    virtual float GetBumpHeight() const { return 0.0f; }                          // 1
    virtual float GetDetailBumpHeight() const { return 0.0f; }                    // 2
    virtual float GetEccentricity() const { return 0.0f; }                        // 3
    virtual Color GetSpecularColor() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }   // 4
    virtual Color GetAmbientColor() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }    // 5
    virtual bool IsSelfIlluminated() const { return false; }                      // 6
    virtual bool HasLightmap() const { return false; }                            // 7
    virtual int32_t GetAlphaMode() const { return 0; }                            // 8
    virtual float GetReflectivity() const { return 0.0f; }                        // 9
    virtual bool HasSpecularTexture() const { return false; }                     // 10
    virtual float GetReceiveShadowIntensity() const { return 1.0f; }              // 11
    virtual bool ReceivesShadows() const { return true; }                         // 12
    virtual Color GetToonOutlineColor() const { return {1.0f, 1.0f, 1.0f, 1.0f}; } // 13
    virtual Color GetToonOutlineInvertColor() const { return {1.0f, 1.0f, 1.0f, 1.0f}; } // 14
    virtual float GetToonOutlineSize() const { return 1.0f; }                     // 15
    virtual float GetToonMaxZ() const { return 0.0f; }                            // 16
    virtual float GetToonMinZ() const { return 0.0f; }                            // 17
    virtual bool IsToonRendering() const { return false; }                        // 18
    virtual float GetSubsurfaceRadius() const { return 0.0f; }                    // 19
    virtual float GetGlowIntensity() const { return 0.0f; }                       // 20
    virtual bool IsBumpAsNormalMap() const { return false; }                      // 21
    virtual float GetSpecularOnAlpha() const { return 0.0f; }                     // 22
};
