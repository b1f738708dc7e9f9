#pragma once
// What a mesh render object needs of the renderer when scripts change its texture instances,
// its mesh or ask for its alpha, and when it dies: marking it dirty after a texture instance
// changed, changing its mesh, measuring its average vertex alpha, and releasing what the
// renderer built for it. The renderer fills it (MeshRenderObject::Install, render/). Unset
// (tests only), the recording stand-in logs each call on the scene's render call log
// (SetSceneRenderRecorder, Scene.h) as "MeshTextureChanged <what>" or "MeshSetMesh <0 for
// an empty handle, else 1>" (and stores the new mesh handle), answers the alpha of
// mAlphaMultiply and releases, prepares and draws nothing. Listed in docs/stand-ins.md. Main thread only.
#include "resource/Handle.h"

class Camera;
class D3DMesh;
class RenderObject_Mesh;
struct RenderTextureInstance;
struct RenderPassContext;

struct RenderObjectMeshSeam {
    enum Change : int {
        eChange_Parameters = 1,  // scroll, scale, rotation
        eChange_Texture = 2,     // the texture drawn
        eChange_Hidden = 3,      // the hidden flag
        eChange_RenderScale = 4, // the shader's render scale
    };
    // A texture instance of mesh changed; the renderer marks what it must rebuild.
    void (*textureChanged)(RenderObject_Mesh& mesh, RenderTextureInstance& instance,
                           Change what) = nullptr;
    float (*getAverageAlpha)(RenderObject_Mesh& mesh) = nullptr;
    // RenderObject_Mesh::SetMesh with a handle other than the current one: releases what
    // was built from the old mesh, stores the new handle and rebuilds.
    void (*setMesh)(RenderObject_Mesh& object, const Handle<D3DMesh>& mesh) = nullptr;
    // The object is being destroyed: its texture instances, light-group instances and mesh
    // instances are released (before its callbacks leave the agent's property set).
    void (*release)(RenderObject_Mesh& object) = nullptr;
    // Builds the derived records once (before a lookup, a handle collection or a draw).
    void (*prepareToDraw)(RenderObject_Mesh& object) = nullptr;
    // The object's PrepareToRender: the above, then the camera's texture-level requests.
    void (*prepareToRender)(RenderObject_Mesh& object, Camera* camera) = nullptr;
    // The object's AddToRenderLists: its render instances for the passes the context asks.
    void (*addToRenderLists)(RenderObject_Mesh& object, RenderPassContext& context) = nullptr;
};

// Copies the seam; null restores the stand-in.
void SetRenderObjectMeshSeam(const RenderObjectMeshSeam* seam);
const RenderObjectMeshSeam& GetRenderObjectMeshSeam();
