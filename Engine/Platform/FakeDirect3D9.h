#pragma once
// A scriptable Direct3D 9 backend for tests, and the base of the null backend: a
// profile says what the adapters, caps, formats and modes are and what the creation
// calls answer; queued results answer the per-frame calls; every call is recorded as
// one line of text ("SetRenderState 22 2"). Main thread only.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Direct3D9.h"

namespace plat::d3d9 {

struct FakeProfile {
    bool create9Fails = false;
    bool has9Ex = false;
    int32_t perfStatus = 0;
    uint32_t adapterCount = 1;
    // Per adapter: the caps query's answer (missing entries succeed).
    std::vector<HRESULT> adapterCapsResults;
    Caps caps;          // of the adapter, and of a software-processing device
    Caps hardwareCaps;  // what a hardware-processing device reports
    DisplayMode displayMode;
    HRESULT displayModeResult = kOk;
    std::vector<DisplayMode> modes; // listed per format by their Format
    // CheckDeviceFormat fails for these formats (any usage, any resource type).
    std::set<uint32_t> unsupportedFormats;
    bool depthStencilMatch = true;
    HRESULT hardwareCreateResult = kOk;
    HRESULT softwareCreateResult = kOk;

    // Shader model 3 in both stages, every format, anisotropy 16, one adapter whose
    // display is 1280 x 720 X8R8G8B8 with modes 800x450, 800x600, 1024x768, 1280x720
    // and 1920x1080 at 60 Hz.
    static FakeProfile Capable();
};

struct FakeState {
    FakeProfile profile;
    // Off, no call line is even formatted (a benchmark's frames allocate nothing here).
    bool record = true;
    std::vector<std::string> calls;
    // Queued answers by call name ("Present", "PresentEx", "TestCooperativeLevel",
    // "Reset", "BeginScene", "CreateTexture", "CreateDepthStencilSurface", "CreateRenderTarget",
    // "CreateVertexBuffer", "CreateIndexBuffer", "VertexBufferLock", "IndexBufferLock");
    // an empty queue answers kOk.
    std::map<std::string, std::deque<HRESULT>, std::less<>> results;
    int64_t presents = 0;
    int32_t devicesAlive = 0;
    int32_t texturesAlive = 0;
    int32_t vertexBuffersAlive = 0;
    int32_t indexBuffersAlive = 0;
    // Surfaces made by CreateRenderTarget and CreateDepthStencilSurface still alive.
    int32_t surfacesAlive = 0;
    // What SetRenderTarget and SetDepthStencilSurface bound (a (re)set device binds its back
    // buffer and depth surface); an ended surface reads null.
    std::array<Surface*, 4> renderTargets{};
    Surface* depthStencil = nullptr;
    int32_t declarationsAlive = 0;
    int32_t shadersAlive = 0;
    // What the two constant banks hold (512 four-float registers each).
    std::vector<float> vertexConstants = std::vector<float>(512 * 4, 0.0f);
    std::vector<float> pixelConstants = std::vector<float>(512 * 4, 0.0f);
    // Numbers the fake objects in recorded lines ("SetTexture 0 #3"); 0 is never used.
    uint32_t nextObjectId = 1;
    PresentParameters lastParameters;
    bool lastHadModeEx = false;
    DisplayModeEx lastModeEx;

    void Log(const std::string& line);
    HRESULT Next(std::string_view call);
    // The recorded lines that start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

// The number a fake object shows in recorded lines; 0 for null or an object of another backend.
uint32_t FakeObjectId(const Texture* object);
uint32_t FakeObjectId(const VertexBuffer* object);
uint32_t FakeObjectId(const IndexBuffer* object);
uint32_t FakeObjectId(const VertexDeclaration* object);
uint32_t FakeObjectId(const VertexShader* object);
uint32_t FakeObjectId(const PixelShader* object);
// "#<id>", or "null" for a null object.
template <class T> std::string FakeObjectTag(const T* object) {
    return object ? "#" + std::to_string(FakeObjectId(object)) : std::string("null");
}

class FakeBackend final : public Backend {
public:
    explicit FakeBackend(FakeProfile profile = FakeProfile::Capable());
    std::unique_ptr<Direct3D> Create9(uint32_t sdkVersion) override;
    std::unique_ptr<Direct3D> Create9Ex(uint32_t sdkVersion) override;
    int32_t GetPerfStatus() override;

    FakeState& State() { return *mpState; }
    FakeProfile& Profile() { return mpState->profile; }

private:
    std::shared_ptr<FakeState> mpState;
};

} // namespace plat::d3d9
