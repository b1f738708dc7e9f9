#pragma once
// The render frame heap: one process-wide LinearHeap from which a frame's render instances,
// draw ranges, sorted arrays, parameter blocks and cameras are taken. The frame's driver
// rewinds it once the frame's scenes are drawn, which destroys the objects placed with a
// destructor (cameras) and invalidates every earlier block at once; nothing is freed
// singly. Typed placements go through LinearHeap::New<T>: a RenderInstance comes out as
// its constructor makes it, a Camera is wrapped and destroyed by the rewind. Main thread
// only.
#include "core/LinearHeap.h"

struct RenderInstance;

LinearHeap& GetRenderFrameHeap();
// The end of a frame: destroys the wrapped objects, rewinds to the first page, and lets the
// next failed allocation be reported again.
void RewindRenderFrameHeap();
// Frees the pages as well (shutdown).
void ReleaseRenderFrameHeap();

// A new instance, a copy of templ when one is given (its list link cleared). Null when the
// engine heap cannot grow the frame heap; the first such failure of a frame is reported on
// "Render", the others are only counted.
RenderInstance* NewRenderInstance(const RenderInstance* templ = nullptr);
// Counts a failed allocation of the frame heap; the first of a frame is reported.
void NoteRenderFrameHeapFailure();
// Allocations of the frame heap that failed since the last rewind.
int32_t GetRenderFrameHeapFailures();
