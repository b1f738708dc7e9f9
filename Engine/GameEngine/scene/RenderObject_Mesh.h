#pragma once
// RenderObject_Mesh: what an agent that shows meshes carries on its node (ObjOwner, under
// the object's name): one MeshInstance per mesh it draws (the base one and a list), per
// texture kind the texture instances, the light-group instances that light it, and the
// switches the agent's property keys drive. Drawing, texture animation and the property
// callbacks belong to the render subsystem; these are the records and their reflection.
//
// Description "RenderObject_Mesh", flags 0, 40 member entries: "Baseclass_RenderObjectInterface"
// (0x10), mBaseMeshInstance, mMeshInstanceList, mTextureInstances, mLightGroupInstances,
// the switches in the table of docs/meshes.md, then mLightGroupInstances a second time,
// mLightGroups, mDebugRender, mbDebugRenderBoneBounds (reflection walks exactly this
// list). New answers null and Construct and CopyConstruct do nothing: objects come from
// Create (the "RenderObject_Mesh" pool) and are attached by the mesh agent module; Delete
// runs the virtual destructor and gives the block back to the pool, Destroy only destroys. CastToConcrete turns an interface pointer into the object and its
// description. Operations: 54 preloads the base instance's mesh, then each listed one's,
// at the caller's priority; 62 adds to the Set<HandleObjectInfo*> given the record of each
// instance's mesh (base first), then the drawn texture of every texture instance.
#include <climits>
#include <cstdint>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Sphere.h"
#include "core/Transform.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "renderdevice/CameraFacingTypes.h"
#include "renderdevice/EnumMeshDebugRenderType.h"
#include "scene/LightGroupInstance.h"
#include "scene/NodeListener.h"
#include "scene/RenderMeshInstances.h"
#include "scene/RenderObjectInterface.h"
#include "renderdevice/ZTestFunction.h"

class BlockPool;
class Camera;

class RenderObject_Mesh : public NodeListener, public RenderObjectInterface {
public:
    using MeshInstance = RenderMeshInstance;
    using TriangleSetInstance = RenderTriangleSetInstance;
    using TextureInstance = RenderTextureInstance;
    using VertexAnimationInstance = RenderVertexAnimationInstance;
    static constexpr int32_t kTextureKindCount = D3DMesh::kTextureKindCount;

    // The object's dirty bits (RenderObjectInterface): what the next update must redo.
    enum DirtyBits : uint32_t {
        eDirtyMaterial = 0x01,
        eDirtyTextures = 0x02,
        eDirtyLighting = 0x04,
        eDirtyRenderState = 0x08,
        eDirtyEffects = 0x10,
        eDirtyLightGroups = 0x20,
    };

    // The values of docs/meshes.md, in scene (may be null).
    explicit RenderObject_Mesh(Scene* scene = nullptr);
    RenderObject_Mesh(const RenderObject_Mesh&) = delete;
    RenderObject_Mesh& operator=(const RenderObject_Mesh&) = delete;
    // The renderer releases the texture, light-group and mesh instances
    // (RenderObjectMeshSeam::release), then every callback bound to the object leaves the
    // agent's property set; the bases leave the scene and the node.
    ~RenderObject_Mesh() override;

    // A new object from the "RenderObject_Mesh" pool (which the description's Delete gives
    // back); null when the pool cannot grow.
    static RenderObject_Mesh* Create(Scene* scene = nullptr);
    static BlockPool& GetPool();

    // The listened node moved: the world transform must be taken over again.
    void NodeInvalidated() override { mbTransformDirty = true; }

    MetaClassDescription* GetMetaClassDescription() override;
    void* GetConcreteObject() override { return this; }
    RenderObjectInterface* GetMeshObject() override { return this; }
    // The renderer builds what it draws from once, then asks the camera's texture levels
    // (RenderObjectMeshSeam::prepareToRender).
    void PrepareToRender(Camera* camera) override;
    // The renderer's render instances of the object (RenderObjectMeshSeam::addToRenderLists).
    void AddToRenderLists(RenderPassContext& context) override;

