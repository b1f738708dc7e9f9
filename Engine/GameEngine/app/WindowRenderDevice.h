#pragma once
// What the game window asks of the render device: viewports, clears and the display
// modes. Every call is kept (the last viewport and clear asked for); while the render
// device exists they reach it, before that nothing more happens and no display mode is
// known. A test may put its own in. Main thread only.
#include <cstdint>
#include <vector>

#include "core/Color.h"
#include "core/Vector.h"

class WindowRenderDevice {
public:
    // Which buffers a clear touches (the Direct3D clear flags).
    enum ClearTargets : uint32_t { kClearColor = 0x1, kClearDepth = 0x2, kClearStencil = 0x4 };

    struct Viewport {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        float minDepth = 0.0f;
        float maxDepth = 1.0f;
        friend bool operator==(const Viewport&, const Viewport&) = default;
    };
    struct ClearRequest {
        uint32_t targets = 0;
        Color color;
        float depth = 1.0f;
    };

    virtual ~WindowRenderDevice() = default;
    virtual void SetViewport(const Viewport& viewport);
    virtual void Clear(uint32_t targets, const Color& color, float depth);
    // Every display resolution as (width, height); empty when unknown.
    virtual void EnumDisplayModes(std::vector<Vector2>& out);
    // Whether drawing goes to the back buffer (also while there is no device), and else the
    // size of the targets bound instead.
    virtual bool IsBackBufferBound();
    virtual void GetBoundTargetSize(int32_t& width, int32_t& height);

    // The device in use: the one given to Set, else the render device's.
    static WindowRenderDevice& Get();
    static void Set(WindowRenderDevice* device);

    Viewport mViewport;
    ClearRequest mLastClear;
    int32_t mClearCount = 0;
};
