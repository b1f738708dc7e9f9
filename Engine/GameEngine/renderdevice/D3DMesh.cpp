#include "renderdevice/D3DMesh.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/FunctionBase.h"
#include "core/ThreadScratch.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/ValueTypes.h"
#include "resource/HandleObjectInfo.h"
#include "resource/EnumPlatformType.h"
#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"
#include "renderdevice/MeshDevice.h"

namespace {

using Routine = MeshDevice::StreamRoutine;

// One row of the stream sections, in stored order: the stream's bit, its place, its data
// routine (and coordinate set), the kind a read gives it (0: as stored) and the single
// component a mesh stored below version 10 gives it (count 0: none).
struct StreamRow {
    uint32_t mFlag;
    int32_t mStream;
    Routine mRoutine;
    int32_t mUVSet;
    int32_t mKind;
    int32_t mLegacySlot;
    uint32_t mLegacyCount;
    int32_t mLegacyType;
};

constexpr int32_t kFloat = K3VertexComponent::eVTypeFloat;
constexpr int32_t kU8N = K3VertexComponent::eVTypeU8N;
constexpr int32_t kU8 = K3VertexComponent::eVTypeU8;

constexpr StreamRow kStreamRows[D3DMesh::kStreamCount] = {
    {D3DMesh::eHasPosStream, D3DMesh::ePosStream, Routine::ePositions, 0, 1, 0, 3, kFloat},
    {D3DMesh::eHasNormStream, D3DMesh::eNormStream, Routine::eNormals, 0, 2, 2, 3, kFloat},
    {D3DMesh::eHasBlendWeightStream, D3DMesh::eBlendWeightStream, Routine::eBlendWeights, 0, 4, 3, 3, kFloat},
    {D3DMesh::eHasBlendIdxStream, D3DMesh::eBlendIdxStream, Routine::ePlain, 0, 5, 4, 4, kU8},
    {D3DMesh::eHasUV1Stream, D3DMesh::eUV1Stream, Routine::eUVs, 0, 3, 1, 2, kFloat},
    {D3DMesh::eHasUV2Stream, D3DMesh::eUV2Stream, Routine::eUVs, 1, 3, 9, 2, kFloat},
    {D3DMesh::eHasUV3Stream, D3DMesh::eUV3Stream, Routine::eUVs, 0, 3, 10, 2, kFloat},
    {D3DMesh::eHasUV4Stream, D3DMesh::eUV4Stream, Routine::eUVs, 0, 3, 11, 2, kFloat},
    {D3DMesh::eHasTangentStream, D3DMesh::eTangentStream, Routine::eNormals, 0, 2, 7, 3, kFloat},
    {D3DMesh::eHasColorStream, D3DMesh::eColorStream, Routine::ePlain, 0, 6, 5, 4, kU8N},
    {D3DMesh::eHasSmoothNormStream, D3DMesh::eSmoothNormStream, Routine::ePlain, 0, 2, 8, 3, kFloat},
    {D3DMesh::eHasColor2Stream, D3DMesh::eColor2Stream, Routine::ePlain, 0, 0, 0, 0, 0},
    {D3DMesh::eHasInterleavedStream, D3DMesh::eInterleavedStream, Routine::ePlain, 0, 0, 0, 0, 0},
    {D3DMesh::eHasSoftwareSkinningStream, D3DMesh::eSoftwareSkinningStream, Routine::ePlain, 0, 0, 0, 0, 0},
};

// The stored tables of meshes below version 10 mean nothing: the row's one component is
// the whole layout (rows without one keep theirs).
void GiveLegacyComponent(const StreamRow& row, K3VertexBuffer& buffer) {
    if (!row.mLegacyCount) return;
    for (K3VertexComponent& component : buffer.mVertexComponents) component = K3VertexComponent();
    buffer.SetComponent(row.mLegacySlot, 0, row.mLegacyCount, row.mLegacyType);
}

// The stream whose own slot is slot (the slot column of the stream table), per slot.
constexpr int32_t kMeshStreamOfSlot[K3VertexBuffer::kComponentSlots] = {
    D3DMesh::ePosStream,      D3DMesh::eUV1Stream,         D3DMesh::eNormStream, D3DMesh::eBlendWeightStream,
    D3DMesh::eBlendIdxStream, D3DMesh::eColorStream,       D3DMesh::eColor2Stream, D3DMesh::eTangentStream,
    D3DMesh::eSmoothNormStream, D3DMesh::eUV2Stream,       D3DMesh::eUV3Stream,  D3DMesh::eUV4Stream,
};

// Per texture kind: the coordinate slot it reads (-1: none) and the texture type it is
// drawn as (K3Texture's eTxStandard, eTxLightmapHDR, eTxNormalMap, eTxEnvMap, ...).
struct MeshTextureKindRow {
    int32_t mUVSlot;
    int32_t mTextureType;
};
constexpr MeshTextureKindRow kMeshTextureKinds[D3DMesh::kTextureKindCount] = {
    {K3VertexBuffer::eSlotUV1, 15}, {K3VertexBuffer::eSlotUV2, 10}, {K3VertexBuffer::eSlotUV1, 3},
    {-1, 12},                       {K3VertexBuffer::eSlotUV3, 8},  {K3VertexBuffer::eSlotUV3, 3},
    {K3VertexBuffer::eSlotUV1, 13}, {K3VertexBuffer::eSlotUV1, 7},  {-1, 14},
    {K3VertexBuffer::eSlotUV1, 16}, {K3VertexBuffer::eSlotUV4, 9},
};

// ---- whole-copy checks: a copy is whole when every block a copy needs was had ----

template <class T> bool IsWholeElement(const T&, const T&) { return true; }
bool IsWholeElement(const D3DMeshTriangleSet& copy, const D3DMeshTriangleSet& source);
bool IsWholeElement(const D3DMeshVertexAnimation& copy, const D3DMeshVertexAnimation& source) {
    return IsWholeCopy(copy, source);
}
bool IsWholeElement(const D3DMeshAnimatedVertexEntry& copy, const D3DMeshAnimatedVertexEntry& source) {
    return IsWholeCopy(copy, source);
}
template <class T, int32_t M> bool IsWholeElement(const DCArray<T, M>& copy, const DCArray<T, M>& source);

template <class T, int32_t M> bool IsWholeArray(const DCArray<T, M>& copy, const DCArray<T, M>& source) {
    if (copy.mSize != source.mSize || copy.mCapacity != std::max(source.mCapacity, 0)) return false;
    for (int32_t i = 0; i < source.mSize; ++i)
        if (!IsWholeElement(copy[i], source[i])) return false;
    return true;
}
template <class T, int32_t M> bool IsWholeElement(const DCArray<T, M>& copy, const DCArray<T, M>& source) {
    return IsWholeArray(copy, source);
}
bool IsWholeElement(const D3DMeshTriangleSet& copy, const D3DMeshTriangleSet& source) {
    return IsWholeArray(copy.mTriStrips, source.mTriStrips);
}

// A member returned to its state in a new mesh, giving back what it held.
template <class T> void Renew(T& member) {
    std::destroy_at(&member);
    std::construct_at(&member);
}

int LockOrUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int AttachMesh(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    GetMeshDevice().AttachToHandle(*static_cast<D3DMesh*>(obj), *static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

int SerializeMesh(void* obj, MetaClassDescription*, MetaMemberDescription* member, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<D3DMesh*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg), member);
}

int PreloadTextures(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* mesh = static_cast<D3DMesh*>(obj);
    if (!mesh) return eMetaOp_Fail;
    const float priority = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (const DCArray<D3DMeshTexture>& slot : mesh->mTextures)
        for (const D3DMeshTexture& texture : slot)
            if (HandleObjectInfo* record = texture.mName.GetHandleObjectInfo()) record->Preload(priority);
    return eMetaOp_Succeed;
}

} // namespace

