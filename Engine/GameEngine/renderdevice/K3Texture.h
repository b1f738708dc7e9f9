#pragma once
// The texture resource type as the layers below the render device name it: meshes,
// property sets and cursors hold Handle<K3Texture>, which needs only the type's
// description. The class itself is the render device's (render/K3Texture.h), which fills
// the description through K3TextureType::SetBuilder before anything asks for it; without
// it (programs and tests of the layers below render) the description carries the name
// and extension only and makes no objects.
#include "meta/MetaClass.h"

class K3Texture;

template <> MetaClassDescription* GetMetaClassDescription<K3Texture>();

namespace K3TextureType {
constexpr const char* kName = "K3Texture";
constexpr const char* kExtension = "d3dtx";
using Builder = void (*)(MetaClassDescription& d);
// The full description's builder. False (and the builder unused) once the description
// was built without one, which would leave two forms of the type in one process.
bool SetBuilder(Builder builder);
} // namespace K3TextureType
