#pragma once
// D3DMesh: the mesh resource ("d3dmesh"). Its reflected members (material batches, eleven
// texture slots, bone palettes, skinning, vertex animation records, scales, tool data) are
// followed in its stored form by the sections of its device buffers: an index buffer and
// up to fourteen vertex streams, each a header and its data, reached through the mesh
// device (renderdevice/MeshDevice.h). docs/meshes.md has the tables.
//
// Description "D3DMesh", extension "d3dmesh", flags 0x200000; operations 27 and 26 (lock,
// unlock: nothing, 1), 0 (attach to handle: the device's memory accounting), 20 (the
// serialiser below) and 54 (preloads the texture of every slot at the caller's priority).
//
// Serialiser:
// - Writing stores mVersion 13 and brings the buffer bits of mFlags in line with the
//   buffers held (other bits pass unchanged). A mesh holding a compressed buffer, or a
//   dynamic vertex buffer (whose header refuses to be written), is not written at all:
//   the answer is 0 before any byte.
// - Reading a set buffer bit without a buffer creates one and reads its header and data;
//   each vertex stream of the first eleven rows takes its kind; a mesh stored below
//   version 10 gives those streams their single legacy component as soon as the header
//   is read, so its data is checked and converted against that layout, never against
//   the stored table. Reading stops at the
//   first header or data the device cannot read (a compressed buffer the stand-in
//   refuses, a size beyond the stream), with a report, and answers 0; so do members that
//   cannot be read, before any section.
// - The index and stream sections run under a thread-scratch mark: what the device's data
//   routines take from the thread's scratch is given back when they end.
// - After reading: the device's mesh properties, then its rest samples when
//   mAnimatedVertexCount is above 0 and no larger than the vertex count of each stream
//   its samples come from; a larger count, or one without a position or normal stream to
//   come from, refuses the read with a report naming the mesh.
//
// Ownership: buffers and release callbacks belong to this mesh alone; the properties
// handle holds one reference and one lock, each sample buffer one reference, each texture
// handle one reference. A copy duplicates the arrays and records (keeping capacities),
// shares the counted parts and starts with no buffers and no release callbacks. When the
// heap refuses any block of a copy, everything the copy took is given back and it is left
// a new mesh (the two-argument constructor tells). Destruction first calls every release
// callback with (the mesh, the D3DMesh description), deletes the callbacks and the
// buffers, then destroys the members in reverse order.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/CallbackList.h"
#include "core/Sphere.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMeshPalettes.h"
#include "renderdevice/D3DMeshTexture.h"
#include "renderdevice/D3DMeshTriangleSet.h"
#include "renderdevice/D3DMeshVertexAnimation.h"
#include "renderdevice/K3VertexSampleDataBase.h"
#include "resource/ToolProps.h"

class FunctionBase;
class K3IndexBuffer;
class K3VertexBuffer;
class MetaStreamInterface;

// The Symbol of prefix's text + " - " + key (the CRC continued, so it equals the Symbol of
// the whole text): the name of a mesh or mesh-texture property key.
Symbol MakePropertyKey(Symbol prefix, const char* key);

// Bones a skinning palette may hold on platform (a PlatformType): 28 on the iPhone, else 64.
int32_t GetMaxBonesPerPalette(int32_t platform);

class D3DMesh {
public:
    using TriangleSet = D3DMeshTriangleSet;
    using Texture = D3DMeshTexture;
    using PaletteEntry = D3DMeshPaletteEntry;
    using LocalTransformEntry = D3DMeshLocalTransformEntry;
    using BoneEntry = D3DMeshBoneEntry;
    using SkinningEntry = D3DMeshSkinningEntry;
    using VertexAnimation = D3DMeshVertexAnimation;
    using AnimatedVertexEntry = D3DMeshAnimatedVertexEntry;
    using AnimatedVertexSubGroupEntry = D3DMeshAnimatedVertexSubGroupEntry;
    using AnimatedVertexGroupEntry = D3DMeshAnimatedVertexGroupEntry;

