#pragma once
// The sample game's bitmap font "sample.font", drawn from 3 x 5 glyph bitmaps kept in
// SampleFont.cpp: ASCII 32 to 126 and glyph 0 on one 128 x 128 ARGB8 page (white, the glyph
// pixels opaque), each bitmap pixel 2 x 2 texels, 16 cells of 8 x 12 texels a row, glyph 0
// in cell 0 and code c in cell c - 31. Metrics in font units (texels): height 12; a glyph
// 6 wide and 10 high, x offset 0, y offset 1, advance 8. The space has an empty rectangle
// (so it answers glyph 0); glyph 0 is a blank cell 6 wide with the space's advance.
// The variants the tests and fuzz seeds use: kUnicode adds U+00E9 (cell 96) and reads UTF-8,
// kTwoPages moves the digits to a second page laid out like the first, kNoGlyphZero drops
// glyph 0.
#include <cstdint>

class Font;

enum class SampleFontVariant : int32_t { kStandard, kUnicode, kTwoPages, kNoGlyphZero };

constexpr const char* kSampleFontFile = "sample.font";

// Fills font (empty) with the sample font; the pages are device textures, so a render
// device must exist. False when a page cannot be made.
bool BuildSampleFont(Font& font, SampleFontVariant variant = SampleFontVariant::kStandard);

