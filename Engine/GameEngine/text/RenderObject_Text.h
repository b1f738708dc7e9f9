#pragma once
// RenderObject_Text: the render object of an agent whose chain holds "module_text.prop". It
// keeps the layout settings and measures of TextLayout, resolves its font handle into
// mpFont, and turns the current page of a text into glyph quads and a background box.
//
// Geometry (BuildGeometry), in font units from the anchor, x right and y up:
// - One quad of four vertices (x, y, u, v) per drawn glyph of the current page, the quads of
//   font texture page 0 first, then page 1 and so on; mPageIndexEnd[g] counts the indices
//   (6 per quad) up to and including page g, mCharTexturePage the page of each character's
//   quad (-1: none). Drawn with the shared quad index buffer.
// - Only font texture pages 0 to 3 and the first 16,384 quads of a page get geometry (what
//   the page ends and the shared quad index buffer hold); the buffer holds 4 vertices per
//   character of the page up to that count, unwritten ones zero.
// - With the background bit, 12 vertices (x, y) around the glyphs, grown to the minimum size
//   and extruded, drawn with the shared 12-vertex box index buffer.
// - mBounds is left, bottom, right, top, extended by the extrusion only with the background.
// - Without a loadable font nothing is built (the dirty flag is still cleared and the frame
//   stamped) and the measures answer 0.
//
// Keys: SetAgent binds one callback per text key of the agent's property set (kKeys, in
// order) and runs them once; a changed key reaches the object when the frame next delivers
// its property changes.
//
// Display text: the text of a dialog resource's named text when the resource loads (the
// graph is not asked then, even without a match), else a graph's named text node when a
// dialog manager exists; both stripped of bracketed and braced spans. "Text String" when
// neither gives a text. Both come through the dialog seam (text/DialogSeam.h).
//
// Draw (AddToRenderLists): only with mbDraw, a font that loads, a visible text colour or the
// background, a pass asking for list 4 with a camera, and a game window. The anchor (the
// offset, moved onto the agent's selection box when aligned or confined, then placed by the
// agent) is projected by the pass camera into an orthographic screen of reference height
// and the window's aspect; confining keeps it 2.5% inside the screen. An anchor whose
// scaled bounds lie off screen draws nothing. Instances, in order: the background box
// (white texture), the shadow pass (offset by the shadow height right and down), the
// glyphs, one per font texture page with visible glyphs; all alpha blended, sort keys
// (2, layer, n) counting from 0. A render area or reference size of 0 draws nothing, and a
// texture page whose indices start past 65,535 is left out (a draw range cannot start
// there).
//
// Engine heap; attached to the agent's root node under the empty Symbol. Description
// "RenderObject_Text" (no New). Main thread only.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/RenderObjectInterface.h"
#include "core/Color.h"
#include "core/Vector.h"
#include "text/DlgStandIns.h"
#include "text/Font.h"
#include "text/TextLayout.h"

class RenderObject_Text : public RenderObjectInterface, public TextLayout {
public:
    // Font texture pages with geometry (entries of mPageIndexEnd).
    static constexpr int32_t kTexturePages = 4;
    static constexpr uint32_t kShadow = 0x40;
    static constexpr uint32_t kConfine = 0x200;
    // The keys SetAgent binds, in binding order.
    static constexpr int32_t kKeyCount = 33;
    static const char* const kKeys[kKeyCount];

    // Shared by all text objects (TextRefreshRenderedText): the frame of the last refresh,
    // and the refreshes so far. An object built before the last refresh, in an earlier
    // frame or earlier in the same one, rebuilds at its next draw.
    static inline int32_t sRefreshFrame = -1;
    static inline uint32_t sRefreshCount = 0;
    // Asks every text object to rebuild at its next draw.
    static void RefreshAll(int32_t frame) {
        sRefreshFrame = frame;
        ++sRefreshCount;
    }

    explicit RenderObject_Text(Scene* scene) : RenderObjectInterface(scene) {}
    ~RenderObject_Text() override;

