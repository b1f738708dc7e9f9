// The OpenGL backend's Direct3D object: one adapter (the display SDL reports), the
// decided profile, and devices made as a GL 3.3 core context on the game window.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "Platform/Direct3D9.h"
#include "Platform/GlDevice.h"
#include "Platform/GlFormats.h"
#include "Platform/NativeWindow.h"

namespace plat::d3d9 {

namespace {

bool StartVideo() { return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

// Formats the profile leaves out: they answer kNotAvailable.
bool Refused(uint32_t format) {
    return format == kFmtDF16 || format == kFmtDF24 || format == kFmtNVDB || format == kFmtATI1;
}

Caps ProfileCaps() {
    Caps c;
    c.VertexShaderVersion = VertexShaderVersion(3, 0);
    c.PixelShaderVersion = PixelShaderVersion(3, 0);
    c.PS20Caps = Caps::kPs20GradientInstructions;
    // Anisotropy depends on the driver: the device's own caps say whether it is there.
    c.TextureFilterCaps = Caps::kFilterMipLinear;
    c.TextureAddressCaps = Caps::kAddressCapsBorder;
    c.MaxAnisotropy = 1;
    c.DeclTypes = 0x3FF;
    c.MaxTextureWidth = c.MaxTextureHeight = kMaxTextureSide;
    return c;
}

class GlDirect3D final : public Direct3D {
public:
    bool IsEx() const override { return false; }
    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override {
        if (adapter != 0) return kInvalidCall;
        std::snprintf(out.Description, sizeof out.Description, "OpenGL 3.3 on %s",
                      StartVideo() ? SDL_GetCurrentVideoDriver() : "no display");
        return kOk;
    }
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t, Caps& out) override {
        if (adapter != 0) return kInvalidCall;
        out = ProfileCaps();
        return kOk;
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override {
        SDL_DisplayMode mode;
        if (adapter != 0 || !StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return kNotAvailable;
        out = {uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), kFmtX8R8G8B8};
        return kOk;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        return uint32_t(Modes(adapter, format).size());
    }
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) override {
        const std::vector<DisplayMode> modes = Modes(adapter, format);
        if (index >= modes.size()) return kNotAvailable;
        out = modes[index];
        return kOk;
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t, uint32_t format) override {
        if (adapter != 0 || Refused(format)) return kNotAvailable;
        const gl::FormatInfo* info = gl::FindFormat(format);
        if (!info) return kNotAvailable;
        if ((usage & kUsageDepthStencil) && !info->depth) return kNotAvailable;
        if ((usage & kUsageRenderTarget) && (info->depth || info->blockBytes)) return kNotAvailable;
        return kOk;
    }
    HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t, uint32_t depth) override {
        const gl::FormatInfo* info = gl::FindFormat(depth);
        return adapter == 0 && info && info->depth ? kOk : kNotAvailable;
    }
    HRESULT CreateDevice(uint32_t adapter, uint32_t, WindowHandle focus, uint32_t, PresentParameters& pp,
                         const DisplayModeEx*, std::unique_ptr<Device>& out) override {
        auto* window = static_cast<NativeWindow*>(pp.hDeviceWindow ? pp.hDeviceWindow : focus);
        if (adapter != 0 || !window) return kInvalidCall;
        auto* sdl = static_cast<SDL_Window*>(window->GetSdlWindow());
        if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
            std::fprintf(stderr, "Render device: the window cannot take an OpenGL context\n");
            return kNotAvailable;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(sdl);
        if (!context) {
            std::fprintf(stderr, "Render device: no OpenGL 3.3 core context: %s\n", SDL_GetError());
            return kNotAvailable;
        }
        auto device = std::make_unique<GlDevice>(sdl, context);
        std::string why;
        if (!device->Start(pp, &why)) {
            std::fprintf(stderr, "Render device: OpenGL cannot serve the device: %s\n", why.c_str());
            return kNotAvailable;
        }
        out = std::move(device);
        return kOk;
    }

private:
    static std::vector<DisplayMode> Modes(uint32_t adapter, uint32_t format) {
        std::vector<DisplayMode> modes;
        if (adapter != 0 || format != kFmtX8R8G8B8 || !StartVideo()) return modes;
        for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
            const DisplayMode m{uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), kFmtX8R8G8B8};
            bool seen = false;
            for (const DisplayMode& o : modes) seen = seen || o == m;
            if (!seen) modes.push_back(m);
        }
        return modes;
    }
};

class GlBackendImpl final : public Backend {
public:
    std::unique_ptr<Direct3D> Create9(uint32_t sdkVersion) override {
        if (sdkVersion != kSdkVersion) return nullptr;
        return std::make_unique<GlDirect3D>();
    }
};

} // namespace

Backend& GlBackend() {
    static GlBackendImpl sBackend;
    return sBackend;
}

} // namespace plat::d3d9
