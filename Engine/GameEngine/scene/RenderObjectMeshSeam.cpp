#include "scene/RenderObjectMeshSeam.h"

#include "scene/RenderObject_Mesh.h"
#include "scene/SceneRenderRecorder.h"

namespace {

void RecordTextureChange(RenderObject_Mesh&, RenderTextureInstance&,
                         RenderObjectMeshSeam::Change what) {
    RecordRenderCall("MeshTextureChanged", "%g", float(what));
}

void StandInSetMesh(RenderObject_Mesh& object, const Handle<D3DMesh>& mesh) {
    RecordRenderCall("MeshSetMesh", "%g", mesh.IsEmpty() ? 0.0f : 1.0f);
    object.mBaseMeshInstance.mhD3DMesh = mesh;
}

float StandInAverageAlpha(RenderObject_Mesh& mesh) {
    return mesh.mAlphaMultiply;
}

void StandInReleaseMeshObject(RenderObject_Mesh&) {}
void StandInPrepareMeshObject(RenderObject_Mesh&) {}
void StandInPrepareMeshToRender(RenderObject_Mesh&, Camera*) {}
void StandInAddMeshToRenderLists(RenderObject_Mesh&, RenderPassContext&) {}

RenderObjectMeshSeam StandIn() {
    RenderObjectMeshSeam seam;
    seam.textureChanged = &RecordTextureChange;
    seam.getAverageAlpha = &StandInAverageAlpha;
    seam.setMesh = &StandInSetMesh;
    seam.release = &StandInReleaseMeshObject;
    seam.prepareToDraw = &StandInPrepareMeshObject;
    seam.prepareToRender = &StandInPrepareMeshToRender;
    seam.addToRenderLists = &StandInAddMeshToRenderLists;
    return seam;
}

RenderObjectMeshSeam gSeam = StandIn();

} // namespace

void SetRenderObjectMeshSeam(const RenderObjectMeshSeam* seam) {
    gSeam = StandIn();
    if (!seam) return;
    if (seam->textureChanged) gSeam.textureChanged = seam->textureChanged;
    if (seam->getAverageAlpha) gSeam.getAverageAlpha = seam->getAverageAlpha;
    if (seam->setMesh) gSeam.setMesh = seam->setMesh;
    if (seam->release) gSeam.release = seam->release;
    if (seam->prepareToDraw) gSeam.prepareToDraw = seam->prepareToDraw;
    if (seam->prepareToRender) gSeam.prepareToRender = seam->prepareToRender;
    if (seam->addToRenderLists) gSeam.addToRenderLists = seam->addToRenderLists;
}

const RenderObjectMeshSeam& GetRenderObjectMeshSeam() {
    return gSeam;
}
