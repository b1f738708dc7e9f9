#pragma once
// Font: the bitmap font resource ("font" files). A glyph table keyed by character code and
// the texture pages that hold the glyph images, stored inside the font file. Text objects
// measure and draw with it; everything else holds Handle<Font> (renderdevice/FontType.h).
//
// - GetGlyph answers the glyph of a code when it has an image (a non-empty rectangle),
//   else the glyph of code 0 (whatever its rectangle), else null.
// - Stored member by member: mName, mbUnicode, mHeight, mWiiScale, mFontScale, the glyph
//   map (count, then code and glyph per entry), the texture pages (count, then each in the
//   texture's own stored form). Serialize answers 1 once the members are processed.
// - Attached to a handle it reports one font record, one glyph record per glyph and one
//   texture record per page as its size, and the pages' device sizes as its secondary size.
#include <cstdint>

#include "core/String.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/FontType.h"

// A rectangle as left, right, top, bottom (a glyph's in texture coordinates).
template <class T> struct TRect {
    T left = T();
    T right = T();
    T top = T();
    T bottom = T();
    bool operator==(const TRect&) const = default;
};

template <> struct MetaClassTraits<TRect<float>> {
    static constexpr const char* kName = "TRect<float>";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};

class Font {
public:
    struct GlyphInfo {
        int32_t mTexturePage = 0;
        int32_t mChannel = 0;
        TRect<float> mGlyph;
        // A glyph made without a value (a map's new element) has no size yet.
        float mWidth = -1.0f;
        float mHeight = -1.0f;
        float mXOffset = 0.0f;
        float mYOffset = 0.0f;
        float mXAdvance = -1.0f;
        bool operator==(const GlyphInfo&) const = default;
        GE_META_CLASS("Font::GlyphInfo", 0);
    };
    using GlyphMap = Map<MetaULong, GlyphInfo>;

    String mName;
    bool mbUnicode = false;
    float mHeight = 0.0f;
    float mWiiScale = 0.5f;
    float mFontScale = 1.0f;
    GlyphMap mGlyphInfo;
    DCArray<K3Texture> mTexturePages;

    Font() = default;
    Font(const Font& o);
    Font& operator=(const Font&) = delete;

    // The glyph to draw for a character code, or null when neither it nor glyph 0 exists.
    const GlyphInfo* GetGlyph(uint32_t code) const;

    // The bytes HandleObjectInfo is told: the object size and the pages' device size.
    uint64_t GetObjectBytes() const;
    uint64_t GetSecondaryBytes() const;

    // Installs the full description for Handle<Font> (renderdevice/FontType.h); the text layer's
    // start-up calls it, and a static of Font.cpp does too.
    static void RegisterDescription();

    static constexpr uint32_t kMetaClassFlags = 0x200000;
    static void BuildMetaClass(MetaClassDescription& d);
};

template <> struct MetaClassTraits<Font> {
    static constexpr const char* kName = FontType::kName;
    static constexpr uint32_t kFlags = Font::kMetaClassFlags;
    static constexpr const char* kExtension = FontType::kExtension;
    static void Build(MetaClassDescription& d) { Font::BuildMetaClass(d); }
};