D3DMesh::D3DMesh() = default;

D3DMesh::D3DMesh(const D3DMesh& o, bool* complete)
    : mName(o.mName), mPropertyKeyPrefix(o.mPropertyKeyPrefix), mVersion(o.mVersion), mFlags(o.mFlags),
      mTriangleStripState(o.mTriangleStripState), mAnimatedVertexCount(o.mAnimatedVertexCount),
      mBoundingBox(o.mBoundingBox), mBoundingSphere(o.mBoundingSphere), mDerivedLowerBound(o.mDerivedLowerBound),
      mDerivedUpperBound(o.mDerivedUpperBound), mhMeshProperties(o.mhMeshProperties),
      mpBasePositionSamples(o.mpBasePositionSamples), mpBaseNormalSamples(o.mpBaseNormalSamples),
      mTriangleSets(o.mTriangleSets), mTextures(o.mTextures), mVertexAnimations(o.mVertexAnimations),
      mBonePalettes(o.mBonePalettes), mLocalTransformPalettes(o.mLocalTransformPalettes),
      mSkinningData(o.mSkinningData), mBoneData(o.mBoneData), mDiffuseScale(o.mDiffuseScale),
      mLightMapScale(o.mLightMapScale), mShadowMapScale(o.mShadowMapScale), mDetailScale(o.mDetailScale),
      mToolAnimatedVertexEntries(o.mToolAnimatedVertexEntries), mToolProps(o.mToolProps) {
    // The buffers and release callbacks stay with the source: the device builds buffers
    // for a copy when it needs them.
    mToolAnimatedVertexGroupEntries.AssignEntries(o.mToolAnimatedVertexGroupEntries);
    const bool whole = IsWholeCopyOf(o);
    if (!whole) ResetToNew();
    if (complete) *complete = whole;
}

