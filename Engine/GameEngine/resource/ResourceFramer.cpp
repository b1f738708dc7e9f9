#include "resource/ResourceFramer.h"

#include <algorithm>
#include <vector>

#include "meta/Map.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"

namespace {
ResourceFramer* spFramer = nullptr;

struct FoundScript {
    String folder;
    String file;
};
} // namespace

void ResourceFramer::ResourceSetDescription::BuildMetaClass(MetaClassDescription&) {}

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

bool ResourceFramer::AddDescription(const ResourceSetDescription& description) {
    const int32_t capacity = mDescriptions.GetCapacity();
    if (mDescriptions.GetSize() == capacity && !mDescriptions.GrowCapacity(std::max<int32_t>(10, capacity)))
        return false;
    return mDescriptions.PushBack(description) != nullptr;
}

bool ResourceFramer::ScanGameData(DescriptionScripts& scripts) {
    mMountCount = 0;
    mScannedDirectories.clear();
    return ScanFolders(std::vector<ResourceDirectory*>(mGameDataDirectories.begin(), mGameDataDirectories.end()),
                       scripts);
}

bool ResourceFramer::ScanMoreGameData(const std::vector<ResourceDirectory*>& folders, DescriptionScripts& scripts) {
    std::vector<ResourceDirectory*> fresh;
    for (ResourceDirectory* folder : folders)
        if (folder && !mScannedDirectories.count(folder) && std::find(fresh.begin(), fresh.end(), folder) == fresh.end())
            fresh.push_back(folder);
    if (fresh.empty()) return true;
    return ScanFolders(std::move(fresh), scripts);
}

bool ResourceFramer::ScanFolders(std::vector<ResourceDirectory*> folders, DescriptionScripts& scripts) {
    const String pattern(kDescriptionPattern);
    std::sort(folders.begin(), folders.end(),
              [](ResourceDirectory* a, ResourceDirectory* b) { return a->GetPath() < b->GetPath(); });

    Map<String, FoundScript> found; // by file name, byte-wise
    for (ResourceDirectory* folder : folders) {
        mScannedDirectories.insert(folder);
        Set<String> names;
        folder->GetResourceNames(names, &pattern);
        if (names.empty()) continue;
        ++mMountCount;
        ResourceConcreteLocation_Directory::Create(Symbol(String::Format("<GameDataMountPoint%d>/", mMountCount)),
                                                   Ptr<ResourceDirectory>(folder));
        for (const String& name : names) {
            String script = name;
            if (script.GetExtension() == "lenc") script.SetExtension("lua");
            if (script.GetExtension() != "lua") continue;
            found.emplace(script, FoundScript{folder->GetPath(), script});
        }
    }

    scripts.Begin();
    for (const auto& [name, script] : found) scripts.Run(script.folder, script.file);
    scripts.Finish();
    return true;
}
