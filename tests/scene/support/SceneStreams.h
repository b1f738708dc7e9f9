#pragma once
// Stored forms of single objects through the real meta streams, for the scene tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/StreamBytes.h"

namespace scenetest {

constexpr uint32_t kTagVersion4 = MakeMetaStreamTag('M', 'S', 'V', '4');

inline int Serialize(void* obj, MetaClassDescription* desc, MetaStreamInterface& s) {
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &s);
}

using ::MainSectionOf;
using ::ReadSection;
using ::StoredStream;

// The whole stored stream of obj: header, version records and sections.
inline std::vector<uint8_t> StreamBytesOf(void* obj, MetaClassDescription* desc) {
    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    EXPECT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Serialize(obj, desc, meta), eMetaOp_Succeed);
    EXPECT_TRUE(meta.Close());
    return BytesOf(out);
}

// Reads obj from a whole stored stream, version records checked unless asked not to; the
// operation's answer, 0 when the stream does not open.
inline int ReadStream(void* obj, MetaClassDescription* desc, const std::vector<uint8_t>& bytes,
                      bool skipVersionCheck = false) {
    MetaStream meta;
    if (!meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0)) return eMetaOp_Fail;
    if (skipVersionCheck)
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
