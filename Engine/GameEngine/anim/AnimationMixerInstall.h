#pragma once
// Start-up installers of the mixer factory (operation 7) and the computed-value factory
// (operation 48) on the value types' descriptions. Each builds the description first and
// keeps an operation that is already there, so running them again (an engine restart)
// changes nothing.
class MetaClassDescription;

// Operation 7 on float, int, bool, String, Vector3, Quaternion, Transform, Color,
// AnimOrChore, PhonemeKey, Polar, SkeletonPose, the two vertex-buffer kinds and the Handle<T> of every
// resource type below the application layer; also gives the script layer the installer
// of ScriptEnum's mixer operations.
void InstallAnimationMixerOperations();
// Operation 48 on the same value types but the vertex-buffer kinds (Handle<T> descriptions
// bring their own).
void InstallComputedValueOperations();
// The animation start-up in one call, for the engine and for anything that plays
// animations without it (tools, tests, benchmarks): the full weights, both installers
// above, and the keyed classes of float and Transform (property and bone tracks), so that
// a stored animation finds them by name. The application registers every other value
// type's keyed classes. Running it again changes nothing.
void StartAnimationSystem();
// Operations 7 and 48 of ScriptEnum on desc (ScriptEnum's or an enumeration type's).
void InstallScriptEnumMixerOperations(MetaClassDescription& desc);
