// Fonts ("font") in their stored form: a font that reads writes a form that reads back to
// the same glyphs and pages and writes the same bytes, and glyph lookup and the layout of a
// fixed text on it never fail.
#include <vector>

#include "Tools/SampleGameGenerator/SampleFont.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "text/Font.h"
#include "text/TextLayout.h"

namespace {

bool FontFuzzRead(const std::vector<uint8_t>& bytes, Font& font) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&font, GetMetaClassDescription<Font>(), nullptr, MetaOperation_Serialize, &s) ==
           eMetaOp_Succeed;
}

std::vector<uint8_t> FontFuzzBytes(Font& font) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStream::eMode_Write, 0)) return {};
    Meta::PerformOperation(&font, GetMetaClassDescription<Font>(), nullptr, MetaOperation_Serialize, &s);
    if (!s.Close()) return {};
    return BytesOf(out);
}

Font::GlyphInfo FontFuzzGlyph(float left, float right, int32_t page) {
    Font::GlyphInfo g;
    g.mTexturePage = page;
    g.mGlyph = {left, right, 0.0f, 0.125f};
    g.mWidth = (right - left) * 128.0f;
    g.mHeight = 16.0f;
    g.mXAdvance = g.mWidth + 1.0f;
    return g;
}

} // namespace

GE_FUZZ_BUDGET(Font, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(Font, 4 << 20, fuzz::kRoundTripPerByte) {
    fuzz::EnsureFakeRenderDevice(); // stored pages are made on it as a game would
    Font::RegisterDescription();
    Font first;
    if (!FontFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = FontFuzzBytes(first);
    FUZZ_CHECK(!written.empty());
    Font second;
    FUZZ_CHECK(FontFuzzRead(written, second));
    FUZZ_CHECK(second.mGlyphInfo.size() == first.mGlyphInfo.size());
    FUZZ_CHECK(second.mTexturePages.GetSize() == first.mTexturePages.GetSize());
    FUZZ_CHECK(FontFuzzBytes(second) == written);
    // Every code answers itself, glyph 0 or null, never anything else.
    for (uint32_t code : {0u, 32u, 65u, 0x263Au, 0xFFFFFFFFu}) {
        const Font::GlyphInfo* g = second.GetGlyph(code);
        auto zero = second.mGlyphInfo.find(MetaULong(0));
        auto own = second.mGlyphInfo.find(MetaULong(code));
        FUZZ_CHECK(!g || (zero != second.mGlyphInfo.end() && g == &zero->second) ||
                   (own != second.mGlyphInfo.end() && g == &own->second));
    }
    // Layout of a fixed text, wrapped and not: rows agree and pages ascend to the count.
    const String text = "Ab cd\r\n\xC3\xA9" "f  \xE2\x98\xBA" " gh ijklmnop q\t";
    for (uint32_t flags : {TextLayout::kLeftJustified, TextLayout::kCentered | TextLayout::kWrap,
                           TextLayout::kRightJustified | TextLayout::kWrap}) {
        TextLayout layout;
        layout.mpFont = &second;
        layout.mFlags = flags | TextLayout::kTop;
        layout.mWrapWidth = 40.0f;
        layout.mMaxLinesToDisplay = 2;
        DCArray<String> rows;
        const int32_t n = layout.GetLines(&rows, text);
        FUZZ_CHECK(n == layout.GetLines(nullptr, text) && n == rows.GetSize());
        layout.BuildPages(text);
        FUZZ_CHECK(layout.mPageStarts.GetSize() >= 2 && layout.mPageStarts[0] == 0);
        for (int32_t i = 1; i < layout.mPageStarts.GetSize(); ++i)
            FUZZ_CHECK(layout.mPageStarts[i] >= layout.mPageStarts[i - 1]);
        FUZZ_CHECK(size_t(layout.mPageStarts[layout.mPageStarts.GetSize() - 1]) == layout.CountCharacters(text));
        (void)layout.GetVerticalStart(text);
        (void)layout.GetLineStartX(text, 0);
    }
}

GE_FUZZ_SEEDS(Font) {
    fuzz::EnsureEngine();
    Font::RegisterDescription();
    Font empty;
    Font twoPages;
    twoPages.mName = "seed";
    twoPages.mbUnicode = true;
    twoPages.mHeight = 16.0f;
    twoPages.mGlyphInfo[MetaULong(0)] = FontFuzzGlyph(0.0f, 0.0f, 0);
    twoPages.mGlyphInfo[MetaULong('A')] = FontFuzzGlyph(0.0f, 0.0625f, 0);
    twoPages.mGlyphInfo[MetaULong(0x263A)] = FontFuzzGlyph(0.5f, 0.625f, 1);
    twoPages.mTexturePages.EmplaceBack()->mName = "seed0";
    twoPages.mTexturePages.EmplaceBack()->mName = "seed1";
    std::vector<uint8_t> hugeCount = FontFuzzBytes(empty);
    // The glyph count is the last-but-one word of an empty font: claim 2^31 glyphs.
    if (hugeCount.size() >= 8) {
        const size_t at = hugeCount.size() - 8;
        hugeCount[at] = 0xFF, hugeCount[at + 1] = 0xFF, hugeCount[at + 2] = 0xFF, hugeCount[at + 3] = 0x7F;
    }
    std::vector<std::vector<uint8_t>> seeds = {FontFuzzBytes(empty), FontFuzzBytes(twoPages), hugeCount};
    // The sample game's font and its variants, pages and all.
    fuzz::EnsureFakeRenderDevice();
    for (SampleFontVariant v : {SampleFontVariant::kStandard, SampleFontVariant::kUnicode,
                                SampleFontVariant::kTwoPages, SampleFontVariant::kNoGlyphZero}) {
        Font sample;
        if (BuildSampleFont(sample, v)) seeds.push_back(FontFuzzBytes(sample));
    }
    return seeds;
}
