// The movie-capture settings and audio-data records: made, copied and stored through their
// descriptions only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/support/ByteBuilder.h"
#include "scene/AudioData.h"
#include "scene/MovieCaptureInfo.h"
#include "scene/support/SceneStreams.h"

namespace {

using namespace scenetest;

MetaClassDescription* CaptureClass() { return GetMetaClassDescription<MovieCaptureInfo>(); }
MetaClassDescription* AudioClass() { return GetMetaClassDescription<AudioData>(); }

String CompressorName(MovieCaptureInfo::EnumCompressorType& e) {
    String text;
    Meta::PerformOperation(&e, GetMetaClassDescription<MovieCaptureInfo::EnumCompressorType>(), nullptr,
                           MetaOperation_ToString, &text);
    return text;
}

TEST(MovieCaptureRecord, MadeThroughItsDescriptionIsThirtyFramesUncompressed) {
    auto* info = static_cast<MovieCaptureInfo*>(CaptureClass()->NewObject());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mFPS, 30);
    EXPECT_EQ(info->mCType.mVal, 1);
    EXPECT_EQ(CompressorName(info->mCType), "Uncompressed");
    CaptureClass()->DeleteObject(info);
}

TEST(MovieCaptureRecord, CompressorValuesHaveTheirNamesAndZeroHasNone) {
    const struct {
        int32_t value;
        const char* name;
    } rows[] = {{1, "Uncompressed"}, {2, "CVID"}, {3, "IV32"}, {4, "MSVC"}, {5, "IV50"}, {0, ""}, {6, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        MovieCaptureInfo::EnumCompressorType e;
        e.mVal = row.value;
        EXPECT_EQ(CompressorName(e), row.name);
        if (*row.name) {
            MovieCaptureInfo::EnumCompressorType read;
            read.mVal = 0;
            String text = row.name;
            EXPECT_EQ(Meta::PerformOperation(&read, GetMetaClassDescription<MovieCaptureInfo::EnumCompressorType>(),
                                             nullptr, MetaOperation_FromString, &text),
                      eMetaOp_Succeed);
            EXPECT_EQ(read.mVal, row.value);
        }
    }
}

TEST(MovieCaptureRecord, ACopyHoldsTheSourcesValues) {
    MovieCaptureInfo source;
    source.mFPS = 24;
    source.mCType.mVal = MovieCaptureInfo::EnumCompressorType::eIV50;
    alignas(MovieCaptureInfo) unsigned char place[sizeof(MovieCaptureInfo)];
    std::memset(place, 0xAB, sizeof place);
    CaptureClass()->CopyConstructObject(place, &source);
    auto* copy = reinterpret_cast<MovieCaptureInfo*>(place);
    EXPECT_EQ(copy->mFPS, 24);
    EXPECT_EQ(copy->mCType.mVal, 5);
    CaptureClass()->DestroyObject(copy);
}

TEST(MovieCaptureRecord, OperationFourAnswersOneAndChangesNothing) {
    MovieCaptureInfo info;
    info.mFPS = 15;
    info.mCType.mVal = MovieCaptureInfo::EnumCompressorType::eMSVC;
    int userData = 7;
    EXPECT_EQ(Meta::PerformOperation(&info, CaptureClass(), nullptr, MetaOperation_Op4, &userData), 1);
    EXPECT_EQ(info.mFPS, 15);
    EXPECT_EQ(info.mCType.mVal, 4);
    EXPECT_EQ(userData, 7);
}

TEST(MovieCaptureRecord, StoredMemberByMemberTheCompressorInItsBlock) {
    MovieCaptureInfo source;
    source.mFPS = 60;
    source.mCType.mVal = MovieCaptureInfo::EnumCompressorType::eCVID;
    const std::vector<uint8_t> main = MainSectionOf(&source, CaptureClass());
    EXPECT_EQ(main, ByteBuilder().U32(60).U32(8).U32(2).Get());

    MovieCaptureInfo read;
    EXPECT_EQ(ReadSection(&read, CaptureClass(), main), eMetaOp_Succeed);
    EXPECT_EQ(read.mFPS, 60);
    EXPECT_EQ(read.mCType.mVal, 2);

    MovieCaptureInfo fromJson;
    JsonRoundTrip(&source, &fromJson, CaptureClass());
    EXPECT_EQ(fromJson.mFPS, 60);
    EXPECT_EQ(fromJson.mCType.mVal, 2);
}

TEST(AudioDataRecord, MadeThroughItsDescriptionHasNoNameAndNoLength) {
    auto* audio = static_cast<AudioData*>(AudioClass()->NewObject());
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->mFilename.empty());
    EXPECT_EQ(audio->mLength, 0.0f);
    AudioClass()->DeleteObject(audio);
}

// A name too long for the string's own buffer: LSan reports it if dying keeps it.
TEST(AudioDataRecord, CopyTakesTheNameAndLengthAndDyingGivesTheNameBack) {
    AudioData source;
    source.mFilename = "voices/act1/narrator_opening_line_0001.wav";
    source.mLength = 3.25f;
    auto* copy = static_cast<AudioData*>(EngineHeap::Alloc(sizeof(AudioData), alignof(AudioData)));
    ASSERT_NE(copy, nullptr);
    AudioClass()->CopyConstructObject(copy, &source);
    EXPECT_EQ(copy->mFilename, source.mFilename);
    EXPECT_NE(copy->mFilename.data(), source.mFilename.data());
    EXPECT_EQ(copy->mLength, 3.25f);
    AudioClass()->DestroyObject(copy);
    EngineHeap::Free(copy);

    auto* made = static_cast<AudioData*>(AudioClass()->NewObject());
    ASSERT_NE(made, nullptr);
    made->mFilename = source.mFilename;
    AudioClass()->DeleteObject(made);
}

TEST(AudioDataRecord, StoredMemberByMemberTheNameInItsBlock) {
    AudioData source;
    source.mFilename = "a.wav";
    source.mLength = 2.5f;
    const std::vector<uint8_t> main = MainSectionOf(&source, AudioClass());
    EXPECT_EQ(main, ByteBuilder().U32(4 + 4 + 5).Str("a.wav").F32(2.5f).Get());

    AudioData read;
    read.mFilename = "stale";
    EXPECT_EQ(ReadSection(&read, AudioClass(), main), eMetaOp_Succeed);
    EXPECT_EQ(read.mFilename, "a.wav");
    EXPECT_EQ(read.mLength, 2.5f);

    AudioData fromJson;
    JsonRoundTrip(&source, &fromJson, AudioClass());
    EXPECT_EQ(fromJson.mFilename, "a.wav");
    EXPECT_EQ(fromJson.mLength, 2.5f);
}

} // namespace
