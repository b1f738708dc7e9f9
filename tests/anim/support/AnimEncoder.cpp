#include "anim/support/AnimEncoder.h"

#include <set>

#include "anim/Animation.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/support/StreamBytes.h"

namespace anmenc {

namespace {

// desc's record and those of every type its members name, each once.
void AddRecords(MetaStream& meta, MetaClassDescription* desc, std::set<MetaClassDescription*>& seen) {
    if (!desc || !seen.insert(desc).second) return;
    meta.AddVersionInfo(desc);
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember)
        AddRecords(meta, m->GetMemberClassDescription(), seen);
}

// The type of the values a class of animated value produces (what its load reads keys of).
MetaClassDescription* ValueTypeOf(MetaClassDescription* type) {
    void* object = type ? type->NewObject() : nullptr;
    if (!object) return nullptr;
    auto* value = static_cast<AnimationValueInterfaceBase*>(
        type->CastToBase(object, GetMetaClassDescription<AnimationValueInterfaceBase>()));
    MetaClassDescription* valueType = value ? value->GetValueType() : nullptr;
    type->DeleteObject(object);
    return valueType;
}

} // namespace

uint32_t KeyDataTotal(const std::vector<StoredValue>& values) {
    uint32_t offset = 0, total = 0;
    for (const StoredValue& v : values) {
        offset = (offset + 31u) & ~31u;
        for (uint32_t piece : v.pieces) {
            offset += (piece + 3u) & ~3u;
            total = offset;
        }
    }
    return total;
}

std::vector<uint8_t> BlockContent(int32_t version, const std::vector<StoredValue>& values, const Damage& damage) {
    // Runs of values of one type, in list order.
    struct Run {
        MetaClassDescription* type;
        uint16_t param;
        std::vector<const StoredValue*> values;
    };
    std::vector<Run> runs;
    for (const StoredValue& v : values) {
        if (runs.empty() || runs.back().type != v.type) runs.push_back({v.type, v.param, {}});
        runs.back().values.push_back(&v);
    }
    auto typeHash = [&](MetaClassDescription* type) {
        return damage.typeSymbol ? *damage.typeSymbol : type->GetNameSymbol().GetCRC();
    };
    ByteBuilder b;
    b.U32(damage.count ? *damage.count : uint32_t(values.size()));
    if (version == 4) {
        b.U32(damage.keyDataSize ? *damage.keyDataSize : KeyDataTotal(values)).U32(uint32_t(runs.size()));
        for (const Run& r : runs) {
            const uint16_t count = uint16_t(r.values.size());
            b.U64(typeHash(r.type)).Bytes({uint8_t(count), uint8_t(count >> 8), uint8_t(r.param), uint8_t(r.param >> 8)});
        }
        for (const Run& r : runs)
            for (const StoredValue* v : r.values) b.Bytes(v->bytes);
    } else {
        b.U32(uint32_t(runs.size()));
        for (const Run& r : runs) {
            if (version == 0) b.Str(damage.typeName ? *damage.typeName : std::string(r.type->GetTypeName().c_str()));
            else b.U64(typeHash(r.type));
            b.U32(uint32_t(r.values.size()));
            for (const StoredValue* v : r.values) b.Bytes(v->bytes);
        }
    }
    if (version >= 3)
        for (const StoredValue& v : values) b.U32(v.flags);
    if (version >= 2) {
        b.Bytes({uint8_t(damage.namesOmitted), uint8_t(damage.namesOmitted >> 8)});
        if (damage.namesOmitted == 0)
            for (const StoredValue& v : values) b.U64(v.name.GetCRC());
    }
    return b.Get();
}

namespace {

// The header's members through the generic serialiser (the installed one writes version 4),
// then content as the value block.
bool WriteAnimationHeaderAndBlock(MetaStream& meta, const Header& header, const std::vector<uint8_t>& content) {
    Animation a;
    a.mVersion = header.version;
    a.mFlags.mFlags = header.flags;
    a.mName = header.name;
    a.mLength = header.length;
    a.mAdditiveMask = header.additiveMask;
    return Meta::MetaOperation_Serialize(&a, GetMetaClassDescription<Animation>(), nullptr, &meta) != eMetaOp_Fail &&
           meta.BeginBlock() &&
           (content.empty() || meta.SerializeBytes(const_cast<uint8_t*>(content.data()), uint32_t(content.size()))) &&
           meta.EndBlock();
}

} // namespace

std::vector<uint8_t> EncodeAnimation(const Header& header, const std::vector<StoredValue>& values,
                                     const Damage& damage) {
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    if (!meta.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    const std::vector<uint8_t> content = damage.block ? *damage.block : BlockContent(header.version, values, damage);
    if (!WriteAnimationHeaderAndBlock(meta, header, content)) return {};
    std::set<MetaClassDescription*> seen;
    for (const StoredValue& v : values) {
        AddRecords(meta, v.type, seen);
        AddRecords(meta, ValueTypeOf(v.type), seen);
        for (MetaClassDescription* d : v.records) AddRecords(meta, d, seen);
    }
    if (!meta.Close()) return {};
    return BytesOf(out);
}

bool WriteMembersWithAnimation(MetaStream& meta, void* obj, MetaClassDescription* desc, const Header& header,
                               const std::vector<StoredValue>& values) {
    MetaClassDescription* animDesc = GetMetaClassDescription<Animation>();
    meta.AddVersionInfo(desc);
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        const uint32_t flags = m->mFlags | (md ? md->mFlags : 0);
        if (!md || (flags & MetaFlag_NotSerialized)) continue;
        const bool block = !(flags & MetaFlag_NoBlock);
        if (block && !meta.BeginBlock()) return false;
        if (md == animDesc) {
            if (!WriteAnimationHeaderAndBlock(meta, header, BlockContent(header.version, values))) return false;
        } else if (Meta::PerformOperation(static_cast<uint8_t*>(obj) + m->mOffset, md, m, MetaOperation_Serialize,
                                          &meta) == eMetaOp_Fail) {
            return false;
        }
        if (block && !meta.EndBlock()) return false;
    }
    std::set<MetaClassDescription*> seen;
    for (const StoredValue& v : values) {
        AddRecords(meta, v.type, seen);
        AddRecords(meta, ValueTypeOf(v.type), seen);
        for (MetaClassDescription* d : v.records) AddRecords(meta, d, seen);
    }
    return true;
}

std::vector<uint8_t> StoredFormOf(void* obj, MetaClassDescription* desc) {
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    if (Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &w) == eMetaOp_Fail) return {};
    return w.mBytes;
}

uint32_t ByteCountPayload(const std::vector<uint8_t>& withCount) {
    if (withCount.empty()) return 0;
    if (withCount[0] != 255) return withCount[0];
    return withCount.size() < 3 ? 0 : uint32_t(withCount[1]) | uint32_t(withCount[2]) << 8;
}

} // namespace anmenc
