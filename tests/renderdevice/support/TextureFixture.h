#pragma once
// A fake Direct3D device made through the render device, the asynchronous stream manager,
// an object cache over a memory location, and helpers for stored textures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/FakeDirect3D9.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderDevice.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceLogicalRegistry.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ResourceAddressResolver.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "support/MemoryLocation.h"

namespace texturetest {

namespace d3d = plat::d3d9;

// The sections of a version-5 stream: main and asynchronous.
struct Sections {
    std::vector<uint8_t> main, async;
};

inline uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline Sections SplitStream(const std::vector<uint8_t>& all) {
    Sections s;
    if (all.size() < 20) return s;
    const uint32_t mainSize = Le32(&all[4]), debugSize = Le32(&all[8]), asyncSize = Le32(&all[12]);
    const size_t start = 20 + size_t(Le32(&all[16])) * 12;
    if (start + mainSize + debugSize + asyncSize > all.size()) return s;
    s.main.assign(all.begin() + long(start), all.begin() + long(start + mainSize));
    const size_t async = start + mainSize + debugSize;
    s.async.assign(all.begin() + long(async), all.begin() + long(async + asyncSize));
    return s;
}

// A version-5 stream of the two sections, no version records; or a version-4 stream of
// one section holding both, one after the other.
inline std::vector<uint8_t> JoinStream(const Sections& s, bool version5 = true) {
    ByteBuilder b;
    if (version5) {
        b.U32(MetaStream::kTagVersion5).U32(uint32_t(s.main.size())).U32(0).U32(uint32_t(s.async.size())).U32(0);
        b.Bytes(s.main).Bytes(s.async);
    } else {
        b.U32(MakeMetaStreamTag('M', 'S', 'V', '4')).U32(uint32_t(s.main.size() + s.async.size())).U32(0);
        b.Bytes(s.main).Bytes(s.async);
    }
    return b.Get();
}

inline int WriteTexture(K3Texture& t, std::vector<uint8_t>& out) {
    MetaStream meta;
    Ptr<DataStream> stream = EmptyStream();
    EXPECT_TRUE(meta.Open(stream, MetaStreamInterface::eMode_Write, 0));
    const int answer = Meta::PerformOperation(&t, GetMetaClassDescription<K3Texture>(), nullptr,
                                              MetaOperation_Serialize, &meta);
    EXPECT_TRUE(meta.Close());
    out = BytesOf(stream);
    return answer;
}

// Reads t from a whole stream (version records not checked); the operation's answer and
// the stream's flags after it.
inline int ReadTexture(K3Texture& t, const std::vector<uint8_t>& bytes, uint32_t* flags = nullptr) {
    MetaStream meta;
    if (!meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0)) return -1;
    meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    const int answer =
        Meta::PerformOperation(&t, GetMetaClassDescription<K3Texture>(), nullptr, MetaOperation_Serialize, &meta);
    if (flags) *flags = meta.GetStreamFlags();
    return answer;
}

// Fills every level of t with bytes that tell the level and position apart.
inline void FillLevels(K3Texture& t) {
    for (uint32_t level = 0; level < t.mNumMipLevels; ++level) {
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, int32_t(level), false, true));
        ASSERT_NE(bits, nullptr) << level;
        const uint32_t rowBytes = (lock.mBitsPerBlock * lock.mBlocksAcross + 7) / 8;
        for (uint32_t r = 0; r < lock.mBlocksDown; ++r)
            for (uint32_t i = 0; i < rowBytes; ++i) bits[r * uint32_t(lock.mPitch) + i] = uint8_t(level * 64 + r * 8 + i);
        t.UnlockAndClear(lock);
    }
}

// The rows of a level as stored (row bytes each), read through a lock (with the contents
// read back when the lock converts, as a loading lock does).
inline std::vector<uint8_t> LevelBytes(K3Texture& t, int32_t level, int32_t format = -1) {
    K3TextureLock lock;
    auto* bits = static_cast<const uint8_t*>(t.Lock(lock, format, level, format != -1, false));
    std::vector<uint8_t> out;
    if (!bits) return out;
    const uint32_t rowBytes = (lock.mBitsPerBlock * lock.mBlocksAcross + 7) / 8;
    for (uint32_t r = 0; r < lock.mBlocksDown; ++r)
        out.insert(out.end(), bits + r * uint32_t(lock.mPitch), bits + r * uint32_t(lock.mPitch) + rowBytes);
    t.UnlockAndClear(lock);
    return out;
}

class TextureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicMetaClasses();
        RegisterValueTypeMetaClasses();
        K3Texture::RegisterDescription();
        ASSERT_TRUE(CreateEngineConsole(false));
        ResourceLogicalLocation::InitializeRegistry();
        mGame = new test::MemoryLocation("Game", "/mem/game/");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mGame)));
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        MakeDevice(d3d::FakeProfile::Capable());
    }
    void TearDown() override {
        test::TearDownResourceRuntime(mCache);
        RenderDevice::ResetForTest();
        d3d::SetBackend(nullptr);
        DestroyEngineConsole();
    }
    void MakeDevice(const d3d::FakeProfile& profile) {
        RenderDevice::ResetForTest();
        mBackend = std::make_unique<d3d::FakeBackend>(profile);
        d3d::SetBackend(mBackend.get());
        RenderDevice::Hooks hooks;
        static PropertySet* sPrefs = nullptr;
        sPrefs = &mPrefs;
        hooks.getPreferences = [] { return sPrefs; };
        RenderDevice::SetHooks(hooks);
        mPrefs.SetKeyValue(Symbol("Windowed"), true, true);
        mPrefs.SetKeyValue(Symbol("Window Size"), Vector2(800, 450), true);
        PropertySet::ProcessPendingChanges();
        ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
        // These tests count the device objects and calls they make themselves.
        BuiltInRenderResources::Release();
        State().calls.clear();
    }
    d3d::FakeState& State() { return mBackend->State(); }
    int Count(const std::string& prefix) { return int(State().CallsStartingWith(prefix).size()); }
    // A texture made on the device with distinct bytes in every level.
    static void MakeFilled(K3Texture& t, int32_t format, int32_t w, int32_t h, int32_t levels) {
        K3TextureDesc desc;
        desc.mFormat = format;
        desc.mWidth = w;
        desc.mHeight = h;
        desc.mNumMips = levels;
        ASSERT_TRUE(t.CreateFromDescription(desc));
        FillLevels(t);
    }
    // The stored stream of such a texture.
    static std::vector<uint8_t> StoredTexture(int32_t format, int32_t w, int32_t h, int32_t levels,
                                              int32_t type = eTxStandard) {
        K3Texture t;
        MakeFilled(t, format, w, h, levels);
        t.mType = type;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(WriteTexture(t, bytes), eMetaOp_Succeed);
        return bytes;
    }

    PropertySet mPrefs;
    std::unique_ptr<d3d::FakeBackend> mBackend;
    int mWindowTag = 0;
    test::MemoryLocation* mGame = nullptr;
    ObjCacheMgr* mCache = nullptr;
};

} // namespace texturetest
