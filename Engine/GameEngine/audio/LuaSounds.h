#pragma once
// The audio script functions: the sound system's switches (advanced features, bus
// parameters; family kFamilySoundSystem), playing sounds on new playback controllers and
// acting on a controller's sound (kFamilySounds), and the voice functions
// (kFamilyAudioVoice). They keep no state; a sound that does not load plays nothing and
// answers nil. Main thread only. docs/sound-system.md.

// Adds the three families' functions (for the program's family table).
void AddSoundScriptFunctions();
