#include "resource/ResourceNameClass.h"

#include <string_view>

#include "core/SymbolNames.h"
#include "meta/MetaClassDescription.h"

MetaClassDescription* ClassOfResourceName(const String& text) {
    const size_t dot = text.rfind('.');
    if (dot == String::npos) return nullptr;
    return MetaClassDescription::FindByExtension(std::string_view(text).substr(dot + 1));
}

MetaClassDescription* ClassOfResourceName(Symbol name) {
    String text;
    return FindSymbolName(name.GetCRC(), &text) ? ClassOfResourceName(text) : nullptr;
}

namespace {

MetaClassDescription* Differing(MetaClassDescription* named, MetaClassDescription* desc) {
    return desc && named && named != desc ? named : nullptr;
}

} // namespace

MetaClassDescription* ContradictingClass(Symbol name, MetaClassDescription* desc) {
    return desc ? Differing(ClassOfResourceName(name), desc) : nullptr;
}

MetaClassDescription* ContradictingClass(const String& text, MetaClassDescription* desc) {
    return desc ? Differing(ClassOfResourceName(text), desc) : nullptr;
}
