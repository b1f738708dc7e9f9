#pragma once
// The per-mesh records of a mesh render object (RenderObject_Mesh):
//   RenderObject_Mesh::MeshInstance             one drawn mesh
//   RenderObject_Mesh::TriangleSetInstance      one per triangle set of that mesh
//   RenderObject_Mesh::TextureInstance          one per distinct texture of a texture kind
//   RenderObject_Mesh::VertexAnimationInstance  one per vertex animation of the mesh
// Only MeshInstance has reflected members (mhD3DMesh, mhSceneProperties, mBoundingSphere,
// mBoundingBox, mTriangleSets, mVertexAnimationInstances, mbDeformable, mbVisible); none has
// operations. The render subsystem fills and uses them (docs/meshes.md).
//
// Copies and assignments go field by field: every handle takes one more reference on its
// record (a property-set lock one more lock too; an assigned lock drops its old lock first),
// arrays are duplicated with their capacity (an assigned array keeps its block when it is
// large enough), and the plain pointers (owner, device buffers, vertex arrays, animated
// values) are shared without a count.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Ptr.h"
#include "core/Sphere.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"

class AnimationValueInterfaceBase;
class K3Texture;
class K3VertexArray;
class K3VertexBuffer;
class MoviePlayer;
class RenderObject_Mesh;
class RenderTexture;
struct TextureAnimatedValues;
// The parameter blocks the renderer keeps per triangle set (render/).
struct MeshSetDrawBlocks;

// Two animated values of vertex samples (positions, normals), either may be null.
struct RenderVertexAnimationInstance {
    RenderVertexAnimationInstance() = default;

    AnimationValueInterfaceBase* mpPositionValue = nullptr;
    AnimationValueInterfaceBase* mpNormalValue = nullptr;

    GE_META_CLASS("RenderObject_Mesh::VertexAnimationInstance", 0) { (void)d; }
};

struct RenderTriangleSetInstance {
    static constexpr int32_t kEffectCount = 9;

    // The render device's three engine-wide triangle-set words (MeshDevice), index -1,
    // all six dirty bits.
    RenderTriangleSetInstance();

    HandleBase mEffects[kEffectCount]; // the effect per pass kind
    uint32_t mFeatures = 0;
    uint32_t mRenderState[3] = {};
    int32_t mLightGroupInstanceIndex = -1;
    uint32_t mDirty = 0x3f;
    // The set's material, texture and lighting blocks, made by the renderer at the set's
    // first draw and deleted when it releases the mesh instance (copies share them).
    MeshSetDrawBlocks* mpDrawBlocks = nullptr;

    GE_META_CLASS("RenderObject_Mesh::TriangleSetInstance", 0) { (void)d; }
};

struct RenderTextureInstance {
    RenderTextureInstance() = default;

    // What scripts change. The base texture is mhMeshTexture, the current one mhTexture; each
    // change that stores something tells the owner's renderer (RenderObjectMeshSeam).
    // Scroll, scale and rotation store a value that differs from the stored one.
    void SetMoveU(float value);
    void SetMoveV(float value);
    void SetScaleU(float value);
    void SetScaleV(float value);
    void SetRotate(float value);
    // Stores the scale unless its squared distance to the stored one is below 1e-8.
    void SetRenderScale(const Vector3& scale);
    // Stores the hidden flag and sets the overridden flag (also when showing).
    void SetHidden(bool hidden);
    // A texture that loads becomes current and the instance overridden; anything else
    // clears the flag and shows the base texture again.
    void SetOverride(const Handle<K3Texture>& texture);
    // Makes texture current (nothing when it already is); the flag stays.
    void SetOverrideTexture(const Handle<K3Texture>& texture);

    Handle<K3Texture> mhMeshTexture; // the mesh's own texture
    Symbol mTextureName;
    Symbol mNameSymbol;
    Symbol mLightGroupName{"default"};
    int32_t mLightGroupInstanceIndex = -1;
    bool mbHidden = false;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    float mMaxObjAreaPerUVArea = 0.0f;
    bool mbHasLightmap = false;
    bool mbHasNonLightmap = false;
    bool mbFlag3 = false;
    bool mbHasSpecular = false;
    bool mbFlag4 = false;
    bool mbFlag5 = false;
    bool mbOverridden = false;
    Vector3 mShaderScale{1.0f, 1.0f, 1.0f};
    int32_t mAlphaMode = -1;
    float mMoveU = 0.0f, mMoveV = 0.0f;
    float mScaleU = 1.0f, mScaleV = 1.0f;
    float mScaleOriginU = 0.0f, mScaleOriginV = 0.0f;
    float mShearU = 0.0f, mShearV = 0.0f;
    float mShearOriginU = 0.0f, mShearOriginV = 0.0f;
    float mRotate = 0.0f;
    float mRotateOriginU = 0.0f, mRotateOriginV = 0.0f;
    float mAlpha = 1.0f;
    float mAlphaRef = -1.0f;
    float mGlowIntensity = -1.0f;
    float mBumpScale = 1.0f;
    float mLightIntensityDiffuse = 1.0f;
    float mLightIntensitySpecular = 1.0f;
    float mLightIntensity = 1.0f;
    Color mLightColorDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Ptr<RenderObject_Mesh> mpOwner; // not counted
    Handle<K3Texture> mhTexture;    // the texture drawn (what operation 62 reports)
    // mhTexture resolved by the renderer, which then listens to the texture's clearing.
    K3Texture* mpTexture = nullptr;
    MoviePlayer* mMovieTexture = nullptr;
    // Made by the render-to-texture keys; the renderer deletes it when it releases the
    // instance (copies share it).
    RenderTexture* mpRenderTexture = nullptr;
    // The mixers animations drive this (diffuse) instance with; the renderer deletes them
    // when it releases the instance (copies share them).
    TextureAnimatedValues* mpAnimatedValues = nullptr;

    GE_META_CLASS("RenderObject_Mesh::TextureInstance", 0) { (void)d; }
};

struct RenderMeshInstance {
    static constexpr int32_t kTextureKindCount = D3DMesh::kTextureKindCount;

    // Declared so that a new record is value-initialised, never aggregate-initialised.
    RenderMeshInstance() = default;

    RenderObject_Mesh* mpRenderObject = nullptr; // the owner, set at set-up
    Sphere mBoundingSphere;
    BoundingBox mBoundingBox;
    Handle<D3DMesh> mhD3DMesh;
    HandleLock<PropertySet> mhSceneProperties;
    HandleLock<PropertySet> mhMeshProperties;
    SArray<DCArray<int32_t>, kTextureKindCount> mTextureIndices;
    DCArray<RenderTriangleSetInstance> mTriangleSets;
    DCArray<RenderVertexAnimationInstance> mVertexAnimationInstances;
    DCArray<DCArray<int32_t>> mBonePaletteJointIndices;
    DCArray<int32_t> mBoneDataJointIndices;
    HandleBase mhSkeleton;
    K3VertexBuffer* mpAnimatedPositions = nullptr;
    K3VertexBuffer* mpAnimatedNormals = nullptr;
    K3VertexArray* mVertexArrays[4] = {};
    bool mbVertexArraysStale = true;
    bool mbPositionsAnimated = false;
    bool mbNormalsAnimated = false;
    bool mbDeformable = false;
    bool mbSetUp = false;
    bool mbVisible = true;

    GE_META_CLASS("RenderObject_Mesh::MeshInstance", 0);
};
