#pragma once
// Parameter blocks of the material (2), texture (3), lighting (4) and shadow (5) groups,
// and the hash that keys them. Each block begins with RenderParamBlockHeader; its key is a
// hash of the fields its group's handler reads, so blocks of different objects with equal
// contents share a key and the effect uploads the group once. Writers call UpdateHash
// after their last change; nothing recomputes it on its own. Objects (textures, cameras,
// agents, lights) enter a hash by their process-wide id (docs/object-ids.md), never their
// address. Blocks own nothing they point to and live no longer than the frame that filled
// them. Main thread only.
#include <array>
#include <cstdint>
#include <cstring>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Vector.h"
#include "renderdevice/RenderInstance.h"

class Agent;
class Camera;
class K3Texture;
class K3TextureBase;
class LightGroupInstance;
class LightInstance;
class RenderObject_Mesh;
class ShaderParams;
struct LightConstantsRecord;

// Variance bits the blocks ask for.
constexpr uint32_t kEffectVarianceNoVertexDiffuse = 0x1;   // "_VNDL"
constexpr uint32_t kEffectVarianceNoVertexSpecular = 0x2;  // "_VNSL"
constexpr uint32_t kEffectVarianceNoVertexSH = 0x4;        // "_VNSH"
constexpr uint32_t kEffectVarianceOneLight = 0x8;          // "_V1L"
constexpr uint32_t kEffectVarianceAmbientOcclusion = 0x10; // "_AO"

// 32-bit FNV-1 over bytes: per byte multiply by 16777619, then XOR the byte. A 32-bit value
// goes most significant byte first; a float as its bit pattern (NaN and infinities too).
class ParamHash {
public:
    static constexpr uint32_t kStart = 0x811C9DC5u;
    static constexpr uint32_t kPrime = 16777619u;

    void Feed(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            mValue *= kPrime;
            mValue ^= (value >> shift) & 0xFFu;
        }
    }
    void Feed(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Feed(bits);
    }
    void Feed(bool value) { Feed(uint32_t(value ? 1u : 0u)); }
    void Feed(const Color& c) {
        Feed(c.r), Feed(c.g), Feed(c.b), Feed(c.a);
    }
    void Feed(const float* values, int32_t count) {
        for (int32_t i = 0; i < count; ++i) Feed(values[i]);
    }
    uint32_t Get() const { return mValue; }

private:
    uint32_t mValue = kStart;
};

// The id an object enters a hash with (0 for none).
uint32_t ParamHashId(const K3TextureBase* texture);
uint32_t ParamHashId(const Camera* camera);
uint32_t ParamHashId(const Agent* agent);
uint32_t ParamHashId(const LightInstance* light);

// Group 2.
struct MaterialParams : RenderParamBlockHeader {
    float mAlphaValue = 0.0f;
    float mOutlineScale = 1.0f;
    float mEccentricity = 0.0f;
    float mSpecularFresnel = 0.0f;
    float mReflectivity = 0.0f;
    float mBumpScale = 0.0f;
    float mDetailBumpScale = 0.0f;
    float mShadowIntensity = 0.0f;
    float mGlowIntensity = 0.0f;
    Color mSilhouetteColor;
    Color mSilhouetteInvertColor;
    float mSilhouetteFade = 0.0f;
    float mSilhouetteParam1 = 0.0f;
    float mSilhouetteParam2 = 0.0f;
    float mSpecularOnAlpha = 0.0f;
    float mSubsurfaceRadius = 0.0f;
    Color mShadowColor;
    Color mColorPlaneColor;
    float mAOIntensity = 1.0f;
    float mAOFalloff = 1.0f;
    float mAOLightmap = 0.0f;
    float mAlphaRef = 0.5f;
    float mTonemapIntensity = 0.0f;
    float mTonemapWhite = 0.0f;
    float mTonemapBlack = 0.0f;
    float mToonShadeStep = 0.0f;
    float mSpecularPower = 0.0f;
    float mSpecularHalfPoint = 0.0f;
    float mSpecularFitA = 0.0f;
    float mSpecularFitB = 0.0f;

