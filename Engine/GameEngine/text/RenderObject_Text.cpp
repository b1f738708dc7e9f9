#include "text/RenderObject_Text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/EngineHeap.h"
#include "render/BuiltInRenderResources.h"
#include "render/DynamicDrawData.h"
#include "render/K3RenderResource.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "text/TextCharacters.h"

// What one pass over the page's characters shares with the others.
struct RenderObject_Text::GlyphPass {
    size_t pageStart = 0; // byte positions of the page's first character and its end
    size_t pageEnd = 0;
    int32_t chars = 0;    // characters on the page
    int32_t maxQuads = 0; // quads the buffer holds
    float* vertices = nullptr;
    int32_t quads = 0;
    int32_t indices = 0;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
};

RenderObject_Text::~RenderObject_Text() {
    // The arrays never own the buffers: let go of them first.
    mGlyphVertexArray.Clear();
    mBackgroundVertexArray.Clear();
}

void RenderObject_Text::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    if (agent->mpNode->GetObjData<RenderObject_Text>(Symbol(), false)) return;
    void* block = EngineHeap::Alloc(sizeof(RenderObject_Text), alignof(RenderObject_Text));
    if (!block) return;
    auto* text = new (block) RenderObject_Text(agent->mpScene);
    text->SetAgent(agent);
    agent->mpNode->AddObjData<RenderObject_Text>(text, Symbol());
}

void RenderObject_Text::SetAgent(Agent* agent) { mpAgent = agent; }

const Font* RenderObject_Text::ResolveFont() {
    mpFont = mhFont.IsEmpty() ? nullptr : mhFont.GetObject();
    return mpFont;
}

float RenderObject_Text::GetDisplayFraction() const {
    if (mPercentToDisplay < 1.0f) return std::clamp(mPercentToDisplay + 1e-6f, 0.0f, 1.0f);
    if (mpPlaybackController && mpPlaybackController->GetLength() > 0.75f)
        return std::clamp(mpPlaybackController->GetTime() / (mpPlaybackController->GetLength() - 0.75f), 0.0f,
                          1.0f);
    return 1.0f;
}

int32_t RenderObject_Text::GetPageFromController(const String& text) {
    if (!mpPlaybackController) return 0;
    ResolveFont();
    if (mPageStarts.GetSize() == 0) BuildPages(text);
    const int32_t entries = mPageStarts.GetSize();
    const float total = float(CountCharacters(text));
    // No characters: every page start is at the end, so the first page shows.
    if (total <= 0.0f || entries < 2) return 0;
    const float d = GetDisplayFraction();
    int32_t i = 0;
    while (i < entries && float(mPageStarts[i]) / total <= d) ++i;
    return std::clamp(i - 1, 0, entries - 2);
}

