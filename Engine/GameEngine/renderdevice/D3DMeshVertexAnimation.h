#pragma once
// The records that group a mesh's animated vertices (docs/meshes.md):
//   D3DMesh::VertexAnimation              mName, mResourceGroupMembership, mStartIndex, mNumVertices
//   D3DMesh::AnimatedVertexEntry          mGroupName, mSubGroupName, mBufferIndices,
//                                         mResourceGroupMembership, mBufferOffset (-1)
//   D3DMesh::AnimatedVertexSubGroupEntry  mName, mResourceGroupMembership, mVertexIndices,
//                                         mVertexOffset (-1), mNumVertices (-1)
//   D3DMesh::AnimatedVertexGroupEntry     mName, mSubEntries, mVertexOffset (-1)
// Each has flags 0 and no operations: stored member by member in that order.
//
// Copies duplicate the maps entry by entry and give an index array the source's count and
// capacity, with storage only when the source has elements (a copy of an empty array that
// had reserved room keeps the capacity without storage). Assignment keeps an index array's
// storage when its capacity is at least the source's and leaves a record assigned to
// itself as it was. A node or block the heap refuses leaves that member empty; the mesh
// copy checks the whole copy and gives it up (D3DMesh).
#include <cstdint>

#include "core/Symbol.h"
#include "meta/DArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"

struct D3DMeshVertexAnimation {
    D3DMeshVertexAnimation() = default;
    D3DMeshVertexAnimation(const D3DMeshVertexAnimation& o);
    D3DMeshVertexAnimation& operator=(const D3DMeshVertexAnimation& o);

    Symbol mName;
    Map<Symbol, float> mResourceGroupMembership;
    int32_t mStartIndex = 0;  // every stored record sets both
    int32_t mNumVertices = 0;

    GE_META_CLASS("D3DMesh::VertexAnimation", 0);
};

struct D3DMeshAnimatedVertexEntry {
    D3DMeshAnimatedVertexEntry() = default;
    D3DMeshAnimatedVertexEntry(const D3DMeshAnimatedVertexEntry& o);
    D3DMeshAnimatedVertexEntry& operator=(const D3DMeshAnimatedVertexEntry& o);

    Symbol mGroupName;
    Symbol mSubGroupName;
    DArray<int32_t> mBufferIndices;
    Map<Symbol, float> mResourceGroupMembership;
    int32_t mBufferOffset = -1;

    GE_META_CLASS("D3DMesh::AnimatedVertexEntry", 0);
};

struct D3DMeshAnimatedVertexSubGroupEntry {
    D3DMeshAnimatedVertexSubGroupEntry() = default;
    D3DMeshAnimatedVertexSubGroupEntry(const D3DMeshAnimatedVertexSubGroupEntry& o);
    D3DMeshAnimatedVertexSubGroupEntry& operator=(const D3DMeshAnimatedVertexSubGroupEntry& o);

    Symbol mName;
    Map<Symbol, float> mResourceGroupMembership;
    DArray<int32_t> mVertexIndices;
    int32_t mVertexOffset = -1;
    int32_t mNumVertices = -1;

    GE_META_CLASS("D3DMesh::AnimatedVertexSubGroupEntry", 0);
};

struct D3DMeshAnimatedVertexGroupEntry {
    D3DMeshAnimatedVertexGroupEntry() = default;
    D3DMeshAnimatedVertexGroupEntry(const D3DMeshAnimatedVertexGroupEntry& o);
    D3DMeshAnimatedVertexGroupEntry& operator=(const D3DMeshAnimatedVertexGroupEntry& o);

    Symbol mName;
    Map<Symbol, D3DMeshAnimatedVertexSubGroupEntry> mSubEntries;
    int32_t mVertexOffset = -1;

    GE_META_CLASS("D3DMesh::AnimatedVertexGroupEntry", 0);
};

// Whether copy holds everything source does (every map entry and index array block a copy
// needs): false after the heap refused part of the copy.
bool IsWholeCopy(const D3DMeshVertexAnimation& copy, const D3DMeshVertexAnimation& source);
bool IsWholeCopy(const D3DMeshAnimatedVertexEntry& copy, const D3DMeshAnimatedVertexEntry& source);
bool IsWholeCopy(const D3DMeshAnimatedVertexSubGroupEntry& copy, const D3DMeshAnimatedVertexSubGroupEntry& source);
bool IsWholeCopy(const D3DMeshAnimatedVertexGroupEntry& copy, const D3DMeshAnimatedVertexGroupEntry& source);
bool IsWholeCopy(const Map<Symbol, D3DMeshAnimatedVertexGroupEntry>& copy,
                 const Map<Symbol, D3DMeshAnimatedVertexGroupEntry>& source);
