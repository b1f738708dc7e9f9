#pragma once
// Which class a resource name stands for by its extension. A typed handle made from a name
// checks it here first: a record of the asked class under another class's name would hold
// the name for the run, and the resource would no longer load as what it is.
#include <string_view>

class MetaClassDescription;

// The class the name's extension belongs to ("hero_wave.chore": Chore); null for a name
// without an extension or with one no class claims.
MetaClassDescription* ResourceClassOfName(std::string_view name);

// Whether a handle of class asked may be made for name: false when the name's extension
// belongs to another class, which other then gets. A name without a known extension fits.
bool ResourceNameFitsClass(std::string_view name, const MetaClassDescription* asked,
                           MetaClassDescription** other = nullptr);
