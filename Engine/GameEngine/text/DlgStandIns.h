#pragma once
// Dlg ("dlog", the dialog graph): a stand-in that carries only the type's name and
// extension, so that the language lookup map can name dialog graphs by Handle<Dlg>. What
// the language code needs of a dialog goes through LanguageDialogSeam (DialogSeam.h),
// never through these types. Listed in docs/stand-ins.md.
//
// DialogResource ("dlg", the older dialog resource) as text/ names it: the class is the
// dialog layer's (dialog/DialogResource.h), which fills the description through
// DialogResourceType::SetBuilder before anything asks for it; without it (programs and
// tests of the layers below dialog) the description carries the name and extension and
// makes empty objects of no content.
#include "meta/MetaClass.h"

class Dlg {
public:
    GE_META_CLASS("Dlg", MetaFlag_EnumWrapperType);
    static constexpr const char* kMetaExtension = "dlog";
};

class DialogResource;

template <> MetaClassDescription* GetMetaClassDescription<DialogResource>();

namespace DialogResourceType {
constexpr const char* kName = "DialogResource";
constexpr const char* kExtension = "dlg";
using Builder = void (*)(MetaClassDescription& d);
// The full description's builder. False (and the builder unused) once the description
// was built without one, which would leave two forms of the type in one process.
bool SetBuilder(Builder builder);
} // namespace DialogResourceType
