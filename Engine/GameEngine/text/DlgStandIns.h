#pragma once
// Dlg ("dlog", the dialog graph) as text/ names it: the class is the dialog layer's
// (dialog/Dlg.h), which fills the description through DlgType::SetBuilder before anything
// asks for it. Without it (programs and tests of the layers below dialog) the description
// carries the name, extension and class flag 0x8, and loads an empty object of no content,
// so the lookup map still tells a loaded graph from an unloaded one. What the language code
// needs of a graph goes through LanguageDialogSeam (DialogSeam.h).
//
// DialogResource ("dlg", the older dialog resource) as text/ names it: the class is the
// dialog layer's (dialog/DialogResource.h), which fills the description through
// DialogResourceType::SetBuilder before anything asks for it; without it (programs and
// tests of the layers below dialog) the description carries the name and extension and
// makes empty objects of no content.
#include "meta/MetaClass.h"

class Dlg;

template <> MetaClassDescription* GetMetaClassDescription<Dlg>();

namespace DlgType {
constexpr const char* kName = "Dlg";
constexpr const char* kExtension = "dlog";
using Builder = void (*)(MetaClassDescription& d);
// The full description's builder. False (and the builder unused) once the description
// was built without one.
bool SetBuilder(Builder builder);
} // namespace DlgType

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
