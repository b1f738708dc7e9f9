#pragma once
// The texture resource as far as the engine's window code needs it now: a named resource
// type ("K3Texture", files "*.d3dtx") whose handles property sets and cursors hold. The
// render device gives it its contents; until then a texture handle is only its name.
#include "meta/MetaClass.h"

class K3Texture {
public:
    GE_META_CLASS("K3Texture", 0) { (void)d; }
    static constexpr const char* kMetaExtension = "d3dtx";
};