    // Fills the block from the material, the mesh render object and its scene
    // (render/MaterialParameters.cpp); the caller sets the outline values and hashes.
    void Setup(const ShaderParams* material, float alphaValue, float alphaRef, bool aoEnabled,
               const RenderObject_Mesh* mesh);
    // Perspective: tan(vertical field of view / 2) x 400 / render width (value when there is
    // no camera or no render width); otherwise value.
    void SetOutlineScale(Camera* camera, bool perspective, float value);
    // Outline fade 1 - 0.03 x the material's outline size x the camera's screen scale at
    // point (depth clamped by the material's toon max and min depth); both depth limits 0.
    // Nothing changes without a material or camera; a scale that is no number counts as 0.
    void UpdateOutlineFade(const ShaderParams* material, const Vector3& point, Camera* camera);
    void SetSilhouetteParams(float size, float minDepth, float maxDepth) {
        mSilhouetteFade = size, mSilhouetteParam1 = minDepth, mSilhouetteParam2 = maxDepth;
    }
    // The shadow colour and the derived specular values are not hashed (the handler sends the
    // shadow colour whenever it runs); the variance is _AO when the light-map term > 1e-6.
    void UpdateHash();
};

// Group 3.
struct TextureParams : RenderParamBlockHeader {
    enum Mapping : uint32_t { eMapping_TexCoords = 0, eMapping_ScreenProjection = 1 };

