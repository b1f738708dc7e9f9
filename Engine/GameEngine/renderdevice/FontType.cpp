#include "renderdevice/FontType.h"

#include <atomic>

namespace {

std::atomic<FontType::Builder> gFontTypeBuilder{nullptr};
std::atomic<bool> gFontTypeBuilt{false};

// Name and extension only: handles are named, stored and resolved; nothing is loaded.
void FontTypeBuildNameOnly(MetaClassDescription& d) {
    d.Initialize(FontType::kName, 0);
    d.mpExtension = FontType::kExtension;
}

void FontTypeBuild(MetaClassDescription& d) {
    gFontTypeBuilt.store(true);
    if (FontType::Builder builder = gFontTypeBuilder.load()) builder(d);
    else FontTypeBuildNameOnly(d);
}

} // namespace

template <> MetaClassDescription* GetMetaClassDescription<Font>() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady()) MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<Font>, &FontTypeBuild);
    return &sDesc;
}

bool FontType::SetBuilder(Builder builder) {
    if (gFontTypeBuilder.load() == builder) return true;
    if (gFontTypeBuilt.load()) return false;
    gFontTypeBuilder.store(builder);
    return true;
}
