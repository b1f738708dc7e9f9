#include "support/PictureRig.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "Platform/NativeWindow.h"
#include "Platform/SystemFolders.h"
#include "support/PngImage.h"
#include "support/XvfbServer.h"

namespace test {

struct PictureRig::Parts {
    XvfbServer server;
    std::unique_ptr<plat::NativeWindow> window;
    std::unique_ptr<d3d::Direct3D> direct3d;
    std::unique_ptr<d3d::Device> device;
    ~Parts() {
        device.reset();
        direct3d.reset();
        window.reset();
        server.Stop();
    }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

const char* const kPassThrough = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 4) in vec4 aColour;
layout(location = 6) in vec4 aTexCoord;
out vec4 vColour;
out vec4 vTexCoord;
void main() {
    gl_Position = aPosition;
    vColour = aColour;
    vTexCoord = aTexCoord;
}
)";

d3d::PresentParameters Parameters(uint32_t width, uint32_t height) {
    d3d::PresentParameters pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = d3d::kFmtX8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = d3d::kSwapEffectDiscard;
    pp.Windowed = true;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = d3d::kFmtD24S8;
    pp.PresentationInterval = d3d::kPresentIntervalImmediate;
    return pp;
}

} // namespace

const char* PassThroughShaderText() { return kPassThrough; }

PictureRig& PictureRig::Get() {
    static PictureRig* sRig = [] {
        auto* rig = new PictureRig;
        if (!rig->Start()) rig->mDevice = nullptr;
        // The device, the window and the server end before the process does.
        std::atexit([] { Get().Stop(); });
        return rig;
    }();
    return *sRig;
}

void PictureRig::Stop() {
    mDeclaration.reset();
    mPass.reset();
    mColour.reset();
    mTexture.reset();
    mConstant.reset();
    mShadow.reset();
    mDevice = nullptr;
    mWindow = nullptr;
    mParts.reset();
}

bool PictureRig::Start() {
    // The rasteriser every machine has, whatever the host's GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    auto parts = std::make_shared<Parts>();
    mParts = parts; // stopped at exit even when start-up fails half-way
    if (!parts->server.Start(&mWhy)) return false;
    parts->window = plat::NativeWindow::Create("Pictures", kWidth, kHeight, false);
    if (!parts->window) {
        mWhy = "no window on " + parts->server.GetDisplay();
        return false;
    }
    parts->direct3d = d3d::GlBackend().Create9(d3d::kSdkVersion);
    d3d::PresentParameters pp = Parameters(kWidth, kHeight);
    pp.hDeviceWindow = parts->window.get();
    if (!parts->direct3d || parts->direct3d->CreateDevice(0, d3d::kDevTypeHal, parts->window.get(),
                                                          d3d::kCreateHardwareVertexProcessing, pp, nullptr,
                                                          parts->device) != d3d::kOk) {
        mWhy = "no OpenGL 3.3 device (see standard error)";
        return false;
    }
    mWindow = parts->window.get();
    mDevice = parts->device.get();
    mPass = MakeVertexShader(kPassThrough);
    mColour = MakePixelShader("in vec4 vColour; void main() { oC0 = vColour; }");
    mTexture = MakePixelShader("uniform sampler2D s0; in vec4 vTexCoord; void main() { oC0 = texture(s0, vTexCoord.xy); }");
    mConstant = MakePixelShader("void main() { oC0 = pc[0]; }");
    mShadow = MakePixelShader("uniform sampler2DShadow s0; in vec4 vTexCoord;\n"
                              "void main() { float lit = texture(s0, vec3(vTexCoord.xy, pc[0].x)); oC0 = vec4(lit, lit, lit, 1.0); }");
    const d3d::VertexElement elements[] = {
        {0, 0, d3d::kDeclFloat4, 0, d3d::kUsagePosition, 0},
        {0, 16, d3d::kDeclColor, 0, d3d::kUsageColor, 0},
        {0, 20, d3d::kDeclFloat2, 0, d3d::kUsageTexCoord, 0},
        d3d::VertexElement::DeclEnd(),
    };
    if (mDevice->CreateVertexDeclaration(elements, mDeclaration) != d3d::kOk || !mPass || !mColour) {
        mWhy = "the rig's programs were refused";
        mDevice = nullptr;
        return false;
    }
    // One draw makes the driver's lazily built state before leak checks resume.
    mDevice->Clear(d3d::kClearTarget, 0, 1.0f, 0);
    Quad(-1, -1, 1, 1, 0.5f, 0, mColour.get());
    parts->server.ResumeLeakChecks();
    return true;
}

void PictureRig::Restart(uint32_t width, uint32_t height) {
    d3d::PresentParameters pp = Parameters(width, height);
    pp.hDeviceWindow = mWindow;
    EXPECT_EQ(mDevice->Reset(pp, nullptr), d3d::kOk);
}

std::unique_ptr<d3d::VertexShader> PictureRig::MakeVertexShader(const std::string& text) {
    std::unique_ptr<d3d::VertexShader> out;
    mDevice->CreateVertexShader(text.data(), text.size(), out);
    return out;
}

