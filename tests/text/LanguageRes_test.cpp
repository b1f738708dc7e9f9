// Language records: the exact text lookup, copies, the description's lifecycle, the
// stored form (by hand, version 4 and 5 handles) and the flag names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/LanguageRes.h"

using namespace scenetest;

namespace {

MetaClassDescription* ResClass() { return GetMetaClassDescription<LanguageRes>(); }

LanguageResLocal Local(uint32_t key, const char* text, const char* prefix = "") {
    LanguageResLocal l;
    l.mLocalInfo.mFlags = key;
    l.mText = text;
    l.mPrefix = prefix;
    return l;
}

const char* TextOf(const LanguageResLocal* l) { return l ? l->mText.c_str() : "<null>"; }

TEST(LanguageRes, LocalDataIsFoundOnlyUnderExactlyItsKey) {
    LanguageRes plain;
    plain.mLocalData.PushBack(Local(2, "first german"));
    plain.mLocalData.PushBack(Local(1, "english"));
    plain.mLocalData.PushBack(Local(2, "second german"));
    plain.mLocalData.PushBack(Local(0x100 | 3, "french, flagged"));

    LanguageRes resolved = plain;
    resolved.mFlags.Set(LanguageRes::eResolvedLocalData);
    resolved.mResolvedLocalData = Local(3, "resolved french");

    struct Case {
        const LanguageRes* res;
        uint32_t key;
        const char* text;
    } cases[] = {
        {&plain, 2, "first german"},         // of two elements of one language, the first
        {&plain, 1, "english"},
        {&plain, 3, "<null>"},               // a flag bit never matches a bare language...
        {&plain, 0x100 | 3, "french, flagged"},
        {&plain, 0x100 | 1, "<null>"},       // ...nor the other way round
        {&plain, 0, "<null>"},
        {&resolved, 3, "resolved french"},   // flag 64: only the resolved data...
        {&resolved, 2, "<null>"},            // ...even when mLocalData has the key
        {&resolved, 0x100 | 3, "<null>"},
    };
    for (const Case& c : cases) {
        LocalizeInfo key;
        key.mFlags = c.key;
        EXPECT_STREQ(TextOf(c.res->GetLocalData(key)), c.text) << std::hex << c.key;
    }
    // The answer is the record's own element, to change in place.
    LocalizeInfo english;
    english.mFlags = 1;
    EXPECT_EQ(plain.GetLocalData(english), &plain.mLocalData[1]);
}

class LanguageResFile : public SceneFixture {};

TEST_F(LanguageResFile, ACopyTakesEveryFieldAndTheDescriptionNeverMakesOneAlone) {
    LanguageRes res;
    res.mResName = Symbol("line_1");
    res.mID = 0x00201005;
    res.mIDAlias = 7;
    res.mFlags.mFlags = LanguageRes::eIsVoiced | LanguageRes::eResolvedLocalData;
    res.mhAnimation.SetObject(ResourceAddress("wave.anm"));
    res.mhVoiceData.SetObject(ResourceAddress("line_1.wav"));
    res.mLocalData.PushBack(Local(1, "Hello", "Guy: "));
    res.mResolvedLocalData = Local(2, "Hallo");
    res.mLengthOverride = 2.5f;
    HandleObjectInfo* held = res.mhAnimation.GetHandleObjectInfo();
    res.mHeldResource.SetObjectInfo(held);

    auto check = [&](const LanguageRes& c) {
        EXPECT_EQ(c.mResName, res.mResName);
        EXPECT_EQ(c.mID, res.mID);
        EXPECT_EQ(c.mIDAlias, 7u);
        EXPECT_EQ(c.mFlags.mFlags, res.mFlags.mFlags);
        EXPECT_EQ(c.mhAnimation.GetHandleObjectInfo(), res.mhAnimation.GetHandleObjectInfo());
        EXPECT_EQ(c.mhVoiceData.GetHandleObjectInfo(), res.mhVoiceData.GetHandleObjectInfo());
        ASSERT_EQ(c.mLocalData.GetSize(), 1);
        EXPECT_EQ(c.mLocalData[0].mPrefix, "Guy: ");
        EXPECT_EQ(c.mLocalData[0].mText, "Hello");
        EXPECT_NE(&c.mLocalData[0], &res.mLocalData[0]);
        EXPECT_EQ(c.mResolvedLocalData.mText, "Hallo");
        EXPECT_EQ(c.mResolvedLocalData.mLocalInfo.mFlags, 2u);
        EXPECT_EQ(c.mLengthOverride, 2.5f);
        EXPECT_EQ(c.GetHeldResource(), held);
    };
    LanguageRes copied(res);
    check(copied);
    LanguageRes assigned;
    assigned = res;
    check(assigned);
    alignas(LanguageRes) unsigned char place[sizeof(LanguageRes)];
    ResClass()->CopyConstructObject(place, &res);
    check(*reinterpret_cast<LanguageRes*>(place));
    ResClass()->DestroyObject(place);

    // New gives null; Delete leaves the record alone.
    EXPECT_EQ(ResClass()->NewObject(), nullptr);
    ResClass()->DeleteObject(&res);
    EXPECT_EQ(res.mIDAlias, 7u);
    EXPECT_EQ(res.mLocalData.GetSize(), 1);
}

// The stored form of a record with empty handles: 84 bytes.
ByteBuilder EmptyLocal() {
    ByteBuilder prefix, text, info, local;
    prefix.Str("");
    text.Str("");
    info.U32(0);
    local.Block(prefix).Block(text).Block(info);
    return local;
}

std::vector<uint8_t> EmptyRecordSection(bool version4) {
    ByteBuilder handle, localData, out;
    if (version4) handle.Str("");
    else handle.U64(0);
    localData.U32(0);
    out.U64(0).U32(0).U32(0).Block(handle).Block(handle).Block(localData).F32(0).Block(EmptyLocal()).U32(0);
    return out.Get();
}

TEST(LanguageResStored, AnEmptyRecordIs84BytesAndEmptyHandlesStayEmpty) {
    LanguageRes empty;
    const std::vector<uint8_t> section = EmptyRecordSection(false);
    ASSERT_EQ(section.size(), 84u);
    EXPECT_EQ(MainSectionOf(&empty, ResClass()), section);

    for (uint32_t tag : {MetaStream::kTagVersion5, kTagVersion4}) {
        SCOPED_TRACE(tag);
        LanguageRes read;
        ASSERT_EQ(ReadSection(&read, ResClass(), EmptyRecordSection(tag == kTagVersion4), tag), eMetaOp_Succeed);
        EXPECT_TRUE(read.mhAnimation.IsEmpty());
        EXPECT_TRUE(read.mhVoiceData.IsEmpty());
        EXPECT_EQ(read.mLocalData.GetSize(), 0);
    }
}

TEST_F(LanguageResFile, AFullRecordMatchesTheBytesWrittenByHandAndNamesItsHandlesWithoutLoading) {
    ByteBuilder anim, voice, localData, resolved, prefix, text, info, element;
    anim.Sym("wave.anm");
    voice.Sym("line_1.wav");
    prefix.Str("Guy: ");
    text.Str("Hello");
    info.U32(0x201);
    element.Block(prefix).Block(text).Block(info);
    localData.U32(1).Bytes(element.Get());
    ByteBuilder rp, rt, ri;
    rp.Str("");
    rt.Str("Hallo");
    ri.U32(2);
    resolved.Block(rp).Block(rt).Block(ri);
    ByteBuilder section;
    section.Sym("line_1").U32(0x00201005).U32(9).Block(anim).Block(voice).Block(localData).F32(1.5f).Block(resolved)
        .U32(LanguageRes::eHideSubtitles | LanguageRes::eResolvedLocalData);

    LanguageRes read;
    ASSERT_EQ(ReadSection(&read, ResClass(), section.Get()), eMetaOp_Succeed);
    EXPECT_EQ(read.mResName, Symbol("line_1"));
    EXPECT_EQ(read.mID, 0x00201005u);
    EXPECT_EQ(read.mIDAlias, 9u);
    EXPECT_EQ(read.mhAnimation.GetObjectName(), Symbol("wave.anm"));
    EXPECT_EQ(read.mhAnimation.GetObjectClass(), GetMetaClassDescription<Animation>());
    EXPECT_EQ(read.mhVoiceData.GetObjectName(), Symbol("line_1.wav"));
    EXPECT_EQ(read.mhVoiceData.GetObjectClass(), GetMetaClassDescription<SoundData>());
    EXPECT_FALSE(read.mhAnimation.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_FALSE(read.mhVoiceData.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    ASSERT_EQ(read.mLocalData.GetSize(), 1);
    EXPECT_EQ(read.mLocalData[0].mPrefix, "Guy: ");
    EXPECT_EQ(read.mLocalData[0].mText, "Hello");
    EXPECT_EQ(read.mLocalData[0].mLocalInfo.mFlags, 0x201u);
    EXPECT_EQ(read.mLengthOverride, 1.5f);
    EXPECT_EQ(read.mResolvedLocalData.mText, "Hallo");
    EXPECT_EQ(read.mFlags.mFlags, uint32_t(LanguageRes::eHideSubtitles | LanguageRes::eResolvedLocalData));
    EXPECT_EQ(MainSectionOf(&read, ResClass()), section.Get());

    // A version-4 stream names its handles by String.
    ByteBuilder anim4, voice4, old;
    anim4.Str("wave.anm");
    voice4.Str("");
    old.Sym("line_1").U32(1).U32(0).Block(anim4).Block(voice4).Block(ByteBuilder().U32(0)).F32(0)
        .Block(EmptyLocal()).U32(0);
    LanguageRes read4;
    ASSERT_EQ(ReadSection(&read4, ResClass(), old.Get(), kTagVersion4), eMetaOp_Succeed);
    EXPECT_EQ(read4.mhAnimation.GetObjectName(), Symbol("wave.anm"));
    EXPECT_TRUE(read4.mhVoiceData.IsEmpty());
}

TEST(LanguageResStored, ATruncatedRecordFailsCleanly) {
    const std::vector<uint8_t> whole = EmptyRecordSection(false);
    for (size_t cut : {size_t(3), size_t(20), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        LanguageRes read;
        EXPECT_NE(ReadSection(&read, ResClass(), {whole.begin(), whole.begin() + long(cut)}), eMetaOp_Succeed);
    }
}

TEST(LanguageRes, TheFlagsMemberNamesItsSixBitsInOrder) {
    MetaMemberDescription* flags = nullptr;
    for (MetaMemberDescription* m = ResClass()->GetFirstMember(); m; m = m->mpNextMember)
        if (std::string(m->mpName) == "mFlags") flags = m;
    ASSERT_NE(flags, nullptr);
    EXPECT_TRUE(flags->mFlags & MemberFlag_FlagNames);
    std::vector<std::pair<std::string, uint32_t>> names;
    for (MetaFlagDescription* f = flags->mpFlagDescriptions; f; f = f->mpNext) names.emplace_back(f->mpFlagName, f->mFlagValue);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Synthesized", 1}, {"Lipsync ignore text", 2}, {"Hide Subtitles", 4},
        {"Is Voiced", 8},   {"Is Silent", 16},          {"No Anim", 32},
    };
    EXPECT_EQ(names, expected);
}

} // namespace
