#pragma once
// The texture fixture's device, cache and memory location, plus what the effect tests
// share: the test variant type (TestEffectEntry.h), stream helpers and the "Render" lines
// the console saw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/support/TestEffectEntry.h"
#include "renderdevice/support/TextureFixture.h"

namespace effecttest {

using namespace texturetest;

// The five header members and the entry count, as stored.
inline ByteBuilder BinaryHeader(uint32_t crc, int32_t version, int32_t type, uint32_t features, int32_t technique,
                                uint32_t count) {
    ByteBuilder b;
    b.U32(crc).U32(uint32_t(version)).U32(uint32_t(type)).U32(features).U32(uint32_t(technique)).U32(count);
    return b;
}

// One stored entry of the test type, in its block.
inline ByteBuilder TestEntryBlock(int32_t platform, uint32_t variance, int32_t bytes) {
    ByteBuilder entry;
    entry.Sym("TestEffectEntry").Block(ByteBuilder().U32(uint32_t(platform)).U32(variance)).U32(uint32_t(bytes));
    return ByteBuilder().Block(entry);
}

inline std::vector<uint8_t> Join(std::initializer_list<const ByteBuilder*> parts) {
    std::vector<uint8_t> out;
    for (const ByteBuilder* p : parts) out.insert(out.end(), p->Get().begin(), p->Get().end());
    return out;
}

inline int WriteBinary(K3EffectBinary& b, std::vector<uint8_t>& out) {
    MetaStream meta;
    Ptr<DataStream> stream = EmptyStream();
    EXPECT_TRUE(meta.Open(stream, MetaStreamInterface::eMode_Write, 0));
    const int answer =
        Meta::PerformOperation(&b, GetMetaClassDescription<K3EffectBinary>(), nullptr, MetaOperation_Serialize, &meta);
    EXPECT_TRUE(meta.Close());
    out = BytesOf(stream);
    return answer;
}

// Reads b from a main section made by hand (no version records, so none are checked).
inline int ReadBinary(K3EffectBinary& b, const std::vector<uint8_t>& main) {
    MetaStream meta;
    if (!meta.Open(StreamOf(JoinStream({main, {}})), MetaStreamInterface::eMode_Read, 0)) return -1;
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&b, GetMetaClassDescription<K3EffectBinary>(), nullptr, MetaOperation_Serialize,
                                  &meta);
}

struct SeenLine {
    int level;
    std::string channel, text;
};

class EffectFixture : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        gLives = EffectLives{};
        ::GetMetaClassDescription<TestEffectEntry>();
        ::GetMetaClassDescription<K3EffectBinaryDataHlsl_D3D>();
        GetEngineConsole()->AddLineCallback(&EffectFixture::Record, &mLines);
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        static_cast<std::vector<SeenLine>*>(context)->push_back({line.mLevel, line.mChannel, line.mText});
    }
    std::vector<SeenLine> RenderLines() const {
        std::vector<SeenLine> out;
        for (const SeenLine& l : mLines)
            if (l.channel == "Render") out.push_back(l);
        return out;
    }
    // A binary written by the engine, put into the game location under name.
    void PutBinary(const char* name, K3EffectBinary& b) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(WriteBinary(b, bytes), eMetaOp_Succeed);
        mGame->Put(name, bytes);
    }

    // A loadable binary for (type, features) with a plain and a clip-plane variant, under the
    // name the effect system asks for at the current quality.
    void PutTestEffect(int32_t type, uint32_t features) {
        K3EffectBinary b(type, features, 0);
        b.AddData(NewTestEntry(ePlatform_PC, 0, 10));
        b.AddData(NewTestEntry(ePlatform_PC, kEffectVarianceClipPlane, 10));
        std::string text = std::string(GetEffectTypeInfo(type)->mpName) + EffectFeatureSuffixText(features) +
                           EffectQualitySuffixText(GetEffectQuality()) + ".k3fxb";
        PutBinary(text.c_str(), b);
    }

    std::vector<SeenLine> mLines;
};

} // namespace effecttest
