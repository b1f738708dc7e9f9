// The render, light, sound and filter types the start-up registration lists, and the fixed
// arrays inside them: stored forms against hand-written bytes, enumerations, lifecycles,
// operations, damaged input, and the registration left with no pending row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anim/NavCam.h"
#include "app/TypeRegistration.h"
#include "audio/VoiceData.h"
#include "chore/Chore.h"
#include "core/EngineHeap.h"
#include "meta/BinaryBuffer.h"
#include "meta/FilterArea.h"
#include "meta/MetaStream_JSON.h"
#include "meta/StringFilter.h"
#include "meta/support/MainSection.h"
#include "movement/FootSteps.h"
#include "renderdevice/K3EffectBinary.h"
#include "scene/AudioData.h"
#include "renderdevice/EnumRenderMask.h"
#include "scene/LightType.h"
#include "scene/MovieCaptureInfo.h"

namespace {

// The types the driver does not build itself are built by their getters on first use.
const MetaClassGetter kRenderSoundOnFirstUse[] = {
    &GetMetaClassDescription<K3EffectBinaryData>,
    &GetMetaClassDescription<K3EffectBinaryDataCg>,
    &GetMetaClassDescription<K3EffectBinaryDataCg::Pass>,
    &GetMetaClassDescription<K3EffectBinaryDataCg::SamplerState>,
    &GetMetaClassDescription<K3EffectBinaryDataCg::ParameterLocation>,
    &GetMetaClassDescription<K3EffectBinaryDataCg::ParameterOffsets>,
    &GetMetaClassDescription<K3EffectParameters>,
    &GetMetaClassDescription<K3VertexDeclaration>,
    &GetMetaClassDescription<MovieCaptureInfo::EnumCompressorType>,
    &GetMetaClassDescription<VoiceData>,
    &GetMetaClassDescription<AudioData>,
    &GetMetaClassDescription<BinaryBuffer>,
};

class RenderSoundTypes : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMetaClassDescriptions();
        for (MetaClassGetter getter : kRenderSoundOnFirstUse) getter();
    }
};

// Found by its name's Symbol, and carrying that name.
MetaClassDescription* RenderSoundType(const char* name) {
    MetaClassDescription* d = MetaClassDescription::FindBySymbol(Symbol(name));
    EXPECT_TRUE(d && d->GetTypeName() == String(name)) << name;
    return d;
}

// An object made through its description, deleted through it.
struct RenderSoundObject {
    MetaClassDescription* d;
    void* obj;
    explicit RenderSoundObject(MetaClassDescription* desc) : d(desc), obj(desc ? desc->NewObject() : nullptr) {}
    ~RenderSoundObject() {
        if (d) d->DeleteObject(obj);
    }
    RenderSoundObject(const RenderSoundObject&) = delete;
    RenderSoundObject& operator=(const RenderSoundObject&) = delete;
    template <class T> T& As() { return *static_cast<T*>(obj); }
};

using RenderSoundWordList = std::initializer_list<uint32_t>;
ByteBuilder RenderSoundWords(RenderSoundWordList words) {
    ByteBuilder b;
    for (uint32_t w : words) b.U32(w);
    return b;
}

// One stored form, transcribed from the members' table: the type, how to fill a new
// object, and the main section it writes.
struct RenderSoundGoldenForm {
    const char* type;
    std::function<void(void*)> fill;
    std::vector<uint8_t> bytes;
    // Bytes a read needs (0: all). Voice packets past the header may be cut: such a voice
    // loads the bytes left and decodes what is missing as silence.
    size_t needed = 0;
};

