#include "renderdevice/D3DMeshVertexAnimation.h"

#include <algorithm>

#include "meta/IntrinsicTypes.h"

namespace {

bool IsWholeIndexCopy(const DArray<int32_t>& copy, const DArray<int32_t>& source) {
    return copy.mSize == source.mSize && copy.mCapacity == std::max(source.mCapacity, source.mSize) &&
           (source.mSize <= 0 || copy.mpStorage);
}

template <class M> bool SameKeys(const M& copy, const M& source) {
    if (copy.size() != source.size()) return false;
    return std::equal(copy.begin(), copy.end(), source.begin(),
                      [](const auto& a, const auto& b) { return a.first == b.first; });
}

} // namespace

D3DMeshVertexAnimation::D3DMeshVertexAnimation(const D3DMeshVertexAnimation& o)
    : mName(o.mName), mStartIndex(o.mStartIndex), mNumVertices(o.mNumVertices) {
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
}

D3DMeshVertexAnimation& D3DMeshVertexAnimation::operator=(const D3DMeshVertexAnimation& o) {
    mName = o.mName;
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
    mStartIndex = o.mStartIndex;
    mNumVertices = o.mNumVertices;
    return *this;
}

D3DMeshAnimatedVertexEntry::D3DMeshAnimatedVertexEntry(const D3DMeshAnimatedVertexEntry& o)
    : mGroupName(o.mGroupName), mSubGroupName(o.mSubGroupName), mBufferOffset(o.mBufferOffset) {
    mBufferIndices.CopyAsRecord(o.mBufferIndices);
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
}

D3DMeshAnimatedVertexEntry& D3DMeshAnimatedVertexEntry::operator=(const D3DMeshAnimatedVertexEntry& o) {
    mGroupName = o.mGroupName;
    mSubGroupName = o.mSubGroupName;
    mBufferIndices.AssignAsRecord(o.mBufferIndices);
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
    mBufferOffset = o.mBufferOffset;
    return *this;
}

D3DMeshAnimatedVertexSubGroupEntry::D3DMeshAnimatedVertexSubGroupEntry(const D3DMeshAnimatedVertexSubGroupEntry& o)
    : mName(o.mName), mVertexOffset(o.mVertexOffset), mNumVertices(o.mNumVertices) {
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
    mVertexIndices.CopyAsRecord(o.mVertexIndices);
}

D3DMeshAnimatedVertexSubGroupEntry&
D3DMeshAnimatedVertexSubGroupEntry::operator=(const D3DMeshAnimatedVertexSubGroupEntry& o) {
    mName = o.mName;
    mResourceGroupMembership.AssignEntries(o.mResourceGroupMembership);
    mVertexIndices.AssignAsRecord(o.mVertexIndices);
    mVertexOffset = o.mVertexOffset;
    mNumVertices = o.mNumVertices;
    return *this;
}

D3DMeshAnimatedVertexGroupEntry::D3DMeshAnimatedVertexGroupEntry(const D3DMeshAnimatedVertexGroupEntry& o)
    : mName(o.mName), mVertexOffset(o.mVertexOffset) {
    mSubEntries.AssignEntries(o.mSubEntries);
}

D3DMeshAnimatedVertexGroupEntry& D3DMeshAnimatedVertexGroupEntry::operator=(const D3DMeshAnimatedVertexGroupEntry& o) {
    mName = o.mName;
    mSubEntries.AssignEntries(o.mSubEntries);
    mVertexOffset = o.mVertexOffset;
    return *this;
}

bool IsWholeCopy(const D3DMeshVertexAnimation& copy, const D3DMeshVertexAnimation& source) {
    return SameKeys(copy.mResourceGroupMembership, source.mResourceGroupMembership);
}

bool IsWholeCopy(const D3DMeshAnimatedVertexEntry& copy, const D3DMeshAnimatedVertexEntry& source) {
    return IsWholeIndexCopy(copy.mBufferIndices, source.mBufferIndices) &&
           SameKeys(copy.mResourceGroupMembership, source.mResourceGroupMembership);
}

bool IsWholeCopy(const D3DMeshAnimatedVertexSubGroupEntry& copy, const D3DMeshAnimatedVertexSubGroupEntry& source) {
    return IsWholeIndexCopy(copy.mVertexIndices, source.mVertexIndices) &&
           SameKeys(copy.mResourceGroupMembership, source.mResourceGroupMembership);
}

bool IsWholeCopy(const D3DMeshAnimatedVertexGroupEntry& copy, const D3DMeshAnimatedVertexGroupEntry& source) {
    if (!SameKeys(copy.mSubEntries, source.mSubEntries)) return false;
    return std::equal(copy.mSubEntries.begin(), copy.mSubEntries.end(), source.mSubEntries.begin(),
                      [](const auto& a, const auto& b) { return IsWholeCopy(a.second, b.second); });
}

bool IsWholeCopy(const Map<Symbol, D3DMeshAnimatedVertexGroupEntry>& copy,
                 const Map<Symbol, D3DMeshAnimatedVertexGroupEntry>& source) {
    if (!SameKeys(copy, source)) return false;
    return std::equal(copy.begin(), copy.end(), source.begin(),
                      [](const auto& a, const auto& b) { return IsWholeCopy(a.second, b.second); });
}

void D3DMeshVertexAnimation::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshVertexAnimation, mName, 0);
    GE_META_MEMBER(d, D3DMeshVertexAnimation, mResourceGroupMembership, 0);
    GE_META_MEMBER(d, D3DMeshVertexAnimation, mStartIndex, 0);
    GE_META_MEMBER(d, D3DMeshVertexAnimation, mNumVertices, 0);
}

void D3DMeshAnimatedVertexEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshAnimatedVertexEntry, mGroupName, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexEntry, mSubGroupName, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexEntry, mBufferIndices, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexEntry, mResourceGroupMembership, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexEntry, mBufferOffset, 0);
}

void D3DMeshAnimatedVertexSubGroupEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshAnimatedVertexSubGroupEntry, mName, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexSubGroupEntry, mResourceGroupMembership, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexSubGroupEntry, mVertexIndices, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexSubGroupEntry, mVertexOffset, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexSubGroupEntry, mNumVertices, 0);
}

void D3DMeshAnimatedVertexGroupEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshAnimatedVertexGroupEntry, mName, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexGroupEntry, mSubEntries, 0);
    GE_META_MEMBER(d, D3DMeshAnimatedVertexGroupEntry, mVertexOffset, 0);
}
