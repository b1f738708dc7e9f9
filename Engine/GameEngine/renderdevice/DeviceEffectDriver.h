#pragma once
// The render-instance lists' driver for effects on the device: an instance becomes one
// K3EffectDraw (its blocks and keys, render state, vertex array, vertex range and its
// ranges as batches, newest first), and forgetting the applied groups clears the effect's
// group caches. The effect system installs it while it runs (InitEffectSystem) and puts
// the default back when it shuts down. Main thread only.
#include "renderdevice/RenderInstanceLists.h"

RenderEffectDriver& GetDeviceEffectDriver();
