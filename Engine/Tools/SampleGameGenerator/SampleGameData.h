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
// "rt_rule_opendoor"). The hero's wave: "hero_wave.chore" (agent "hero", one resource
// "hero_wave.anm" over the chore's 2 s) written by the engine's chore writer, and
// "hero_wave.anm" driving the hero's record key "Sample: Wave" from 0 to 1 over the first
// second.
// The older language databases "english.langdb" and "german.langdb" (three lines of the
// hero each, line 2 silent for 2.5 s), "english.langdb" named by the project's "Game
// Language Database"; the patch sets "english" and "german" come from
// "_resourcedescriptions_sample.lua".
// The tone "sample_tone.wav" (SampleToneSamples as a 16-bit mono PCM WAV at 48 kHz) is
// what the room's start script plays. The bitmap font "sample.font" is SampleFont.h's.
// The idle slots' defaults "project_idle.prop" (CreateIdleProjectProperties) serve the
// sample dialog's idle node.
// The repository's data/ folder is this output; a test regenerates it and compares bytes.
// Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Vector.h"
#include "dialog/DlgObjID.h"
#include "resource/ResourceConcreteLocation.h"

// The stored bytes of an animation named name of length seconds holding one keyframed float
// curve, named key and driving that runtime property, with the samples (time, value). The
// engine's own writer stores animations without values: the generator program brings one.
using SampleAnimationEncoder = std::vector<uint8_t> (*)(const char* name, float length, const char* key,
                                                        const std::vector<std::pair<float, float>>& samples);

class LanguageDatabase;

// The sample dialog data: "dialog_system_info.prop" (version 2: Dlg 2.0 on for the whole
// game), "dialog_system_settings.dss" (a user definition for every child naming
// "module_dlg_choice_presentation.prop", a production one for start nodes naming
// "module_dlgProps_OutputIndex.prop"), two small chores and the graphs "sample.dlog" and
// "other.dlog" (docs/dialog-graph.md draws them). Lines live in the graphs' own databases.
constexpr const char* kSampleDialogFile = "sample.dlog";
constexpr const char* kSampleOtherDialogFile = "other.dlog";
constexpr const char* kSampleGreetingChoreFile = "sample_greeting.chore";
constexpr const char* kSampleNodChoreFile = "sample_nod.chore";
// The logic key the sample graph tests and sets (false in the logic defaults).
constexpr const char* kSampleDialogKey = "dlg_b_taken";
// The id of the object at path ("Intro", "Ask/B", "main/Chain") of a sample graph: the
// Symbol of "<graph file>/<path>".
DlgObjID SampleDialogObjectID(const char* graphFile, const char* path);
bool WriteSampleDialogData(const Ptr<ResourceConcreteLocation>& location);
// Writes object (of class desc) as name into location, replacing what is there.
bool WriteSampleObject(const Ptr<ResourceConcreteLocation>& location, const char* name, void* object,
                       MetaClassDescription* desc);
// Writes a chore of length seconds in which "hero" plays one resource (of class
// resourceClass) over the whole chore.
bool WriteSampleHeroChore(const Ptr<ResourceConcreteLocation>& location, const char* choreFile, const char* resourceFile,
                          MetaClassDescription* resourceClass, float length);

// The sample database of language ("english" or "german"), as the generator writes it.
void BuildSampleLanguageDatabase(const char* language, LanguageDatabase& db);

// The spoken line (SampleGameLines.cpp): the line database "lines_english.landb"
// (database 1 of project 0: "hero_hello.lang", "[cheerful] Hello, room!", and
// "hero_bye.lang", both "HERO", English, "No Anim", no voice), the chore
// "hero_hello.chore" in which "hero" speaks the first line for 2.5 s, and "caption", a
// text agent in the sample font without text, whose class is "cls_caption.prop". The
// room's scripts play the chore and show the line in the caption.
class Scene;
constexpr const char* kSampleLinesFile = "lines_english.landb";
constexpr uint32_t kSampleLinesDatabaseID = 1;
constexpr const char* kSampleHeroLineFile = "hero_hello.lang";
constexpr const char* kSampleHeroLineChoreFile = "hero_hello.chore";
constexpr float kSampleHeroLineSeconds = 2.5f;
constexpr const char* kSampleCaptionAgent = "caption";
bool WriteSampleLines(const Ptr<ResourceConcreteLocation>& location);
void AddSampleCaptionRecord(Scene& scene);

// The hero's box (kSampleHeroWidth wide and deep, kSampleHeroHeight high, standing on its
// origin) wears "hero.d3dtx", a 4 x 4 ARGB8 checker of kSampleHeroRed and kSampleHeroWhite
// (red at texel (0, 0)), whole on every face.
constexpr float kSampleHeroWidth = 0.5f;
constexpr float kSampleHeroHeight = 1.8f;
constexpr uint32_t kSampleHeroRed = 0xFFFF2020u; // ARGB
constexpr uint32_t kSampleHeroWhite = 0xFFFFFFFFu;
// The room's lighting: "light_key" (a point light at (2, 3, -2)) reaches this far; "floor"
// (class "cls_floor.prop", at the origin) draws "floor.d3dmesh", a plane at y 0 over x and
// z from kSampleFloorMin to kSampleFloorMax facing up, its texture "floor.d3dtx" (4 x 4
// ARGB8, a checker of kSampleFloorLight and kSampleFloorDark, the light texel at the low
// corner) stretched once over it.
constexpr float kSampleKeyLightReach = 10.0f;
// "light_sun" shines along this: 45 degrees below the horizon, away from cam_main (+z) and to
// its right (+x).
constexpr Vector3 kSampleSunDirection{0.5f, -0.70710678f, 0.5f};
constexpr float kSampleFloorMin = -4.0f;
constexpr float kSampleFloorMax = 8.0f;
constexpr uint32_t kSampleFloorLight = 0xFFB4966Eu; // ARGB
constexpr uint32_t kSampleFloorDark = 0xFF8C6E50u;

// The tone's samples: 1 kHz at 48 kHz for 0.5 s, amplitude 16000.
std::vector<int16_t> SampleToneSamples();

// Writes the files into folder (made when missing); false when one could not be written.
// Without an encoder the animations with values are left out.
bool WriteSampleGameData(const char* folder, SampleAnimationEncoder encoder = nullptr);

// The generator program: "SampleGameGenerator <folder>". 0 on success, 1 on a failed
// write, 2 on a wrong command line (an option, which begins with '-': none is known).
int RunSampleGameGenerator(int argc, char** argv, SampleAnimationEncoder encoder = nullptr);
