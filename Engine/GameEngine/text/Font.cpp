// The font's description, glyph lookup and size report.
#include "text/Font.h"

#include <algorithm>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"

namespace {

// A page whose levels cannot be had would write nothing after the page count: the next
// read would find one page fewer. Such a page is written (and kept) empty, under its name.
void FontEmptyUnwritablePages(Font& font) {
    for (int32_t i = 0; i < font.mTexturePages.GetSize(); ++i) {
        K3Texture& page = font.mTexturePages[i];
        if (page.LoadForWrite()) continue;
        if (ConsoleBase* console = GetEngineConsole()) {
            const String text = "Font " + font.mName + ": texture page " + std::to_string(i) + " (" + page.mName +
                                ") has no data to write; it is written empty\n";
            console->WriteMessage(0, "Render", text.c_str());
        }
        const String name = page.mName;
        page = K3Texture();
        page.mName = name;
    }
}

int FontSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    if (static_cast<MetaStreamInterface*>(arg)->IsWrite()) FontEmptyUnwritablePages(*static_cast<Font*>(obj));
    (void)Meta::MetaOperation_Serialize(obj, desc, member, arg);
    return eMetaOp_Succeed;
}

int FontAttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    const Font* font = static_cast<const Font*>(obj);
    auto* info = static_cast<HandleObjectInfo*>(arg);
    info->SetObjectSizeKB(font->GetObjectBytes());
    info->SetSecondarySizeKB(font->GetSecondaryBytes());
    return eMetaOp_Succeed;
}

// Installed from this file's static start so that the description is the full one in
// every program that links the font.
const bool kFontDescriptionInstalled = FontType::SetBuilder(&MetaDetail::Build<Font>);

} // namespace

void MetaClassTraits<TRect<float>>::Build(MetaClassDescription& d) {
    using R = TRect<float>;
    GE_META_MEMBER(d, R, left, 0);
    GE_META_MEMBER(d, R, right, 0);
    GE_META_MEMBER(d, R, top, 0);
    GE_META_MEMBER(d, R, bottom, 0);
}

void Font::GlyphInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, GlyphInfo, mTexturePage, 0);
    GE_META_MEMBER(d, GlyphInfo, mChannel, 0);
    GE_META_MEMBER(d, GlyphInfo, mGlyph, 0);
    GE_META_MEMBER(d, GlyphInfo, mWidth, 0);
    GE_META_MEMBER(d, GlyphInfo, mHeight, 0);
    GE_META_MEMBER(d, GlyphInfo, mXOffset, 0);
    GE_META_MEMBER(d, GlyphInfo, mYOffset, 0);
    GE_META_MEMBER(d, GlyphInfo, mXAdvance, 0);
}

void Font::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Font, mName, 0);
    GE_META_MEMBER(d, Font, mbUnicode, 0);
    GE_META_MEMBER(d, Font, mHeight, 0);
    GE_META_MEMBER(d, Font, mWiiScale, 0);
    GE_META_MEMBER(d, Font, mFontScale, 0);
    GE_META_MEMBER(d, Font, mGlyphInfo, 0);
    GE_META_MEMBER(d, Font, mTexturePages, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &FontSerialize);
    d.InstallOperation(MetaOperation_AttachToHandle, &FontAttachToHandle);
}

void Font::RegisterDescription() {
    (void)kFontDescriptionInstalled;
    FontType::SetBuilder(&MetaDetail::Build<Font>);
}

Font::Font(const Font& o)
    : mName(o.mName), mbUnicode(o.mbUnicode), mHeight(o.mHeight), mWiiScale(o.mWiiScale), mFontScale(o.mFontScale),
      mGlyphInfo(o.mGlyphInfo), mTexturePages(o.mTexturePages) {}

const Font::GlyphInfo* Font::GetGlyph(uint32_t code) const {
    auto it = mGlyphInfo.find(MetaULong(code));
    if (it != mGlyphInfo.end() && it->second.mGlyph.right - it->second.mGlyph.left != 0.0f) return &it->second;
    it = mGlyphInfo.find(MetaULong(0));
    return it != mGlyphInfo.end() ? &it->second : nullptr;
}

uint64_t Font::GetObjectBytes() const {
    return sizeof(Font) + uint64_t(mGlyphInfo.size()) * sizeof(GlyphInfo) +
           uint64_t(std::max(mTexturePages.GetSize(), 0)) * sizeof(K3Texture);
}

uint64_t Font::GetSecondaryBytes() const {
    uint64_t bytes = 0;
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        bytes += uint64_t(std::max(mTexturePages[i].GetResourceSize(), 0));
    return bytes;
}
