#include "text/RenderObject_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/EngineHeap.h"
#include "core/Matrix4.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "render/CameraParameters.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3RenderResource.h"
#include "render/MeshKeyCallback.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "text/DialogSeam.h"
#include "text/TextAlignment.h"
#include "text/TextCharacters.h"
#include "text/TextMarkup.h"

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

namespace {

using TextObject = RenderObject_Text;

void TextKeyDirtyWhen(TextObject& o, bool changed) {
    if (changed) o.mbLayoutDirty = true;
}
template <class T> void TextKeyStoreDirty(TextObject& o, T& field, const T& v) {
    if (field == v) return;
    field = v;
    o.mbLayoutDirty = true;
}
template <class H> void TextKeyDialogHandle(TextObject& o, H& field, const H& v) {
    const bool other = !(field == v);
    field = v;
    if (other) o.mbDialogTextDirty = o.mbLayoutDirty = true;
}
void TextKeyDialogName(TextObject& o, String& field, const String& v) {
    if (field == v) return;
    field = v;
    o.mbDialogTextDirty = o.mbLayoutDirty = true;
}
void TextKeySetBits(TextObject& o, uint32_t group, uint32_t bits) {
    const uint32_t flags = (o.mFlags & ~group) | bits;
    TextKeyDirtyWhen(o, flags != o.mFlags);
    o.mFlags = flags;
}
void TextKeyBit(TextObject& o, uint32_t bit, bool on) { o.mFlags = on ? (o.mFlags | bit) : (o.mFlags & ~bit); }

void TextKeyColor(TextObject& o, const Color& v) {
    if (!(o.mColor == v)) o.mColor = v;
}
void TextKeyFont(TextObject& o, const Handle<Font>& v) {
    TextKeyDirtyWhen(o, !(o.mhFont == v));
    o.mhFont = v;
}
void TextKeyScale(TextObject& o, const float& v) { o.mScale = v; }
void TextKeyScaleNonProportional(TextObject& o, const Vector3& v) { o.mScaleNonProportional = v; }
void TextKeyKerning(TextObject& o, const float& v) { TextKeyStoreDirty(o, o.mKerning, v); }
void TextKeyLeading(TextObject& o, const float& v) { TextKeyStoreDirty(o, o.mLeading, v); }
void TextKeySkew(TextObject& o, const float& v) { TextKeyStoreDirty(o, o.mSkew, v); }
void TextKeyString(TextObject& o, const String& v) {
    if (o.mTextValue == v) return;
    o.mTextValue = v;
    o.mCurrentPage = 0;
    o.mbLayoutDirty = true;
}
void TextKeyAlignH(TextObject& o, const EnumHTextAlignmentType& v) {
    static constexpr uint32_t kBits[4] = {0, TextLayout::kLeftJustified, TextLayout::kCentered,
                                          TextLayout::kRightJustified};
    const uint32_t group = TextLayout::kLeftJustified | TextLayout::kCentered | TextLayout::kRightJustified;
    TextKeySetBits(o, group, v.mVal >= 0 && v.mVal < 4 ? kBits[v.mVal] : 0);
}
void TextKeyAlignV(TextObject& o, const EnumVTextAlignmentType& v) {
    static constexpr uint32_t kBits[4] = {0, TextLayout::kTop, TextLayout::kMiddle, TextLayout::kBottom};
    const uint32_t group = TextLayout::kTop | TextLayout::kMiddle | TextLayout::kBottom;
    TextKeySetBits(o, group, v.mVal >= 0 && v.mVal < 4 ? kBits[v.mVal] : 0);
}
void TextKeyBackground(TextObject& o, const bool& v) {
    TextKeySetBits(o, TextLayout::kBackground, v ? TextLayout::kBackground : 0);
}
void TextKeyBackgroundColor(TextObject& o, const Color& v) { o.mBackgroundColor = v; }
void TextKeyShadowColor(TextObject& o, const Color& v) { o.mShadowColor = v; }
void TextKeyShadowHeight(TextObject& o, const float& v) {
    o.mShadowHeight = v;
    TextKeyBit(o, TextObject::kShadow, v >= 0.1f);
}
void TextKeyWidth(TextObject& o, const float& v) {
    o.mWrapWidth = v * 100.0f;
    TextKeyBit(o, TextLayout::kWrap, o.mWrapWidth > 10.0f);
    o.mbLayoutDirty = true;
}
void TextKeyMinWidth(TextObject& o, const float& v) {
    o.mMinWidth = v * 100.0f;
    o.mbLayoutDirty = true;
}
void TextKeyMinHeight(TextObject& o, const float& v) {
    o.mMinHeight = v * 100.0f;
    o.mbLayoutDirty = true;
}
void TextKeyExtrudeX(TextObject& o, const float& v) { TextKeyStoreDirty(o, o.mExtrudeX, v > 0.0f ? v : 0.0f); }
void TextKeyExtrudeY(TextObject& o, const float& v) { TextKeyStoreDirty(o, o.mExtrudeY, v > 0.0f ? v : 0.0f); }
void TextKeyOffset(TextObject& o, const Vector3& v) { o.mOffset = v; }
void TextKeyConfine(TextObject& o, const bool& v) { TextKeyBit(o, TextObject::kConfine, v); }
void TextKeyReferenceSize(TextObject& o, const Vector2& v) { o.mReferenceScreenSize = v; }
void TextKeyMaxLines(TextObject& o, const int32_t& v) {
    o.mMaxLinesToDisplay = v;
    o.mbLayoutDirty = true;
}
void TextKeyPlaybackSpeed(TextObject& o, const float& v) { o.mPlaybackSpeed = v; }
void TextKeyPercent(TextObject& o, const float& v) { o.mPercentToDisplay = v; }
void TextKeyRenderLayer(TextObject& o, const int32_t& v) { o.mRenderLayer = v; }
void TextKeyDialogFile(TextObject& o, const Handle<DialogResource>& v) { TextKeyDialogHandle(o, o.mhDialogResource, v); }
void TextKeyDialogTextName(TextObject& o, const String& v) { TextKeyDialogName(o, o.mDialogTextName, v); }
void TextKeyDlgFile(TextObject& o, const Handle<Dlg>& v) { TextKeyDialogHandle(o, o.mhDlg, v); }
void TextKeyDlgNodeName(TextObject& o, const String& v) { TextKeyDialogName(o, o.mDlgNodeName, v); }
void TextKeyWorldSpaceZ(TextObject& o, const bool& v) { o.mbWorldSpaceZ = v; }
void TextKeyAlphaMultiply(TextObject& o, const float& v) { o.mTextAlphaScale = v; }
void TextKeyBackgroundAlphaMultiply(TextObject& o, const float& v) { o.mBackgroundAlphaScale = v; }

template <class T> void TextKeyBind(PropertySet& set, TextObject& o, int32_t i, void (*fn)(TextObject&, const T&)) {
    AddMeshKeyCallback(set, Symbol(TextObject::kKeys[i]), &o, fn);
}

void RegisterTextObjectCallbacks(PropertySet& s, TextObject& o) {
    int32_t i = 0;
    TextKeyBind(s, o, i++, &TextKeyColor);
    TextKeyBind(s, o, i++, &TextKeyFont);
    TextKeyBind(s, o, i++, &TextKeyScale);
    TextKeyBind(s, o, i++, &TextKeyScaleNonProportional);
    TextKeyBind(s, o, i++, &TextKeyKerning);
    TextKeyBind(s, o, i++, &TextKeyLeading);
    TextKeyBind(s, o, i++, &TextKeySkew);
    TextKeyBind(s, o, i++, &TextKeyString);
    TextKeyBind(s, o, i++, &TextKeyAlignH);
    TextKeyBind(s, o, i++, &TextKeyAlignV);
    TextKeyBind(s, o, i++, &TextKeyBackground);
    TextKeyBind(s, o, i++, &TextKeyBackgroundColor);
    TextKeyBind(s, o, i++, &TextKeyShadowColor);
    TextKeyBind(s, o, i++, &TextKeyShadowHeight);
    TextKeyBind(s, o, i++, &TextKeyWidth);
    TextKeyBind(s, o, i++, &TextKeyMinWidth);
    TextKeyBind(s, o, i++, &TextKeyMinHeight);
    TextKeyBind(s, o, i++, &TextKeyExtrudeX);
    TextKeyBind(s, o, i++, &TextKeyExtrudeY);
    TextKeyBind(s, o, i++, &TextKeyOffset);
    TextKeyBind(s, o, i++, &TextKeyConfine);
    TextKeyBind(s, o, i++, &TextKeyReferenceSize);
    TextKeyBind(s, o, i++, &TextKeyMaxLines);
    TextKeyBind(s, o, i++, &TextKeyPlaybackSpeed);
    TextKeyBind(s, o, i++, &TextKeyPercent);
    TextKeyBind(s, o, i++, &TextKeyRenderLayer);
    TextKeyBind(s, o, i++, &TextKeyDialogFile);
    TextKeyBind(s, o, i++, &TextKeyDialogTextName);
    TextKeyBind(s, o, i++, &TextKeyDlgFile);
    TextKeyBind(s, o, i++, &TextKeyDlgNodeName);
    TextKeyBind(s, o, i++, &TextKeyWorldSpaceZ);
    TextKeyBind(s, o, i++, &TextKeyAlphaMultiply);
    TextKeyBind(s, o, i++, &TextKeyBackgroundAlphaMultiply);
}

PropertySet* TextObjectAgentProps(Agent* agent, Handle<PropertySet>& holder) {
    return agent ? agent->GetProperties(holder).GetObject() : nullptr;
}

} // namespace

