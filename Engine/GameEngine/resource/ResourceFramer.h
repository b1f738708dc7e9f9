#pragma once
// ResourceFramer: collects the folders that may hold game data, for the start-up scan of
// resource descriptions. Only the folder set exists so far; the descriptions and the scan
// are added with the resource-set start-up. Main thread only.
#include <set>

class ResourceDirectory;

class ResourceFramer {
public:
    // Makes the one framer when there is none; Get answers null before and after.
    static void Create();
    static void Destroy();
    static ResourceFramer* Get();

    // Adds a folder (null is ignored); one already in the set stays once.
    void AddGameDataDirectory(ResourceDirectory* directory);
    // Unique, ordered by pointer value. The directories belong to the directory registry.
    const std::set<ResourceDirectory*>& GetGameDataDirectories() const { return mGameDataDirectories; }

private:
    std::set<ResourceDirectory*> mGameDataDirectories;
};
