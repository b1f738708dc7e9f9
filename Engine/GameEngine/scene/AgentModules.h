#pragma once
// Agent modules: an agent gets a module when the module's property file is its agent
// property set or one of that set's ancestors. The 21 module files are held as handles from
// start-up (nothing loads until first use); at set-up the modules' attach operations run in
// a fixed order. The modules live in the folders above scene, so each attach operation is
// a slot they fill; an empty slot attaches nothing. See docs/scene-agents.md.
// Main thread only.
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class ResourceConcreteLocation;

// The module files, in the order their handles are filled and cleared.
enum ModuleFile : int {
    eModuleFile_Scene,
    eModuleFile_Light,
    eModuleFile_Camera,
    eModuleFile_Selectable,
    eModuleFile_Skeleton,
    eModuleFile_Renderable,
    eModuleFile_PathTo,
    eModuleFile_NavCam,
    eModuleFile_Text,
    eModuleFile_Rollover,
    eModuleFile_Trigger,
    eModuleFile_Dialog,
    eModuleFile_Footsteps,
    eModuleFile_WalkAnimator,
    eModuleFile_Style,
    eModuleFile_Cursor,
    eModuleFile_LipSync,
    eModuleFile_MoviePlayer,
    eModuleFile_Sound3d,
    eModuleFile_Viewport,
    eModuleFile_AfterEffect,
    kModuleFileCount
};

// The attach operations, in the order they run.
enum ModuleAttachStep : int {
    eAttach_SceneInstData,
    eAttach_Light,
    eAttach_Camera,
    eAttach_Selectable,
    eAttach_Skeleton,
    eAttach_Mesh,
    eAttach_PathTo,
    eAttach_NavCam,
    eAttach_Text,
    eAttach_Rollover,
    eAttach_Trigger,
    eAttach_Dialog, // attaches nothing: no module reads the dialog file's keys
    eAttach_FootSteps,
    eAttach_WalkAnimator,
    eAttach_Style,
    eAttach_LipSync,
    eAttach_LipSync2,
    eAttach_MoviePlayer,
    eAttach_Sound3d,
    eAttach_Viewport,
    eAttach_AfterEffect,
    kModuleAttachStepCount
};

// An attach operation: given the agent and its module file, it creates the module when
// AgentUsesModule answers true and hangs it on the root node under the empty Symbol.
using ModuleAttachFn = void (*)(Agent* agent, const Handle<PropertySet>& moduleFile);
// Writes a module file's defaults into location (MergeDefaultsIntoPropertyResource);
// false when the file could not be written.
using ModuleDefaultsFn = bool (*)(const Ptr<ResourceConcreteLocation>& location);

// The bare file name of a module file ("module_camera.prop"); null outside the table.
const char* GetModuleFileName(int file);
// The handle of a module file (empty before InitModulePropertyHandles).
const Handle<PropertySet>& GetModulePropertyHandle(int file);
// The file an attach step is given.
int GetModuleFileOfStep(int step);

// Fills the 21 handles in table order and mirrors "Enable LipSync 2.0" of prefs (when
// given) from its next change on.
void InitModulePropertyHandles(PropertySet* prefs);
// Clears the handles in the same order.
void ShutdownModulePropertyHandles();
// The mirrored preference; false until it first changes after InitModulePropertyHandles.
bool IsLipSync2Enabled();

// Whether moduleFile is the agent's property set or one of its ancestors.
bool AgentUsesModule(Agent* agent, const Handle<PropertySet>& moduleFile);
// The agent property set a module binds its keys on (loaded on access); null without one.
PropertySet* ModuleAgentProperties(Agent* agent);
// Fills (null empties) one attach slot; the dialog step has no slot.
void SetModuleAttachHook(int step, ModuleAttachFn fn);

// The writer of one file's defaults for InitModulePropertySets (null: the file gets an
// empty set). name must be one of GetModuleDefaultsSteps's names.
void SetModuleDefaultsHook(const String& name, ModuleDefaultsFn fn);
// The names InitModulePropertySets writes, in order; the list ends with null.
const char* const* GetModuleDefaultsSteps();
// Writes every module file's defaults into location: an existing file keeps its values and
// gains missing keys. A content-preparation step: the running game never calls it. False
// when a file could not be written (the later files are still written).
bool InitModulePropertySets(const Ptr<ResourceConcreteLocation>& location);
