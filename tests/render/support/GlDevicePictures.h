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

#include "Platform/NativeWindow.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "render/RenderDevice.h"
#include "resource/PropertySet.h"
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
