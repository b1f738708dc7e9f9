#pragma once
// Mesh agents in a scene over the fake device (MeshRenderWorld) plus effects whose one pass
// reads chosen parameter ids, with the constants they were sent read back from the shadow
// banks. Poison writes a marker into every id first, so a value still holding it was not
// sent. Lights are made without an agent (placed by their cached transform) or as light
// agents of the light module.
#include <cmath>
#include <memory>
#include <vector>

#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

namespace littest {

constexpr float kLitPoison = 777.0f;

class LitEffectWorld : public meshrendertest::MeshRenderWorld {
protected:
    void SetUp() override {
        MeshRenderWorld::SetUp();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        ResetEffectDeviceStateForTest();
        mQuality = GetEffectQuality();
        ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);
    }
    void TearDown() override {
        SetEffectQuality(mQuality);
        mEffects.clear();
        for (K3EffectBinaryData* e : mEntries) e->GetMetaClassDescription()->DeleteObject(e->GetObjectPtr());
        mEntries.clear();
        mLights.clear();
        MeshRenderWorld::TearDown();
    }

    // An effect whose one pass reads ids as vertex constants and texture ids as samplers
    // (in id order); the pass is begun.
    K3GlslEffect& Effect(std::vector<uint8_t> ids, std::vector<uint8_t> textures = {}) {
        K3EffectBinaryDataGlsl::Pass pass;
        pass.mVertexProgram = "void main() { gl_Position = vc[0]; }";
        pass.mFragmentProgram = "void main() { oC0 = pc[0]; }";
        pass.mStreamFlags = 0x1;
        pass.mVertexParameters = ids;
        pass.mFragmentParameters = textures;
        auto* entry =
            static_cast<K3EffectBinaryDataGlsl*>(::GetMetaClassDescription<K3EffectBinaryDataGlsl>()->NewObject());
        entry->mPlatform = ePlatform_PC;
        entry->mPasses.push_back(std::move(pass));
        mEntries.push_back(entry);
        mEffects.emplace_back(static_cast<K3GlslEffect*>(entry->CreateEffect(mBinary)));
        mEffects.back()->BeginPass(0);
        mIds = std::move(ids);
        return *mEffects.back();
    }
    const K3EffectParameters& Used(K3GlslEffect& effect) { return effect.GetPass(0)->mUsedParameters; }

    // Register index of id (arrays: the element).
    static std::vector<float> Reg(int32_t id, int32_t index = 0) {
        const float* r = GetEffectConstantBanks().mVertex[EffectFixedRegister(id) + index];
        return std::vector<float>(r, r + 4);
    }
    static bool Sent(int32_t id) { return Reg(id)[0] != kLitPoison; }
    // Registers of an id: the SH arrays hold 3 and 5 vectors.
    static int32_t RegCount(int32_t id) { return id == 156 ? 3 : id == 157 ? 5 : 1; }
    // The marker in every register of the last effect's ids.
    void Poison(K3GlslEffect& effect) {
        const float v[8][4] = {{kLitPoison, kLitPoison, kLitPoison, kLitPoison}, {kLitPoison, kLitPoison, kLitPoison, kLitPoison},
                               {kLitPoison, kLitPoison, kLitPoison, kLitPoison}, {kLitPoison, kLitPoison, kLitPoison, kLitPoison},
                               {kLitPoison, kLitPoison, kLitPoison, kLitPoison}, {kLitPoison, kLitPoison, kLitPoison, kLitPoison},
                               {kLitPoison, kLitPoison, kLitPoison, kLitPoison}, {kLitPoison, kLitPoison, kLitPoison, kLitPoison}};
        for (uint8_t id : mIds) {
            if (RegCount(id) > 1)
                effect.SetVectorArrayParameter(id, RegCount(id), v);
            else
                effect.SetVectorParameter(id, v[0]);
        }
    }
    // Whether every register of the last effect's ids holds finite values.
    bool AllFinite() const {
        for (uint8_t id : mIds)
            for (int32_t i = 0; i < RegCount(id); ++i)
                for (float f : Reg(id, i))
                    if (!std::isfinite(f)) return false;
        return true;
    }

    // A white light of kind without an agent at p (range 1 to 5).
    LightInstance* Light(int32_t kind, const Vector3& p, const Color& colour = Color(1.0f, 1.0f, 1.0f, 1.0f)) {
        mLights.push_back(std::make_unique<LightInstance>(nullptr));
        LightInstance* l = mLights.back().get();
        l->mLightType.mLightType = kind;
        l->mColor = colour;
        l->mMinDistance = 1.0f;
        l->mMaxDistance = 5.0f;
        l->UpdateFinalColor();
        l->mCachedWorldTransform.mTrans = p;
        l->mbTransformDirty = false;
        return l;
    }

    // A texture with a device texture of w x h (one level), so that it binds.
    static void DeviceTexture(K3Texture& t, int32_t w, int32_t h) {
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = w;
        desc.mHeight = h;
        desc.mNumMips = 1;
        ASSERT_TRUE(t.CreateFromDescription(desc));
    }

    K3EffectBinary mBinary{16, 0x5, 0};
    std::vector<K3EffectBinaryData*> mEntries;
    std::vector<std::unique_ptr<K3GlslEffect>> mEffects;
    std::vector<uint8_t> mIds;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    int32_t mQuality = 0;
};

} // namespace littest