std::vector<RenderSoundGoldenForm> RenderSoundGoldenForms() {
    using Cg = K3EffectBinaryDataCg;
    std::vector<RenderSoundGoldenForm> forms;
    // Members in list order: right before top.
    forms.push_back({"Rect",
                     [](void* o) { *static_cast<Rect*>(o) = Rect(-1, 2, 30, 40); },
                     RenderSoundWords({uint32_t(-1), 30, 2, 40}).Get()});
    forms.push_back({"MovieCaptureInfo",
                     [](void* o) {
                         auto& m = *static_cast<MovieCaptureInfo*>(o);
                         m.mFPS = 24;
                         m.mCType.mVal = 3;
                     },
                     ByteBuilder().U32(24).Block(ByteBuilder().U32(3)).Get()});
    forms.push_back({"AudioData",
                     [](void* o) {
                         auto& a = *static_cast<AudioData*>(o);
                         a.mFilename = "line.wav";
                         a.mLength = 2.5f;
                     },
                     ByteBuilder().Block(ByteBuilder().Str("line.wav")).F32(2.5f).Get()});
    forms.push_back({"K3EffectBinaryDataCg::ParameterLocation",
                     [](void* o) { *static_cast<Cg::ParameterLocation*>(o) = {7, -3}; },
                     RenderSoundWords({7, uint32_t(-3)}).Get()});
    forms.push_back({"K3EffectBinaryDataCg::ParameterOffsets",
                     [](void* o) { *static_cast<Cg::ParameterOffsets*>(o) = {1, 2, 3, 4}; },
                     RenderSoundWords({1, 2, 3, 4}).Get()});
    forms.push_back({"K3EffectBinaryDataCg::SamplerState",
                     [](void* o) {
                         auto& s = *static_cast<Cg::SamplerState*>(o);
                         s.mParameter = 5;
                         s.mStateBlock = K3SamplerStateBlock(0x101);
                         s.mStateMask = K3SamplerStateBlock(0x3);
                     },
                     ByteBuilder().U32(5).Block(RenderSoundWords({0x101})).Block(RenderSoundWords({0x3})).Get()});
    // The six words alone: no count.
    forms.push_back({"K3EffectParameters",
                     [](void* o) {
                         auto& p = *static_cast<K3EffectParameters*>(o);
                         for (int32_t i = 0; i < 6; ++i) p.mParameters[i] = uint32_t(0x10 + i);
                     },
                     ByteBuilder().Block(RenderSoundWords({0x10, 0x11, 0x12, 0x13, 0x14, 0x15})).Get()});
    forms.push_back({"K3EffectBinaryDataCg::Pass",
                     [](void* o) {
                         auto& p = *static_cast<Cg::Pass*>(o);
                         p.mVertexProgram.Resize(3, "vp1");
                         p.mVertexDecl.mStreamFlags = 0x5;
                         p.mVertexParameters.PushBack({9, 4});
                         p.mFragmentParameterOffsets.PushBack({1, 0, 2, 8});
                         p.mStateBlock.mData = {1, 2, 3};
                         p.mStateMask.mData = {4, 5, 6};
                         p.mParameters.mParameters[5] = 0x80;
                         p.mFragmentOffsets.PushBack(12);
                         p.mFragmentOffsets.PushBack(16);
                         p.mNeededInterface = 0x3;
                     },
                     ByteBuilder()
                         .Block(ByteBuilder().U32(3).Chars("vp1"))
                         .Block(ByteBuilder().U32(0))
                         .Block(RenderSoundWords({0x5}))
                         .Block(RenderSoundWords({1, 9, 4}))
                         .Block(RenderSoundWords({0}))
                         .Block(RenderSoundWords({1, 1, 0, 2, 8}))
                         .Block(ByteBuilder().Block(RenderSoundWords({1, 2, 3})))
                         .Block(ByteBuilder().Block(RenderSoundWords({4, 5, 6})))
                         .Block(ByteBuilder().Block(RenderSoundWords({0, 0, 0, 0, 0, 0x80})))
                         .Block(RenderSoundWords({2, 12, 16}))
                         .U32(0x3)
                         .Get()});
    // The counter word and the material count map are never stored. A handle is stored by
    // its name (8 bytes, then the class hash when named); this one is empty.
    forms.push_back({"FootSteps::FootstepBank",
                     [](void* o) {
                         auto& b = *static_cast<FootSteps::FootstepBank*>(o);
                         b.mSounds.PushBack(Handle<SoundData>());
                         SoundFootsteps::EnumMaterial carpet;
                         carpet.mVal = SoundFootsteps::EnumMaterial::eMaterial_Carpet;
                         b.mMaterialFootsteps[carpet];
                         b.mNextSound = 5;
                         b.mNextMaterialSound[carpet] = 2;
                     },
                     ByteBuilder()
                         .Block(ByteBuilder().U32(1).U64(0))
                         .Block(ByteBuilder().U32(1).U32(2).U32(0))
                         .Get()});
    // The header, then the packet bytes as the rest of the section.
    forms.push_back({"VoiceData",
                     [](void* o) {
                         auto& v = *static_cast<VoiceData*>(o);
                         v.mbEncrypted = true;
                         v.mLength = 1.5f;
                         v.mAllPacketsSize = 6;
                         v.mPacketSamples = 160;
                         v.mSampleRate = 8000;
                         v.mMode = 0;
                         v.mPacketPositions.PushBack(0);
                         v.mPacketPositions.PushBack(4);
                         v.mpPacketData = StreamOf(std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'});
                     },
                     ByteBuilder()
                         .U8('1')
                         .F32(1.5f)
                         .U32(6)
                         .U32(160)
                         .U32(8000)
                         .U32(0)
                         .Block(RenderSoundWords({2, 0, 4}))
                         .Chars("abcdef")
                         .Get(),
                     37});
    forms.push_back({"BinaryBuffer",
                     [](void* o) { static_cast<BinaryBuffer*>(o)->Resize(3, "xyz"); },
                     ByteBuilder().U32(3).Chars("xyz").Get()});
    forms.push_back({"StringFilter",
                     [](void* o) {
                         auto& f = *static_cast<StringFilter*>(o);
                         f.Add("music/*");
                         f.Add("*.wav");
                     },
                     ByteBuilder().Block(ByteBuilder().U32(2).Str("*.wav").Str("music/*")).Get()});
    forms.push_back({"FilterArea",
                     [](void* o) { static_cast<FilterArea*>(o)->mText = "*.wav;-boss*"; },
                     ByteBuilder().Block(ByteBuilder().Str("*.wav;-boss*")).Get()});
    forms.push_back({"LightType",
                     [](void* o) { static_cast<LightType*>(o)->mLightType = 9; },
                     RenderSoundWords({9}).Get()});
    // A wrapper is stored as its mVal alone.
    forms.push_back({"Chore::EnumExtentsMode",
                     [](void* o) { static_cast<Chore::EnumExtentsMode*>(o)->mVal = 2; },
                     RenderSoundWords({2}).Get()});
    return forms;
}

// The fixture of one type (every type listed has one).
std::vector<uint8_t> RenderSoundFixture(const char* type) {
    for (const RenderSoundGoldenForm& form : RenderSoundGoldenForms())
        if (std::strcmp(form.type, type) == 0) return form.bytes;
    ADD_FAILURE() << "no fixture for " << type;
    return {};
}

std::vector<uint8_t> RenderSoundCut(const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(std::min(size, bytes.size())));
}

