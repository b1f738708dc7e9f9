#include "app/WindowRenderDevice.h"

namespace {

WindowRenderDevice gStandIn;
WindowRenderDevice* gDevice = nullptr;

} // namespace

WindowRenderDevice& WindowRenderDevice::Get() { return gDevice ? *gDevice : gStandIn; }

void WindowRenderDevice::Set(WindowRenderDevice* device) {
    gDevice = device;
    gStandIn = WindowRenderDevice();
}
