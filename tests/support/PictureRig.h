#pragma once
// The picture tests' rig: an Xvfb server of the test's own with Mesa's llvmpipe forced,
// a 160 x 90 game window and an OpenGL device on it, made once per test program and
// shared by its tests. A missing Xvfb or GL 3.3 context fails the test, never skips it.
// Also: the layer's small test programs, a vertex format for them, and picture
// comparison that leaves actual, expected and difference PNGs on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Direct3D9.h"

namespace plat {
class NativeWindow;
}

namespace test {

namespace d3d = plat::d3d9;

// POSITION float4, COLOR0 D3DCOLOR, TEXCOORD0 float2.
struct PictureVertex {
    float x, y, z, w;
    uint32_t color;
    float u, v;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// The text of the rig's pass-through vertex shader (position, colour and texture coordinate
// at locations 0, 4 and 6), for tests that make their own device.
const char* PassThroughShaderText();

class PictureRig {
public:
    static constexpr uint32_t kWidth = 160, kHeight = 90;
    // The shared rig, started on first use; Ok() false says why it could not start.
    static PictureRig& Get();
    bool Ok() const { return mDevice != nullptr; }
    const std::string& Why() const { return mWhy; }
    d3d::Device& Device() { return *mDevice; }
    plat::NativeWindow& Window() { return *mWindow; }
    // Back to Direct3D's starting state at width x height (a Reset).
    void Restart(uint32_t width = kWidth, uint32_t height = kHeight);

    // Programs of the layer's own: position/colour/texcoord through; colour, one texture,
    // pixel constant 0, and a depth texture compared with pc[0].x.
    d3d::VertexShader* PassThrough() { return mPass.get(); }
    d3d::PixelShader* ColourShader() { return mColour.get(); }
    d3d::PixelShader* TextureShader() { return mTexture.get(); }
    d3d::PixelShader* ConstantShader() { return mConstant.get(); }
    d3d::PixelShader* ShadowShader() { return mShadow.get(); }
    std::unique_ptr<d3d::VertexShader> MakeVertexShader(const std::string& text);
    std::unique_ptr<d3d::PixelShader> MakePixelShader(const std::string& text);

    // Draws the vertices with the picture vertex format and the pass-through program.
    d3d::HRESULT Draw(const std::vector<PictureVertex>& vertices, d3d::PixelShader* pixel,
                      uint32_t type = d3d::kPtTriangleList);
    // A quad over clip rectangle [x0, x1] x [y0, y1] at depth z, texture (0,0) top left.
    d3d::HRESULT Quad(float x0, float y0, float x1, float y1, float z, uint32_t color, d3d::PixelShader* pixel);

    // A colour target's pixels (A8R8G8B8 or X8R8G8B8) as RGBA, top row first.
    std::vector<Rgba> Read(d3d::Surface* target = nullptr);
    Rgba ReadAt(uint32_t x, uint32_t y, d3d::Surface* target = nullptr);

private:
    PictureRig() = default;
    bool Start();
    void Stop();
    struct Parts;
    std::shared_ptr<Parts> mParts;
    std::string mWhy;
    plat::NativeWindow* mWindow = nullptr;
    d3d::Device* mDevice = nullptr;
    std::unique_ptr<d3d::VertexShader> mPass;
    std::unique_ptr<d3d::PixelShader> mColour, mTexture, mConstant, mShadow;
    std::unique_ptr<d3d::VertexDeclaration> mDeclaration;
};

// Compares two pictures channel by channel within tolerance; on a difference writes
// <name>.actual.png, <name>.expected.png and <name>.difference.png into
// picture-failures/ beside the test program (in the build folder) and names that path.
::testing::AssertionResult SamePicture(const std::string& name, const std::vector<Rgba>& actual,
                                       const std::vector<Rgba>& expected, uint32_t width, uint32_t height,
                                       int tolerance = 0);

// Each channel within tolerance.
bool Near(const Rgba& a, const Rgba& b, int tolerance);

} // namespace test
