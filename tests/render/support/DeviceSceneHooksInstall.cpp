// Every test program of this folder and of app's draws with the scene renderer's effect
// parameter groups and device steps, as the program does once it has made its window.
#include "render/DeviceSceneHooks.h"

namespace {

[[maybe_unused]] const bool kDeviceSceneHooksInstalled = [] {
    InstallDeviceSceneHooks();
    return true;
}();

} // namespace