void RenderObject_Text::BuildGlyphPass(const String& text, int32_t g, GlyphPass& pass) {
    const Font& font = *mpFont;
    const K3Texture& page = font.mTexturePages[g];
    const float hu = page.mWidth > 0 ? 0.5f / float(page.mWidth) : 0.0f;
    const float hv = page.mHeight > 0 ? 0.5f / float(page.mHeight) : 0.0f;
    const float H = font.mHeight;
    const float rowStep = H * mLeading;
    const bool centred = (mFlags & kCentered) != 0;
    const float limit = (mFlags & kRightJustified) ? 0.0f : GetWrapWidth();
    const int32_t M = mMaxLinesToDisplay;

    size_t p = pass.pageStart;
    float penX = GetLineStartX(text, p);
    float penY = GetVerticalStart(text);
    int32_t row = 0;
    int32_t i = 0;
    while (p < pass.pageEnd) {
        const uint32_t c = DecodeCharacter(text, p);
        const size_t q = p;
        if (IsNewline(c)) {
            penX = GetLineStartX(text, q);
            penY -= rowStep;
            ++i;
            continue;
        }
        const Font::GlyphInfo* glyph = font.GetGlyph(c);
        // A character without any glyph, or an empty one, takes no part unless empty
        // characters are drawn.
        if (glyph && (glyph->mWidth > 0.0f || sRenderEmptyCharacters)) {
            const float w = glyph->mWidth, h = glyph->mHeight;
            if (c != 32 && glyph->mTexturePage == g && pass.quads < pass.maxQuads && i < pass.chars) {
                const float x0 = penX + glyph->mXOffset;
                const float yt = penY + H - glyph->mYOffset;
                const float yb = yt - h;
                const TRect<float>& r = glyph->mGlyph;
                if (pass.vertices) {
                    const float quad[16] = {x0 + mSkew,     yt, r.left + hu,  r.top + hv,
                                            x0 - mSkew,     yb, r.left + hu,  r.bottom + hv,
                                            x0 + w - mSkew, yb, r.right + hu, r.bottom + hv,
                                            x0 + w + mSkew, yt, r.right + hu, r.top + hv};
                    std::memcpy(pass.vertices + 16 * pass.quads, quad, sizeof quad);
                }
                ++pass.quads;
                pass.indices += 6;
                mCharTexturePage[i] = g;
            }
            pass.minX = std::min(pass.minX, penX);
            penX += GetAdvance(c);
            pass.maxX = std::max(pass.maxX, penX);
            pass.minY = std::min(pass.minY, penY);
            pass.maxY = std::max(pass.maxY, penY + h);
        }
        if (Wraps() && q < text.size()) {
            const float P = centred ? 2.0f * penX : penX;
            if (IsWhitespace(PeekCharacter(text, q))) {
                const float ww = GetWordWidth(text, q) * (centred ? 2.0f : 1.0f);
                if (ww + P > limit) {
                    while (p < pass.pageEnd && IsWhitespace(PeekCharacter(text, p))) {
                        DecodeCharacter(text, p);
                        ++i;
                    }
                    if (row == M - 1) break;
                    ++row;
                    penX = GetLineStartX(text, p);
                    penY -= rowStep;
                }
            } else if (P > limit) {
                if (M >= 1 && row >= M - 1) break;
                ++row;
                penX = GetLineStartX(text, q);
                penY -= rowStep;
            }
        }
        ++i;
    }
}

void RenderObject_Text::BuildBackground(float minX, float minY, float maxX, float maxY) {
    const float ex = mExtrudeX, ey = mExtrudeY;
    const float box[24] = {minX - ex, maxY,      minX - ex, minY, minX,      maxY + ey, minX,      maxY,
                           minX,      minY,      minX,      minY - ey, maxX, maxY + ey, maxX,      maxY,
                           maxX,      minY,      maxX,      minY - ey, maxX + ex, maxY, maxX + ex, minY};
    const int32_t stride = DynamicDrawData::SetupVertexFormat(mBackgroundVertexBuffer, DynamicDrawData::eFormatPosition2);
    mBackgroundVertexBuffer.SetResourceType(eRenderResource_DynamicMesh);
    if (!mBackgroundVertexBuffer.Create(12, stride, 0, K3VertexBuffer::eUsageDynamic)) return;
    if (!mBackgroundVertexBuffer.Lock(false)) return;
    if (uint8_t* data = mBackgroundVertexBuffer.GetLockedData()) std::memcpy(data, box, sizeof box);
    mBackgroundVertexBuffer.Unlock();
}

