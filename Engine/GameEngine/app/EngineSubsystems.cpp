#include "app/EngineSubsystems.h"

#include "anim/AnimationMixerBase.h"
#include "app/StoreLayer.h"


namespace {

OnlineServices gOnline;
ObjectCacheService gObjectCache;
ResourceSetService gResourceSets;
WindowService gWindow;
InputService gInput;
ScriptService gScript;
SceneService gScene;
AudioService gAudio;
AnimationService gAnimation;
DialogService gDialog;
GameServices gGame;
PreferencesService gPreferences;

EngineSubsystems Defaults() {
    return {&gOnline, &gObjectCache, &gResourceSets, &gWindow, &gInput, &gScript,
            &gScene,  &gAudio,       &gAnimation, &gDialog,      &gGame,  &gPreferences};
}

EngineSubsystems gSubsystems = Defaults();

}  // namespace

void AnimationService::InitFullWeights() { AnimationMixerInitFullWeights(); }

void GameServices::UpdateSteam() { SteamLayer().Update(); }
void GameServices::UpdateGog() { GalaxyLayer().Update(); }

EngineSubsystems& EngineSubsystems::Get() { return gSubsystems; }

void EngineSubsystems::RestoreDefaults() {
    gWindow = WindowService();
    gSubsystems = Defaults();
}
