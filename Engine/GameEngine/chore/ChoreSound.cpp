#include "chore/ChoreSound.h"

#include <cstdio>

#include "anim/AddToChore.h"
#include "anim/Animation.h"
#include "anim/AnimationValueInterface.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "meta/Meta.h"
#include "meta/MetaOperation.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "text/LanguageRes.h"

namespace {

// Parameter slots in the order of the factor table below.
constexpr Sound::Parameter kChoreSoundSlots[Sound::kParameterCount] = {
    Sound::eVolume, Sound::ePitch, Sound::eReverbWet, Sound::eReverbDry, Sound::eLowPass, Sound::eHighPass};

// The instance's own values, by slot (pan, pitch, wet, dry, low-pass, high-pass).
constexpr const char* kChoreSoundValueNames[Sound::kParameterCount] = {
    "pan", "pitch", "Reverb Wet Level", "Reverb Dry Level", "Low Pass Filter Cutoff", "High Pass Filter Cutoff"};

struct ChoreSoundFactorNames {
    const char* general;
    const char* voice;
    const char* other;
};
constexpr ChoreSoundFactorNames kChoreSoundFactorNames[Sound::kParameterCount] = {
    {"Chore Volume", "Chore Language Volume", "Chore Sfx Volume"},
    {"Chore Pitch", "Chore Language Pitch", "Chore Sfx Pitch"},
    {"Chore Reverb Wet Level", "Chore Language Reverb Wet Level", "Chore Sfx Reverb Wet Level"},
    {"Chore Reverb Dry Level", "Chore Language Reverb Dry Level", "Chore Sfx Reverb Dry Level"},
    {"Chore Low Pass Filter Cutoff Frequency", "Chore Language Low Pass Filter Cutoff Frequency",
     "Chore Sfx Low Pass Filter Cutoff Frequency"},
    {"Chore High Pass Filter Cutoff Frequency", "Chore Language High Pass Filter Cutoff Frequency",
     "Chore Sfx High Pass Filter Cutoff Frequency"},
};

// Only float values: a value of another type would be read as a float.
AnimationValueInterfaceBase* ChoreSoundFloatValue(Animation& animation, const char* name) {
    return animation.FindValue(Symbol(name), ::GetMetaClassDescription<float>()).get();
}

// The agent resource of the chore's own agent (flag 0x4), or null.
ChoreResource* ChoreSoundOwnResource(Chore* chore) {
    if (!chore) return nullptr;
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i) {
        ChoreAgent* agent = chore->GetAgent(i);
        if (agent && agent->mFlags.Test(ChoreAgent::eChoreAgent)) return agent->GetAgentResource();
    }
    return nullptr;
}

} // namespace

int ChoreSoundAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* data = static_cast<SoundData*>(obj);
    auto* context = static_cast<AddToChoreContext*>(arg);
    if (!data || !context || !context->mpController) return eMetaOp_Succeed;
    PlaybackController* controller = context->mpController;
    ChoreResource* resource = context->mpResource;
    const bool voiceLine =
        resource && resource->mhObject.GetObjectClass() == ::GetMetaClassDescription<LanguageRes>();
    Agent* agent = context->mpAgentInst ? context->mpAgentInst->GetAgent() : nullptr;

    data->SetStreamMode(controller->GetLength() > 10.0f);

    SoundInstanceSetup setup;
    setup.mhSoundData = Handle<SoundData>(data->GetHandleInfo());
    setup.mpAgent = agent;
    if (resource) setup.mhProperties = resource->mResourceProperties.GetOwnerHandle();
    if (voiceLine && agent) setup.mBus = agent->mNameSymbol;
    setup.mpController = controller;
    setup.mpTimeController = controller->GetParent();
    Sound* sound = static_cast<Sound*>(::GetMetaClassDescription<Sound>()->NewObject());
    if (!sound) return eMetaOp_Succeed;
    sound->Setup(setup);
    char name[48];
    std::snprintf(name, sizeof name, "anon%p", static_cast<void*>(sound));
    controller->AddObjData<Sound>(sound, Symbol(name));

    if (resource) {
        Animation& control = *resource->GetControlAnimation();
        for (int i = 0; i < Sound::kParameterCount; ++i)
            sound->SetParameterValue(Sound::Parameter(i), ChoreSoundFloatValue(control, kChoreSoundValueNames[i]));
    }

    for (int slot = 0; slot < Sound::kParameterCount; ++slot) {
        for (PlaybackController* level = controller; level; level = level->GetParent().get()) {
            ChoreInst* inst = level->GetObjData<ChoreInst>(Symbol(), false);
            ChoreResource* own = inst ? ChoreSoundOwnResource(inst->GetChore()) : nullptr;
            if (!own) continue;
            Animation& values = *own->GetControlAnimation();
            const ChoreSoundFactorNames& names = kChoreSoundFactorNames[slot];
            sound->AddFactor(kChoreSoundSlots[slot], ChoreSoundFloatValue(values, names.general), level);
            sound->AddFactor(kChoreSoundSlots[slot],
                             ChoreSoundFloatValue(values, voiceLine ? names.voice : names.other), level);
        }
    }
    return eMetaOp_Succeed;
}

void InstallChoreSoundOperation() {
    ::GetMetaClassDescription<SoundData>()->InstallOperation(MetaOperation_AddToChore, &ChoreSoundAddToChore);
}