TEST_F(RenderSoundTypes, GoldenFormsWriteTheirFixturesAndReadThemBack) {
    for (const RenderSoundGoldenForm& form : RenderSoundGoldenForms()) {
        SCOPED_TRACE(form.type);
        MetaClassDescription* d = RenderSoundType(form.type);
        ASSERT_NE(d, nullptr);
        RenderSoundObject source(d);
        ASSERT_NE(source.obj, nullptr);
        form.fill(source.obj);
        EXPECT_EQ(MainSectionOf(source.obj, d), form.bytes);

        RenderSoundObject read(d);
        ASSERT_EQ(ReadSection(read.obj, d, form.bytes), eMetaOp_Succeed);
        EXPECT_EQ(MainSectionOf(read.obj, d), form.bytes);
    }
}

TEST_F(RenderSoundTypes, ReadFixturesHoldTheirValues) {
    const auto fixture = &RenderSoundFixture;
    Rect rect(9, 9, 9, 9);
    ASSERT_EQ(ReadSection(&rect, RenderSoundType("Rect"), fixture("Rect")), eMetaOp_Succeed);
    EXPECT_EQ(rect, Rect(-1, 2, 30, 40));

    RenderSoundObject voice(RenderSoundType("VoiceData"));
    ASSERT_EQ(ReadSection(voice.obj, voice.d, fixture("VoiceData")), eMetaOp_Succeed);
    auto& v = voice.As<VoiceData>();
    EXPECT_TRUE(v.mbEncrypted);
    EXPECT_EQ(v.mSampleRate, 8000);
    ASSERT_EQ(v.GetPacketCount(), 2);
    EXPECT_EQ(v.mPacketPositions[1], 4);
    ASSERT_TRUE(v.mpPacketData);
    EXPECT_EQ(BytesOf(v.mpPacketData), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));

    // Cut after two packet bytes: the voice holds those two.
    RenderSoundObject cut(RenderSoundType("VoiceData"));
    const std::vector<uint8_t> voiceBytes = fixture("VoiceData");
    ASSERT_EQ(ReadSection(cut.obj, cut.d, RenderSoundCut(voiceBytes, voiceBytes.size() - 4)), eMetaOp_Succeed);
    ASSERT_TRUE(cut.As<VoiceData>().mpPacketData);
    EXPECT_EQ(BytesOf(cut.As<VoiceData>().mpPacketData), (std::vector<uint8_t>{'a', 'b'}));

    RenderSoundObject bank(RenderSoundType("FootSteps::FootstepBank"));
    bank.As<FootSteps::FootstepBank>().mNextSound = 4;
    ASSERT_EQ(ReadSection(bank.obj, bank.d, fixture("FootSteps::FootstepBank")), eMetaOp_Succeed);
    auto& b = bank.As<FootSteps::FootstepBank>();
    ASSERT_EQ(b.mSounds.GetSize(), 1);
    EXPECT_EQ(b.mSounds[0].GetObjectName(), Symbol());
    EXPECT_EQ(b.mMaterialFootsteps.size(), 1u);
    EXPECT_EQ(b.mNextSound, 4); // not a member: reading leaves it
    EXPECT_TRUE(b.mNextMaterialSound.empty());

    RenderSoundObject filter(RenderSoundType("StringFilter"));
    ASSERT_EQ(ReadSection(filter.obj, filter.d, fixture("StringFilter")), eMetaOp_Succeed);
    EXPECT_TRUE(filter.As<StringFilter>().Matches("step.WAV"));
    EXPECT_FALSE(filter.As<StringFilter>().Matches("step.ogg"));
}

