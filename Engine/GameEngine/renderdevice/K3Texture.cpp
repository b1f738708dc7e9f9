#include "renderdevice/K3Texture.h"

#include <atomic>

namespace {

std::atomic<K3TextureType::Builder> gBuilder{nullptr};
std::atomic<bool> gBuilt{false};

// Name and extension only: handles are named, stored and resolved; nothing is loaded.
void BuildNameOnly(MetaClassDescription& d) {
    d.Initialize(K3TextureType::kName, 0);
    d.mpExtension = K3TextureType::kExtension;
}

void Build(MetaClassDescription& d) {
    gBuilt.store(true);
    if (K3TextureType::Builder builder = gBuilder.load()) builder(d);
    else BuildNameOnly(d);
}

} // namespace

template <> MetaClassDescription* GetMetaClassDescription<K3Texture>() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady()) MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<K3Texture>, &Build);
    return &sDesc;
}

bool K3TextureType::SetBuilder(Builder builder) {
    if (gBuilder.load() == builder) return true;
    if (gBuilt.load()) return false;
    gBuilder.store(builder);
    return true;
}
