#include "renderdevice/RenderFrameHeap.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "renderdevice/RenderInstance.h"

namespace {

int32_t gRenderFrameHeapFailures = 0;

} // namespace

LinearHeap& GetRenderFrameHeap() {
    static LinearHeap heap;
    return heap;
}

void RewindRenderFrameHeap() {
    GetRenderFrameHeap().DestroyAllObjects();
    gRenderFrameHeapFailures = 0;
}

void ReleaseRenderFrameHeap() {
    GetRenderFrameHeap().ReleaseAll();
    gRenderFrameHeapFailures = 0;
}

RenderInstance* NewRenderInstance(const RenderInstance* templ) {
    RenderInstance* instance = templ ? GetRenderFrameHeap().New<RenderInstance>(*templ)
                                     : GetRenderFrameHeap().New<RenderInstance>();
    if (!instance) {
        NoteRenderFrameHeapFailure();
        return nullptr;
    }
    instance->mpNext = nullptr;
    return instance;
}

void NoteRenderFrameHeapFailure() {
    // Once per frame: a heap that cannot grow fails every push of the frame.
    if (gRenderFrameHeapFailures++ == 0)
        if (ConsoleBase* console = GetEngineConsole())
            console->WriteMessage(
                0, "Render",
                "The render frame heap is out of memory; draws of this frame are skipped.\n");
}

int32_t GetRenderFrameHeapFailures() {
    return gRenderFrameHeapFailures;
}
