#pragma once
// The render device on the OpenGL backend, in a window of its own on a private X server, for
// the layer's picture tests: SetUp calls StartWindow, then CreateDevice (again to resize).
// GlDevicePicturesOver puts it over another fixture (a scene world); its TearDown ends only
// the device's side, the fixture's own TearDown is the caller's to run first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NativeWindow.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"
#include "support/PictureRig.h"
#include "support/XvfbServer.h"

namespace test {

template <class Base> class GlDevicePicturesOver : public Base {
protected:
    // The server, a w x h window, the console, and the OpenGL backend reading mPrefs.
    void StartWindow(const char* title, uint32_t w, uint32_t h) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        std::string why;
        ASSERT_TRUE(mServer.Start(&why)) << why;
        mWindow = plat::NativeWindow::Create(title, w, h, false);
        ASSERT_TRUE(mWindow);
        RegisterIntrinsicMetaClasses();
        RegisterValueTypeMetaClasses();
        ASSERT_TRUE(CreateEngineConsole(false));
        plat::d3d9::SetBackend(&plat::d3d9::GlBackend());
        RenderDevice::Hooks hooks;
        sPicturePrefs = &mPrefs;
        hooks.getPreferences = [] { return sPicturePrefs; };
        RenderDevice::SetHooks(hooks);
        mPrefs.SetKeyValue(Symbol("Windowed"), true, true);
    }
    // Creates (or resets) the device with a windowed w x h back buffer.
    bool CreateDevice(uint32_t w, uint32_t h) {
        mPrefs.SetKeyValue(Symbol("Window Size"), Vector2(float(w), float(h)), true);
        PropertySet::ProcessPendingChanges();
        return RenderDevice::Create(mWindow.get());
    }
    // The back buffer's w x h pixels as RGBA (alpha 255), top row first; empty when they
    // cannot be read.
    static std::vector<Rgba> ReadBackPixels(uint32_t w, uint32_t h) {
        std::vector<Rgba> out;
        plat::d3d9::Device* dev = RenderDevice::GetDevice();
        plat::d3d9::Surface* target = dev ? dev->GetRenderTarget(0) : nullptr;
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        if (!target || dev->GetRenderTargetData(target, bytes, pitch) != plat::d3d9::kOk) return out;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255});
            }
        return out;
    }
    void TearDown() override {
        RenderDevice::ResetForTest();
        plat::d3d9::SetBackend(nullptr);
        DestroyEngineConsole();
        mWindow.reset();
        mServer.Stop();
        sPicturePrefs = nullptr;
    }

    static inline PropertySet* sPicturePrefs = nullptr;
    XvfbServer mServer;
    std::unique_ptr<plat::NativeWindow> mWindow;
    PropertySet mPrefs;
};

class GlDevicePictures : public GlDevicePicturesOver<::testing::Test> {};

} // namespace test
