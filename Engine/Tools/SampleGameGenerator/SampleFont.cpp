#include "Tools/SampleGameGenerator/SampleFont.h"

#include <utility>
#include <vector>

#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderDevice.h"
#include "text/Font.h"

namespace {

// Rows top to bottom of each glyph from 32 to 126, one octal digit a row: 4 the left
// pixel, 2 the middle, 1 the right.
const char* const kSampleFontGlyphs[95] = {
    "00000", "22202", "55000", "57575", "36736", "41241", "25257", "22000", "12221", "42224", "05250",
    "02720", "00024", "00700", "00002", "11244", "75557", "26227", "71747", "71717", "55711", "74717",
    "74757", "71111", "75757", "75717", "02020", "02024", "12421", "07070", "42124", "71202", "75546",
    "25755", "65656", "34443", "65556", "74647", "74644", "34553", "55755", "72227", "11152", "55655",
    "44447", "57755", "65555", "25552", "65644", "25563", "65655", "34216", "72222", "55557", "55552",
    "55775", "55255", "55222", "71247", "64446", "44211", "31113", "25000", "00007", "42000", "03553",
    "44656", "03443", "11353", "02743", "12722", "03536", "44655", "20222", "10116", "45655", "62227",
    "00775", "00655", "00252", "06564", "03531", "05644", "03636", "27223", "00557", "00552", "00577",
    "00525", "05316", "07247", "32623", "22222", "62326", "03600",
};
// U+00E9 of the Unicode variant.
const char* const kSampleFontEAcute = "12743";

constexpr int32_t kSampleFontPage = 128;
constexpr int32_t kSampleFontCellW = 8, kSampleFontCellH = 12, kSampleFontScale = 2;
constexpr float kSampleFontGlyphW = 3 * kSampleFontScale, kSampleFontGlyphH = 5 * kSampleFontScale;
constexpr float kSampleFontAdvance = 8.0f;

int32_t SampleFontCellX(int32_t cell) { return (cell % 16) * kSampleFontCellW; }
int32_t SampleFontCellY(int32_t cell) { return (cell / 16) * kSampleFontCellH; }

Font::GlyphInfo SampleFontGlyph(int32_t cell, int32_t page) {
    Font::GlyphInfo g;
    g.mTexturePage = page;
    const float x = float(SampleFontCellX(cell) + 1), y = float(SampleFontCellY(cell) + 1);
    const float size = float(kSampleFontPage);
    g.mGlyph = {x / size, (x + kSampleFontGlyphW) / size, y / size, (y + kSampleFontGlyphH) / size};
    g.mWidth = kSampleFontGlyphW;
    g.mHeight = kSampleFontGlyphH;
    g.mXOffset = 0.0f;
    g.mYOffset = 1.0f;
    g.mXAdvance = kSampleFontAdvance;
    return g;
}

// Draws a bitmap into cell of an ARGB8 level (4 bytes a texel, pitch bytes a row).
void SampleFontDraw(uint8_t* bits, int32_t pitch, int32_t cell, const char* rows) {
    for (int32_t r = 0; r < 5; ++r) {
        const int32_t row = rows[r] - '0';
        for (int32_t c = 0; c < 3; ++c) {
            if (!(row & (4 >> c))) continue;
            for (int32_t dy = 0; dy < kSampleFontScale; ++dy)
                for (int32_t dx = 0; dx < kSampleFontScale; ++dx) {
                    const int32_t x = SampleFontCellX(cell) + 1 + c * kSampleFontScale + dx;
                    const int32_t y = SampleFontCellY(cell) + 1 + r * kSampleFontScale + dy;
                    bits[size_t(y) * size_t(pitch) + size_t(x) * 4 + 3] = 0xFF;
                }
        }
    }
}

// A page with the glyphs of the given cells drawn (cell, bitmap).
bool SampleFontMakePage(K3Texture& page, const char* name, const std::vector<std::pair<int32_t, const char*>>& cells) {
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    desc.mWidth = kSampleFontPage;
    desc.mHeight = kSampleFontPage;
    desc.mNumMips = 1;
    if (!page.CreateFromDescription(desc)) return false;
    page.mName = name;
    K3TextureLock lock;
    auto* bits = static_cast<uint8_t*>(page.Lock(lock, -1, 0, false, true));
    if (!bits) return false;
    // White everywhere, transparent but for the glyphs.
    for (int32_t y = 0; y < kSampleFontPage; ++y)
        for (int32_t x = 0; x < kSampleFontPage; ++x) {
            uint8_t* texel = bits + size_t(y) * size_t(lock.mPitch) + size_t(x) * 4;
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = 0;
        }
    for (const auto& [cell, rows] : cells) SampleFontDraw(bits, lock.mPitch, cell, rows);
    page.UnlockAndClear(lock);
    return true;
}

} // namespace

bool BuildSampleFont(Font& font, SampleFontVariant variant) {
    font.mName = kSampleFontFile;
    font.mbUnicode = variant == SampleFontVariant::kUnicode;
    font.mHeight = float(kSampleFontCellH);
    std::vector<std::pair<int32_t, const char*>> cells[2];
    if (variant != SampleFontVariant::kNoGlyphZero) {
        font.mGlyphInfo[MetaULong(0)] = SampleFontGlyph(0, 0);
        font.mGlyphInfo[MetaULong(0)].mWidth = kSampleFontGlyphW; // blank, but a cell wide
    }
    for (int32_t code = 32; code <= 126; ++code) {
        const int32_t cell = code - 31;
        const bool second = variant == SampleFontVariant::kTwoPages && code >= '0' && code <= '9';
        Font::GlyphInfo g = SampleFontGlyph(cell, second ? 1 : 0);
        if (code == 32) {
            // No image: the space answers glyph 0, which advances as far.
            g.mGlyph = {};
            g.mWidth = 0.0f;
        } else {
            cells[second ? 1 : 0].emplace_back(cell, kSampleFontGlyphs[code - 32]);
        }
        font.mGlyphInfo[MetaULong(uint32_t(code))] = g;
    }
    if (variant == SampleFontVariant::kUnicode) {
        font.mGlyphInfo[MetaULong(0xE9)] = SampleFontGlyph(96, 0);
        cells[0].emplace_back(96, kSampleFontEAcute);
    }
    const int32_t pages = variant == SampleFontVariant::kTwoPages ? 2 : 1;
    const char* const names[2] = {"sample_font_page0", "sample_font_page1"};
    for (int32_t p = 0; p < pages; ++p) {
        K3Texture* page = font.mTexturePages.EmplaceBack();
        if (!page || !SampleFontMakePage(*page, names[p], cells[p])) return false;
    }
    return true;
}
