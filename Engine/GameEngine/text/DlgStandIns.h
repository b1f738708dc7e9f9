#pragma once
// Dlg ("dlog", the dialog graph) and DialogResource ("dlg", the older dialog resource):
// stand-ins that carry only the types' names and extensions, so that the language lookup
// map can name dialog graphs by Handle<Dlg> before the dialog items land. What the
// language code needs of a dialog goes through LanguageDialogSeam (DialogSeam.h), never
// through these types. The dialog items replace this file. Listed in docs/stand-ins.md.
#include "meta/MetaClass.h"

class Dlg {
public:
    GE_META_CLASS("Dlg", MetaFlag_EnumWrapperType);
    static constexpr const char* kMetaExtension = "dlog";
};

class DialogResource {
public:
    GE_META_CLASS("DialogResource", 0);
    static constexpr const char* kMetaExtension = "dlg";
};
