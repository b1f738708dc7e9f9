#include "scene/RenderObjectMeshSeam.h"

#include "scene/RenderObject_Mesh.h"
#include "scene/SceneRenderRecorder.h"

namespace {

void RecordTextureChange(RenderObject_Mesh&, RenderTextureInstance&,
                         RenderObjectMeshSeam::Change what) {
    RecordRenderCall("MeshTextureChanged", "%g", float(what));
}

float StandInAverageAlpha(RenderObject_Mesh& mesh) {
    return mesh.mAlphaMultiply;
}

RenderObjectMeshSeam StandIn() {
    RenderObjectMeshSeam seam;
    seam.textureChanged = &RecordTextureChange;
    seam.getAverageAlpha = &StandInAverageAlpha;
    return seam;
}

RenderObjectMeshSeam gSeam = StandIn();

} // namespace

void SetRenderObjectMeshSeam(const RenderObjectMeshSeam* seam) {
    gSeam = StandIn();
    if (!seam) return;
    if (seam->textureChanged) gSeam.textureChanged = seam->textureChanged;
    if (seam->getAverageAlpha) gSeam.getAverageAlpha = seam->getAverageAlpha;
}

const RenderObjectMeshSeam& GetRenderObjectMeshSeam() {
    return gSeam;
}