const char* const RenderObject_Text::kKeys[kKeyCount] = {
    "Text Color", "Text Font", "Text Scale", "Non-Proportional Text Scale", "Text Kerning", "Text Leading",
    "Text Skew", "Text String", "Text Alignment Horizontal", "Text Alignment Vertical", "Text Background",
    "Text Background Color", "Text Shadow Color", "Text Shadow Height", "Text Width", "Text Min Width",
    "Text Min Height", "Text Extrude X", "Text Extrude Y", "Text Offset", "Text Confine",
    "Text Reference Screen Size", "Text Max Lines To Display", "Text Playback Speed", "Text Percent To Display",
    "Text Render Layer", "Text Dialog File", "Text Dialog Text Resource", "Text Dialog 2.0 File",
    "Text Dialog 2.0 Node Name", "Text World Space Z", "Text Alpha Multiply", "Text Background Alpha Multiply"};

RenderObject_Text::~RenderObject_Text() {
    Handle<PropertySet> props;
    if (PropertySet* set = TextObjectAgentProps(mpAgent.get(), props)) set->RemoveAllCallbacks(this);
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

Agent* RenderObject_Text::SetAgent(Agent* agent) {
    mpAgent = agent;
    Handle<PropertySet> props;
    if (PropertySet* set = TextObjectAgentProps(agent, props)) {
        RegisterTextObjectCallbacks(*set, *this);
        set->CallAllKeyCallbacksForTarget(this);
    }
    return agent;
}

String RenderObject_Text::GetDisplayText() {
    if (mbDialogTextDirty) {
        mbDialogTextDirty = false;
        mResolvedDialogText.clear();
        LanguageDialogSeam& seam = GetLanguageDialogSeam();
        if (!mhDialogResource.IsEmpty() && seam.HasDialogResource(mhDialogResource.GetObjectName())) {
            // A resource that loads decides alone, with or without a match.
            mResolvedDialogText =
                seam.GetDialogResourceText(mhDialogResource.GetObjectName(), Symbol(mDialogTextName));
            TextStripBracketed(mResolvedDialogText);
        } else if (!mhDlg.IsEmpty() && !mDlgNodeName.empty() && seam.HasDialogManager()) {
            mResolvedDialogText = seam.GetDlgNodeText(mhDlg.GetObjectName(), Symbol(mDlgNodeName));
            TextStripBracketed(mResolvedDialogText);
        }
    }
    return mResolvedDialogText.empty() ? mTextValue : mResolvedDialogText;
}

void RenderObject_Text::SetPlaybackController(PlaybackController* controller) {
    mpPlaybackController = controller;
}

void RenderObject_Text::SetCurrentPage(int32_t page) {
    if (page == mCurrentPage || page < 0 || page > GetPageCount() - 1) return;
    mCurrentPage = page;
    mbLayoutDirty = true;
}

int32_t RenderObject_Text::GetPageCount() {
    ResolveFont();
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty) BuildPages(GetDisplayText());
    return std::max(mPageStarts.GetSize() - 1, 0);
}