    enum : uint32_t {
        eHasIndexBuffer = 0x1,
        eHasPosStream = 0x2,
        eHasNormStream = 0x4,
        eHasSmoothNormStream = 0x8,
        eHasBlendWeightStream = 0x10,
        eHasBlendIdxStream = 0x20,
        eHasUV1Stream = 0x40,
        eHasUV2Stream = 0x80,
        eHasUV3Stream = 0x100,
        eHasUV4Stream = 0x200,
        eHasTangentStream = 0x400,
        eHasColorStream = 0x800,
        eHasColor2Stream = 0x1000, // unnamed in the description
        eHasVertexAnimation = 0x10000,
        eTriangleSetsFixedUp = 0x40000,
        eHasZeroVertexAlpha = 0x80000,
        eIsManualSort = 0x100000,
        eHasInterleavedStream = 0x200000,
        eHasSoftwareSkinningStream = 0x400000,
        eDeformable = 0x800000,
    };
    // The vertex streams, in the order of their flag bits (the order they are held in).
    enum Stream : int32_t {
        ePosStream,
        eNormStream,
        eSmoothNormStream,
        eBlendWeightStream,
        eBlendIdxStream,
        eUV1Stream,
        eUV2Stream,
        eUV3Stream,
        eUV4Stream,
        eTangentStream,
        eColorStream,
        eColor2Stream,
        eInterleavedStream,
        eSoftwareSkinningStream,
        kStreamCount,
    };
    static constexpr int32_t kTextureKindCount = 11;
    // Texture kinds: the index of mTextures and of a triangle set's mTxIndex.
    enum TextureKind : int32_t {
        eMeshTexDiffuse,
        eMeshTexLightmap,
        eMeshTexNormalMap,
        eMeshTexEnvMap,
        eMeshTexDetailMap,
        eMeshTexDetailNormalMap,
        eMeshTexSpecularColor,
        eMeshTexSubsurfaceScattering,
        eMeshTexToonLookup,
        eMeshTexOutlineDiscontinuity,
        eMeshTexStaticShadowMap,
    };
    // What every write stores in mVersion.
    static constexpr int32_t kCurrentVersion = 13;
    // Meshes stored below this version get the legacy component of each stream on reading.
    static constexpr int32_t kFirstVersionWithComponents = 10;

    // mFlags eIsManualSort, mTriangleStripState 1, the four scales (1, 1); everything else
    // empty, null or 0.
    D3DMesh();
    // The copy of the header comment; when the heap refuses a block the copy is a new mesh.
    D3DMesh(const D3DMesh& other) : D3DMesh(other, nullptr) {}
    // The same; *complete (when given) tells whether the copy is whole.
    D3DMesh(const D3DMesh& other, bool* complete);
    D3DMesh& operator=(const D3DMesh&) = delete;
    ~D3DMesh();

    // The buffer bit of stream (eHasPosStream for ePosStream, ...).
    static uint32_t StreamFlag(int32_t stream);

    K3IndexBuffer* GetIndexBuffer() const { return mpIndexBuffer; }
    K3VertexBuffer* GetVertexStream(int32_t stream) const;
    // Takes buffer over, deleting the one held before (null: none).
    void SetIndexBuffer(K3IndexBuffer* buffer);
    void SetVertexStream(int32_t stream, K3VertexBuffer* buffer);
    // mNumVerts of the interleaved stream when there is one, else of the position stream,
    // else 0 (a negative stored count counts as 0).
    int32_t GetVertexCount() const;
    // The buffer that carries component slot (0 .. 11): the interleaved stream, else the
    // software-skinning stream, else the slot's own stream, each only when that slot has a
    // type there; null when none does.
    K3VertexBuffer* GetVertexBufferForComponent(int32_t slot) const;
    bool HasVertexComponent(int32_t slot) const { return GetVertexBufferForComponent(slot) != nullptr; }
    // The buffer of the coordinates kind reads (UV1 slot 1, UV2 slot 9, UV3 slot 10, UV4
    // slot 11), found as above; null for the kinds without coordinates (environment map,
    // toon lookup) and for kinds outside 0 .. 10.
    K3VertexBuffer* GetUVBufferForTextureKind(int32_t kind) const;
    // False for the environment-map and toon-lookup kinds, true for every other value.
    static bool TextureKindUsesUV(int32_t kind);
    // The texture type (K3Texture's mType) a texture of kind is drawn as; 0 outside 0 .. 10.
    static int32_t GetTextureTypeForKind(int32_t kind);
    // The first vertex animation named name, or null.
    VertexAnimation* FindVertexAnimation(Symbol name);
    const VertexAnimation* FindVertexAnimation(Symbol name) const;
    // The mesh property key "<mPropertyKeyPrefix> - <key>".
    Symbol GetPropertyKey(const char* key) const;
    const Sphere& GetBoundingSphere() const { return mBoundingSphere; }
    const K3VertexSampleDataBasePtr& GetBasePositionSamples() const { return mpBasePositionSamples; }
    const K3VertexSampleDataBasePtr& GetBaseNormalSamples() const { return mpBaseNormalSamples; }

