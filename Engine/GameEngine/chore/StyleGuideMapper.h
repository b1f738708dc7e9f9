#pragma once
// The style-guide override map (resource extension "sgm"): replaces whole style guides
// without touching the data that names them. The preference "Style Guide Override Map"
// names the project's map; nothing is cached, every look-up reads the key again.
//
// Description "StyleGuideMapper", flags 0, one member mStyleGuideMap, the engine map
// ordered by the key handle's Symbol as an unsigned number (stored as the count, then each
// key and value handle). Main thread only.
#include "chore/StyleGuide.h"
#include "meta/Map.h"

class StyleGuideMapper {
public:
    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;

    // The replacement of guide in the project's map; empty without preferences, key,
    // loadable map or entry. Callers use it only when its object exists.
    static Handle<StyleGuide> FindOverride(const Handle<StyleGuide>& guide);

    GE_META_CLASS("StyleGuideMapper", 0);
    static constexpr const char* kMetaExtension = "sgm";
};