    K3Texture* mpDiffuseMap = nullptr;
    K3Texture* mpNormalMap = nullptr;
    K3Texture* mpSpecularMap = nullptr;
    K3Texture* mpReflectionMap = nullptr;
    K3Texture* mpLightMap = nullptr;
    K3Texture* mpStaticShadowMap = nullptr;
    K3Texture* mpDetailMap = nullptr;
    K3Texture* mpDetailNormalMap = nullptr;
    K3Texture* mpToonLookupMap = nullptr;
    K3Texture* mpSubsurfaceMap = nullptr;
    // A movie whose planes feed the movie samplers; excludes the diffuse map.
    uint32_t mMovieSource = 0;
    uint32_t mMapping = eMapping_TexCoords;
    float mUVTransform0[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float mUVOffset0[2] = {0.0f, 0.0f};
    float mUVOffset1[2] = {0.0f, 0.0f};
    float mUVTransform1[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float mLightmapOffset[2] = {0.0f, 0.0f};
    float mLightmapScale[2] = {1.0f, 1.0f};
    float mShadowmapOffset[2] = {0.0f, 0.0f};
    float mShadowmapScale[2] = {1.0f, 1.0f};
    Camera* mpProjCamera = nullptr;
    Agent* mpProjAgent = nullptr;
    float mProjAspect = 0.0f;
    float mProjScale = 0.0f;
    bool mbProjUseDepth = false;
    float mProjPoint[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // A null texture, and for the checking setters also one without a device texture, is
    // replaced by a built-in one (black or white; null while the built-ins do not exist).
    void SetDiffuseMap(K3Texture* texture);       // checks, black; clears the movie source
    void SetNormalMap(K3Texture* texture);        // black for null only
    void SetSpecularMap(K3Texture* texture);      // checks, white
    void SetReflectionMap(K3Texture* texture);    // checks, black
    void SetLightMap(K3Texture* texture);         // checks, black
    void SetStaticShadowMap(K3Texture* texture);  // checks, black
    void SetDetailMap(K3Texture* texture);        // checks, black
    void SetDetailNormalMap(K3Texture* texture);  // black for null only
    void SetToonLookupMap(K3Texture* texture);    // checks, white
    void SetSubsurfaceMap(K3Texture* texture);    // checks, white
    // The toon gradient of index steps; white for 0.
    void SetToonLookupIndex(int32_t index);
    // The movie replaces the diffuse map.
    void SetMovieSource(uint32_t movie);
    void SetLightmapTransform(const Vector2& offset, const Vector2& scale);
    void SetShadowmapTransform(const Vector2& offset, const Vector2& scale);
    // Projection fields, the point as (point, 1), mapping 1.
    void SetScreenProjection(Camera* camera, Agent* agent, float aspect, float scale, const Vector3& point,
                             bool useDepth);
    // The UV transform of the first (mapping 0 then) and second texture coordinates
    // (render/TextureParameters.cpp).
    void SetUVTransform0(const Vector2& translate, const Vector2& scale, const Vector2& scaleOrigin,
                         const Vector2& shear, const Vector2& shearOrigin, float rotation,
                         const Vector2& rotationOrigin);
    void SetUVTransform1(const Vector2& translate, const Vector2& scale, const Vector2& scaleOrigin,
                         const Vector2& shear, const Vector2& shearOrigin, float rotation,
                         const Vector2& rotationOrigin);
    // The ten textures, movie and mapping; then the transforms (mapping 0) or the projection.
    void UpdateHash();
};

// Group 4.
struct ShadingParams : RenderParamBlockHeader {
    enum Option : uint32_t {
        eOption_Lightmapped = 0x1,
        eOption_AmbientOcclusion = 0x2,
        eOption_DiffuseLight = 0x4,
        eOption_SpecularLight = 0x8,
        eOption_DirectionalSH = 0x10,
        eOption_AmbientRatio = 0x20,
    };
    struct LightSlot {
        LightInstance* mpLight = nullptr;
        float mWeight = 0.0f;
    };
    static constexpr int32_t kLightSlots = 4;
    static constexpr int32_t kSHCount = 9;

    Matrix4 mWorldToObject;
    std::array<LightSlot, kLightSlots> mLights{};
    std::array<Color, kSHCount> mSH{};
    Color mDiffuseScale;
    Color mSpecularScale;
    Color mVertexColorScale{1.0f, 1.0f, 1.0f, 1.0f};
    float mAmbientRatio = 0.0f;
    float mLightmapScale = 0.0f;
    uint32_t mOptions = 0;

    // Unlit flat colour: everything from the matrix to the light-map scale zero, c0 the
    // ambient colour; key, variance and options keep their values.
    void Reset(const Color& ambient);
    void SetVertexColorScale(const Color& c) { mVertexColorScale = c; }
    // Fills the block from the instance's lights whose entry flag (mbValid) equals flag, the
    // material and the agent's scene (render/LightingParameters.cpp); the caller hashes.
    void SetupLighting(Agent* agent, const Matrix4& world, const LightGroupInstance& lights, const Color& ambientAdd,
                       float scale, const Color& diffuseColor, float specularScaleArg, float lightmapScale,
                       bool aoRequested, bool flag, const ShaderParams* material);
    // The per-light values and the SH colours for code that lights on the CPU.
    void ExportLightConstants(LightConstantsRecord& record) const;
    void UpdateHash();
};

// Group 5. A new block is all zero.
struct ShadowParams : RenderParamBlockHeader {
    K3Texture* mpShadowMap = nullptr;
    Camera* mpViewCamera = nullptr;
    Camera* mpLightCamera = nullptr;
    Color mShadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    float mFadeScale = 0.0f;
    float mFadeStart = 0.0f;
    float mFadeEnd = 0.0f;
    float mDepthBias = 0.0f;
    float mBorderTexels = 0.0f;

    void SetShadowMap(K3Texture* texture) { mpShadowMap = texture; }
    void SetViewCamera(Camera* camera) { mpViewCamera = camera; }
    void SetLightCamera(Camera* camera) { mpLightCamera = camera; }
    void SetShadowColor(const Color& c) { mShadowColor = c; }
    void SetFadeScale(float scale) { mFadeScale = scale; }
    void SetFadeRange(float start, float end) { mFadeStart = start, mFadeEnd = end; }
    void SetDepthBias(float bias) { mDepthBias = bias; }
    void SetBorderTexels(float texels) { mBorderTexels = texels; }
    void UpdateHash();
};
