#pragma once
// What the renderer makes itself instead of loading: solid-colour textures, the default
// colour streams of meshes, the shared quad index buffer, unit geometry for debug drawing,
// the screen quads and the toon gradients; and handles to the five lookup textures and the
// default font it loads by fixed names. One process-wide object. The device creation fills
// it (Create), the device shutdown empties it (Release); other modules read the slots. Main
// thread only.
//
// Slots (vertex formats as in renderdevice/DynamicDrawData.h):
//   VB 0  colour, 65,535 vertices (or more, see GrowDefaultStreams): opaque black
//   VB 1  second colour, as many vertices: 1.0
//   VB 2  screen quad (x, y, u, v): (0,0,0,0) (0,1,0,1) (1,1,1,1) (1,0,1,0)
//   VB 3  clip quad (x, y, z, u, v, corner), half a pixel off for the render size
//   VB 4  unit cube, 8 corners;  VB 5 unit sphere, 11 rings of 21;  VB 6 arrow along +z, 14
//   VB 7  axis cross, 6 coloured vertices
//   IB 0  cube edges, 4 line strips of 4;  IB 1 cube faces, 36;  IB 2 sphere wire, 800
//   IB 3  the text object's 42 indices over 12 vertices;  IB 4 16,384 quads as 4q, 4q+1,
//         4q+2, 4q+2, 4q+3, 4q
//   VA 0 screen quad (VB 2), 1 clip quad (VB 3), 2 box lines (VB 4, IB 0), 3 box solid
//   (VB 4, IB 1), 4 sphere lines (VB 5, IB 2), 5 arrow (VB 6), 6 axis (VB 7)
#include <cstdint>
#include <map>

#include "renderdevice/FontType.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexArray.h"
#include "resource/Handle.h"

class BuiltInRenderResources {
public:
    enum VertexArrayIndex : int32_t {
        eVA_ScreenQuad = 0, eVA_ClipQuad, eVA_BoxLines, eVA_BoxSolid, eVA_SphereLines, eVA_Arrow, eVA_Axis,
        eVA_Count
    };
    enum VertexBufferIndex : int32_t {
        eVB_DefaultColor = 0, eVB_DefaultColor2, eVB_ScreenQuad, eVB_ClipQuad, eVB_Cube, eVB_Sphere, eVB_Arrow,
        eVB_Axis, eVB_Count
    };
    enum IndexBufferIndex : int32_t {
        eIB_CubeEdges = 0, eIB_CubeFaces, eIB_SphereLines, eIB_Text, eIB_Quads, eIB_Count
    };
    enum LookupIndex : int32_t {
        eLookup_BumpLightmap = 0, eLookup_Beckmann, eLookup_Random, eLookup_SmaaArea, eLookup_SmaaSearch,
        eLookup_Count
    };
    static constexpr int32_t kDefaultStreamVertices = 65535;
    static constexpr int32_t kQuadCount = 16384;
    static constexpr int32_t kToonWidth = 64;
    static constexpr const char* kLookupNames[eLookup_Count] = {
        "bumplightmap_lookup.d3dtx", "beckmann_lookup.d3dtx", "random_lookup.d3dtx", "smaa_area_lookup.d3dtx",
        "smaa_search_lookup.d3dtx"};
    static constexpr const char* kDefaultFontName = "default.font";

    // The one instance (never destroyed, so no handle outlives the cache's pools at exit;
    // Release empties it).
    static BuiltInRenderResources& Get();

    // Makes every resource not made yet (in a fixed order), then fills the two quads anew:
    // the clip quad follows the render size. At every device creation.
    static void Create();
    // Destroys the dynamic draw records, every buffer, array and texture made here (each
    // slot cleared before its object goes) and the toon textures, then clears the handles.
    // Safe to call when nothing was made.
    static void Release();
    // Clears the six handles only, so that the cache may unload their resources.
    static void ReleaseLookupHandles();

