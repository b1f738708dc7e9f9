#pragma once
// Precompiled effects ("k3fxb" resources). One binary holds the compiled variants of one
// effect type, feature word and quality, each for one platform and one variance key; at
// draw time it hands out a K3Effect for the draw's variance, made from the matching
// variant on first use and kept until the device objects are released. The effect
// manager turns a request into the binary's resource name. Main thread only.
//
// Variant types are reflected; a binary reads each entry through the type its stored
// Symbol names, so a new variant type only needs a description deriving from
// K3EffectBinaryData.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/ObjectId.h"
#include "meta/BinaryBuffer.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3RenderResource.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3SamplerStateBlock.h"
#include "resource/Handle.h"

class HandleObjectInfo;
class K3EffectBinary;
class MetaStreamInterface;

struct K3EffectDraw;

// A draw-ready effect, made by a variant for its binary, which owns it; its effect type
// and variance are fixed when it is made. The passes and everything that draws with them
// belong to the device effect (renderdevice/K3GlslEffect.h); an effect of this base type has
// none and draws nothing.
class K3Effect : public ListNode<K3Effect, 0> {
public:
    explicit K3Effect(K3EffectBinary* binary, int32_t effectType = 0, uint32_t variance = 0)
        : mpBinary(binary), mEffectType(effectType), mVariance(variance) {}
    K3Effect(const K3Effect&) = delete;
    K3Effect& operator=(const K3Effect&) = delete;
    virtual ~K3Effect() = default;

    K3EffectBinary* GetBinary() const { return mpBinary; }
    int32_t GetEffectType() const { return mEffectType; }
    uint32_t GetVariance() const { return mVariance; }
    // The effect's process-wide id: what sort keys order by (docs/object-ids.md).
    uint32_t GetObjectId() const { return mObjectId.Get(); }

    // How a draw loop uses an effect: for each pass BeginPass, Draw per draw, EndPass
    // (then ClearEffectParameterGroupCaches); UnbindAll after the last pass.
    virtual int32_t GetPassCount() const { return 0; }
    virtual void BeginPass(int32_t /*index*/) {}
    virtual void EndPass() {}
    virtual void Draw(const K3EffectDraw& /*draw*/) {}
    virtual void UnbindAll() {}

private:
    K3EffectBinary* mpBinary;
    int32_t mEffectType;
    uint32_t mVariance;
    ObjectId mObjectId;
};

// The element type of a binary's effect map: named, never stored, no lifecycle of its own.
template <> struct MetaClassTraits<K3Effect*> {
    static constexpr const char* kName = "K3Effect*";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { d.mLifecycle = MetaLifecycleTable(); }
};

// The vertex components a vertex shader reads: bit k for component slot k.
struct K3VertexDeclaration {
    uint32_t mStreamFlags = 0;

    GE_META_CLASS("K3VertexDeclaration", 0);
};

// One compiled variant.
class K3EffectBinaryData : public ListNode<K3EffectBinaryData, 0> {
public:
    K3EffectBinaryData() = default;
    // The list hook is not copied.
    K3EffectBinaryData(const K3EffectBinaryData& o) : ListNode(), mPlatform(o.mPlatform), mVariance(o.mVariance) {}
    K3EffectBinaryData& operator=(const K3EffectBinaryData&) = delete;
    virtual ~K3EffectBinaryData() = default;

    // A new effect the binary will own, or null when the variant makes none.
    virtual K3Effect* CreateEffect(K3EffectBinary& binary);
    // Device memory the variant's effect takes.
    virtual int32_t GetByteSize() const { return 0; }
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return dynamic_cast<void*>(this); }

    int32_t mPlatform = ePlatform_None;
    uint32_t mVariance = 0;

    GE_META_CLASS("K3EffectBinaryData", 0);
};

class K3EffectBinaryDataCg : public K3EffectBinaryData {
public:
    struct ParameterLocation {
        int32_t mParameter = 0;
        int32_t mLocation = 0; // constant register, or sampler index of a texture

        GE_META_CLASS("K3EffectBinaryDataCg::ParameterLocation", 0);
    };
    struct ParameterOffsets {
        int32_t mParameter = 0;
        int32_t mArrayIndex = 0;
        int32_t mOffsetCount = 0;
        int32_t mFirstOffset = 0;

        GE_META_CLASS("K3EffectBinaryDataCg::ParameterOffsets", 0);
    };
    // The sampler bits the effect forces on textures bound to a texture parameter.
    struct SamplerState {
        int32_t mParameter = 0;
        K3SamplerStateBlock mStateBlock = K3SamplerStateBlock::GetDefault();
        K3SamplerStateBlock mStateMask = K3SamplerStateBlock::GetDefault();