void RenderObject_Text::BuildGeometry(const String& text) {
    mbLayoutDirty = false;
    mLastBuildFrame = ResourceRuntimeHooks::FrameNumber();
    if (!ResolveFont()) return;
    BuildPages(text);
    const bool background = (mFlags & kBackground) != 0;
    if (text.empty() && !background) return;

    mCurrentPage = GetPageFromController(text);
    mGlyphVertexArray.Clear();
    mBackgroundVertexArray.Clear();
    mCharTexturePage.ClearElements();
    mGlyphVertexCount = 0;
    std::fill(std::begin(mPageIndexEnd), std::end(mPageIndexEnd), 0);

    GlyphPass pass;
    const bool unicode = mpFont->mbUnicode;
    const size_t size = text.size();
    if (TextCharacters::Count(text, unicode) > 0 && mCurrentPage + 1 < mPageStarts.GetSize()) {
        const int32_t s = mPageStarts[mCurrentPage];
        const int32_t e = mPageStarts[mCurrentPage + 1];
        pass.chars = std::max(e - s, 0);
        // The shared quad index buffer indexes no more quads than this.
        pass.maxQuads = std::min(pass.chars, BuiltInRenderResources::kQuadCount);
        pass.pageStart = TextCharacters::Skip(text.c_str(), size, 0, size_t(s), unicode);
        pass.pageEnd = TextCharacters::Skip(text.c_str(), size, pass.pageStart, size_t(pass.chars), unicode);
        mGlyphVertexCount = 4 * pass.maxQuads;
        const int32_t stride =
            DynamicDrawData::SetupVertexFormat(mGlyphVertexBuffer, DynamicDrawData::eFormatPosition2UV2);
        mGlyphVertexBuffer.SetResourceType(eRenderResource_DynamicMesh);
        const bool locked = mGlyphVertexBuffer.Create(mGlyphVertexCount, stride, 0, K3VertexBuffer::eUsageDynamic) &&
                            mGlyphVertexBuffer.Lock(false);
        pass.vertices = locked ? reinterpret_cast<float*>(mGlyphVertexBuffer.GetLockedData()) : nullptr;
        mCharTexturePage.SetSize(pass.chars);
        for (int32_t k = 0; k < pass.chars; ++k) mCharTexturePage[k] = -1;
        // Pages past the last entry of mPageIndexEnd have no place in the draw.
        const int32_t pages = std::min(mpFont->mTexturePages.GetSize(), kTexturePages);
        for (int32_t g = 0; g < pages; ++g) {
            BuildGlyphPass(text, g, pass);
            mPageIndexEnd[g] = pass.indices;
        }
        if (pass.vertices) {
            std::fill(pass.vertices + 16 * pass.quads, pass.vertices + 16 * pass.maxQuads, 0.0f);
            mGlyphVertexBuffer.Unlock();
        }
    }

    float minX = pass.minX, maxX = pass.maxX, minY = pass.minY, maxY = pass.maxY;
    if (background) {
        const float width = maxX - minX, height = maxY - minY;
        if (mMinWidth > width) {
            if (mFlags & kLeftJustified) {
                maxX = mMinWidth;
            } else if (mFlags & kCentered) {
                minX = -mMinWidth / 2.0f;
                maxX = mMinWidth / 2.0f;
            } else {
                minX = maxX - mMinWidth;
            }
        }
        if (mMinHeight > height) {
            if (mFlags & kTop) {
                minY = maxY - mMinHeight;
            } else if (mFlags & kBottom) {
                maxY = mMinHeight;
            } else {
                minY -= (mMinHeight - height) / 2.0f;
                maxY = minY + mMinHeight;
            }
        }
        BuildBackground(minX, minY, maxX, maxY);
    }
    const float t = background ? mExtrudeX : 0.0f, u = background ? mExtrudeY : 0.0f;
    mBounds[0] = minX - t;
    mBounds[1] = minY - u;
    mBounds[2] = maxX + t;
    mBounds[3] = maxY + u;

    mGlyphVertexArray.SetVertexBuffer(&mGlyphVertexBuffer);
    mGlyphVertexArray.SetIndexBuffer(BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads));
    mBackgroundVertexArray.SetVertexBuffer(&mBackgroundVertexBuffer);
    mBackgroundVertexArray.SetIndexBuffer(BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Text));
}

MetaClassDescription* RenderObject_Text::GetMetaClassDescription() {
    return ::GetMetaClassDescription<RenderObject_Text>();
}

void RenderObject_Text::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpCopyConstruct = &MetaLifecycle::DoNothingCopy;
}