// Every cut fails; damaged bytes load or fail without a fault (the sanitizers watch), and
// never take more of the heap than the bytes could describe.
TEST_F(RenderSoundTypes, DamagedFixturesFailCleanly) {
    for (const RenderSoundGoldenForm& form : RenderSoundGoldenForms()) {
        SCOPED_TRACE(form.type);
        MetaClassDescription* d = RenderSoundType(form.type);
        ASSERT_NE(d, nullptr);
        const size_t needed = form.needed ? form.needed : form.bytes.size();
        for (size_t cut = 0; cut < form.bytes.size(); ++cut) {
            RenderSoundObject partial(d);
            const int read = ReadSection(partial.obj, d, RenderSoundCut(form.bytes, cut));
            if (cut < needed)
                EXPECT_EQ(read, eMetaOp_Fail) << "cut at " << cut << " of " << form.bytes.size();
            else
                EXPECT_EQ(read, eMetaOp_Succeed) << "cut at " << cut << " of " << form.bytes.size();
        }
        std::mt19937 random(0x158u + uint32_t(form.bytes.size()));
        for (int round = 0; round < 1000; ++round) {
            std::vector<uint8_t> damaged = form.bytes;
            const int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k) {
                const size_t at = random() % damaged.size();
                switch (random() % 3) {
                case 0: damaged[at] = uint8_t(random()); break;
                case 1: damaged[at] ^= uint8_t(1u << (random() % 8)); break;
                default: damaged[at] = (random() % 2) ? 0xFF : 0x7F; break; // a count's top byte
                }
            }
            const uint32_t heapBefore = EngineHeap::GetBytesInUse();
            RenderSoundObject read(d);
            ReadSection(read.obj, d, damaged);
            EXPECT_LT(EngineHeap::GetBytesInUse() - heapBefore, 64u * 1024u) << "round " << round;
        }
    }
}

// A count, size or element count rewritten far past what is left: refused without reserving.
TEST_F(RenderSoundTypes, CountsBeyondTheBytesLeftReserveNothing) {
    const struct {
        const char* type;
        size_t at; // offset of the count word in the fixture
    } counts[] = {
        {"BinaryBuffer", 0},
        {"VoiceData", 1 + 4 * 5 + 4},       // mPacketPositions' count, inside its block
        {"FootSteps::FootstepBank", 4},     // mSounds' count
        {"FootSteps::FootstepBank", 20},    // the material map's count
        {"K3EffectBinaryDataCg::Pass", 4},  // mVertexProgram's mDataSize
        {"K3EffectBinaryDataCg::Pass", 31}, // mVertexParameters' count
        {"StringFilter", 4},
    };
    for (const auto& c : counts) {
        const std::vector<uint8_t> fixture = RenderSoundFixture(c.type);
        for (uint32_t count : {0x7FFFFFF0u, 0x10000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << c.type << " at " << c.at << " count " << std::hex << count);
            std::vector<uint8_t> damaged = fixture;
            ASSERT_LE(c.at + 4, damaged.size());
            std::memcpy(damaged.data() + c.at, &count, 4);
            MetaClassDescription* d = RenderSoundType(c.type);
            const uint32_t heapBefore = EngineHeap::GetBytesInUse();
            RenderSoundObject read(d);
            EXPECT_EQ(ReadSection(read.obj, d, damaged), eMetaOp_Fail);
            EXPECT_LT(EngineHeap::GetBytesInUse() - heapBefore, 4096u);
        }
    }
}

