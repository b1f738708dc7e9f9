#include "core/NoteCategory.h"

#include <map>

namespace {

struct Registry {
    std::map<String, NoteCategory> categories;
    UID::Generator ids;
};

Registry& R() {
    static Registry sRegistry;
    return sRegistry;
}

} // namespace

bool AddNoteCategory(const String& name, const Color& color) {
    if (FindNoteCategoryByName(name)) return false;
    NoteCategory category;
    category.miUniqueID = R().ids.GetNextUniqueID(true);
    category.mName = name;
    category.mColor = color;
    R().categories.emplace(name, category);
    return true;
}

const NoteCategory* FindNoteCategoryByName(const String& name) {
    for (const auto& [key, category] : R().categories)
        if (key.IsEqualNoCase(name)) return &category;
    return nullptr;
}

const NoteCategory* FindNoteCategoryByID(int32_t id) {
    for (const auto& [key, category] : R().categories)
        if (category.miUniqueID == id) return &category;
    return nullptr;
}

size_t GetNoteCategoryCount() { return R().categories.size(); }

void ClearNoteCategories() { R().categories.clear(); }
