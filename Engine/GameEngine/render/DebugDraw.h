#pragma once
// Debug drawing: boxes, arcs, spheres, arrows, axis crosses, coloured lines and triangles,
// screen billboards and text as render instances of the frame heap, pushed onto the
// caller's lists so they draw with the frame's other instances in the pass the caller
// chose; and two immediate draws (a texture over the whole screen, a full-screen pass of
// an effect). Shapes draw unlit in the params colour with the "SceneSimple" effects (2,
// and 3 when textured; vertex-coloured shapes add the "_VCOL" feature). An effect that is
// missing or does not load draws nothing and says nothing. Everything a queued shape makes
// lives until the frame heap is rewound. Main thread only.
//
// Limits: one call draws at most 65,535 lines or triangles (one draw range) and a text at
// most 16,384 glyph quads (the shared quad index buffer); more lines or triangles draw
// nothing, longer text is cut.
#include <cstdint>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Vector.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "resource/Handle.h"

class Camera;
class K3EffectBinary;
class K3Texture;
class RenderInstanceLists;
struct RenderInstance;

// The default block with blend mode "Alpha" and no culling.
K3RenderStateBlock DebugDrawDefaultRenderState();

struct DebugDrawParams {
    const char* mpName = "Object"; // the instance's debug label only
    uint64_t mSortKey = ~0ull;
    int32_t mListIndex = 4;
    uint32_t mFeatures = 0; // EffectFeatures asked of the effect
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    K3RenderStateBlock mRenderState = DebugDrawDefaultRenderState();
    float mClipPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Matrix4 mWorld;
    Camera* mpCamera = nullptr;
};

// Positions and sizes of screen shapes are in a screen of mScreenWidth x mScreenHeight
// pixels, (0, 0) at the top left, y downwards.
struct DebugDrawScreenParams {
    const char* mpName = "Object";
    uint64_t mSortKey = ~0ull;
    int32_t mListIndex = 4;
    uint32_t mFeatures = 0;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    K3Texture* mpTexture = nullptr;
    K3RenderStateBlock mRenderState = DebugDrawDefaultRenderState();
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
};

struct DebugDrawLine {
    Vector3 mStart;
    Vector3 mEnd;
    Color mStartColor;
    Color mEndColor;
};

struct DebugDrawTriangle {
    Vector3 mCorners[3];
    Color mColor;
};

// What text drawing reads of a font (the text layer fills it in for its fonts). Glyph
// rectangles are texture coordinates; sizes, offsets and advances pixels.
struct DebugDrawGlyph {
    float mLeft = 0.0f, mRight = 0.0f, mTop = 0.0f, mBottom = 0.0f;
    float mWidth = 0.0f, mHeight = 0.0f;
    float mXOffset = 0.0f, mYOffset = 0.0f;
    float mXAdvance = 0.0f;
};

class DebugDrawFont {
public:
    virtual ~DebugDrawFont() = default;
    virtual float GetLineHeight() const = 0;
    // Every glyph is drawn from the first page.
    virtual K3Texture* GetFirstTexturePage() const = 0;
    // The glyph of code when there is one and it is not empty, else code 0's; null when
    // neither exists.
    virtual const DebugDrawGlyph* GetGlyph(int32_t code) const = 0;
};

// Where text drawing finds the default font (null: none, and text draws nothing).
using DebugDrawFontSource = DebugDrawFont* (*)();
void SetDebugDrawFontSource(DebugDrawFontSource source);
DebugDrawFont* GetDebugDrawDefaultFont();

// A colour as four bytes R, G, B, A: each channel clamped to 0..1 times 255, truncated
// (negative and not-a-number give 0), packed little-endian.
uint32_t PackDebugDrawColor(const Color& c);

namespace DebugDraw {

// The largest text one call draws, in glyph quads.
constexpr int32_t kMaxStringQuads = 16384;
// The largest formatted text, with its terminator; longer text is cut.
constexpr int32_t kFormatBufferSize = 2048;
// The most lines or triangles one call draws.
constexpr int32_t kMaxPrimitives = 0xFFFF;

// Each queued shape answers the instance it pushed, null when it pushed nothing.
// mode 0 solid, 1 lines; another mode queues an instance without geometry.
RenderInstance* DrawBox(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, const Vector3& min,
                        const Vector3& max);
// mode 0 filled (a fan from the centre), 1 the rim; angles in degrees about -y in the
// xz-plane, in either order. Another mode queues an instance without draw ranges.
RenderInstance* DrawArc(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, float radius,
                        float startAngle, float endAngle);
// mode 1 wire; another mode queues an instance without geometry.
RenderInstance* DrawSphere(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, float radius);
RenderInstance* DrawArrow(RenderInstanceLists& lists, const DebugDrawParams& params, float length);
RenderInstance* DrawAxis(RenderInstanceLists& lists, const DebugDrawParams& params, float size);
RenderInstance* DrawLines(RenderInstanceLists& lists, const DebugDrawParams& params, const DebugDrawLine* lines,
                          int32_t count);
RenderInstance* DrawTriangles(RenderInstanceLists& lists, const DebugDrawParams& params,
                              const DebugDrawTriangle* triangles, int32_t count);
// position: a fraction of the screen; size: pixels.
RenderInstance* DrawBillboard(RenderInstanceLists& lists, const DebugDrawScreenParams& params,
                              const Vector2& position, const Vector2& size);
// Bytes of text in the default font from position (a fraction of the screen); line feed
// and carriage return start a new line.
RenderInstance* DrawString(RenderInstanceLists& lists, const DebugDrawScreenParams& params, const Vector2& position,
                           const char* text, int32_t length);
RenderInstance* DrawStringFormatted(RenderInstanceLists& lists, const DebugDrawScreenParams& params,
                                    const Vector2& position, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Draws texture at once over the render area, through every pass of the textured effect.
// keepAspect keeps a 16:9 shape filling the height (sides cut or bars added); flip turns
// it upside down. The texture's mip levels are loaded first, waiting for them. False when
// nothing was drawn.
bool DrawFullscreenTexture(K3Texture* texture, const Color& color, bool keepAspect, bool flip);
// Draws the clip quad at once through pass (-1: every pass) of effect, with the blocks of
// templ when given, and a screen block and a camera block (camera, or an identity one)
// made here for those templ lacks. False when nothing was drawn.
bool DrawFullscreenEffect(const Handle<K3EffectBinary>& effect, Camera* camera, int32_t pass,
                          const RenderInstance* templ);
// The passes DrawFullscreenEffect (without a template) would run; -1 when the effect does
// not load or has no variant for its blocks.
int32_t GetFullscreenEffectPassCount(const Handle<K3EffectBinary>& effect, Camera* camera);

} // namespace DebugDraw