int32_t RenderObject_Text::GetVisibleGlyphCount(const String& text, int32_t texturePage) {
    if (mCurrentPage < 0 || mCurrentPage + 1 >= mPageStarts.GetSize()) return 0;
    const int32_t s = mPageStarts[mCurrentPage];
    const int32_t e = mPageStarts[mCurrentPage + 1];
    int32_t n = e - s;
    // An empty page or text has nothing to reveal (and nothing to divide by).
    if (n <= 0) return 0;
    const float d = GetDisplayFraction();
    if (d < 1.0f) {
        const float T = float(CountCharacters(text));
        if (T <= 0.0f) return 0;
        const float shown = ((d - float(s) / T) / (float(e) / T - float(s) / T)) * mPlaybackSpeed * float(n);
        // Clamped before the conversion: a large speed has no int. An infinite speed reveals
        // as the largest finite one (the whole page once the page has begun; at its very start
        // 0 x inf is NaN, which shows nothing, as 0 x 1e30 does).
        n = std::isnan(shown) ? 0 : int32_t(std::clamp(shown, 0.0f, float(n)));
        if (n <= 0) return 0;
    }
    const int32_t limit = std::min(n, mCharTexturePage.GetSize());
    int32_t count = 0;
    for (int32_t k = 0; k < limit; ++k)
        if (mCharTexturePage[k] == texturePage) ++count;
    return count;
}

