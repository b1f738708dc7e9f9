#pragma once
// The sample game's data, written through the engine's own writers: the module property
// files (InitModulePropertySets), the class sets "cls_prop.prop" and "cls_camera.prop"
// (parent "module_camera.prop"), the walk boxes "sample.wbox" and the scene
// "sample_room.scene" with the records "sample_room.scene" (the scene's own agent, whose
// "Walk Boxes" name "sample.wbox"), "crate" (of class "cls_prop.prop"), the
// transient "tmp_marker" (which reading drops) and "cam_main" (class "cls_camera.prop", at
// (0, 1.6, -6), "Camera Push" true); the game-logic defaults "sample_logic_defaults.prop"
// (door_unlocked false, visits 0, door_open false), named by the preference "Default Game
// Logic Properties" of "project.prop", and the rule set "sample.rules" (rule "OpenDoor":
// when door_unlocked, door_open := true and visits + 1, once: flag 0x20, runtime set
// "rt_rule_opendoor").
// The tone "sample_tone.wav" (SampleToneSamples as a 16-bit mono PCM WAV at 48 kHz) is
// what the room's start script plays.
// The repository's data/ folder is this output; a test regenerates it and compares bytes.
// Main thread only.

#include <cstdint>
#include <vector>

// The tone's samples: 1 kHz at 48 kHz for 0.5 s, amplitude 16000.
std::vector<int16_t> SampleToneSamples();

// Writes the files into folder (made when missing); false when one could not be written.
bool WriteSampleGameData(const char* folder);

// The generator program: "SampleGameGenerator <folder>". 0 on success, 1 on a failed
// write, 2 on a wrong command line.
int RunSampleGameGenerator(int argc, char** argv);
