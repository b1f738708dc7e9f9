#pragma once
// What the renderer does for a mesh render object (scene/RenderObject_Mesh.h): the
// renderable module's attach step and defaults, the object's property keys, its transform
// and bounds bookkeeping, the small queries other subsystems make, and its mesh instances
// (set-up, release, vertex arrays, skeleton binding, vertex-animation blending). The object
// and its records are scene's; scene reaches this through the attach slot, the defaults
// hook and RenderObjectMeshSeam, which Install fills. docs/meshes.md has the choices.
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/Sphere.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/RenderObject_Mesh.h"

class Agent;
class AnimationValueInterfaceBase;
class Camera;
class D3DMesh;
class K3Effect;
class Scene;
struct Matrix4;
struct RenderInstance;
struct RenderPassContext;
class RenderInstanceLists;
class K3Texture;
class LightInstance;
class String;
class MoviePlayer;
class PlaybackController;
class ResourceConcreteLocation;
class Skeleton;
class SkeletonInstance;

class MeshRenderObject {
public:
    // The module file every mesh agent's property set inherits.
    static constexpr const char* kModuleFile = "module_renderable.prop";
    // The object keys with defaults, in the order they are built and merged.
    static constexpr int32_t kDefaultKeyCount = 46;
    // The object keys SetAgent registers a callback on.
    static constexpr int32_t kCallbackKeyCount = 43;

    // Fills the renderable module's attach slot and defaults hook and the renderer's side of
    // RenderObjectMeshSeam; Uninstall empties the three.
    static void Install();
    static void Uninstall();

    // ---- creation

    // The attach step: for an agent whose property set is or inherits moduleFile, an object
    // from the pool in the agent's scene, given the agent, attached to its root node under
    // the empty Symbol. Without a pool block nothing is attached and the first such agent is
    // reported on the "Render" channel.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // Merges the 46 object keys' defaults into "module_renderable.prop" at location.
    static bool AddModulePropertyDefaults(const Ptr<ResourceConcreteLocation>& location);
    // The keys' defaults in table order (what AddModulePropertyDefaults merges).
    static void BuildModuleDefaults(PropertySet& out);
    // Stores the agent and takes its transform, listens to its root node, registers the 43
    // object-key callbacks (target the object) and calls them once with the current values.
    static void SetAgent(RenderObject_Mesh& object, const Ptr<Agent>& agent);
    // Destruction steps before the callbacks go: texture instances, light-group instances,
    // then every mesh instance (base first) released and the list emptied.
    static void Release(RenderObject_Mesh& object);

    // ---- transform, bounds, queries

    // Nothing unless mbTransformDirty; else the matrix is rebuilt from transform, which is
    // stored, and the flag cleared.
    static void UpdateWorldTransform(RenderObject_Mesh& object, const Transform& transform);
    // Box and sphere over the visible instances that are set up (box inverted and sphere
    // zero without one), the animated box a copy, the deformable flag; all six dirty bits.
    static void UpdateBounds(RenderObject_Mesh& object);
    static void UpdateRenderScale(RenderObject_Mesh& object);
    // Once per frame: binds every instance to the skeleton, brings the joint matrices up to
    // date and, when any palette entry with vertices maps to a joint, takes the box over the
    // entries' spheres as the animated box. Entries whose bone the skeleton lacks are skipped.
    static void UpdateFromSkeleton(RenderObject_Mesh& object, SkeletonInstance* skeleton);
    // ORs the object's bits (and the light-group instance's when it has one) into every
    // triangle-set instance, base instance first.
    static void PropagateDirtyFlags(RenderObject_Mesh& object);
    // The local sphere placed by the agent's world rotation and translation; no scale.
    static Sphere GetWorldBoundingSphere(RenderObject_Mesh& object);
    // The vertex-count-weighted mean of the loaded meshes' average vertex alpha; 0 without
    // vertices.
    static float GetAverageVertexAlpha(RenderObject_Mesh& object);
    // Drops controller's contributions from the vertex-animation values of every instance
    // (and from kind-0 texture instances' animated values, which the texture items add).
    static void RemoveAnimationValues(RenderObject_Mesh& object, PlaybackController* controller);
    // Weight of light for a lit volume of range around position (1 above range 3).
    static float ComputeLightFade(LightInstance* light, const Vector3& position, float range);

