#pragma once
// The seam through which code below the location registries (meta streams) opens a named
// resource in a concrete location. The concrete locations install their opener when the
// first one is made; until then every open answers null. Any thread.
#include <cstdint>

#include "core/Ptr.h"
#include "core/Symbol.h"

class DataStream;
class ResourceAddress;

using ResourceStreamOpenFn = Ptr<DataStream> (*)(const ResourceAddress& location, const Symbol& name, int32_t mode,
                                                 int32_t create);

// Installs fn (null restores the one that opens nothing).
void SetResourceStreamOpener(ResourceStreamOpenFn fn);

// A stream on name in the concrete location whose own address is location, opened with
// the location's mode and create kinds; null when no such location or resource exists.
Ptr<DataStream> OpenResourceStream(const ResourceAddress& location, const Symbol& name, int32_t mode, int32_t create);
