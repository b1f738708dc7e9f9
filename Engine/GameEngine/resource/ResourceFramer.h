#pragma once
// ResourceFramer: finds out at start-up which folders and archives make up the game's
// data. It collects the folders that may hold game data, finds in them the
// resource-description scripts (names beginning "_resourcedescriptions_"), mounts each
// folder that has one, and has the scripts run; the resource-assembly script then hands
// every description it acted on back through AddDescription. Main thread only, during
// engine initialise; it takes no lock of its own.
#include <cstdint>
#include <set>
#include <vector>

#include "meta/DCArray.h"
#include "meta/Set.h"
#include "core/String.h"
#include "meta/MetaClass.h"

class ResourceDirectory;

class ResourceFramer {
public:
    // One description as the assembly script registered it: one field per key of its
    // description table, in the table's order. Texts and sets start empty, numbers 0 and
    // flags false; RegisterResourceDescriptionWithEngine stores only the keys present.
    struct ResourceSetDescription {
        String name;               // registry name
        String setName;            // the main resource set
        String logicalName;        // the logical location the description fills
        String logicalDestination; // where the main set maps logicalName; empty: nowhere
        int32_t priority = 0;      // of the main set
        String localDir;           // the folder whose contents are mounted
        String enableMode;         // "constant", "bootable", "localization"; else no main set
        int32_t descriptionPriority = 0;
        String gameDataName;       // the set that maps the folders and archives
        int32_t gameDataPriority = 0;
        bool localDirIncludeBase = false;
        bool localDirRecurse = false;
        Set<String> localDirIncludeOnly;
        Set<String> localDirExclude;
        Set<String> gameDataArchives;

        // Lifecycle only (no members, no operations): enough for its DCArray to be
        // handled through the ContainerInterface.
        GE_META_CLASS("ResourceFramer::ResourceSetDescription", 0);
    };

    // The script side of the scan: the framer decides what runs in which order, the
    // script manager runs it.
    class DescriptionScripts {
    public:
        virtual ~DescriptionScripts() = default;
        // A fresh script state holding the resource-assembly functions.
        virtual void Begin() = 0;
        // Runs one description script: folder ends in '/', file is the script's name
        // (extension "lua"; the loader finds an enciphered "lenc" form behind it). The
        // script sees _currentDirectory = folder and _currentFile = file.
        virtual void Run(const String& folder, const String& file) = 0;
        // "AssembleResources", then the input mappers reset.
        virtual void Finish() = 0;
    };

    // Makes the one framer with both containers empty; nothing when it exists.
    static void Create();
    // Deletes the descriptions, the folder set and the framer.
    static void Destroy();
    // Null before Create and after Destroy.
    static ResourceFramer* Get();

    // Adds a folder (null is ignored); one already in the set stays once.
    void AddGameDataDirectory(ResourceDirectory* directory);
    // Unique, ordered by pointer value. The directories belong to the directory registry.
    const std::set<ResourceDirectory*>& GetGameDataDirectories() const { return mGameDataDirectories; }

    // Appends a copy (two descriptions of one name are both kept). A full array grows by
    // max(10, capacity); false, nothing kept, when the heap refuses.
    bool AddDescription(const ResourceSetDescription& description);
    // In registration order.
    const DCArray<ResourceSetDescription>& GetDescriptions() const { return mDescriptions; }
    DCArray<ResourceSetDescription>& GetDescriptions() { return mDescriptions; }

    // The start-up scan. Every folder holding at least one name that matches
    // "_resourcedescriptions_*" is counted and mounted as the concrete location
    // "<GameDataMountPoint" + count + ">/" (an existing location of that name is kept).
    // Folders are visited in byte order of their paths, so the numbering and the choice
    // between two scripts of one name are the same on every run. Of the matching names,
    // those with extension "lua", or "lenc" (run as "lua"), become scripts; of two of
    // one name the first folder's is run. Then: scripts.Begin(), scripts.Run for each
    // script in byte order of its name, scripts.Finish(). Reports nothing; true.
    bool ScanGameData(DescriptionScripts& scripts);
    // A later scan of folders found after the first one (the synchronised folders a project
    // allows): the folders not scanned before are mounted and their scripts run as
    // ScanGameData does, in a fresh script state, with the mount numbers continuing after
    // the earlier scans'. Folders are not added to the game-data set; a folder scanned
    // before is skipped, so no description runs twice. Nothing at all (no script state)
    // when no folder is left. True.
    bool ScanMoreGameData(const std::vector<ResourceDirectory*>& folders, DescriptionScripts& scripts);

    static constexpr const char* kDescriptionPattern = "_resourcedescriptions_*";

private:
    bool ScanFolders(std::vector<ResourceDirectory*> folders, DescriptionScripts& scripts);

    std::set<ResourceDirectory*> mGameDataDirectories;
    std::set<ResourceDirectory*> mScannedDirectories;
    int32_t mMountCount = 0; // mount points made by the scans so far
    DCArray<ResourceSetDescription> mDescriptions;
};
