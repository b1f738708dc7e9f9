#pragma once
// The typed key reads that platform start-up makes of "platform.prop". This is the one
// place that opens that file; when it is missing every platform setting keeps its default.
#include <cstdint>
#include <memory>

#include "renderdevice/K3Texture.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "resource/Handle.h"

class PlatformProps {
public:
    virtual ~PlatformProps() = default;
    // Each read: true and out := the value when the key (the set's own or a parent's)
    // holds a value of exactly that type; false, out untouched, otherwise.
    virtual bool GetString(const Symbol& key, String& out) const = 0;
    virtual bool GetInt(const Symbol& key, int32_t& out) const = 0;
    virtual bool GetBool(const Symbol& key, bool& out) const = 0;
    // A texture key: the handle it holds (naming the texture; nothing is loaded).
    virtual bool GetTexture(const Symbol& key, Handle<K3Texture>& out) const = 0;
};

// "platform.prop" through the resource system; null when it is missing (not reported) or
// unloadable (reported as a failed load).
std::unique_ptr<PlatformProps> OpenPlatformProps();