D3DMesh::~D3DMesh() { ReleaseBuffers(); }

uint32_t D3DMesh::StreamFlag(int32_t stream) {
    for (const StreamRow& row : kStreamRows)
        if (row.mStream == stream) return row.mFlag;
    return 0;
}

K3VertexBuffer* D3DMesh::GetVertexStream(int32_t stream) const {
    return stream >= 0 && stream < kStreamCount ? mpVertexStreams[stream] : nullptr;
}

int32_t D3DMesh::GetVertexCount() const {
    const K3VertexBuffer* from = mpVertexStreams[eInterleavedStream] ? mpVertexStreams[eInterleavedStream]
                                                                      : mpVertexStreams[ePosStream];
    return from ? std::max(from->mNumVerts, 0) : 0;
}

K3VertexBuffer* D3DMesh::GetVertexBufferForComponent(int32_t slot) const {
    if (slot < 0 || slot >= K3VertexBuffer::kComponentSlots) return nullptr;
    for (int32_t stream : {int32_t(eInterleavedStream), int32_t(eSoftwareSkinningStream), kMeshStreamOfSlot[slot]})
        if (mpVertexStreams[stream] && mpVertexStreams[stream]->HasComponent(slot)) return mpVertexStreams[stream];
    return nullptr;
}

K3VertexBuffer* D3DMesh::GetUVBufferForTextureKind(int32_t kind) const {
    if (kind < 0 || kind >= kTextureKindCount) return nullptr;
    return GetVertexBufferForComponent(kMeshTextureKinds[kind].mUVSlot);
}

bool D3DMesh::TextureKindUsesUV(int32_t kind) { return kind != eMeshTexEnvMap && kind != eMeshTexToonLookup; }

int32_t D3DMesh::GetTextureTypeForKind(int32_t kind) {
    return kind >= 0 && kind < kTextureKindCount ? kMeshTextureKinds[kind].mTextureType : 0;
}

D3DMesh::VertexAnimation* D3DMesh::FindVertexAnimation(Symbol name) {
    for (VertexAnimation& animation : mVertexAnimations)
        if (animation.mName == name) return &animation;
    return nullptr;
}

const D3DMesh::VertexAnimation* D3DMesh::FindVertexAnimation(Symbol name) const {
    return const_cast<D3DMesh*>(this)->FindVertexAnimation(name);
}

Symbol D3DMesh::GetPropertyKey(const char* key) const { return MakePropertyKey(mPropertyKeyPrefix, key); }

Symbol MakePropertyKey(Symbol prefix, const char* key) { return prefix.Concat(" - ").Concat(key); }

int32_t GetMaxBonesPerPalette(int32_t platform) { return platform == ePlatform_iPhone ? 28 : 64; }

void D3DMesh::SetIndexBuffer(K3IndexBuffer* buffer) {
    if (buffer == mpIndexBuffer) return;
    delete mpIndexBuffer;
    mpIndexBuffer = buffer;
}

void D3DMesh::SetVertexStream(int32_t stream, K3VertexBuffer* buffer) {
    if (stream < 0 || stream >= kStreamCount || buffer == mpVertexStreams[stream]) return;
    delete mpVertexStreams[stream];
    mpVertexStreams[stream] = buffer;
}