    // Appends a callback called (mesh, D3DMesh description) when the mesh gives up its
    // buffers; the mesh owns it. False (not kept) for null.
    bool AddReleaseCallback(FunctionBase* callback) { return mReleaseCallbacks.Add(callback); }
    // Deletes the first release callback equal to callback (the caller keeps callback);
    // false when none is.
    bool RemoveReleaseCallback(const FunctionBase& callback) { return mReleaseCallbacks.Remove(callback); }
    // Gives up the buffers (a device reset or an unload): calls and deletes the release
    // callbacks, then deletes every buffer.
    void ReleaseBuffers();
    const CallbackList& GetReleaseCallbacks() const { return mReleaseCallbacks; }

    // Vertex data through the mesh device (renderdevice/MeshDevice.h): the alpha of a vertex of
    // the colour stream (byte 3 / 255; 1.0 without colours), their mean (0 without
    // colours or vertices), and slot's elements of buffer's first vertices as floats.
    float GetVertexAlpha(int32_t vertex) const;
    float GetAverageVertexAlpha() const;
    static bool ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                                      int32_t slot);

    // The whole stored form (operation 20): 1, or 0 as the header comment says.
    int Serialize(MetaStreamInterface& stream, MetaMemberDescription* member);

    String mName;
    Symbol mPropertyKeyPrefix; // not stored: the device names the mesh's property keys with it
    int32_t mVersion = 0;
    Flags mFlags{eIsManualSort};
    int32_t mTriangleStripState = 1;
    int32_t mAnimatedVertexCount = 0;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    // Not stored: min(mMin.x, mMin.y, mMin.z, -0.5) and max(mMax.x, mMax.y, mMax.z, 0.5),
    // set by every read and write.
    float mDerivedLowerBound = 0.0f;
    float mDerivedUpperBound = 0.0f;
    HandleLock<PropertySet> mhMeshProperties;

private:
    K3IndexBuffer* mpIndexBuffer = nullptr;
    K3VertexBuffer* mpVertexStreams[kStreamCount] = {};

public:
    K3VertexSampleDataBasePtr mpBasePositionSamples;
    K3VertexSampleDataBasePtr mpBaseNormalSamples;
    DCArray<TriangleSet> mTriangleSets;
    SArray<DCArray<Texture>, kTextureKindCount> mTextures;
    DCArray<VertexAnimation> mVertexAnimations;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    DCArray<DCArray<LocalTransformEntry>> mLocalTransformPalettes;
    DCArray<SkinningEntry> mSkinningData;
    DCArray<BoneEntry> mBoneData;
    Vector2 mDiffuseScale{1.0f, 1.0f};
    Vector2 mLightMapScale{1.0f, 1.0f};
    Vector2 mShadowMapScale{1.0f, 1.0f};
    Vector2 mDetailScale{1.0f, 1.0f};

private:
    CallbackList mReleaseCallbacks;

public:
    DCArray<AnimatedVertexEntry> mToolAnimatedVertexEntries;
    Map<Symbol, AnimatedVertexGroupEntry> mToolAnimatedVertexGroupEntries;
    ToolProps mToolProps;

    GE_META_CLASS("D3DMesh", 0x200000);
    static constexpr const char* kMetaExtension = "d3dmesh";

private:
    // Whether every array, record and map of this copy holds what source's does.
    bool IsWholeCopyOf(const D3DMesh& source) const;
    // Gives back everything held and takes the values of a new mesh.
    void ResetToNew();
    void UpdateDerivedBounds();
    // Writing: false (nothing may be written) when a buffer could not be stored in step.
    bool BuffersCanBeWritten() const;
    // The index and stream sections; false when they stopped.
    bool SerializeSections(MetaStreamInterface& stream, uint32_t flags);
    // The steps after reading; false (the read is refused, with a report) for an animated
    // vertex count without source streams or beyond them.
    bool FinishRead(const String& file);
    // A "Render" line naming the mesh by file (the stream's name, when known and not the
    // stored name, which then follows it) and saying what is wrong.
    void Report(const char* what, const String& file = String()) const;
};
