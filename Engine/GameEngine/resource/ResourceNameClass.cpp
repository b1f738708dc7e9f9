#include "resource/ResourceNameClass.h"

#include <string_view>

#include "core/SymbolNames.h"
#include "meta/MetaClassDescription.h"

MetaClassDescription* ClassOfResourceName(const String& text) {
    const std::string_view name(text);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return nullptr;
    const std::string_view extension = name.substr(dot + 1);
    // A folder's dot is no extension.
    if (extension.find('/') != std::string_view::npos || extension.find('\\') != std::string_view::npos) return nullptr;
    return MetaClassDescription::FindByExtension(extension);
}

MetaClassDescription* ClassOfResourceName(Symbol name) {
    String text;
    return FindSymbolName(name.GetCRC(), &text) ? ClassOfResourceName(text) : nullptr;
}

namespace {

MetaClassDescription* Differing(MetaClassDescription* named, const MetaClassDescription* desc) {
    return desc && named && named != desc ? named : nullptr;
}

} // namespace

MetaClassDescription* ContradictingClass(Symbol name, const MetaClassDescription* desc) {
    return desc ? Differing(ClassOfResourceName(name), desc) : nullptr;
}

MetaClassDescription* ContradictingClass(const String& text, const MetaClassDescription* desc) {
    return desc ? Differing(ClassOfResourceName(text), desc) : nullptr;
}