        GE_META_CLASS("K3EffectBinaryDataCg::SamplerState", 0);
    };
    struct Pass {
        BinaryBuffer mVertexProgram;
        BinaryBuffer mFragmentProgram;
        K3VertexDeclaration mVertexDecl;
        DCArray<ParameterLocation> mVertexParameters;
        DCArray<ParameterLocation> mFragmentParameters;
        DCArray<ParameterOffsets> mFragmentParameterOffsets; // kept and stored; unused here
        K3RenderStateBlock mStateBlock = K3RenderStateBlock::GetDefault();
        K3RenderStateBlock mStateMask = K3RenderStateBlock::GetDefault();
        K3EffectParameters mParameters;
        DArray<uint32_t> mFragmentOffsets; // kept and stored; unused here
        uint32_t mNeededInterface = 0;     // parameter groups the pass needs (bit j: group j)

        GE_META_CLASS("K3EffectBinaryDataCg::Pass", 0);
    };

    K3EffectBinaryDataCg() = default;
    K3EffectBinaryDataCg(const K3EffectBinaryDataCg& o);
    MetaClassDescription* GetMetaClassDescription() const override;

    DCArray<Pass> mPasses;
    DCArray<SamplerState> mSamplerState;
    K3EffectParameters mParameters; // ids any pass uses

    GE_META_CLASS("K3EffectBinaryDataCg", 0);
};

// Direct3D 9 byte code. This device takes no Direct3D byte code: an entry of it makes an
// effect without passes, reported once per effect made.
class K3EffectBinaryDataHlsl_D3D : public K3EffectBinaryDataCg {
public:
    K3EffectBinaryDataHlsl_D3D() { mPlatform = ePlatform_PC; }
    K3EffectBinaryDataHlsl_D3D(const K3EffectBinaryDataHlsl_D3D&) = default;

    K3Effect* CreateEffect(K3EffectBinary& binary) override;
    // The byte code of every pass.
    int32_t GetByteSize() const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    GE_META_CLASS("K3EffectBinaryDataHlsl_D3D", 0);
};

class K3EffectBinary : public K3RenderResource {
public:
    static constexpr const char* kMetaExtension = "k3fxb";

    K3EffectBinary();
    K3EffectBinary(int32_t type, uint32_t features, int32_t technique);
    // Header fields and the data entries; no effects (they are made again on demand).
    K3EffectBinary(const K3EffectBinary& other);
    K3EffectBinary& operator=(const K3EffectBinary&) = delete;
    ~K3EffectBinary() override;

    // The effect for a draw's variance, made on first use; null when no variant of this
    // platform matches (nothing is cached then, so the next call searches again).
    K3Effect* GetEffect(uint32_t variance);
    K3Effect* PreloadEffect(uint32_t variance) { return GetEffect(variance); }
    // The first entry of this platform with exactly this variance key.
    K3EffectBinaryData* FindData(uint32_t variance) const;
    int32_t GetEffectType() const { return mEffectType; }

    // Forgets every effect; a binary without data is loaded again (after the device's
    // release walk when one runs). Effects come back lazily.
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects() override {}

    int Serialize(MetaStreamInterface& s);
    // Remembers the record and reports sizes to it when there is device memory.
    int AttachToHandle(HandleObjectInfo* info);

    // The binary's name for reports (its resource name when it has one).
    String GetReportName() const;

    // Appends a variant the binary then owns (made through its description's New).
    void AddData(K3EffectBinaryData* entry) { mData.PushBack(entry); }
    const IntrusiveList<K3EffectBinaryData, 0>& GetDataList() const { return mData; }
    const IntrusiveList<K3Effect, 0>& GetEffectList() const { return mEffects; }
    const Map<uint32_t, K3Effect*>& GetEffectMap() const { return mEffectMap; }
    HandleObjectInfo* GetHandleInfo() const { return mpHandleInfo; }

    // Stored members.
    uint32_t mStateCrc = 0;
    int32_t mVersion = 0;
    int32_t mEffectType = 0;
    uint32_t mEffectFeatures = 0;
    int32_t mEffectTechnique = 0; // the quality it was compiled for

    GE_META_CLASS("K3EffectBinary", 0x200000);

private:
    int Read(MetaStreamInterface& s);
    int Write(MetaStreamInterface& s);
    // Takes a new effect: front of the list, under key in the map.
    K3Effect* Keep(K3Effect* effect, uint32_t key);
    void DeleteEffects();
    void DeleteData();

    IntrusiveList<K3EffectBinaryData, 0> mData;
    HandleObjectInfo* mpHandleInfo = nullptr;
    IntrusiveList<K3Effect, 0> mEffects;
    Map<uint32_t, K3Effect*> mEffectMap; // not owning; several keys may share an effect
};

// The effect manager's interface and its one implementation.
class K3EffectManagerImpl {
public:
    virtual ~K3EffectManagerImpl() = default;
    virtual bool Initialize() { return true; }
    virtual Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features, int32_t quality) = 0;
    virtual K3Effect* CreateEffect(int32_t type, int32_t technique, uint32_t features, uint32_t variance);
    virtual void Update() {}
};

class K3EffectManagerFXBImpl : public K3EffectManagerImpl {
public:
    // The resource named by the request; nothing is loaded yet.
    Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features, int32_t quality) override;
};
