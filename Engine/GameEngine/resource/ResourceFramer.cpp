#include "resource/ResourceFramer.h"

namespace {
ResourceFramer* spFramer = nullptr;
} // namespace

void ResourceFramer::Create() {
    if (!spFramer) spFramer = new ResourceFramer;
}

void ResourceFramer::Destroy() {
    delete spFramer;
    spFramer = nullptr;
}

ResourceFramer* ResourceFramer::Get() { return spFramer; }

void ResourceFramer::AddGameDataDirectory(ResourceDirectory* directory) {
    if (directory) mGameDataDirectories.insert(directory);
}
