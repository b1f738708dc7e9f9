#include "chore/ChoreMetaClasses.h"

#include "chore/ActingPaletteClass.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "anim/AnimOrChore.h"
#include "chore/ActingCommand.h"
#include "chore/ActingCommandSequence.h"
#include "chore/BlockingValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreSound.h"
#include "chore/LinePlayback.h"
#include "chore/LipSync.h"
#include "chore/LipSync2.h"
#include "chore/PhonemeTable.h"
#include "chore/StyleGuideMapper.h"
#include "meta/Meta.h"

void RegisterChoreMetaClasses() {
    GetMetaClassDescription<AgentMap>();
    GetMetaClassDescription<ActorAgentMapper>();
    SetChoreDescriptionGetter(&Chore::OwnDescription);
    GetMetaClassDescription<Chore>();
    AnimOrChore::SetChoreLengthHook([](Chore* chore) { return chore->GetLength(); });
    GetMetaClassDescription<ChoreResource>();
    GetMetaClassDescription<ChoreAgent>();
    Meta::SetSetupChoreResourceDefault(&ChoreResource::SetupChoreResourceDefault);
    GetMetaClassDescription<ChoreInst>();
    GetMetaClassDescription<ChoreAgentInst>();
    GetMetaClassDescription<DCArray<ChoreAgentInst::ResourceLoadEntry>>();
    GetMetaClassDescription<BlockingValue>();
    // Silent lines take their length from their acting command.
    SetLanguageSilentCommandParser(&ParseActingSilentCommand);
    GetMetaClassDescription<DCArray<ActingCommandSequence::Context>>();
    GetMetaClassDescription<EnumeTangentModes>();
    GetMetaClassDescription<ResourceGroups>();
    GetMetaClassDescription<ActingResource>();
    GetMetaClassDescription<ActingPalette>();
    GetMetaClassDescription<ActingPaletteGroup>();
    GetMetaClassDescription<ActingPaletteClass>();
    GetMetaClassDescription<PhonemeTable>();
    GetMetaClassDescription<LipSync>();
    GetMetaClassDescription<StyleGuide>();
    GetMetaClassDescription<StyleGuideRef>();
    GetMetaClassDescription<StyleGuideMapper>();
    GetMetaClassDescription<LipSync2>();
    GetMetaClassDescription<LipSync2::PhonemeAnimationData>();
    InstallChoreSoundOperation();
    InstallLinePlayback();
}
