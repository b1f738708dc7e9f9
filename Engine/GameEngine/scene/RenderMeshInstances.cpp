#include "scene/RenderMeshInstances.h"

#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "scene/MeshDevice.h"

RenderTriangleSetInstance::RenderTriangleSetInstance() { GetMeshDevice().GetTriangleSetDefaults(mRenderState); }

void RenderMeshInstance::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, RenderMeshInstance, mhD3DMesh, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mhSceneProperties, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mBoundingSphere, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mBoundingBox, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mTriangleSets, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mVertexAnimationInstances, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mbDeformable, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mbVisible, 0);
}
