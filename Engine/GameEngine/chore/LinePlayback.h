#pragma once
// Line playback: what a chore does with a spoken line it carries. Adding a line to a chore
// sets its controller up as a voice (priority 10000, eVoice), tags it with the dialog
// instance the chore is built for (the context's, when of the line's dialog system), attaches a Subtitle under a name of its own, then plays the mouth
// animation (the line's own, else a mumble mouth or a style idle chosen from the chore and
// the agent), lip sync (LipSync2 when enabled, else the animation and the agent's phoneme
// base) and the voice. Older lines play their animation and voice only.
//
// InstallLinePlayback fills the language records' playback slot (chore registration does
// it). Main thread only.
class MetaClassDescription;
struct MetaMemberDescription;

void InstallLinePlayback();

// The operations themselves. obj is the record (LanguageRes, or LanguageResource for the
// older line); for AddToChore arg is the AddToChoreContext: 2 without an agent instance, a
// controller or a record, else 1.
int LinePlaybackAddToChore(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
int LinePlaybackAddOlderLineToChore(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// arg is the ChoreResource: it gets the control values of an animation resource. Always 1.
int LinePlaybackSetupChoreResource(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Loads the animation and voice of the record (its alias target when it has one). Always 1.
int LinePlaybackLoadDependants(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
