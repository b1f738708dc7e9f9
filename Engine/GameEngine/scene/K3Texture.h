#pragma once
// The texture resource as far as the layers below the render device need it: a named
// resource type ("K3Texture", files "*.d3dtx") whose handles meshes, property sets and
// cursors hold. It sits here, the lowest layer that names it; the render device gives it
// its contents, and until then a texture handle is only its name.
#include "meta/MetaClass.h"

class K3Texture {
public:
    GE_META_CLASS("K3Texture", 0) { (void)d; }
    static constexpr const char* kMetaExtension = "d3dtx";
};
