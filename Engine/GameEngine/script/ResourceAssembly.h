#pragma once
// The script side of the start-up scan: a fresh script state holding the built-in
// resource-assembly functions, the game's description scripts run in it, then
// "AssembleResources" turns what they registered into logical locations, resource sets
// and mappings. Main thread only, during engine initialise.
#include "resource/ResourceFramer.h"

class ResourceAssembly final : public ResourceFramer::DescriptionScripts {
public:
    // ScriptManager::Initialize(false, true), then the assembly text.
    void Begin() override;
    // Sets the globals _currentDirectory (folder), _currentFile (file) and
    // _registerCollections (true) as Lua strings, so no path is ever pasted into script
    // text, then runs folder + file (ScriptManager::RunScript, which reports a failure).
    void Run(const String& folder, const String& file) override;
    // Calls "AssembleResources" (a failure is reported like a failed script), then resets
    // the input mappers through the script engine host.
    void Finish() override;

    // The built-in script text.
    static const char* GetScriptText();
};
