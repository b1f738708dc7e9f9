#pragma once
// The switch between the older dialog resources and the dialog graphs (the Dlg 2.0 gate),
// the choice presentation module file and the node kind names scripts use.
//
// The gate is one process-wide state: -1 undecided, 1 off, 2 on; any other value read from
// "dialog_system_info.prop" stays and counts as off. The first question decides from that
// file's "Dialog System Version"; a negative value read there is asked again next time.
// Only EnableDlg20System changes a decided state, and only towards on. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"

class ResourceConcreteLocation;

constexpr const char* kDlgSystemInfoFile = "dialog_system_info.prop";
constexpr const char* kDlgSystemVersionKey = "Dialog System Version";
constexpr const char* kDlgChoicePresentationFile = "module_dlg_choice_presentation.prop";

bool IsDlg20SystemEnabled();
// true switches the gate on; false never switches it off.
void EnableDlg20System(bool on);
// Back to undecided (tests and restarts of a tool).
void ResetDlg20SystemState();
int32_t GetDlg20SystemState();

// Merges "Choice Display Text" (empty proxy) and "Choice Icon" (empty handle) into the
// choice presentation file of location. False when the file could not be written.
bool RegisterDlgChoicePresentationModule(const Ptr<ResourceConcreteLocation>& location);

// Node kind names, without regard to ASCII case: 1..17 the kinds, 20 "all", 21 and 22 the
// children of choices and conditional nodes, 19 any other text.
int32_t GetDlgNodeTypeFromName(const String& name);