    // ---- what scripts ask of the object (docs/meshes.md)
    // A new reference to the base instance's mesh.
    Handle<D3DMesh> GetResourceHandle() const { return mBaseMeshInstance.mhD3DMesh; }
    // The number of texture instances of a kind (0 outside the kinds).
    int32_t GetTextureInstanceCount(int32_t kind) const;
    // The lookups below let the renderer build its records first (RenderObjectMeshSeam).
    // The kind-0 (textures) or kind-1 (lightmaps) instance at index; null outside.
    TextureInstance* GetTextureInstance(int32_t index);
    TextureInstance* GetLightmapTextureInstance(int32_t index);
    // The first kind-0 instance whose base texture has that name / whose current texture
    // is that handle; null when none.
    TextureInstance* FindTextureInstanceByName(Symbol name);
    TextureInstance* FindTextureInstanceByTexture(const Handle<K3Texture>& texture);
    // The renderer's average alpha-buffer value (RenderObjectMeshSeam::getAverageVertexAlpha).
    float GetAverageAlpha();
    // Shows mesh instead of the base instance's mesh: the renderer drops what it built from
    // the old one and builds from the new (RenderObjectMeshSeam::setD3DMesh). An equal
    // handle does nothing.
    void SetMesh(const Handle<D3DMesh>& mesh);
    // Does nothing: the alpha buffer is never adjusted from outside.
    void AdjustAlphaBuffer(const Vector3& localPos, float a, float b) { (void)localPos, (void)a, (void)b; }

    MeshInstance mBaseMeshInstance;
    DCArray<MeshInstance> mMeshInstanceList;
    SArray<DCArray<TextureInstance>, kTextureKindCount> mTextureInstances;
    DCArray<LightGroupInstance> mLightGroupInstances;
    bool mbDraw = true;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType;
    bool mbZTest = true;
    bool mbZWrite = true;
    bool mbZWriteAlpha = false;
    bool mbZ3DAlpha = false;
    ZTestFunction mZFunc;
    bool mbColorWrite = true;
    bool mbCulling = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBitangents = false;
    bool mbShowBounds = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    Symbol mSharedSkeletonAgentName;
    bool mbPreparedToDraw = false;
    bool mbCastShadows = false;
    bool mbReceiveShadowsNew = true;
    float mRecShadowsIntensity = 1.0f;
    bool mbConstantAlpha = false;
    float mAlphaStreamValue = -1.0f;
    float mAlphaMultiply = 1.0f;
    bool mbForceAsAlpha = false;
    bool mbHasGlow = false;
    bool mbHasAlpha = false;
    float mSpecularFresnel = 0.0f;
    bool mbFXColorActive = false;
    Color mConstantEmission{0.0f, 0.0f, 0.0f, 1.0f};
    Color mDiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    Map<Symbol, Symbol> mLightGroups;
    EnumMeshDebugRenderType mDebugRender;
    bool mbDebugRenderBoneBounds = false;

    // ---- not reflected: what the renderer keeps (docs/meshes.md)
    int32_t mEffectQuality = 2;
    Sphere mLocalBoundingSphere;
    BoundingBox mLocalBoundingBox;
    BoundingBox mAnimatedBoundingBox;
    bool mbHasDeformableMesh = false;
    Vector3 mRenderScale{1.0f, 1.0f, 1.0f};
    float mRenderScaleMax = 1.0f;
    bool mbRenderScaleAboveOne = false;
    float mSortedAlphaRef = 0.0f;
    int32_t mMaskWrite = 1;
    int32_t mMaskTest = 1;
    Transform mPrevWorldTransform;
    Camera* mPrevCamera = nullptr;
    float mPrevObjectScale = 1.0f;
    Vector3 mPrevAxisScale;
    Matrix4 mPrevViewProjection;
    int32_t mMotionBlurSuppressFrames = 0;
    Vector3 mPrevCameraPosition;
    Vector3 mPrevCameraForward;
    bool mbHighQualityShadow = false;
    bool mbMotionBlurEnabled = true;
    bool mbFogOverride = false;
    bool mbFogEnabled = false;
    Color mFogColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mFogNear = 10.0f;
    float mFogFar = 100.0f;
    float mToonOutlineSizeOffset = 0.0f;
    float mToonMinZConstOutlineSizeMax = 1000.0f;
    float mToonMaxZConstOutlineSizeMin = 0.0f;
    float mAmbientOcclusion = 1.0f;
    float mAmbientOcclusionLightmap = 0.5f;
    float mAmbientOcclusionFalloff = 1.0f;
    bool mbStatic = false;
    // No frame number takes this, so the first skinned-bounds pass always runs.
    int32_t mSkinnedBoundsFrame = INT32_MIN;
    Transform mWorldTransform;
    Matrix4 mWorldMatrix;
    float mLastTextureLodDistance = 1000000.0f;
    bool mbTransformDirty = false;

    GE_META_CLASS("RenderObject_Mesh", 0);
};