bool RenderObject_Text::AdvancePageFromController() {
    if (!mpPlaybackController) return false;
    const String text = GetDisplayText();
    ResolveFont();
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty) BuildPages(text);
    const float T = float(CountCharacters(text));
    const int32_t entries = mPageStarts.GetSize();
    const float a =
        (mCurrentPage >= 0 && mCurrentPage < entries - 1 && T > 0.0f) ? float(mPageStarts[mCurrentPage + 1]) / T : 1.0f;
    PlaybackController& own = *mpPlaybackController;
    // A chore's line controller takes its time from its parent: its effective time is where it is.
    const float delta = own.GetLength() * a - own.GetEffectiveTime();
    Ptr<PlaybackController> root = own.GetRoot();
    if (!root) root = mpPlaybackController;
    root->SetTime(std::min(root->GetTime() + delta, root->GetLength()));
    root->SetFlags(0x100000);
    own.SetFlags(0x2000000);
    return true;
}

float RenderObject_Text::GetLineHeight() {
    const Font* font = ResolveFont();
    return font ? font->mHeight * mLeading : 0.0f;
}

void RenderObject_Text::PrepareToRender(Camera*) {
    const String text = GetDisplayText();
    const int32_t page = GetPageFromController(text);
    if (mbLayoutDirty || page != mCurrentPage) BuildGeometry(text);
}

