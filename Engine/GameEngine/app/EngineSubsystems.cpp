#include "app/EngineSubsystems.h"

#include "resource/ResourceConcreteLocation.h"

Ptr<ResourceConcreteLocation> PlatformService::CreateUserDataLocation(const String&) { return nullptr; }
Ptr<ResourceConcreteLocation> PlatformService::CreateTempLocation(const String&) { return nullptr; }

namespace {

OnlineServices gOnline;
ObjectCacheService gObjectCache;
PlatformService gPlatform;
ResourceSetService gResourceSets;
WindowService gWindow;
InputService gInput;
ScriptService gScript;
SceneService gScene;
AudioService gAudio;
AnimationService gAnimation;
DialogService gDialog;
GameServices gGame;
PropertyChangeService gPropertyChanges;
PreferencesService gPreferences;

EngineSubsystems Defaults() {
    return {&gOnline, &gObjectCache, &gPlatform, &gResourceSets, &gWindow, &gInput, &gScript,
            &gScene,  &gAudio,       &gAnimation, &gDialog,      &gGame,  &gPropertyChanges,
            &gPreferences};
}

EngineSubsystems gSubsystems = Defaults();

}  // namespace

EngineSubsystems& EngineSubsystems::Get() { return gSubsystems; }

void EngineSubsystems::RestoreDefaults() {
    gWindow = WindowService();
    gSubsystems = Defaults();
}