float D3DMesh::GetVertexAlpha(int32_t vertex) const { return GetMeshDevice().GetVertexAlpha(*this, vertex); }

float D3DMesh::GetAverageVertexAlpha() const { return GetMeshDevice().GetAverageVertexAlpha(*this); }

bool D3DMesh::ReadComponentAsFloats(K3VertexBuffer& buffer, float* dst, uint32_t strideBytes, int32_t limit,
                                    int32_t slot) {
    return GetMeshDevice().ReadComponentAsFloats(buffer, dst, strideBytes, limit, slot);
}

void D3DMesh::ReleaseBuffers() {
    mReleaseCallbacks.CallAll(this, GetMetaClassDescription<D3DMesh>());
    mReleaseCallbacks.DeleteAll();
    SetIndexBuffer(nullptr);
    for (int32_t i = 0; i < kStreamCount; ++i) SetVertexStream(i, nullptr);
}

bool D3DMesh::IsWholeCopyOf(const D3DMesh& o) const {
    if (!IsWholeArray(mTriangleSets, o.mTriangleSets) || !IsWholeArray(mVertexAnimations, o.mVertexAnimations) ||
        !IsWholeArray(mBonePalettes, o.mBonePalettes) ||
        !IsWholeArray(mLocalTransformPalettes, o.mLocalTransformPalettes) ||
        !IsWholeArray(mSkinningData, o.mSkinningData) || !IsWholeArray(mBoneData, o.mBoneData) ||
        !IsWholeArray(mToolAnimatedVertexEntries, o.mToolAnimatedVertexEntries))
        return false;
    for (int32_t kind = 0; kind < kTextureKindCount; ++kind)
        if (!IsWholeArray(mTextures[kind], o.mTextures[kind])) return false;
    return IsWholeCopy(mToolAnimatedVertexGroupEntries, o.mToolAnimatedVertexGroupEntries);
}

void D3DMesh::ResetToNew() {
    ReleaseBuffers();
    Renew(mToolProps);
    Renew(mToolAnimatedVertexGroupEntries);
    Renew(mToolAnimatedVertexEntries);
    mDiffuseScale = mLightMapScale = mShadowMapScale = mDetailScale = Vector2(1.0f, 1.0f);
    Renew(mBoneData);
    Renew(mSkinningData);
    Renew(mLocalTransformPalettes);
    Renew(mBonePalettes);
    Renew(mVertexAnimations);
    Renew(mTextures);
    Renew(mTriangleSets);
    mpBaseNormalSamples = nullptr;
    mpBasePositionSamples = nullptr;
    mhMeshProperties.Clear();
    mDerivedLowerBound = mDerivedUpperBound = 0.0f;
    mBoundingSphere = Sphere();
    mBoundingBox = BoundingBox();
    mAnimatedVertexCount = 0;
    mTriangleStripState = 1;
    mFlags = Flags{eIsManualSort};
    mVersion = 0;
    mPropertyKeyPrefix = Symbol();
    mName.clear();
    mName.shrink_to_fit();
}

void D3DMesh::UpdateDerivedBounds() {
    const Vector3& lo = mBoundingBox.mMin;
    const Vector3& hi = mBoundingBox.mMax;
    mDerivedLowerBound = std::min({lo.x, lo.y, std::min(lo.z, -0.5f)});
    mDerivedUpperBound = std::max({hi.x, hi.y, std::max(hi.z, 0.5f)});
}

bool D3DMesh::BuffersCanBeWritten() const {
    if (mpIndexBuffer && mpIndexBuffer->IsCompressed()) return false;
    for (const K3VertexBuffer* buffer : mpVertexStreams)
        if (buffer && (buffer->IsCompressed() || buffer->mUsage == K3VertexBuffer::eUsageDynamic)) return false;
    return true;
}

