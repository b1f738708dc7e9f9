#include "resource/ResourceNameClass.h"

#include "meta/MetaClassDescription.h"

MetaClassDescription* ResourceClassOfName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return nullptr;
    const std::string_view extension = name.substr(dot + 1);
    // A folder's dot is no extension.
    if (extension.find('/') != std::string_view::npos || extension.find('\\') != std::string_view::npos) return nullptr;
    return MetaClassDescription::FindByExtension(extension);
}

bool ResourceNameFitsClass(std::string_view name, const MetaClassDescription* asked, MetaClassDescription** other) {
    MetaClassDescription* named = ResourceClassOfName(name);
    if (!asked || !named || named == asked) return true;
    if (other) *other = named;
    return false;
}
