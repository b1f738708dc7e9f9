#pragma once
// Names a render target for the frame tests: "bb" (the back buffer), "<slot>" (a screen
// slot's primary), "<slot>'" (its second target while it ping-pongs), "?" otherwise.
#include <string>

#include "renderdevice/RenderDevice.h"
#include "renderdevice/ScreenTargets.h"

namespace rendertest {

inline std::string ScreenTargetWhere(const K3RenderTarget* target) {
    if (!target) return "?";
    if (target == RenderDevice::GetBackBufferTarget()) return "bb";
    for (int32_t slot = 0; slot < kScreenTargetCount; ++slot) {
        const ScreenTargetSlot* s = GetScreenTargetSlot(slot);
        if (!s) continue;
        if (s->mpPrimary == target) return std::to_string(slot);
        if (s->mpSecondary == target) return std::to_string(slot) + "'";
    }
    return "?";
}

} // namespace rendertest
