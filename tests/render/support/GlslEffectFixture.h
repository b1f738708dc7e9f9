#pragma once
// What the device-effect tests share: the effect fixture's fake device and console lines,
// entries of the project's variant type built in code, device vertex buffers with chosen
// components, and the recorded calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"
#include "render/support/EffectFixture.h"

namespace glsltest {

using namespace effecttest;

constexpr const char* kGlslVertexText = "void main() { gl_Position = vc[0]; }";
constexpr const char* kGlslFragmentText = "void main() { oC0 = pc[0]; }";

inline K3EffectBinaryDataGlsl::Pass GlslPass(std::vector<uint8_t> vertexIds, std::vector<uint8_t> fragmentIds,
                                             uint32_t needed = 0, uint32_t streamFlags = 0x1) {
    K3EffectBinaryDataGlsl::Pass p;
    p.mVertexProgram = kGlslVertexText;
    p.mFragmentProgram = kGlslFragmentText;
    p.mStreamFlags = streamFlags;
    p.mNeededInterface = needed;
    p.mVertexParameters = std::move(vertexIds);
    p.mFragmentParameters = std::move(fragmentIds);
    return p;
}

// A new entry from its description (a binary deletes it the same way).
inline K3EffectBinaryDataGlsl* NewGlslEntry(std::vector<K3EffectBinaryDataGlsl::Pass> passes, uint32_t variance = 0,
                                            int32_t platform = ePlatform_PC) {
    auto* e = static_cast<K3EffectBinaryDataGlsl*>(::GetMetaClassDescription<K3EffectBinaryDataGlsl>()->NewObject());
    e->mPlatform = platform;
    e->mVariance = variance;
    e->mPasses = std::move(passes);
    return e;
}

struct GlslComponent {
    int32_t slot;
    uint32_t offset, count;
    int32_t type;
};

class GlslEffectFixture : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        ResetEffectDeviceStateForTest();
    }
    void TearDown() override {
        for (K3EffectBinaryData* e : mEntries) e->GetMetaClassDescription()->DeleteObject(e->GetObjectPtr());
        EffectFixture::TearDown();
    }
    // The effect of an entry the fixture keeps; its lines are recorded from here on.
    std::unique_ptr<K3GlslEffect> Make(K3EffectBinaryDataGlsl* entry) {
        mEntries.push_back(entry);
        K3Effect* effect = entry->CreateEffect(mBinary);
        return std::unique_ptr<K3GlslEffect>(static_cast<K3GlslEffect*>(effect));
    }
    static void MakeVertexBuffer(K3VertexBuffer_D3D& vb, int32_t vertSize, std::initializer_list<GlslComponent> parts) {
        for (const GlslComponent& c : parts) vb.SetComponent(c.slot, c.offset, c.count, c.type);
        ASSERT_TRUE(vb.Create(4, vertSize, 1, K3VertexBuffer::eUsageStatic));
        ASSERT_NE(vb.GetDeviceBuffer(), nullptr);
    }
    void ClearCalls() { State().calls.clear(); }
    std::vector<std::string> Calls(const std::string& prefix) { return State().CallsStartingWith(prefix); }
    // The calls that start with any of the prefixes, in order.
    std::vector<std::string> CallsOf(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> out;
        for (const std::string& c : State().calls)
            for (const char* p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }

    K3EffectBinary mBinary{16, 0x5, 0};
    std::vector<K3EffectBinaryData*> mEntries;
};

} // namespace glsltest