    // ---- mesh instances

    // The "D3D Mesh" key: a handle on another record releases the base instance, stores the
    // handle, updates the bounds and clears mbPreparedToDraw.
    static void SetD3DMesh(RenderObject_Mesh& object, const Handle<D3DMesh>& mesh);
    // The "D3D Mesh List" key: the usable handles (not empty, loaded or loadable) replace the
    // list instances unless they name the same records as the current ones.
    static void SetD3DMeshList(RenderObject_Mesh& object, const DCArray<Handle<D3DMesh>>& meshes);
    // Nothing once set up; else binds the agent's scene set and, when the mesh loads, copies
    // its bounds, makes its property set a parent of the scene set, registers the per-mesh
    // "Visible" key, sizes the triangle-set and vertex-animation instances, makes the
    // animated buffers and checks the mesh (CheckMeshForDraw). targets (when given) gains
    // the instance.
    static void SetupMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance,
                                  Set<void*>* targets = nullptr);
    // Undoes SetupMeshInstance and clears the mesh and skeleton handles.
    static void ReleaseMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance);
    // Arrays 0 to 3 from mesh's buffers, then the release callback on mesh; not stale.
    static void BuildMeshInstanceVertexArrays(RenderMeshInstance& instance, D3DMesh& mesh);
    // Maps the mesh's palette entries and bone data onto skeleton's joints (-1: absent).
    static void BindSkeleton(RenderMeshInstance& instance, const Handle<Skeleton>& skeleton);
    // Blends the vertex animations into the animated buffers.
    static void PrepareDeformableMesh(RenderMeshInstance& instance);

    // ---- texture instances

    // The instance of kind whose mesh texture is texture's record (merging texture's bounds
    // and flags into it), else a new one made from texture; its index.
    static int32_t FindOrAddTextureInstance(RenderObject_Mesh& object, int32_t kind, const D3DMeshTexture& texture);
    // Releases every texture instance, then one instance per distinct texture of each kind
    // over the meshes that resolve (base first), each mesh instance's texture indices
    // pointing at them; registers their key callbacks on the agent's set and adds them to
    // targets (when given). Dirty 0x02.
    static void BuildTextureInstances(RenderObject_Mesh& object, Set<void*>* targets = nullptr);
    // Every texture instance leaves the agent's set and its texture's clear list; the
    // arrays end empty.
    static void ReleaseTextureInstances(RenderObject_Mesh& object);
    // The per-texture key callbacks of instance for its kind, target the instance.
    static void RegisterTextureCallbacks(RenderTextureInstance& instance, int32_t kind, PropertySet& set);
    // mhTexture resolved (loading it when its record asks), listened to and cached; null
    // while it does not resolve (asked again at the next call).
    static K3Texture* GetTexture(RenderTextureInstance& instance);
    // Forgets the resolved texture and stops listening to it.
    static void ForgetTexture(RenderTextureInstance& instance);
    // Nothing for the same record; else drops the cached texture and shows texture, dirty 0x0e.
    static void SetTextureHandle(RenderTextureInstance& instance, const Handle<K3Texture>& texture);
    // On a change: stored, dirty 0x12.
    static void SetMovieTexture(RenderTextureInstance& instance, MoviePlayer* movie);
    // Loads every texture instance's texture of instance's mesh now.
    static void LoadMeshInstanceTextures(RenderObject_Mesh& object, RenderMeshInstance& instance);

    // ---- light-group instances

    // One instance per light group the diffuse textures name ("Render Lighting Groups" by
    // texture name, else "default"; a group the scene lacks is made), the object among each
    // group's meshes; triangle sets take their diffuse texture's instance (-1 without one).
    // Dirty 0x20.
    static void BuildLightGroupInstances(RenderObject_Mesh& object);
    // Each instance's group (found by name when not yet known) drops the object; the array
    // ends empty.
    static void ClearLightGroupInstances(RenderObject_Mesh& object);
    // Bounds and flags of every instance from zero, then from its diffuse textures; each
    // needs an update; clears dirty 0x20.
    static void ResetLightGroupBounds(RenderObject_Mesh& object);
    static void MergeTextureIntoLightGroup(LightGroupInstance& group, const RenderTextureInstance& texture);
    // Chooses the instance's lights (render/LightSelection.cpp): its group found by name in
    // the object's scene when not yet known, up to four direct lights with weights, the rest
    // as vertex and directional entries, the nearest local ambient light. Entries of lights
    // still chosen are kept; new ones start fading in. The range grows by 1.1 when
    // deformable. A group the scene lacks leaves the instance without lights.
    static void UpdateLightGroupInstance(RenderObject_Mesh& object, LightGroupInstance& instance, bool deformable);

    // ---- effects and draw set-up

    // The nine effects of a triangle set and their feature word from its textures, flags
    // and material, the object's settings and the scene's colour settings; clears dirty 0x10.
    static void SelectTriangleSetEffects(RenderObject_Mesh& object, const RenderMeshInstance& instance,
                                         const D3DMesh& mesh, Scene* scene, const D3DMeshTriangleSet& set,
                                         RenderTriangleSetInstance& setInstance);
    // The above for every triangle set with its instance of the same index.
    static void SelectMeshInstanceEffects(RenderObject_Mesh& object, RenderMeshInstance& instance,
                                          const D3DMesh& mesh, Scene* scene);
    // The compiled effect of a slot for variance (its handle stamped as used and loaded);
    // null for an empty slot or one that does not resolve.
    static K3Effect* GetTriangleSetEffect(HandleBase* effects, int32_t slot, uint32_t variance);
    // The vertex array, vertex range and draw ranges of one triangle set.
    static void SetupTriangleSetDraw(const RenderObject_Mesh& object, RenderInstance& draw,
                                     const RenderMeshInstance& instance, const D3DMesh& mesh,
                                     const D3DMeshTriangleSet& set);
    // One matrix array per local-transform palette (one matrix per entry), in the thread's
    // scratch space until the caller sets its mark back; null without palettes or room.
    static Matrix4** BuildLocalTransformPalettes(const RenderObject_Mesh& object, const D3DMesh& mesh,
                                                 Camera* camera);

    // ---- preparation, texture levels, overrides, lookups

    // Once until mbPreparedToDraw is cleared: sets up the instances not set up yet and, when
    // any was, builds the texture instances and bounds, gives the new instances and the
    // object the current key values (overrides included), loads the visible meshes'
    // textures and chooses their effects; then builds the light-group instances.
    static void PrepareToDraw(RenderObject_Mesh& object);
    // PrepareToDraw; with a camera, the agent's transform taken over and the texture levels
    // asked as hidden.
    static void PrepareToRender(RenderObject_Mesh& object, Camera* camera);
    // Asks each shown texture (not render-to-texture) for the mip level the camera distance
    // needs; skipped while the distance stays within -0.001..+0.5 of the last request and
    // the textures are not dirty.
    static void RequestTextureLods(RenderObject_Mesh& object, bool visible, Camera* camera);
    // The level asked for a texture covering areaRatio object area per UV area on an object
    // of scale s, with k the squared pixels per unit at the distance: 1024 for a ratio of
    // (almost) 0, else 0.5 log2(s^2 areaRatio k) + 1, at least 0.
    static float TextureLodLevel(float s, float areaRatio, float k);
    // Keeps every shown texture in use (the whole chain when loadFull); render-to-texture
    // instances are prepared instead unless renderingIntoTexture.
    static void TouchTextures(RenderObject_Mesh& object, bool loadFull, bool renderingIntoTexture);
    // The override keys, only once prepared: instances not overridden by a script show their
    // mesh texture again, then each entry's instance takes the named texture when it loads
    // (an empty value hides it). Light maps are matched by their current texture's name.
    static void SetTextureOverrides(RenderObject_Mesh& object, const Map<String, String>& overrides);
    static void SetLightMapOverrides(RenderObject_Mesh& object, const Map<String, String>& overrides);
    // A different map is stored and the next preparation rebuilds the light groups.
    static void SetLightingGroups(RenderObject_Mesh& object, const Map<Symbol, Symbol>& groups);
    // Whether a group the object's light-group instances name holds light.
    static bool IsLitBy(RenderObject_Mesh& object, LightInstance* light);

    // ---- render lists

    // The object's render instances for one pass of one view: culling, skeleton, light
    // refresh, the camera, object and screen blocks shared by every instance, the
    // motion-blur history (main pass only), then every visible mesh instance.
    static void AddToRenderLists(RenderObject_Mesh& object, RenderPassContext& pass);
    // One mesh instance: each triangle set of its mesh through AddTriangleSet.
    static void AddMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance, RenderPassContext& pass,
                                const float (&planes)[6][4], const RenderInstance& templ, float depth,
                                SkeletonInstance* skeleton, bool motionBlur);
    // One triangle set: refreshes its dirty blocks and render state and pushes one instance
    // per list the pass flags ask for. False when culled, hidden or skipped.
    static bool AddTriangleSet(RenderObject_Mesh& object, uint32_t passFlags, RenderMeshInstance& instance,
                               const float (&planes)[6][4], const RenderInstance& templ, Camera* camera,
                               SkeletonInstance* skeleton, Matrix4** localPalettes, int32_t order, float depth,
                               const D3DMeshTriangleSet& set, RenderTriangleSetInstance& setInstance,
                               RenderInstanceLists& lists, bool renderingIntoTexture, bool motionBlur);
    // The shared skeleton's instance (by agent name) when it exists, else the one on the
    // object's own agent; null without either.
    static SkeletonInstance* GetSkeletonInstance(RenderObject_Mesh& object);
    // The animated box in world space: corners (x-,y-,z-), (x-,y-,z+), (x-,y+,z+), (x-,y+,z-),
    // then the same four with x+; centre their mean.
    static void GetShadowCasterBounds(RenderObject_Mesh& object, Vector3& centre, Vector3 (&corners)[8]);
    // Deletes the blocks the draw keeps for the instance's triangle sets.
    static void ReleaseTriangleSetBlocks(RenderMeshInstance& instance);

    // ---- animation targets

    // A value of classes 17-31 under controller joins the mixer of its slot on the diffuse
    // texture instance its name names (made on first use); false for another class or a
    // name no instance has.
    static bool AddTextureAnimation(RenderObject_Mesh& object, PlaybackController* controller,
                                    AnimationValueInterfaceBase* value);
    // A value of class 65 (positions) or 66 (normals) joins the first vertex animation of
    // each mesh instance with its name; false when none took it or for another class.
    static bool AddVertexAnimation(RenderObject_Mesh& object, PlaybackController* controller,
                                   AnimationValueInterfaceBase* value);
    // Writes the mixed texture values into the diffuse instances; a float slot marks 0x02.
    static void ApplyTextureAnimations(RenderObject_Mesh& object);
    // Deletes an instance's texture mixers.
    static void ReleaseTextureAnimations(RenderTextureInstance& instance);
    // The slot of a texture value class (17-31), -1 for any other.
    static int32_t TextureAnimationSlot(uint32_t valueClass);

    // The one check of a mesh before its triangle sets index its textures and palettes: a
    // texture index at or past its kind's count becomes -1; a set whose bone-palette,
    // local-transform-palette or bone-data index lies outside the mesh is marked skipped.
    // Answers how many sets are skipped; the first fault not found before is reported on
    // "Render" naming the mesh. Safe on any mesh a read produced.
    static int32_t CheckMeshForDraw(D3DMesh& mesh);
};
