#pragma once
// Sounds played by chores: the add-to-chore operation of SoundData. Every sound resource of
// a chore instance gets a Sound on its resource controller, with the resource's own
// properties, its control animation's sound values ("pan", "pitch", reverb levels and
// filter cutoffs) and the chore-level factors of each chore above it (the values of the
// agent resource of the chore's own agent, "Chore Volume" and the sfx or language one).
// A resource whose object is a LanguageRes is a voice line: its bus is named after the
// agent and its factors are the language ones. Main thread only.
class AnimationValueInterfaceBase;
class MetaClassDescription;
struct MetaMemberDescription;

// Installs the operation on SoundData's description (chore registration does it).
void InstallChoreSoundOperation();
// The operation itself: obj is the SoundData, arg the AddToChoreContext. Answers 1.
int ChoreSoundAddToChore(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
