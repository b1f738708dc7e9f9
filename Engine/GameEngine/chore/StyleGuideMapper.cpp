#include "chore/StyleGuideMapper.h"

#include "resource/ResourcePreferences.h"

Handle<StyleGuide> StyleGuideMapper::FindOverride(const Handle<StyleGuide>& guide) {
    PropertySet* prefs = ResourcePreferences::Get();
    if (!prefs) return Handle<StyleGuide>();
    String mapName;
    if (!prefs->GetKeyValue(Symbol("Style Guide Override Map"), mapName, true)) return Handle<StyleGuide>();
    const Handle<StyleGuideMapper> mapper{ResourceAddress(mapName)};
    StyleGuideMapper* map = mapper.GetObject();
    if (!map) return Handle<StyleGuide>();
    auto found = map->mStyleGuideMap.find(guide);
    return found == map->mStyleGuideMap.end() ? Handle<StyleGuide>() : found->second;
}

void StyleGuideMapper::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, StyleGuideMapper, mStyleGuideMap, 0);
}
