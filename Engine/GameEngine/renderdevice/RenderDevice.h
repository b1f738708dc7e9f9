#pragma once
// The one render device of the process and the state that goes with it: creation (or
// reset) from the render preferences, the capability word and format tables every other
// render module reads, presentation and device loss, render-state application with
// change tracking, draws, display modes, format conversion and out-of-memory recovery.
// Process-wide state with static operations, on the Direct3D 9 layer of Platform/.
// Steps that belong to modules built later, and the game window's side, go through
// RenderDevice::Hooks. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Direct3D9.h"
#include "core/Color.h"
#include "core/Vector.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/RenderTargetSet.h"
#include "renderdevice/K3VertexBuffer.h"

class PropertySet;
class K3RenderTarget;

// Texture surface formats (eSurface_* values index the device's format table).
enum SurfaceFormat : int32_t {
    eSurface_Unknown = -1,
    eSurface_ARGB8 = 0, eSurface_ARGB16 = 1, eSurface_RGB565 = 2, eSurface_ARGB1555 = 3, eSurface_ARGB4 = 4,
    eSurface_ARGB2101010 = 5, eSurface_A8 = 16, eSurface_L8 = 17, eSurface_AL8 = 18, eSurface_L16 = 19,
    eSurface_RG16 = 20, eSurface_R16F = 32, eSurface_RG16F = 33, eSurface_RGBA16F = 34, eSurface_R32F = 35,
    eSurface_RG32F = 36, eSurface_RGBA32F = 37, eSurface_DepthPCF16 = 48, eSurface_DepthPCF24 = 49,
    eSurface_Depth16 = 50, eSurface_Depth24 = 51, eSurface_DepthStencil32 = 52, eSurface_DXT1 = 64,
    eSurface_DXT3 = 65, eSurface_DXT5 = 66, eSurface_DXT5A = 67, eSurface_DXN = 68,
    eSurface_Count = 129,
};

// Vertex component types (index and values of the vertex component support table): the
// numbering of the stored component type, K3VertexComponent::Type.
enum VertexComponentType : uint32_t {
    eVTypeNone = K3VertexComponent::eVTypeNone, eVTypeFloat = K3VertexComponent::eVTypeFloat,
    eVTypeS8N = K3VertexComponent::eVTypeS8N, eVTypeU8N = K3VertexComponent::eVTypeU8N,
    eVTypeS16N = K3VertexComponent::eVTypeS16N, eVTypeU16N = K3VertexComponent::eVTypeU16N,
    eVTypeN11_11_10 = K3VertexComponent::eVTypeN11_11_10, eVTypeS8 = K3VertexComponent::eVTypeS8,
    eVTypeU8 = K3VertexComponent::eVTypeU8, eVTypeS16 = K3VertexComponent::eVTypeS16,
    eVTypeU16 = K3VertexComponent::eVTypeU16, eVTypeCount
};

enum RenderCap : uint32_t {
    eRenderCap_ShadowMapDepth = 1u << 0,
    eRenderCap_ReadableDepth = 1u << 1,
    eRenderCap_INTZ = 1u << 2,
    eRenderCap_NullTarget = 1u << 3,
    eRenderCap_DepthBounds = 1u << 4,
    eRenderCap_Shadows = 1u << 5,
    eRenderCap_ShaderModel3 = 1u << 6,
    eRenderCap_Basic = 1u << 7,
    eRenderCap_TrilinearMip = 1u << 8,
    eRenderCap_Anisotropic = 1u << 9,
    eRenderCap_BorderAddress = 1u << 10,
    eRenderCap_Direct3D9Ex = 1u << 11,
};

// Steps of creation, shutdown and restart that other modules (or the window) own.
enum class RenderDeviceStep {
    ReleaseDepthOnlySurfaces,   // creation step 7 and shutdown
    ReleaseScreenTargets,       // screen targets, after-effect descriptors, temporary pool
    ReleaseRenderResources,     // reset: every render resource lets go of its device objects
    EmptyDynamicPools,
    RestoreRenderResources,
    InitialiseEffectsAndBuiltIns, // effect system, after-effect graph, screen targets, built-ins
    ReapplyWindow,              // windowed: the window is re-applied at "Window Size"
    ApplyWindowedStyle,
    ApplyFullscreenStyle,
    RaiseWindow,
    MarkCamerasDirty,
    ClearConsoleLineTag,
    ReleaseCursorResources,
    ReleaseEngineResources,
    ShutdownEffectSystem,
    // Restart (the device stays).
    ReleaseLookupHandles,
    ShutdownScreenTargets,
    ReleaseAfterEffectGraph,
    CreateAfterEffectGraph,
    ResetScreenTargets,
};

class RenderDevice {
public:
    using HRESULT = plat::d3d9::HRESULT;

