#pragma once
// The game's cursors drawn as screen billboards over the client area, each with its own
// texture (cursor 0's when its own does not load), colour, size and offsets. The play mode
// runs the rollover just before its cursor pass, so drawing picks nothing. Main thread only.
class RenderInstanceLists;

namespace CursorDrawing {

// Queues every visible cursor with a loadable texture onto lists (its list 4).
void DrawCursors(RenderInstanceLists& lists);
// The play mode's cursor pass: renderContext is the frame's RenderInstanceLists (null:
// nothing).
void DrawCursorsPass(void* renderContext);
// Makes DrawCursorsPass the play mode's cursor pass.
void Install();

} // namespace CursorDrawing
