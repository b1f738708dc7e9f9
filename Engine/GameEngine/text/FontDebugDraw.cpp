#include "text/FontDebugDraw.h"

#include "renderdevice/BuiltInRenderResources.h"
#include "render/DebugDraw.h"
#include "text/Font.h"

namespace {

class FontDebugDrawReads final : public DebugDrawFont {
public:
    const Font* mpFont = nullptr;

    float GetLineHeight() const override { return mpFont->mHeight; }
    K3Texture* GetFirstTexturePage() const override {
        return mpFont->mTexturePages.GetSize() > 0 ? const_cast<K3Texture*>(&mpFont->mTexturePages[0]) : nullptr;
    }
    // The answer stays valid until the next call; the drawing uses it at once.
    const DebugDrawGlyph* GetGlyph(int32_t code) const override {
        const Font::GlyphInfo* g = mpFont->GetGlyph(uint32_t(code));
        if (!g) return nullptr;
        mGlyph.mLeft = g->mGlyph.left;
        mGlyph.mRight = g->mGlyph.right;
        mGlyph.mTop = g->mGlyph.top;
        mGlyph.mBottom = g->mGlyph.bottom;
        mGlyph.mWidth = g->mWidth;
        mGlyph.mHeight = g->mHeight;
        mGlyph.mXOffset = g->mXOffset;
        mGlyph.mYOffset = g->mYOffset;
        mGlyph.mXAdvance = g->mXAdvance;
        return &mGlyph;
    }

private:
    mutable DebugDrawGlyph mGlyph;
};

} // namespace

DebugDrawFont* GetDefaultFontForDebugDraw() {
    static FontDebugDrawReads reads;
    reads.mpFont = BuiltInRenderResources::GetDefaultFont();
    return reads.mpFont ? &reads : nullptr;
}
