#pragma once
// The text and dialog module files: "module_text.prop" (the 36 keys a text object reads)
// and "module_dialog.prop" (a dialog resource, dialog and branch; no code reads them by
// name). Their writers live here because the keys' types are the text and dialog folders'.
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"

class ResourceConcreteLocation;
class Font;

// A font handle from a resource address made from the Symbol of name.
Handle<Font> MakeFontHandle(const String& name);

bool RegisterTextModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
bool RegisterDialogModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
// Registers both writers for InitModulePropertySets, fills the text object's attach slot
// and the scene opening's subtitle step, and gives debug text drawing the default font.
void InstallTextModules();
