#pragma once
// Stored forms of single objects through the real meta streams, for the scene tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"

namespace scenetest {

constexpr uint32_t kTagVersion4 = MakeMetaStreamTag('M', 'S', 'V', '4');

inline int Serialize(void* obj, MetaClassDescription* desc, MetaStreamInterface& s) {
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &s);
}

// The main-section bytes of obj written alone into a version-5 binary stream.
inline std::vector<uint8_t> MainSectionOf(void* obj, MetaClassDescription* desc) {
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    EXPECT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Serialize(obj, desc, meta), eMetaOp_Succeed);
    EXPECT_TRUE(meta.Close());
    const std::vector<uint8_t> all = BytesOf(out);
    if (all.size() < 20) return {};
    uint32_t mainSize, records;
    std::memcpy(&mainSize, all.data() + 4, 4);
    std::memcpy(&records, all.data() + 16, 4);
    const size_t start = 20 + size_t(records) * 12;
    if (start + mainSize > all.size()) return {};
    return {all.begin() + long(start), all.begin() + long(start + mainSize)};
}

// A stream of the given version holding section as its main section and no version
// records (the version check is skipped on reading).
inline std::vector<uint8_t> StoredStream(const std::vector<uint8_t>& section, uint32_t tag = MetaStream::kTagVersion5) {
    ByteBuilder b;
    b.U32(tag);
    if (tag == MetaStream::kTagVersion5) b.U32(uint32_t(section.size())).U32(0).U32(0);
    else b.U32(uint32_t(section.size()));
    b.U32(0).Bytes(section);
    return b.Get();
}

// Reads obj from a hand-made main section; the operation's answer.
inline int ReadSection(void* obj, MetaClassDescription* desc, const std::vector<uint8_t>& section,
                       uint32_t tag = MetaStream::kTagVersion5) {
    MetaStream meta;
    EXPECT_TRUE(meta.Open(StreamOf(StoredStream(section, tag)), MetaStreamInterface::eMode_Read, 0));
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Serialize(obj, desc, meta);
}

// obj written as a JSON document and read back into out.
inline void JsonRoundTrip(void* obj, void* out, MetaClassDescription* desc) {
    Ptr<DataStream> text = EmptyStream();
    {
        MetaStream_JSON w(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(w.Open(text, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Serialize(obj, desc, w), eMetaOp_Succeed);
        ASSERT_TRUE(w.Close());
    }
    MetaStream_JSON r(MetaStreamInterface::eMode_Read);
    ASSERT_TRUE(r.Open(StreamOf(BytesOf(text)), MetaStreamInterface::eMode_Read, 0)) << TextOf(text);
    EXPECT_EQ(Serialize(out, desc, r), eMetaOp_Succeed) << TextOf(text);
}

template <class T> bool Equivalent(T& a, T& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<T>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    return args.mbEqual;
}

template <class T> uint32_t Crc(T& v, uint32_t start = 0) {
    MetaObjectCrcArgs args;
    args.mCrc = start;
    EXPECT_EQ(Meta::PerformOperation(&v, GetMetaClassDescription<T>(), nullptr, MetaOperation_ObjectCrc, &args),
              eMetaOp_Succeed);
    return args.mCrc;
}

} // namespace scenetest
