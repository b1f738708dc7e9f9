#pragma once
// What a mesh render object needs of the renderer when scripts change its texture instances,
// its mesh or ask for its alpha: marking it dirty after a texture instance changed, changing
// its mesh, and measuring its average alpha-buffer value. The render items fill it
// (SetRenderObjectMeshSeam). Unset, the recording stand-in logs each call on the scene's
// render call log (SetSceneRenderRecorder, Scene.h) as "MeshTextureChanged <what>" or
// "MeshSetMesh <0 for an empty handle, else 1>" (and stores the new mesh handle), and
// answers the alpha of mAlphaMultiply. Listed in docs/stand-ins.md. Main thread only.
#include "resource/Handle.h"

class D3DMesh;
class RenderObject_Mesh;
struct RenderTextureInstance;

struct RenderObjectMeshSeam {
    enum Change : int {
        eChange_Parameters = 1, // scroll, scale, rotation, render scale
        eChange_Texture = 2,    // the texture drawn
        eChange_Hidden = 3,     // the hidden flag
    };
    // A texture instance of mesh changed; the renderer marks what it must rebuild.
    void (*textureChanged)(RenderObject_Mesh& mesh, RenderTextureInstance& instance,
                           Change what) = nullptr;
    float (*getAverageAlpha)(RenderObject_Mesh& mesh) = nullptr;
    // RenderObject_Mesh::SetMesh with a handle other than the current one: releases what
    // was built from the old mesh, stores the new handle and rebuilds.
    void (*setMesh)(RenderObject_Mesh& object, const Handle<D3DMesh>& mesh) = nullptr;
};

// Copies the seam; null restores the stand-in.
void SetRenderObjectMeshSeam(const RenderObjectMeshSeam* seam);
const RenderObjectMeshSeam& GetRenderObjectMeshSeam();
