#pragma once
// Note categories: the named colours writers file their dialog notes under, kept in one
// engine-wide registry keyed by name that scripts fill. Names compare without regard to
// ASCII case. The engine's shutdown empties the registry. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/Color.h"
#include "core/String.h"
#include "core/UID.h"

struct NoteCategory : UID::Owner {
    String mName;
    Color mColor;
};

// Adds a category with the registry generator's next id, unless one of that name
// (any case) is registered: then nothing changes. True when one was added.
bool AddNoteCategory(const String& name, const Color& color);
// The category of that name (any case), or null.
const NoteCategory* FindNoteCategoryByName(const String& name);
// The category with that id, or null.
const NoteCategory* FindNoteCategoryByID(int32_t id);
size_t GetNoteCategoryCount();
// Empties the registry (ids go on from where they were).
void ClearNoteCategories();
