#include "app/FrameCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Direct3D9.h"
#include "Platform/PlatformFiles.h"
#include "renderdevice/RenderDevice.h"

namespace {

FrameCaptureSwitch gCapture;
int64_t gFramesDrawn = 0;

} // namespace

FrameCaptureSwitch ParseFrameCaptureSwitch(const char* text) {
    FrameCaptureSwitch out;
    if (!text || *text < '0' || *text > '9') return out;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || !end || *end != ':' || end[1] == '\0' || n <= 0) return out;
    out.frame = n;
    out.path = end + 1;
    return out;
}

void SetFrameCapture(const FrameCaptureSwitch& capture) {
    gCapture = capture;
    gFramesDrawn = 0;
}

std::string MakeFramePpm(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 4;
            out += char(p[2]), out += char(p[1]), out += char(p[0]);
        }
    return out;
}

bool CaptureDrawnFrame() {
    if (gCapture.frame <= 0 || ++gFramesDrawn != gCapture.frame) return true;
    plat::d3d9::Device* device = RenderDevice::GetDevice();
    plat::d3d9::Surface* back = RenderDevice::GetBackBuffer();
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    const char* why = nullptr;
    if (!device || !back)
        why = "there is no back buffer";
    else if (device->GetRenderTargetData(back, bytes, pitch) != plat::d3d9::kOk ||
             pitch < back->GetWidth() * 4 || bytes.size() < size_t(pitch) * back->GetHeight())
        why = "the back buffer does not read back";
    if (!why) {
        const std::string ppm = MakeFramePpm(bytes.data(), pitch, back->GetWidth(), back->GetHeight());
        if (plat::WriteFileAtomically(gCapture.path.c_str(), ppm.data(), ppm.size())) return true;
        why = "the file cannot be written";
    }
    std::fprintf(stderr, "GAMEENGINE_CAPTURE: frame %lld not written to %s: %s\n", static_cast<long long>(gCapture.frame),
                 gCapture.path.c_str(), why);
    return false;
}