    // A mesh asks for its vertex count: VB 0 and VB 1 grow to hold at least that many
    // vertices, with the same contents, so that a mesh without colour streams has a colour
    // for every vertex. The largest count asked is kept for a creation after a device
    // reset; Release goes back to 65,535 (meshes bind the new buffers, and ask, anew).
    // False (nothing changes) for a count whose buffer would pass 2 GB, or a refused
    // device buffer.
    static bool GrowDefaultStreams(int32_t vertexCount);
    static int32_t GetDefaultStreamVertices();

    // The gradient of steps bands from (0.7, 0.7, 0.7, 1) to white, 64 x 1, clamped, named
    // "ToonTexture_<steps>"; made once per step count and kept until Release. Fewer than
    // one step: one band. Null when the device refuses the texture (tried again next call).
    static K3Texture* GetToonTexture(int32_t steps);

    // The lookup textures and the default font. Null when missing or not loadable; each
    // call then points its handle at the name again. A found record is stamped with the
    // cache frame and the render pass.
    static K3Texture* GetLookupTexture(int32_t lookup);
    static K3Texture* GetBumpLightmapLookupTexture() { return GetLookupTexture(eLookup_BumpLightmap); }
    static K3Texture* GetBeckmannLookupTexture() { return GetLookupTexture(eLookup_Beckmann); }
    static K3Texture* GetRandomLookupTexture() { return GetLookupTexture(eLookup_Random); }
    static K3Texture* GetSmaaAreaLookupTexture() { return GetLookupTexture(eLookup_SmaaArea); }
    static K3Texture* GetSmaaSearchLookupTexture() { return GetLookupTexture(eLookup_SmaaSearch); }
    static Font* GetDefaultFont();

    // Point a handle at the named resource's cache record (nothing is loaded).
    static void MakeTextureHandle(Handle<K3Texture>& handle, const char* name);
    static void MakeFontHandle(Handle<Font>& handle, const char* name);

    // Further built-in buffers: VB index of count position-only vertices, IB index of count
    // 16-bit indices, made (an existing object is made anew in place) and locked; null for
    // an index out of range or a failed step. The unlocks upload them.
    static void* CreateBuiltInVertexBuffer(int32_t index, int32_t count);
    static void* CreateBuiltInIndexBuffer(int32_t index, int32_t count);
    static bool UnlockBuiltInVertexBuffer(int32_t index);
    static bool UnlockBuiltInIndexBuffer(int32_t index);

    // Slots (null before the first creation and after Release).
    static K3VertexArray* GetVertexArray(int32_t index);
    static K3VertexBuffer_D3D* GetVertexBuffer(int32_t index);
    static K3IndexBuffer_D3D* GetIndexBuffer(int32_t index);
    static K3Texture* GetWhiteTexture() { return Get().mpWhiteTexture; }
    static K3Texture* GetBlackTexture() { return Get().mpBlackTexture; }
    static K3Texture* GetSpotLightWhiteTexture() { return Get().mpSpotLightWhiteTexture; }

    K3VertexArray* mpVertexArrays[eVA_Count] = {};
    K3VertexBuffer_D3D* mpVertexBuffers[eVB_Count] = {};
    K3IndexBuffer_D3D* mpIndexBuffers[eIB_Count] = {};
    K3Texture* mpWhiteTexture = nullptr;
    K3Texture* mpBlackTexture = nullptr;
    K3Texture* mpSpotLightWhiteTexture = nullptr;
    Handle<K3Texture> mhLookups[eLookup_Count];
    Handle<Font> mhDefaultFont;
    std::map<int32_t, K3Texture*> mToonTextures;

private:
    BuiltInRenderResources() = default;
    ~BuiltInRenderResources() = default;
    int32_t mDefaultStreamVertices = kDefaultStreamVertices;
};

// Direct3D result text for reports: "Unknown Error" for every result.
const char* GetDirect3DErrorText(int32_t result);
// Whether a Direct3D format is a depth format with stencil the engine samples: D24S8 (75),
// D24FS8 (83) and INTZ.
bool IsStencilDepthFormat(uint32_t format);