    // The attach step: a text object for an agent using moduleFile that has none yet.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds the key callbacks and runs them once with the current values; answers agent.
    Agent* SetAgent(Agent* agent);

    // The string shown (see above); resolves the dialog text again when it is dirty.
    String GetDisplayText();
    // Takes a reference on controller (null clears); the page follows at the next update.
    void SetPlaybackController(PlaybackController* controller);
    // A page other than the current one within 0 to count - 1; else nothing.
    void SetCurrentPage(int32_t page);
    // Entries of mPageStarts less one, rebuilt first when empty or the layout is dirty.
    int32_t GetPageCount();
    // Characters of the current page in font texture page texturePage that show, after
    // the reveal (display fraction and playback speed).
    int32_t GetVisibleGlyphCount(const String& text, int32_t texturePage);
    // Moves the controller chain's root to the end of the current page; false without a
    // controller.
    bool AdvancePageFromController();
    // Font height x leading; 0 without a font that loads.
    float GetLineHeight();

    // Update before drawing: rebuilds when the layout is dirty or the page moved.
    void PrepareToRender(Camera* camera) override;
    // The draw, into list 4 of a pass that asks for it (see below).
    void AddToRenderLists(RenderPassContext& context) override;

    // mpFont := the font of mhFont, loaded; null when the handle is empty or does not load.
    const Font* ResolveFont();

    // Rebuilds the pages, the current page (GetPageFromController), the glyph quads, the
    // background box and mBounds for text.
    void BuildGeometry(const String& text);

    // The part of the text shown: mPercentToDisplay when below 1, else the controller's
    // time over its length less 0.75 when it is longer than that, else 1; within [0, 1].
    float GetDisplayFraction() const;
    // 0 without a controller; else the last page whose first character is within the
    // display fraction of the text's characters (pages are built when there are none).
    int32_t GetPageFromController(const String& text);

    MetaClassDescription* GetMetaClassDescription() override;
    void* GetConcreteObject() override { return this; }

    Handle<Font> mhFont;
    K3VertexArray mGlyphVertexArray;
    K3VertexArray mBackgroundVertexArray;
    K3VertexBuffer_D3D mGlyphVertexBuffer;
    int32_t mGlyphVertexCount = 0;
    K3VertexBuffer_D3D mBackgroundVertexBuffer;
    float mBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool mbLayoutDirty = false;
    Handle<DialogResource> mhDialogResource;
    String mDialogTextName;
    Handle<Dlg> mhDlg;
    String mDlgNodeName;
    String mResolvedDialogText;
    String mTextValue;
    bool mbDialogTextDirty = false;
    bool mbDraw = true;
    float mScale = 1.0f;
    Vector3 mScaleNonProportional{1.0f, 1.0f, 1.0f};
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mShadowHeight = 2.0f;
    int32_t mLastBuildFrame = -1;
    // sRefreshCount at the last build, and the device buffers' numbers then.
    uint32_t mBuiltRefresh = 0;
    uint64_t mBuiltGlyphSerial = 0;
    uint64_t mBuiltBackgroundSerial = 0;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    float mPercentToDisplay = 1.0f;
    Vector3 mOffset{0.0f, 0.0f, 0.0f};
    Color mBackgroundColor{0.5f, 0.0f, 0.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mTextAlphaScale = 1.0f;
    float mBackgroundAlphaScale = 1.0f;
    int32_t mCurrentPage = 0;
    Ptr<PlaybackController> mpPlaybackController;
    Vector2 mReferenceScreenSize{800.0f, 450.0f};
    float mPlaybackSpeed = 0.0f;
    bool mbWorldSpaceZ = false;
    int32_t mPageIndexEnd[kTexturePages] = {0, 0, 0, 0};
    DCArray<int32_t> mCharTexturePage;

    GE_META_CLASS("RenderObject_Text", 0);

private:
    // One pass of BuildGeometry over the page's characters for font texture page g.
    struct GlyphPass;
    void BuildGlyphPass(const String& text, int32_t g, GlyphPass& pass);
    void BuildBackground(float minX, float minY, float maxX, float maxY);
};
