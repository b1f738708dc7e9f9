#pragma once
// The class a resource name's extension names, and the check every typed reference makes
// with it (a handle read from a stored form, a script argument): a name asked for as another
// class would make the name's cache record of that class for the rest of the run, and the
// file itself unloadable.
#include "core/String.h"
#include "core/Symbol.h"

class MetaClassDescription;

// The class registered for the extension after the last '.' of text ("hero_wave.chore":
// Chore); null for a name without an extension, with one no class claims, or whose last dot
// is a folder's.
MetaClassDescription* ClassOfResourceName(const String& text);
// The same for a name whose text the symbol table knows; null when it does not.
MetaClassDescription* ClassOfResourceName(Symbol name);

// The class name's own extension names when it is not desc (null when they agree, when
// desc is null or when the extension names no class).
MetaClassDescription* ContradictingClass(Symbol name, const MetaClassDescription* desc);
MetaClassDescription* ContradictingClass(const String& text, const MetaClassDescription* desc);