int D3DMesh::Serialize(MetaStreamInterface& s, MetaMemberDescription* member) {
    MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
    const bool writing = s.IsWrite();
    if (writing) {
        // A compressed or device-only buffer cannot be stored in step: refuse the whole
        // mesh rather than write a file whose sections cannot be read back.
        if (!BuffersCanBeWritten()) {
            Report("holds a compressed or dynamic buffer and is not written", s.GetName());
            return eMetaOp_Fail;
        }
        mVersion = kCurrentVersion;
        mFlags.Clear(eHasIndexBuffer);
        if (mpIndexBuffer) mFlags.Set(eHasIndexBuffer);
        for (const StreamRow& row : kStreamRows) {
            mFlags.Clear(row.mFlag);
            if (mpVertexStreams[row.mStream]) mFlags.Set(row.mFlag);
        }
    }
    const bool membersOk = Meta::MetaOperation_Serialize(this, desc, member, &s) != eMetaOp_Fail;
    UpdateDerivedBounds();
    if (!membersOk) {
        Report("members could not be stored; its buffer sections are skipped", s.GetName());
        return eMetaOp_Fail;
    }
    bool sectionsOk;
    {
        // What the data routines take from the thread's scratch lives only for the sections.
        ThreadScratch::ScopedMark scratch;
        sectionsOk = SerializeSections(s, mFlags.mFlags);
    }
    const bool finished = writing || FinishRead(s.GetName());
    return sectionsOk && finished ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool D3DMesh::SerializeSections(MetaStreamInterface& s, uint32_t flags) {
    MeshDevice& device = GetMeshDevice();
    const bool reading = s.IsRead();
    MetaClassDescription* indexDesc = GetMetaClassDescription<K3IndexBuffer>();
    MetaClassDescription* vertexDesc = GetMetaClassDescription<K3VertexBuffer>();

    void* indexScope = s.BeginAnonObject(nullptr);
    if ((flags & eHasIndexBuffer) && !mpIndexBuffer) mpIndexBuffer = device.NewIndexBuffer();
    bool ok = true;
    if (mpIndexBuffer) {
        ok = Meta::PerformOperation(mpIndexBuffer, indexDesc, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Fail &&
             device.SerializeIndexData(*mpIndexBuffer, s);
    }
    s.EndAnonObject(indexScope);
    if (!ok) {
        Report(reading ? "index data could not be read; the sections after it are skipped"
                       : "index data could not be written",
               s.GetName());
        return false;
    }

    void* streamScope = s.BeginAnonObject(nullptr);
    for (const StreamRow& row : kStreamRows) {
        K3VertexBuffer*& buffer = mpVertexStreams[row.mStream];
        if ((flags & row.mFlag) && !buffer) buffer = device.NewVertexBuffer();
        if (!buffer) continue;
        void* scope = s.BeginAnonObject(buffer);
        ok = Meta::PerformOperation(buffer, vertexDesc, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Fail;
        if (ok) {
            if (reading && row.mKind) buffer->mType = row.mKind;
            // The data is checked and converted against the layout: an old mesh's own one
            // must be in place before its data is read.
            if (reading && mVersion < kFirstVersionWithComponents) GiveLegacyComponent(row, *buffer);
            std::vector<float> references;
            const bool referenced = reading && buffer->IsCompressed() && row.mRoutine == Routine::eNormals;
            if (referenced)
                device.BuildReferenceDirections(*this,
                                                row.mStream == eTangentStream ? MeshDevice::ReferenceKind::eTangents
                                                                              : MeshDevice::ReferenceKind::eNormals,
                                                references);
            ok = device.SerializeVertexData(*buffer, row.mRoutine, row.mUVSet,
                                            references.empty() ? nullptr : references.data(), *this, s);
        }
        s.EndAnonObject(scope);
        if (!ok) {
            Report(reading ? "a vertex stream could not be read; the sections after it are skipped"
                           : "a vertex stream could not be written",
                   s.GetName());
            break;
        }
    }
    s.EndAnonObject(streamScope);
    return ok;
}


bool D3DMesh::FinishRead(const String& file) {
    MeshDevice& device = GetMeshDevice();
    device.CreateMeshProperties(*this);
    if (mAnimatedVertexCount <= 0) return true;
    // The rest samples are sized by mAnimatedVertexCount and filled from these streams: a
    // count beyond either would read past its vertices.
    for (K3VertexBuffer* from : {GetVertexBufferForComponent(K3VertexBuffer::eSlotPosition),
                                 GetVertexBufferForComponent(K3VertexBuffer::eSlotNormal)}) {
        if (!from) {
            Report(("animates " + std::to_string(mAnimatedVertexCount) +
                    " vertices without a position or normal stream to take them from; it is refused")
                       .c_str(),
                   file);
            return false;
        }
        if (mAnimatedVertexCount > from->mNumVerts) {
            Report(("animates " + std::to_string(mAnimatedVertexCount) + " vertices, more than the " +
                    std::to_string(from->mNumVerts) + " its streams hold; it is refused")
                       .c_str(),
                   file);
            return false;
        }
    }
    device.InitVertexAnimationSamples(*this);
    return true;
}

void D3DMesh::Report(const char* what, const String& file) const {
    if (ConsoleBase* console = GetEngineConsole()) {
        // The file's name first: a copied file keeps the name stored in it.
        String name = mName.empty() ? String("(unnamed)") : mName;
        if (!file.empty() && Symbol(file) != Symbol(mName))
            name = file + (mName.empty() ? String() : " (stored name " + mName + ")");
        const String text = "D3DMesh " + name + ": " + what + "\n";
        console->WriteMessage(1, "Render", text.c_str());
    }
}

void D3DMesh::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Lock, &LockOrUnlock);
    d.InstallOperation(MetaOperation_Unlock, &LockOrUnlock);
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachMesh);
    d.InstallOperation(MetaOperation_Serialize, &SerializeMesh);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadTextures);
    GE_META_MEMBER(d, D3DMesh, mName, 0);
    GE_META_MEMBER(d, D3DMesh, mVersion, 0);
    GE_META_MEMBER(d, D3DMesh, mFlags, MemberFlag_FlagNames)
        .AddFlagName("eHasIndexBuffer", eHasIndexBuffer)
        .AddFlagName("eHasPosStream", eHasPosStream)
        .AddFlagName("eHasNormStream", eHasNormStream)
        .AddFlagName("eHasSmoothNormStream", eHasSmoothNormStream)
        .AddFlagName("eHasBlendWeightStream", eHasBlendWeightStream)
        .AddFlagName("eHasBlendIdxStream", eHasBlendIdxStream)
        .AddFlagName("eHasUV1Stream", eHasUV1Stream)
        .AddFlagName("eHasUV2Stream", eHasUV2Stream)
        .AddFlagName("eHasUV3Stream", eHasUV3Stream)
        .AddFlagName("eHasUV4Stream", eHasUV4Stream)
        .AddFlagName("eHasTangentStream", eHasTangentStream)
        .AddFlagName("eHasColorStream", eHasColorStream)
        .AddFlagName("eHasVertexAnimation", eHasVertexAnimation)
        .AddFlagName("eTriangleSetsFixedUp", eTriangleSetsFixedUp)
        .AddFlagName("eHasZeroVertexAlpha", eHasZeroVertexAlpha)
        .AddFlagName("eIsManualSort", eIsManualSort)
        .AddFlagName("eHasInterleavedStream", eHasInterleavedStream)
        .AddFlagName("eHasSoftwareSkinningStream", eHasSoftwareSkinningStream)
        .AddFlagName("eDeformable", eDeformable);
    GE_META_MEMBER(d, D3DMesh, mBoundingBox, 0);
    GE_META_MEMBER(d, D3DMesh, mBoundingSphere, 0);
    GE_META_MEMBER(d, D3DMesh, mTriangleSets, 0);
    GE_META_MEMBER(d, D3DMesh, mVertexAnimations, 0);
    GE_META_MEMBER(d, D3DMesh, mBonePalettes, 0);
    GE_META_MEMBER(d, D3DMesh, mSkinningData, 0);
    GE_META_MEMBER(d, D3DMesh, mBoneData, 0);
    GE_META_MEMBER(d, D3DMesh, mLocalTransformPalettes, 0);
    GE_META_MEMBER(d, D3DMesh, mTriangleStripState, 0);
    GE_META_MEMBER(d, D3DMesh, mAnimatedVertexCount, 0);
    GE_META_MEMBER(d, D3DMesh, mTextures, 0);
    GE_META_MEMBER(d, D3DMesh, mDiffuseScale, 0);
    GE_META_MEMBER(d, D3DMesh, mLightMapScale, 0);
    GE_META_MEMBER(d, D3DMesh, mShadowMapScale, 0);
    GE_META_MEMBER(d, D3DMesh, mDetailScale, 0);
    GE_META_MEMBER(d, D3DMesh, mToolAnimatedVertexEntries, 0);
    GE_META_MEMBER(d, D3DMesh, mToolAnimatedVertexGroupEntries, 0);
    GE_META_MEMBER(d, D3DMesh, mToolProps, MemberFlag_NoEquivalence);
}