std::unique_ptr<d3d::PixelShader> PictureRig::MakePixelShader(const std::string& text) {
    std::unique_ptr<d3d::PixelShader> out;
    mDevice->CreatePixelShader(text.data(), text.size(), out);
    return out;
}

d3d::HRESULT PictureRig::Draw(const std::vector<PictureVertex>& vertices, d3d::PixelShader* pixel, uint32_t type) {
    std::unique_ptr<d3d::VertexBuffer> buffer;
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(PictureVertex));
    if (mDevice->CreateVertexBuffer(bytes, d3d::kUsageWriteOnly, d3d::kPoolManaged, buffer) != d3d::kOk)
        return d3d::kFail;
    void* data = nullptr;
    if (buffer->Lock(0, 0, &data, 0) != d3d::kOk) return d3d::kFail;
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    mDevice->SetVertexDeclaration(mDeclaration.get());
    mDevice->SetVertexShader(mPass.get());
    mDevice->SetPixelShader(pixel);
    mDevice->SetStreamSource(0, buffer.get(), 0, sizeof(PictureVertex));
    uint32_t primitives = uint32_t(vertices.size());
    if (type == d3d::kPtTriangleList) primitives /= 3;
    else if (type == d3d::kPtTriangleStrip || type == d3d::kPtTriangleFan) primitives -= 2;
    else if (type == d3d::kPtLineList) primitives /= 2;
    const d3d::HRESULT hr = mDevice->DrawPrimitive(type, 0, primitives);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    return hr;
}

d3d::HRESULT PictureRig::Quad(float x0, float y0, float x1, float y1, float z, uint32_t color, d3d::PixelShader* pixel) {
    // Clip y grows upward: the top edge is y1, where v = 0.
    return Draw({{x0, y1, z, 1, color, 0, 0},
                 {x1, y1, z, 1, color, 1, 0},
                 {x0, y0, z, 1, color, 0, 1},
                 {x1, y0, z, 1, color, 1, 1}},
                pixel, d3d::kPtTriangleStrip);
}

std::vector<Rgba> PictureRig::Read(d3d::Surface* target) {
    if (!target) target = mDevice->GetRenderTarget(0);
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    std::vector<Rgba> out;
    if (!target || mDevice->GetRenderTargetData(target, bytes, pitch) != d3d::kOk) {
        ADD_FAILURE() << "the target could not be read back";
        return out;
    }
    const uint32_t format = target->GetFormat();
    if (format != d3d::kFmtA8R8G8B8 && format != d3d::kFmtX8R8G8B8) {
        ADD_FAILURE() << "Read takes 32-bit ARGB targets only";
        return out;
    }
    out.resize(size_t(target->GetWidth()) * target->GetHeight());
    for (uint32_t y = 0; y < target->GetHeight(); ++y)
        for (uint32_t x = 0; x < target->GetWidth(); ++x) {
            const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            out[size_t(y) * target->GetWidth() + x] = {p[2], p[1], p[0], p[3]}; // B, G, R, A in memory
        }
    return out;
}

Rgba PictureRig::ReadAt(uint32_t x, uint32_t y, d3d::Surface* target) {
    if (!target) target = mDevice->GetRenderTarget(0);
    const std::vector<Rgba> all = Read(target);
    const size_t i = size_t(y) * target->GetWidth() + x;
    return i < all.size() ? all[i] : Rgba{};
}

bool Near(const Rgba& a, const Rgba& b, int tolerance) {
    auto near = [&](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) <= tolerance; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

::testing::AssertionResult SamePicture(const std::string& name, const std::vector<Rgba>& actual,
                                       const std::vector<Rgba>& expected, uint32_t width, uint32_t height,
                                       int tolerance) {
    const size_t count = size_t(width) * height;
    if (actual.size() != count || expected.size() != count)
        return ::testing::AssertionFailure() << name << ": pictures of " << actual.size() << " and " << expected.size()
                                             << " pixels, not " << count;
    size_t wrong = 0, first = count;
    std::vector<uint8_t> a, e, d;
    for (size_t i = 0; i < count; ++i) {
        if (!Near(actual[i], expected[i], tolerance)) {
            ++wrong;
            if (first == count) first = i;
        }
        for (const auto& [out, c] : {std::pair{&a, actual[i]}, std::pair{&e, expected[i]}})
            out->insert(out->end(), {c.r, c.g, c.b, c.a});
        d.insert(d.end(), {uint8_t(std::abs(actual[i].r - expected[i].r)), uint8_t(std::abs(actual[i].g - expected[i].g)),
                           uint8_t(std::abs(actual[i].b - expected[i].b)), 255});
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    // Beside the test program, in the build folder, wherever the test was started from.
    const std::string folder = plat::ExecutableFolder() + "/picture-failures";
    mkdir(folder.c_str(), 0755);
    const std::string stem = folder + "/" + name;
    WritePng(stem + ".actual.png", width, height, a);
    WritePng(stem + ".expected.png", width, height, e);
    WritePng(stem + ".difference.png", width, height, d);
    return ::testing::AssertionFailure() << name << ": " << wrong << " pixels differ by more than " << tolerance
                                         << "; first at (" << first % width << ", " << first / width << "): "
                                         << actual[first] << " against " << expected[first] << "; images in "
                                         << stem << ".*.png";
}

} // namespace test