// Every value name of an enumeration member, ascending by value.
std::vector<std::pair<int32_t, std::string>> RenderSoundEnumNames(MetaMemberDescription* m) {
    std::vector<std::pair<int32_t, std::string>> names;
    for (MetaEnumDescription* e = m->mpEnumDescriptions; e; e = e->mpNext)
        names.emplace_back(e->mEnumIntValue, e->mpEnumName);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> RenderSoundOperationIds(MetaClassDescription* d) {
    std::vector<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.push_back(op->mId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Each record's members in list order with their types' registered names; every member
// type (the containers and fixed arrays among them) is found by its name's Symbol.
TEST_F(RenderSoundTypes, MembersInListOrderWithTheirTypes) {
    using Members = std::vector<std::string>;
    const struct {
        const char* type;
        uint32_t flags; // class flags beyond Initialize's
        Members members;
    } records[] = {
        {"K3EffectBinaryData", 0, {"mPlatform:int", "mVariance:unsignedlong"}},
        {"K3EffectBinaryDataCg", 0,
         {"Baseclass_K3EffectBinaryData:K3EffectBinaryData", "mPasses:DCArray<K3EffectBinaryDataCg::Pass>",
          "mSamplerState:DCArray<K3EffectBinaryDataCg::SamplerState>", "mParameters:K3EffectParameters"}},
        {"K3EffectBinaryDataHlsl_D3D", 0, {"Baseclass_K3EffectBinaryDataCg:K3EffectBinaryDataCg"}},
        {"K3EffectBinaryDataCg::Pass", 0,
         {"mVertexProgram:BinaryBuffer", "mFragmentProgram:BinaryBuffer", "mVertexDecl:K3VertexDeclaration",
          "mVertexParameters:DCArray<K3EffectBinaryDataCg::ParameterLocation>",
          "mFragmentParameters:DCArray<K3EffectBinaryDataCg::ParameterLocation>",
          "mFragmentParameterOffsets:DCArray<K3EffectBinaryDataCg::ParameterOffsets>",
          "mStateBlock:K3RenderStateBlock", "mStateMask:K3RenderStateBlock", "mParameters:K3EffectParameters",
          "mFragmentOffsets:DArray<unsignedint>", "mNeededInterface:unsignedlong"}},
        {"K3EffectBinaryDataCg::SamplerState", 0,
         {"mParameter:int", "mStateBlock:K3SamplerStateBlock", "mStateMask:K3SamplerStateBlock"}},
        {"K3EffectBinaryDataCg::ParameterLocation", 0, {"mParameter:int", "mLocation:int"}},
        {"K3EffectBinaryDataCg::ParameterOffsets", 0,
         {"mParameter:int", "mArrayIndex:int", "mOffsetCount:int", "mFirstOffset:int"}},
        {"K3EffectParameters", 0, {"mParameters:SArray<unsignedlong,6>"}},
        {"K3RenderStateBlock", 0, {"mData:SArray<unsignedlong,3>"}},
        {"K3VertexDeclaration", 0, {"mStreamFlags:unsignedlong"}},
        {"BinaryBuffer", 0, {"mDataSize:int"}},
        {"MovieCaptureInfo", 0, {"mFPS:int", "mCType:MovieCaptureInfo::EnumCompressorType"}},
        {"Rect", 0x2, {"left:long", "right:long", "top:long", "bottom:long"}},
        {"StringFilter", 0, {"mFilterStrings:Set<String,less<String>>"}},
        {"FilterArea", 0, {"mText:String"}},
        {"FootSteps::FootstepBank", 0,
         {"mSounds:DCArray<Handle<SoundData>>",
          "mMaterialFootsteps:Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>,"
          "less<SoundFootsteps::EnumMaterial>>"}},
        {"VoiceData", 0,
         {"mbEncrypted:bool", "mLength:float", "mAllPacketsSize:int", "mPacketSamples:int", "mSampleRate:int",
          "mMode:int", "mPacketPositions:DArray<int>"}},
        {"AudioData", 0, {"mFilename:String", "mLength:float"}},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.type);
        MetaClassDescription* d = RenderSoundType(r.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mFlags & r.flags, r.flags);
        Members members;
        for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
            MetaClassDescription* type = m->GetMemberClassDescription();
            ASSERT_NE(type, nullptr) << m->mpName;
            members.push_back(std::string(m->mpName) + ":" + type->GetTypeName().c_str());
            EXPECT_EQ(MetaClassDescription::FindBySymbol(type->GetNameSymbol()), type) << m->mpName;
        }
        EXPECT_EQ(members, r.members);
    }
}

TEST_F(RenderSoundTypes, LightTypeIsAPlainEnumerationReadFromText) {
    MetaClassDescription* d = RenderSoundType("LightType");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mFlags & 0x8008u, 0u);
    MetaMemberDescription* m = d->GetFirstMember();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->mpName, "mLightType");
    EXPECT_EQ(m->mFlags & 0x40u, 0x40u);
    EXPECT_EQ(m->mpNextMember, nullptr);
    EXPECT_EQ(RenderSoundEnumNames(m), (std::vector<std::pair<int32_t, std::string>>{
                                {0, "Directional"}, {1, "Point Light"}, {2, "Local Ambient Light"},
                                {3, "Directional shadows"}, {4, "Point shadows"}, {5, "Spot Light"},
                                {6, "Spot Light Multiply"}, {7, "Point Light Simple"},
                                {8, "Local Ambient Falloff"}, {9, "Directional scene shadows"}}));
    EXPECT_EQ(RenderSoundOperationIds(d), std::vector<int>{MetaOperation_FromString});
    LightType light;
    String text = "Spot Light Multiply";
    EXPECT_EQ(Meta::PerformOperation(&light, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
    EXPECT_EQ(light.mLightType, 6);
}

TEST_F(RenderSoundTypes, EnumerationWrappersStartAtOneAndStoreTheirValueAlone) {
    using Names = std::vector<std::pair<int32_t, std::string>>;
    const struct {
        const char* type;
        Names names;
    } wrappers[] = {
        {"EnumRenderMaskTest", {{1, "eRenderMaskTest_None"}, {2, "eRenderMaskTest_Set"}, {3, "eRenderMaskTest_Clear"}}},
        {"EnumRenderMaskWrite",
         {{1, "eRenderMaskWrite_None"}, {2, "eRenderMaskWrite_Set"}, {3, "eRenderMaskWrite_Clear"}}},
        {"Chore::EnumExtentsMode", {{1, "eLangRes"}, {2, "eSpillout"}}},
        {"NavCam::EnumMode",
         {{1, "eNone"}, {2, "eLookAt"}, {3, "eOrbit"}, {4, "eAnimation_Track"}, {5, "eAnimation_Time"},
          {6, "eAnimation_Pos_ProceduralLookAt"}, {7, "eScenePosition"}, {8, "eDynamicConversationCamera"}}},
        {"MovieCaptureInfo::EnumCompressorType",
         {{1, "Uncompressed"}, {2, "CVID"}, {3, "IV32"}, {4, "MSVC"}, {5, "IV50"}}},
    };
    for (const auto& w : wrappers) {
        SCOPED_TRACE(w.type);
        MetaClassDescription* d = RenderSoundType(w.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mFlags & 0x8008u, 0x8008u);
        MetaMemberDescription* val = d->GetFirstMember();
        ASSERT_NE(val, nullptr);
        EXPECT_STREQ(val->mpName, "mVal");
        ASSERT_NE(val->mpNextMember, nullptr);
        EXPECT_STREQ(val->mpNextMember->mpName, "Baseclass_EnumBase");
        EXPECT_EQ(RenderSoundEnumNames(val), w.names);
        EXPECT_EQ(RenderSoundOperationIds(d), (std::vector<int>{MetaOperation_ConvertFrom, MetaOperation_FromString,
                                                     MetaOperation_ToString}));

        RenderSoundObject e(d);
        ASSERT_NE(e.obj, nullptr);
        const int32_t last = w.names.back().first;
        std::memcpy(static_cast<char*>(e.obj) + val->mOffset, &last, 4);
        EXPECT_EQ(MainSectionOf(e.obj, d), RenderSoundWords({uint32_t(last)}).Get());
        String text;
        Meta::PerformOperation(e.obj, d, nullptr, MetaOperation_ToString, &text);
        EXPECT_EQ(text, String(w.names.back().second.c_str()));
    }
}

TEST_F(RenderSoundTypes, EffectDataIsMadeOnlyInItsDirect3DForm) {
    EXPECT_EQ(RenderSoundType("K3EffectBinaryData")->NewObject(), nullptr);
    EXPECT_EQ(RenderSoundType("K3EffectBinaryDataCg")->NewObject(), nullptr);

    MetaClassDescription* hlsl = RenderSoundType("K3EffectBinaryDataHlsl_D3D");
    RenderSoundObject made(hlsl);
    ASSERT_NE(made.obj, nullptr);
    auto& data = made.As<K3EffectBinaryDataHlsl_D3D>();
    EXPECT_EQ(data.mPlatform, 2);
    EXPECT_EQ(data.mPasses.GetSize(), 0);
    EXPECT_EQ(data.mSamplerState.GetSize(), 0);
    EXPECT_EQ(data.mParameters, K3EffectParameters());
    for (uint32_t w : data.mParameters.mParameters) EXPECT_EQ(w, 0u);

    // Seen through the base, it casts to its complete object and its own description.
    K3EffectBinaryData* base = &data;
    void* obj = base;
    MetaClassDescription* desc = RenderSoundType("K3EffectBinaryData");
    MetaClassDescription::CastToConcrete(&obj, &desc);
    EXPECT_EQ(obj, made.obj);
    EXPECT_EQ(desc, hlsl);
}

TEST_F(RenderSoundTypes, ADirect3DCopyHoldsEveryPassAndSampler) {
    MetaClassDescription* hlsl = RenderSoundType("K3EffectBinaryDataHlsl_D3D");
    RenderSoundObject source(hlsl);
    auto& s = source.As<K3EffectBinaryDataHlsl_D3D>();
    s.mVariance = 0x44;
    for (int i = 0; i < 3; ++i) {
        K3EffectBinaryDataCg::Pass pass;
        pass.mVertexProgram.Resize(4, "abcd");
        pass.mVertexParameters.PushBack({i, i + 1});
        pass.mNeededInterface = uint32_t(i);
        s.mPasses.PushBack(pass);
    }
    for (int i = 0; i < 5; ++i) {
        K3EffectBinaryDataCg::SamplerState sampler;
        sampler.mParameter = 20 + i;
        s.mSamplerState.PushBack(sampler);
    }
    s.mParameters.Set(3);

    alignas(K3EffectBinaryDataHlsl_D3D) unsigned char place[sizeof(K3EffectBinaryDataHlsl_D3D)];
    hlsl->CopyConstructObject(place, source.obj);
    auto* copy = reinterpret_cast<K3EffectBinaryDataHlsl_D3D*>(place);
    EXPECT_EQ(copy->mVariance, 0x44u);
    ASSERT_EQ(copy->mPasses.GetSize(), 3);
    EXPECT_NE(copy->mPasses[2].mVertexProgram.mpData, s.mPasses[2].mVertexProgram.mpData);
    EXPECT_EQ(copy->mSamplerState.GetSize(), 5);
    EXPECT_EQ(MainSectionOf(copy, hlsl), MainSectionOf(source.obj, hlsl));
    hlsl->DestroyObject(copy);
}

// Copied through its description, a voice writes the header and packets it was read from.
TEST_F(RenderSoundTypes, AVoiceCopyHoldsTheHeaderAndThePackets) {
    const std::vector<uint8_t> fixture = RenderSoundFixture("VoiceData");
    MetaClassDescription* d = RenderSoundType("VoiceData");
    RenderSoundObject source(d);
    ASSERT_EQ(ReadSection(source.obj, d, fixture), eMetaOp_Succeed);
    ASSERT_NE(d->mLifecycle.mpCopyConstruct, nullptr);
    alignas(VoiceData) unsigned char place[sizeof(VoiceData)];
    d->CopyConstructObject(place, source.obj);
    auto* copy = reinterpret_cast<VoiceData*>(place);
    EXPECT_EQ(copy->mpHandleObjectInfo, nullptr);
    EXPECT_EQ(MainSectionOf(copy, d), fixture);
    d->DestroyObject(copy);
}

TEST_F(RenderSoundTypes, NewRecordsHoldTheirDefaults) {
    RenderSoundObject sampler(RenderSoundType("K3EffectBinaryDataCg::SamplerState"));
    ASSERT_NE(sampler.obj, nullptr);
    auto& ss = sampler.As<K3EffectBinaryDataCg::SamplerState>();
    EXPECT_EQ(ss.mStateBlock, K3SamplerStateBlock::GetDefault());
    EXPECT_EQ(ss.mStateMask, ss.mStateBlock);

    RenderSoundObject state(RenderSoundType("K3RenderStateBlock"));
    ASSERT_NE(state.obj, nullptr);
    EXPECT_EQ(state.As<K3RenderStateBlock>(), K3RenderStateBlock::GetDefault());

    RenderSoundObject capture(RenderSoundType("MovieCaptureInfo"));
    ASSERT_NE(capture.obj, nullptr);
    EXPECT_EQ(capture.As<MovieCaptureInfo>().mFPS, 30);
    EXPECT_EQ(capture.As<MovieCaptureInfo>().mCType.mVal, 1);

    // Constructed over stale bytes, these are all zeros.
    for (const char* type : {"K3EffectBinaryDataCg::ParameterLocation", "K3EffectBinaryDataCg::ParameterOffsets",
                             "K3EffectParameters", "K3VertexDeclaration", "Rect", "LightType"}) {
        SCOPED_TRACE(type);
        MetaClassDescription* d = RenderSoundType(type);
        ASSERT_NE(d, nullptr);
        std::vector<unsigned char> place(d->mClassSize + 16, 0xAB);
        void* at = place.data() + (16 - reinterpret_cast<uintptr_t>(place.data()) % 16) % 16;
        d->ConstructObject(at);
        const auto* bytes = static_cast<const unsigned char*>(at);
        EXPECT_TRUE(std::all_of(bytes, bytes + d->mClassSize, [](unsigned char c) { return c == 0; }));
        d->DestroyObject(at);
    }
}

TEST_F(RenderSoundTypes, OperationsOfTheRecords) {
    MovieCaptureInfo capture;
    MetaClassDescription* captureClass = RenderSoundType("MovieCaptureInfo");
    EXPECT_EQ(Meta::PerformOperation(&capture, captureClass, nullptr, MetaOperation_Op4, nullptr), 1);
    RenderSoundObject voice(RenderSoundType("VoiceData"));
    EXPECT_EQ(Meta::PerformOperation(voice.obj, voice.d, nullptr, 29, nullptr), 1);
    EXPECT_NE(voice.d->FindOperation(MetaOperation_AttachToHandle), nullptr);
    EXPECT_NE(voice.d->FindOperation(MetaOperation_Serialize), nullptr);
    EXPECT_EQ(RenderSoundOperationIds(RenderSoundType("BinaryBuffer")), std::vector<int>{MetaOperation_Serialize});

    for (const char* type : {"K3EffectBinaryData", "K3EffectBinaryDataCg", "K3EffectBinaryDataHlsl_D3D",
                             "K3EffectBinaryDataCg::Pass", "K3EffectBinaryDataCg::SamplerState",
                             "K3EffectBinaryDataCg::ParameterLocation", "K3EffectBinaryDataCg::ParameterOffsets",
                             "K3EffectParameters", "K3VertexDeclaration", "K3RenderStateBlock", "Rect",
                             "StringFilter", "FilterArea", "FootSteps::FootstepBank", "AudioData"}) {
        SCOPED_TRACE(type);
        ASSERT_NE(RenderSoundType(type), nullptr);
        EXPECT_EQ(RenderSoundOperationIds(RenderSoundType(type)), std::vector<int>{});
    }
}

// The fixed arrays of the render-state words: the words alone, zeros when new, and a failed
// word does not stop the others.
TEST_F(RenderSoundTypes, FixedWordArraysStoreTheirWordsAlone) {
    MetaClassDescription* six = RenderSoundType("SArray<unsignedlong,6>");
    MetaClassDescription* three = RenderSoundType("SArray<unsignedlong,3>");
    ASSERT_NE(six, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(six->GetFirstMember(), nullptr);
    EXPECT_EQ(RenderSoundOperationIds(six),
              (std::vector<int>{MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}));

    RenderSoundObject fresh(six);
    ASSERT_NE(fresh.obj, nullptr);
    EXPECT_EQ(MainSectionOf(fresh.obj, six), std::vector<uint8_t>(24, 0));
    RenderSoundObject words(three);
    EXPECT_EQ(MainSectionOf(words.obj, three), std::vector<uint8_t>(12, 0));

    // Exactly 24 bytes each way: a read of 28 leaves 4.
    SArray<uint32_t, 6> source;
    for (int32_t i = 0; i < 6; ++i) source[i] = uint32_t(i + 1) * 0x01010101u;
    const std::vector<uint8_t> written = MainSectionOf(&source, six);
    EXPECT_EQ(written,
              RenderSoundWords({0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505, 0x06060606}).Get());

    // In a JSON document a word that is not a number fails; the words after it still read.
    Ptr<DataStream> text = EmptyStream();
    {
        MetaStream_JSON w(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(w.Open(text, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Meta::PerformOperation(&source, six, nullptr, MetaOperation_Serialize, &w), eMetaOp_Succeed);
        ASSERT_TRUE(w.Close());
    }
    std::string json = TextOf(text);
    const std::string second = std::to_string(0x02020202);
    ASSERT_NE(json.find(second), std::string::npos) << json;
    json.replace(json.find(second), second.size(), "\"bad\"");
    SArray<uint32_t, 6> read;
    MetaStream_JSON r(MetaStreamInterface::eMode_Read);
    ASSERT_TRUE(r.Open(StreamOf(json), MetaStreamInterface::eMode_Read, 0)) << json;
    EXPECT_EQ(Meta::PerformOperation(&read, six, nullptr, MetaOperation_Serialize, &r), eMetaOp_Fail);
    EXPECT_EQ(read[0], 0x01010101u);
    EXPECT_EQ(read[1], 0u);
    for (int32_t i = 2; i < 6; ++i) EXPECT_EQ(read[i], source[i]) << i;
}

// The rows this item builds are filled: each found by its name's Symbol.
TEST_F(RenderSoundTypes, TheirRegistrationRowsAreFilled) {
    for (const char* name : {"Chore::EnumExtentsMode", "FilterArea", "StringFilter", "EnumRenderMaskTest",
                             "EnumRenderMaskWrite", "LightType", "MovieCaptureInfo", "NavCam::EnumMode", "Rect",
                             "FootSteps::FootstepBank", "K3RenderStateBlock", "K3EffectBinaryDataHlsl_D3D"}) {
        SCOPED_TRACE(name);
        const auto rows = GetTypeRegistrationRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const TypeRegistrationRow& r) { return std::strcmp(r.mName, name) == 0; });
        ASSERT_NE(row, rows.end());
        ASSERT_NE(row->mGetter, nullptr);
        EXPECT_EQ(RenderSoundType(name), row->mGetter());
    }
}

// No row is pending and no stand-in is left for a type the registration lists.
TEST_F(RenderSoundTypes, NoRowIsPendingAndNoRegisteredTypeHasAStandIn) {
    std::set<std::string> registered;
    std::vector<std::string> pending;
    for (const TypeRegistrationRow& row : GetTypeRegistrationRows()) {
        registered.insert(row.mName);
        if (!row.mGetter) pending.emplace_back(row.mName);
    }
    for (const ResourceHandleFamilyMember& member : GetResourceHandleFamily()) {
        registered.insert(member.mName);
        registered.insert(std::string("Handle<") + member.mName + ">");
    }

    std::vector<std::string> standIns;
    {
        std::ifstream doc(std::string(GE_SOURCE_DIR) + "/docs/stand-ins.md");
        ASSERT_TRUE(doc) << "docs/stand-ins.md";
        const std::regex row(R"(^\| `([^`]+)`)");
        std::smatch m;
        for (std::string line; std::getline(doc, line);)
            if (std::regex_search(line, m, row)) standIns.push_back(m[1]);
        std::ifstream header(std::string(GE_SOURCE_DIR) + "/Engine/GameEngine/anim/ResourceStandIns.h");
        ASSERT_TRUE(header) << "anim/ResourceStandIns.h";
        std::stringstream all;
        all << header.rdbuf();
        const std::string text = all.str();
        const std::regex use(R"re(GE_RESOURCE_STAND_IN\((\w+), *"([^"]+)")re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it)
            if ((*it)[1] != "Type") standIns.push_back((*it)[2]);
    }
    EXPECT_FALSE(standIns.empty()) << "the stand-in lists were not read";
    for (const std::string& name : standIns) EXPECT_EQ(registered.count(name), 0u) << name << " is still a stand-in";

    EXPECT_EQ(pending, std::vector<std::string>{}) << "rows without a getter";
}

} // namespace
