#pragma once
// The value records of target binding: a set of up to four colour targets and one depth
// target with the set's size, a viewport, and what a clear fills.
#include <cstdint>

class K3RenderTarget;

struct RenderTargetSet {
    K3RenderTarget* mpColor[4] = {nullptr, nullptr, nullptr, nullptr};
    K3RenderTarget* mpDepth = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

    RenderTargetSet() = default;
    // Colour 0 is target, the set takes its size.
    explicit RenderTargetSet(K3RenderTarget* target) { SetColorTarget(target, 0); }
    // Store the target and raise the set's width and height to the target's when larger.
    // An index outside 0..3 stores nothing.
    void SetColorTarget(K3RenderTarget* target, int32_t index);
    void SetDepthTarget(K3RenderTarget* target);
};

struct RenderViewport {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mX = 0;
    int32_t mY = 0;
    float mMinZ = 0.0f;
    float mMaxZ = 0.0f;
    int32_t mReserved = 0; // always 0

    void Set(int32_t width, int32_t height, int32_t x, int32_t y, float minZ, float maxZ) {
        mWidth = width;
        mHeight = height;
        mX = x;
        mY = y;
        mMinZ = minZ;
        mMaxZ = maxZ;
    }
    void Clear() { *this = RenderViewport(); }
    // The six values (the reserved word is not compared).
    friend bool operator==(const RenderViewport& a, const RenderViewport& b) {
        return a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mX == b.mX && a.mY == b.mY && a.mMinZ == b.mMinZ &&
               a.mMaxZ == b.mMaxZ;
    }
};

struct ClearParams {
    float mRed = 0.0f, mGreen = 0.0f, mBlue = 0.0f, mAlpha = 0.0f;
    float mDepth = 1.0f;
    int32_t mStencil = 0;
    bool mbClearColor = false;
    bool mbClearDepth = false;
    bool mbClearStencil = false;

    // Nothing cleared.
    static ClearParams None() { return ClearParams(); }
    // Colour, depth and stencil cleared to these values.
    static ClearParams All(float r, float g, float b, float a, float depth = 1.0f, int32_t stencil = 0) {
        ClearParams c;
        c.mRed = r;
        c.mGreen = g;
        c.mBlue = b;
        c.mAlpha = a;
        c.mDepth = depth;
        c.mStencil = stencil;
        c.mbClearColor = c.mbClearDepth = c.mbClearStencil = true;
        return c;
    }
};