    struct Hooks {
        // The engine's preferences; null while they cannot be loaded.
        PropertySet* (*getPreferences)() = nullptr;
        // The window's mode and sizes, used where the preferences do not say (unset:
        // the stored mode, 800 x 450 for both sizes).
        void (*getWindowSettings)(bool& windowed, Vector2& windowSize, Vector2& fullscreenSize) = nullptr;
        // Stores the back-buffer (client) size and derives the render area from it.
        void (*setClientSize)(int32_t width, int32_t height) = nullptr;
        // Replaces a fullscreen size by the nearest available resolution.
        void (*findClosestDisplayMode)(int32_t& width, int32_t& height) = nullptr;
        // The "Windowed" and "Fullscreen Size" keys' work, done by the window.
        void (*setWindowed)(bool windowed) = nullptr;
        void (*setFullscreenSize)(const Vector2& size) = nullptr;
        // Every other step; unset steps do nothing.
        void (*step)(RenderDeviceStep step) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    // The scene renderer's work at the device's steps (its after-effect graph, the cameras'
    // render area) and at a test's reset; set once by the renderer, kept by ResetForTest.
    struct SceneSteps {
        void (*step)(RenderDeviceStep step) = nullptr;
        void (*resetForTest)() = nullptr;
    };
    static void SetSceneSteps(const SceneSteps& steps);

    // The three render keys the window watches, bound to one process-wide object.
    class RenderPrefs {
    public:
        static constexpr uint32_t kSceneDirtyMask = 0x24; // lighting and light groups
        bool mbLegacyLightLimits = true;
        bool mbExtendedSpecular = false;
        bool mbForceLoadFullTextures = false;
        bool mbCallbacksRegistered = false;

        static RenderPrefs& Get();
        // Once (the flag then stays set): adds the three callbacks to preferences and
        // calls them with the current values.
        static void Install(PropertySet* preferences);
        // Removes them (the flag clears).
        static void Remove(PropertySet* preferences);
        // What a light or specular change asks of the scenes (unset: nothing).
        using SceneInvalidator = void (*)(uint32_t mask);
        static void SetSceneInvalidator(SceneInvalidator invalidator);

        void SetLegacyLightLimits(bool value);
        void SetExtendedSpecular(bool value);
        void SetForceLoadFullTextures(bool value);
    };

    // Creates the device, or resets the one there is, from the preferences; true on
    // success. A null window keeps the previous one.
    static bool Create(plat::d3d9::WindowHandle window);
    // Releases everything and forgets the device and Direct3D object; true.
    static bool Shutdown();
    // Engine shutdown for a restart: the device stays; only the lookup handles, the
    // screen targets and the after-effect descriptors go.
    static void ShutdownForRestart();
    // Start-up after a restart: rebuilds the after-effect graph and the screen targets
    // instead of creating the device, and attaches the device's preference callbacks
    // again (the shutdown removed them), never doubling one.
    static void RestartAfterShutdown();
    // 9Ex through the backend; null when there is none.
    static std::unique_ptr<plat::d3d9::Direct3D> CreateDirect3D9Ex();
    static void ApplyWindowedStyle();
    static void ApplyFullscreenStyle();

    static bool BeginScene();
    static void EndScene();
    static void Present();
    // 0 when no reset is wanted; the cooperative level while the device is still lost
    // (the request stays); else 1 when the reset succeeded, 0 when it failed.
    static HRESULT ResetIfNeeded();
    // A size or mode change: the next ResetIfNeeded resets the device.
    static void RequestReset();
    static void ApplyRenderStateBlock(const K3RenderStateBlock& block);
    // Engine primitive types 1 point list ... 6 triangle fan (Direct3D's numbers).
    static void DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount);
    static void DrawIndexedPrimitive(uint32_t primitiveType, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t startIndex, uint32_t primitiveCount);
    static void SetDepthBounds(uint32_t minBits, uint32_t maxBits);
    static bool UseManagedPool();
    static void EvictManagedResources();
    static void SetGamma(float gamma);
    static float GetGamma();
    static bool IsFullscreenModeAvailable(int32_t width, int32_t height);
    // Appends every X8R8G8B8 mode of adapter 0 not already present (squared distance
    // 1e-6), in enumeration order.
    static void GetDisplayResolutions(std::vector<Vector2>& out);
    // Out-of-memory recovery for a failed creation: true when the caller should retry.
    static bool HandleError(HRESULT error, int32_t sizeHint);
    // The memory asked to be freed before creation attempt + 1 after attempt failed:
    // size x attempt squared, saturating rather than wrapping for the largest objects.
    static int32_t RetrySizeHint(int32_t attempt, int32_t size);
    static int32_t SurfaceFormatFromD3DFormat(uint32_t format);
    static uint32_t D3DFormatFromSurfaceFormat(int32_t surfaceFormat);

    // ---- target binding (RenderDeviceTargets.cpp)
    //
    // The device remembers the bound colour targets, depth target and set size, and caches
    // the viewport: binding a set makes the cache the whole set (binding target 0 resets
    // the device's viewport so), and a SetViewport equal to the cache never reaches the
    // device. Main thread only.

