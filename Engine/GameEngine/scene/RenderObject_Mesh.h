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
// Create and are attached by the mesh agent module; Delete and Destroy run the virtual
// destructor. CastToConcrete turns an interface pointer into the object and its
// description. Operations: 54 preloads the base instance's mesh, then each listed one's,
// at the caller's priority; 62 adds to the Set<HandleObjectInfo*> given the record of each
// instance's mesh (base first), then the drawn texture of every texture instance.
#include <cstdint>

#include "core/Color.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "scene/CameraFacingTypes.h"
#include "scene/EnumMeshDebugRenderType.h"
#include "scene/LightGroupInstance.h"
#include "scene/NodeListener.h"
#include "scene/RenderMeshInstances.h"
#include "scene/RenderObjectInterface.h"
#include "scene/ZTestFunction.h"

class RenderObject_Mesh : public NodeListener, public RenderObjectInterface {
public:
    using MeshInstance = RenderMeshInstance;
    using TriangleSetInstance = RenderTriangleSetInstance;
    using TextureInstance = RenderTextureInstance;
    using VertexAnimationInstance = RenderVertexAnimationInstance;
    static constexpr int32_t kTextureKindCount = D3DMesh::kTextureKindCount;

    // The values of docs/meshes.md, in scene (may be null).
    explicit RenderObject_Mesh(Scene* scene = nullptr);
    RenderObject_Mesh(const RenderObject_Mesh&) = delete;
    RenderObject_Mesh& operator=(const RenderObject_Mesh&) = delete;
    ~RenderObject_Mesh() override = default;

    // A new object from the engine heap (which the description's Delete gives back); null
    // when the heap refuses.
    static RenderObject_Mesh* Create(Scene* scene = nullptr);

    MetaClassDescription* GetMetaClassDescription() override;
    void* GetConcreteObject() override { return this; }
    RenderObjectInterface* GetMeshObject() override { return this; }

    // ---- what scripts ask of the object (docs/meshes.md)
    // A new reference to the base instance's mesh.
    Handle<D3DMesh> GetResourceHandle() const { return mBaseMeshInstance.mhD3DMesh; }
    // The number of texture instances of a kind (0 outside the kinds).
    int32_t GetTextureInstanceCount(int32_t kind) const;
    // The kind-0 (textures) or kind-1 (lightmaps) instance at index; null outside.
    TextureInstance* GetTextureInstance(int32_t index);
    TextureInstance* GetLightmapTextureInstance(int32_t index);
    // The first kind-0 instance whose base texture has that name / whose current texture
    // is that handle; null when none.
    TextureInstance* FindTextureInstanceByName(Symbol name);
    TextureInstance* FindTextureInstanceByTexture(const Handle<K3Texture>& texture);
    // The renderer's average alpha-buffer value (RenderObjectMeshSeam).
    float GetAverageAlpha();
    // Shows mesh instead of the base instance's mesh: the renderer drops what it built from
    // the old one and builds from the new (RenderObjectMeshSeam). An equal handle does
    // nothing.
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

    GE_META_CLASS("RenderObject_Mesh", 0);
};