namespace {

// What the text draw asks of effects: glyphs textured, the background plain; no features.
constexpr int32_t kTextDrawGlyphEffect = 3;
constexpr int32_t kTextDrawBackgroundEffect = 2;
constexpr int32_t kTextDrawList = 4;
constexpr uint32_t kTextDrawPassFlag = 1u << kTextDrawList;
constexpr uint16_t kTextDrawTriangleList = 4;
// The shared box index buffer: 12 vertices, 14 triangles.
constexpr uint16_t kTextDrawBoxVertices = 12;
constexpr uint16_t kTextDrawBoxTriangles = 14;

// The binary of an effect type loaded, or null when it is missing or does not load.
K3EffectBinary* TextDrawEffectBinary(int32_t type) {
    Handle<K3EffectBinary> handle = GetEffectBinaryHandle(type, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (!info) return nullptr;
    if (!info->GetObject() && (!info->ResourceExists() || !info->Load())) return nullptr;
    return handle.GetObject();
}

// What every instance of one draw shares.
struct TextDrawShared {
    RenderInstanceLists* lists = nullptr;
    Camera* camera = nullptr; // the fixed screen camera
    Vector3 scale;
    int32_t layer = 0;
    int32_t order = 0; // instances pushed so far
};

// One instance at position with the draw's scale; nothing when the frame heap is out of
// memory or the binary has no effect for the instance's blocks.
RenderInstance* TextDrawInstance(TextDrawShared& shared, K3EffectBinary& binary, K3VertexArray* vertices,
                                 K3Texture* texture, const Color& color, const Vector3& position) {
    LinearHeap& heap = GetRenderFrameHeap();
    RenderInstance* instance = NewRenderInstance();
    auto* cameraBlock = heap.New<CameraParams>();
    auto* shading = heap.New<ShadingParams>();
    auto* textures = heap.New<TextureParams>();
    if (!instance || !cameraBlock || !shading || !textures) {
        NoteRenderFrameHeapFailure();
        return nullptr;
    }
    K3RenderStateBlock& state = instance->mRenderState;
    state = K3RenderStateBlock::GetDefault();
    state.SetBlendMode(eBlendMode_Alpha);
    state.SetField(eRenderState_ZFunc, eCompare_LessEqual);
    state.SetField(eRenderState_CullMode, 0);
    state.SetField(eRenderState_ZWriteEnable, 0);
    state.SetField(eRenderState_ColorWriteMask, 7);
    state.SetField(eRenderState_ZEnable, 1);
    MatrixScalingTranslation(cameraBlock->mWorldMatrix, shared.scale, position);
    cameraBlock->mpCamera = shared.camera;
    cameraBlock->UpdateVariance();
    instance->mpParamBlocks[0] = cameraBlock;
    textures->SetDiffuseMap(texture);
    textures->UpdateHash();
    instance->mpParamBlocks[3] = textures;
    shading->Reset(color);
    shading->UpdateHash();
    instance->mpParamBlocks[4] = shading;
    instance->mpEffect = binary.GetEffect(instance->GatherParamBlocks());
    if (!instance->mpEffect) return nullptr;
    instance->mpVertexArray = vertices;
    instance->SetSortKey(2, shared.layer, shared.order++);
    shared.lists->Push(kTextDrawList, instance);
    return instance;
}

} // namespace

void RenderObject_Text::AddToRenderLists(RenderPassContext& context) {
    if (!mbDraw || !ResolveFont()) return;
    const bool background = (mFlags & kBackground) != 0;
    if (!(mTextAlphaScale * mColor.a >= 1e-6f) && !background) return;
    Camera* passCamera = context.mpCamera;
    if (!(context.mPassFlags & kTextDrawPassFlag) || !passCamera || !context.mpLists) return;
    if (!CameraHostHasWindow()) return;

    const String text = GetDisplayText();
    const int32_t page = GetPageFromController(text);
    // A device reset takes the dynamic buffers' contents with their device buffers (their
    // numbers change): a text nothing else changed would draw nothing until its next change.
    if (mbLayoutDirty || page != mCurrentPage || mBuiltRefresh != sRefreshCount ||
        mGlyphVertexBuffer.GetDeviceSerial() != mBuiltGlyphSerial ||
        mBackgroundVertexBuffer.GetDeviceSerial() != mBuiltBackgroundSerial) {
        BuildGeometry(text);
        mBuiltGlyphSerial = mGlyphVertexBuffer.GetDeviceSerial();
        mBuiltBackgroundSerial = mBackgroundVertexBuffer.GetDeviceSerial();
    }
    if (!ResolveFont()) return;
    if (text.empty() && !(background && (mMinWidth >= 1e-6f || mMinHeight >= 1e-6f))) return;

    // The anchor, on the selection box when there is one, placed by the agent.
    Vector3 anchor = mOffset;
    Agent* agent = mpAgent.get();
    if (const Selectable* selectable = Selectable::Get(agent)) {
        const BoundingBox& box = selectable->mBoundingBox;
        const Vector3 centre = (box.mMin + box.mMax) * 0.5f;
        const Vector3 half = (box.mMax - box.mMin) * 0.5f;
        if (mFlags & (kTop | kMiddle | kBottom)) {
            anchor.y = centre.y + mOffset.y;
            if (mFlags & kTop) anchor.y += half.y;
            else if (mFlags & kBottom) anchor.y -= half.y;
        }
        if (mFlags & kConfine) {
            anchor.x = centre.x + mOffset.x;
            anchor.z = centre.z + mOffset.z;
            if (mFlags & kLeftJustified) anchor.x -= half.x;
            else if (mFlags & kRightJustified) anchor.x += half.x;
        }
    }
    if (agent) anchor = QuaternionRotateVector(anchor, agent->GetWorldQuat()) + agent->GetWorldPos();
    Vector3 screen = passCamera->WorldPosToScreenPos(anchor);
    screen.y = 1.0f - screen.y;

    if (mFlags & kConfine) {
        const float w = GetLineWidth(text, 0) * 0.001f;
        const float h = GetTextHeight(text) * 0.001f * 0.5f;
        float lo = 0.025f + w, hi = 0.975f;
        if (mFlags & kLeftJustified) lo = 0.025f, hi = 0.975f - w;
        else if (mFlags & kCentered) lo = 0.025f + w / 2.0f, hi = 0.975f - w / 2.0f;
        screen.x = std::min(std::max(screen.x, lo), hi);
        screen.y = std::min(std::max(screen.y, 0.025f + h), 0.975f - h);
    }

    // The screen: reference height, the render area's aspect.
    int32_t W = 0, H = 0;
    CameraHostRenderSize(W, H);
    const float Rx = mReferenceScreenSize.x, Ry = mReferenceScreenSize.y;
    if (W <= 0 || H <= 0 || !(Rx > 0.0f) || !(Ry > 0.0f)) return;
    const float Ox = Rx * (float(W) / float(H)) / (Rx / Ry);
    if (!std::isfinite(Ox)) return;
    Matrix4 projection;
    float depth = 0.0f;
    if (mbWorldSpaceZ) {
        MatrixOrthoOffCenter(projection, 0.0f, Ox, 0.0f, Ry, passCamera->mNearClip, passCamera->mFarClip);
        projection.m[2][2] = 1.0f;
        projection.m[3][2] = 0.0f;
        const Matrix4 viewProjection = passCamera->GetViewMatrix() * passCamera->GetProjectionMatrix();
        const float* p = &anchor.x;
        float z = viewProjection.m[3][2], w = viewProjection.m[3][3];
        for (int i = 0; i < 3; ++i) {
            z += p[i] * viewProjection.m[i][2];
            w += p[i] * viewProjection.m[i][3];
        }
        depth = w != 0.0f && std::isfinite(z / w) ? z / w : 0.0f;
    } else {
        MatrixOrthoOffCenter(projection, 0.0f, Ox, 0.0f, Ry, 0.0f, 100.0f);
    }

    const Vector3 P(Ox * screen.x, Ry * screen.y, depth);
    const float fontScale = mpFont->mFontScale;
    TextDrawShared shared;
    shared.lists = context.mpLists;
    shared.layer = mRenderLayer;
    shared.scale = Vector3(mScale * mScaleNonProportional.x * fontScale, mScale * mScaleNonProportional.y * fontScale,
                           mbWorldSpaceZ ? 1.0f : mScale * mScaleNonProportional.z * fontScale);

    // Off screen beyond the scaled bounds: nothing.
    const bool shadow = (mFlags & kShadow) != 0;
    float left = mBounds[0] * shared.scale.x, bottom = mBounds[1] * shared.scale.y;
    float right = mBounds[2] * shared.scale.x, top = mBounds[3] * shared.scale.y;
    if (shadow) {
        right += mShadowHeight;
        bottom -= mShadowHeight;
    }
    if (right + P.x < 0.0f || left + P.x >= Ox || top + P.y < 0.0f || bottom + P.y >= Ry) return;

    K3EffectBinary* glyphEffect = TextDrawEffectBinary(kTextDrawGlyphEffect);
    K3EffectBinary* backgroundEffect = TextDrawEffectBinary(kTextDrawBackgroundEffect);
    if (!glyphEffect || !backgroundEffect) return;
    shared.camera = GetRenderFrameHeap().New<Camera>();
    if (!shared.camera) {
        NoteRenderFrameHeapFailure();
        return;
    }
    shared.camera->SetFixedProjection(projection);

    if (background) {
        Color c = mBackgroundColor;
        c.a *= mBackgroundAlphaScale;
        if (RenderInstance* box = TextDrawInstance(shared, *backgroundEffect, &mBackgroundVertexArray,
                                                   BuiltInRenderResources::GetWhiteTexture(), c, P)) {
            box->SetVertexRange(0, kTextDrawBoxVertices - 1);
            box->AddDrawRange(kTextDrawTriangleList, 0, kTextDrawBoxTriangles);
        }
    }
    if (text.empty()) return;

    Font* font = mhFont.GetObject();
    const int32_t pages = std::min(font ? font->mTexturePages.GetSize() : 0, kTexturePages);
    const uint16_t lastVertex = uint16_t(std::clamp(mGlyphVertexCount - 1, 0, 0xFFFF));
    for (int32_t pass = shadow ? 0 : 1; pass < 2; ++pass) {
        Color c = mColor;
        Vector3 at = P;
        if (pass == 0) {
            c = mShadowColor;
            c.a = mShadowColor.a * mColor.a * mTextAlphaScale;
            at.x += mShadowHeight;
            at.y -= mShadowHeight;
        } else {
            c.a *= mTextAlphaScale;
        }
        int32_t start = 0;
        for (int32_t g = 0; g < pages; ++g) {
            const int32_t end = mPageIndexEnd[g];
            if (end <= start) continue;
            const int32_t first = start;
            start = end;
            const int32_t visible = GetVisibleGlyphCount(text, g);
            // A draw range starts at a 16-bit index.
            if (visible <= 0 || first > 0xFFFF) continue;
            if (RenderInstance* glyphs =
                    TextDrawInstance(shared, *glyphEffect, &mGlyphVertexArray, &font->mTexturePages[g], c, at)) {
                glyphs->SetVertexRange(0, lastVertex);
                glyphs->AddDrawRange(kTextDrawTriangleList, uint16_t(first), uint16_t(std::min(2 * visible, 0xFFFF)));
            }
        }
    }
}

const Font* RenderObject_Text::ResolveFont() {
    mpFont = mhFont.IsEmpty() ? nullptr : mhFont.GetObject();
    return mpFont;
}

float RenderObject_Text::GetDisplayFraction() const {
    if (mPercentToDisplay < 1.0f) return std::clamp(mPercentToDisplay + 1e-6f, 0.0f, 1.0f);
    if (mpPlaybackController && mpPlaybackController->GetLength() > 0.75f)
        return std::clamp(mpPlaybackController->GetEffectiveTime() / (mpPlaybackController->GetLength() - 0.75f),
                          0.0f, 1.0f);
    return 1.0f;
}

int32_t RenderObject_Text::GetPageFromController(const String& text) {
    // Without a controller the page a script set stays, kept inside the text's pages.
    if (!mpPlaybackController) {
        const int32_t pages = mPageStarts.GetSize() - 1;
        return pages < 1 ? 0 : std::clamp(mCurrentPage, 0, pages - 1);
    }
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
    mBuiltRefresh = sRefreshCount;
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
    GE_META_MEMBER_AS(d, RenderObject_Text, mFlags, MetaULong, 0);
    GE_META_MEMBER_AS(d, RenderObject_Text, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, RenderObject_Text, mhFont, 0);
    GE_META_MEMBER(d, RenderObject_Text, mbDraw, 0);
    GE_META_MEMBER(d, RenderObject_Text, mTextValue, 0);
    GE_META_MEMBER(d, RenderObject_Text, mScale, 0);
    GE_META_MEMBER(d, RenderObject_Text, mScaleNonProportional, 0);
    GE_META_MEMBER(d, RenderObject_Text, mColor, 0);
    GE_META_MEMBER(d, RenderObject_Text, mShadowColor, 0);
    GE_META_MEMBER(d, RenderObject_Text, mbWorldSpaceZ, 0);
    GE_META_MEMBER(d, RenderObject_Text, mTextAlphaScale, 0);
    GE_META_MEMBER(d, RenderObject_Text, mBackgroundAlphaScale, 0);
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
}
