#pragma once
// The bitmap font resource type as the layers below the text layer name it: animated
// values, the built-in render resources and text keys hold Handle<Font>, which needs only
// the type's description. The class itself is the text layer's (text/Font.h), which fills
// the description through FontType::SetBuilder before anything asks for it; without it the
// description carries the name and extension only and makes no objects.
#include "meta/MetaClass.h"

class Font;

template <> MetaClassDescription* GetMetaClassDescription<Font>();

namespace FontType {
constexpr const char* kName = "Font";
constexpr const char* kExtension = "font";
using Builder = void (*)(MetaClassDescription& d);
// The full description's builder. False (and the builder unused) once the description
// was built without one, which would leave two forms of the type in one process.
bool SetBuilder(Builder builder);
} // namespace FontType
