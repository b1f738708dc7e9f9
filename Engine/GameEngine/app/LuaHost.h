#pragma once
// The host-system functions of the engine family of script functions: starting what a
// script names, the game's own registry values (the settings store), the user's region
// and language, usage tracking, and two digests of texts. Main thread only.
//
// Execute opens only web pages: an http or https URL goes to the desktop's browser (never
// a shell), with the default or the "open" operation; anything else starts nothing and
// answers kExecuteFailed. Usage tracking is absent, so OrbSendTracking does nothing.
#include <cstdint>
#include <functional>

#include "core/String.h"

// What Execute answers when the page was handed over, and when nothing started.
constexpr int32_t kExecuteStarted = 42;
constexpr int32_t kExecuteFailed = -1;
// What RegionGetGeo and RegionGetLocale answer: this system has no numeric region ids.
constexpr int32_t kRegionNotAvailable = -1;

// The show-command value of a name ("SW_SHOWMAXIMIZED" 3, ...), compared exactly; 1
// (normal) for any other text.
int32_t ExecuteShowCommand(const String& name);

// Opens an http or https URL; true when it was handed over. Tests record the calls.
using ExecuteUrlOpener = std::function<bool(const String& url, int32_t showCommand)>;
// Null or empty: the desktop's browser.
void SetExecuteUrlOpener(ExecuteUrlOpener opener);

// Adds the functions to the engine family (for the program's family table).
void AddHostScriptFunctions();
