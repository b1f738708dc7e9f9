// The sample game's font: its glyphs and fallback, the pixels of its page, and the variants
// the text tests and fuzz seeds use.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tools/SampleGameGenerator/SampleFont.h"
#include "renderdevice/support/TextureFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/Font.h"

namespace {

class SampleFontTest : public texturetest::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        Font::RegisterDescription();
    }
    // The alpha of texel (x, y) of page.
    static int Alpha(K3Texture& page, int32_t x, int32_t y) {
        K3TextureLock lock;
        const auto* bits = static_cast<const uint8_t*>(page.Lock(lock, -1, 0, false, false));
        const int a = bits ? bits[size_t(y) * size_t(lock.mPitch) + size_t(x) * 4 + 3] : -1;
        page.UnlockAndClear(lock);
        return a;
    }
};

TEST_F(SampleFontTest, EveryPrintableCharacterHasACellAndTheSpaceAnswersGlyphZero) {
    Font font;
    ASSERT_TRUE(BuildSampleFont(font));
    EXPECT_FALSE(font.mbUnicode);
    EXPECT_EQ(font.mHeight, 12.0f);
    EXPECT_EQ(font.mGlyphInfo.size(), 96u);
    ASSERT_EQ(font.mTexturePages.GetSize(), 1);
    EXPECT_EQ(font.mTexturePages[0].mWidth, 128u);
    EXPECT_EQ(font.mTexturePages[0].mHeight, 128u);

    const Font::GlyphInfo* zero = font.GetGlyph(0);
    const Font::GlyphInfo* space = &font.mGlyphInfo.find(MetaULong(32))->second;
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(font.GetGlyph(32), zero);
    EXPECT_EQ(font.GetGlyph(200), zero);
    EXPECT_EQ(space->mGlyph, TRect<float>());
    EXPECT_GT(zero->mWidth, 0.0f);
    EXPECT_EQ(zero->mXAdvance, space->mXAdvance);
    for (uint32_t code = 33; code <= 126; ++code) {
        const Font::GlyphInfo* g = font.GetGlyph(code);
        ASSERT_NE(g, zero) << code;
        EXPECT_EQ(g->mWidth, 6.0f) << code;
        EXPECT_EQ(g->mHeight, 10.0f) << code;
        EXPECT_EQ(g->mXAdvance, 8.0f) << code;
        // Cell code - 31 of 16 a row, 8 x 12 texels each, the glyph one texel in.
        const int32_t cell = int32_t(code) - 31;
        EXPECT_EQ(g->mGlyph.left * 128.0f, float((cell % 16) * 8 + 1)) << code;
        EXPECT_EQ(g->mGlyph.top * 128.0f, float((cell / 16) * 12 + 1)) << code;
        EXPECT_EQ((g->mGlyph.right - g->mGlyph.left) * 128.0f, 6.0f) << code;
    }
}

TEST_F(SampleFontTest, ThePageHoldsTheBitmapsTwoTexelsAPixel) {
    Font font;
    ASSERT_TRUE(BuildSampleFont(font));
    K3Texture& page = font.mTexturePages[0];
    // 'A' (cell 34 at 16, 24): its top row is the middle pixel only, its middle row full.
    const int32_t x = 16 + 1, y = 24 + 1;
    EXPECT_EQ(Alpha(page, x, y), 0);
    EXPECT_EQ(Alpha(page, x + 2, y), 255);
    EXPECT_EQ(Alpha(page, x + 3, y + 1), 255);
    EXPECT_EQ(Alpha(page, x + 4, y), 0);
    for (int32_t col = 0; col < 6; ++col) EXPECT_EQ(Alpha(page, x + col, y + 4), 255) << col;
    // Glyph 0's cell is blank.
    for (int32_t ty = 0; ty < 12; ++ty)
        for (int32_t tx = 0; tx < 8; ++tx) ASSERT_EQ(Alpha(page, tx, ty), 0) << tx << ' ' << ty;
}

TEST_F(SampleFontTest, Variants) {
    Font unicode, twoPages, noZero;
    ASSERT_TRUE(BuildSampleFont(unicode, SampleFontVariant::kUnicode));
    ASSERT_TRUE(BuildSampleFont(twoPages, SampleFontVariant::kTwoPages));
    ASSERT_TRUE(BuildSampleFont(noZero, SampleFontVariant::kNoGlyphZero));

    EXPECT_TRUE(unicode.mbUnicode);
    ASSERT_NE(unicode.GetGlyph(0xE9), nullptr);
    EXPECT_NE(unicode.GetGlyph(0xE9), unicode.GetGlyph(0));

    ASSERT_EQ(twoPages.mTexturePages.GetSize(), 2);
    EXPECT_EQ(twoPages.GetGlyph('5')->mTexturePage, 1);
    EXPECT_EQ(twoPages.GetGlyph('A')->mTexturePage, 0);
    // The digit is drawn on the second page only ('5' is cell 22 at 48, 12: a full top row).
    EXPECT_EQ(Alpha(twoPages.mTexturePages[1], 48 + 1, 12 + 1), 255);
    EXPECT_EQ(Alpha(twoPages.mTexturePages[0], 48 + 1, 12 + 1), 0);

    EXPECT_EQ(noZero.GetGlyph(0), nullptr);
    EXPECT_EQ(noZero.GetGlyph(' '), nullptr);
    EXPECT_NE(noZero.GetGlyph('a'), nullptr);
}

TEST_F(SampleFontTest, TheCommittedFontReadsAsTheOneBuilt) {
    std::ifstream in(std::string(GE_SOURCE_DIR) + "/data/sample.font", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Font stored, built;
    ASSERT_EQ(scenetest::ReadStream(&stored, GetMetaClassDescription<Font>(), bytes), eMetaOp_Succeed);
    ASSERT_TRUE(BuildSampleFont(built));
    EXPECT_EQ(stored.mName, built.mName);
    EXPECT_EQ(stored.mHeight, built.mHeight);
    ASSERT_EQ(stored.mGlyphInfo.size(), built.mGlyphInfo.size());
    for (const auto& [code, glyph] : built.mGlyphInfo) {
        auto it = stored.mGlyphInfo.find(code);
        ASSERT_NE(it, stored.mGlyphInfo.end());
        EXPECT_EQ(it->second, glyph);
    }
    ASSERT_EQ(stored.mTexturePages.GetSize(), 1);
    EXPECT_EQ(stored.mTexturePages[0].mWidth, 128u);
    stored.mTexturePages[0].LoadAllMips();
    EXPECT_EQ(Alpha(stored.mTexturePages[0], 16 + 1 + 2, 24 + 1), 255); // the top of 'A'
}

} // namespace