    // Binds colour and/or depth of the set and clears what is asked of the bound surfaces.
    // A set of width or height 0 binds and clears nothing. No colour at index 0 binds the
    // depth-only colour surface of the set's size. Stencil is cleared only on D24S8,
    // D24FS8 and INTZ surfaces.
    static void BindRenderTargets(const RenderTargetSet& set, const ClearParams& clear, bool bindColor,
                                  bool bindDepth, bool doClear);
    // Colour and depth; the back buffer is no longer bound.
    static void SetRenderTargets(const RenderTargetSet& set, const ClearParams& clear);
    // Colour only; the bound depth target stays.
    static void SetColorTargets(const RenderTargetSet& set, const ClearParams& clear);
    // The back-buffer and depth targets; then the viewport is the render area (at the render
    // offset inside the back buffer, depth 0..1) and the back buffer counts as bound.
    static void SetBackBufferTarget(const ClearParams& clear);
    // Saves the bound set and the viewport, then binds set (colour and depth) and clears.
    static void PushRenderTargets(const RenderTargetSet& set, const ClearParams& clear);
    // Binds the last saved set without clearing and sets its viewport; nothing on an empty
    // stack.
    static void PopRenderTargets();
    // Viewports of the bound targets, through the cache (both forms alike).
    static void SetViewport(const RenderViewport& viewport);
    static void SetViewport(const plat::d3d9::Viewport& viewport);
    // Clears the bound targets without changing the binding. Colour is packed from each
    // channel x 255 truncated toward zero, the low 8 bits of each.
    static void Clear(const ClearParams& clear);
    // The same with Direct3D's clear flags (kClearTarget, kClearZBuffer, kClearStencil).
    static void Clear(uint32_t flags, const Color& color, float z, uint32_t stencil);
    static uint32_t PackClearColor(float r, float g, float b, float a);
    // The pooled dummy colour surface of that size (made on first use; null when the device
    // refuses, the pool unchanged), and the release of them all.
    static plat::d3d9::Surface* GetDepthOnlyColorSurface(int32_t width, int32_t height);
    static void ReleaseDepthOnlyColorSurfaces();
    static int32_t GetDepthOnlyColorSurfaceCount();

    // What is bound now.
    static const RenderViewport& GetCurrentViewport();
    static K3RenderTarget* GetCurrentColorTarget(int32_t index);
    static K3RenderTarget* GetCurrentDepthTarget();
    static int32_t GetCurrentWidth();
    static int32_t GetCurrentHeight();
    static int32_t GetTargetStackDepth();
    static bool IsBackBufferBound();
    // The wrappers of the back buffer (kind 0) and the automatic depth surface (kind 6);
    // null without a device.
    static K3RenderTarget* GetBackBufferTarget();
    static K3RenderTarget* GetDepthTarget();
    // The render area inside the back buffer (the game window's); the whole back buffer
    // while the window reports no area.
    static void GetRenderSize(int32_t& width, int32_t& height);
    static void GetRenderOffset(int32_t& x, int32_t& y);

    // Creation, reset, shutdown and EndScene use these.
    static void MakeTargetWrappers();
    static void DropTargetBinding();  // targets, stack, wrappers, depth-only surfaces
    static void ForgetCurrentTargets();
    static void ResetViewportCache();
    // A target being deleted is forgotten wherever it is bound or saved.
    static void ForgetRenderTarget(const K3RenderTarget* target);

    // State others read.
    static plat::d3d9::Device* GetDevice();
    static bool Exists();
    static bool IsReady();
    static bool IsResetRequested();
    static bool IsPresentOk();
    static bool IsInScene();
    static bool IsWindowed();
    static uint32_t GetCaps();
    static bool HasCap(uint32_t cap) { return (GetCaps() & cap) != 0; }
    static const plat::d3d9::Caps& GetDeviceCaps();
    static uint32_t GetSurfaceFormat(int32_t surfaceFormat);
    static uint32_t GetDepthOnlyColorFormat();
    static uint32_t GetVertexComponentSupport(uint32_t type);
    static uint32_t GetAddressMode(uint32_t engineMode);
    static const Color& GetClearColor();
    // The "Background Color" key's work: red, green and blue become the clear colour's.
    static void SetClearColor(const Color& color);
    // The "Texture Quality" key's work: a different quality is stored and every loaded
    // texture is reloaded at it.
    static void SetTextureQuality(int32_t quality);
    static bool IsFxAntiAliasingOn();
    static int32_t GetFxAntiAliasingType();
    static int32_t GetTextureQuality();
    static uint32_t GetAdapter();
    // The back buffer and automatic depth-stencil surface; null without a device.
    static plat::d3d9::Surface* GetBackBuffer();
    static plat::d3d9::Surface* GetDepthSurface();
    // The colour target bound now; null after EndScene.
    static plat::d3d9::Surface* GetCurrentTarget();

    // Takes the device's preference callbacks out of preferences again.
    static void RemovePreferenceCallbacks(PropertySet& preferences);

    // Back to the process-start state, releasing any device (tests only).
    static void ResetForTest();
};
