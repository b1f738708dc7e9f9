#include "app/CursorDrawing.h"

#include <algorithm>

#include "app/Cursor.h"
#include "app/GameWinMessageMap.h"
#include "app/GameWindow.h"
#include "renderdevice/BlendMode.h"
#include "render/DebugDraw.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderInstanceLists.h"
#include "resource/HandleObjectInfo.h"

namespace {

// The handle's texture, loading it when needed; null when it is missing or does not load.
K3Texture* CursorDrawingTexture(const Handle<K3Texture>& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (!info) return nullptr;
    if (!info->GetObject() && (!info->ResourceExists() || !info->Load())) return nullptr;
    return handle.GetObject();
}

} // namespace

namespace CursorDrawing {

void DrawCursors(RenderInstanceLists& lists) {
    DebugDrawScreenParams params;
    params.mpName = "DrawCursors";
    const IntSize client = GameWindow::GetClientSize();
    params.mScreenWidth = client.width;
    params.mScreenHeight = client.height;
    params.mRenderState = K3RenderStateBlock::GetDefault();
    params.mRenderState.SetBlendMode(eBlendMode_Alpha);
    params.mRenderState.SetField(eRenderState_CullMode, 0);
    params.mRenderState.SetField(eRenderState_ZEnable, 0);
    params.mRenderState.SetField(eRenderState_ZWriteEnable, 0);
    params.mRenderState.SetField(eRenderState_ZFunc, 3); // less or equal
    if (params.mScreenWidth <= 0 || params.mScreenHeight <= 0) return;
    const float width = float(params.mScreenWidth), height = float(params.mScreenHeight);
    for (int32_t i = 0; i < Cursor::GetCount(); ++i) {
        Cursor* cursor = Cursor::GetByIndex(i);
        if (!cursor || !cursor->IsVisible()) continue;
        const Vector2 at = cursor->GetRenderPosition();
        // Held locked while drawn, so the cache keeps it for the frame.
        HandleLock<K3Texture> texture(cursor->GetTexture());
        K3Texture* object = CursorDrawingTexture(texture);
        if (!object) {
            Cursor* first = Cursor::GetByIndex(0);
            if (!first || first == cursor) continue;
            texture = first->GetTexture();
            object = CursorDrawingTexture(texture);
            if (!object) continue;
        }
        const float x = at.x > 0.0f ? std::min(at.x, width) : 0.0f;
        const float y = at.y > 0.0f ? std::min(at.y, height) : 0.0f;
        const Vector2 offset = cursor->GetOffset();
        params.mpTexture = object;
        params.mColor = cursor->GetColor();
        const float size = cursor->GetSize();
        DebugDraw::DrawBillboard(lists, params, Vector2((x + offset.x) / width, (y - offset.y) / height),
                                 Vector2(size, size));
    }
}

void DrawCursorsPass(void* renderContext) {
    if (renderContext) DrawCursors(*static_cast<RenderInstanceLists*>(renderContext));
}

void Install() { GameWindow_PlayMode::SetCursorPass(&DrawCursorsPass); }

} // namespace CursorDrawing
