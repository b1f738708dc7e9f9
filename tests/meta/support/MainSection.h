#pragma once
// One object's main section in a binary meta stream: written alone, wrapped as a stored
// stream without version records, and read back from a hand-made section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSectionBytes.h"
#include "meta/support/StreamBytes.h"

// The main-section bytes of obj written alone into a version-5 binary stream.
inline std::vector<uint8_t> MainSectionOf(void* obj, MetaClassDescription* desc) {
    std::vector<uint8_t> section;
    EXPECT_TRUE(WriteMainSection(obj, desc, section));
    return section;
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

// Reads obj from a hand-made main section; the operation's answer. address names the
// stream (its resource Symbol).
inline int ReadSection(void* obj, MetaClassDescription* desc, const std::vector<uint8_t>& section,
                       uint32_t tag = MetaStream::kTagVersion5, Symbol address = Symbol()) {
    MetaStream meta;
    EXPECT_TRUE(meta.Open(StreamOf(StoredStream(section, tag)), MetaStreamInterface::eMode_Read, 0));
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    meta.SetAddressSymbol(address);
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &meta);
}
