#pragma once
// The keys an agent record's start set and an agent's runtime set hold; the scene, its
// records and its agents read them under these names.
#include "core/Symbol.h"

namespace SceneAgentKeys {
inline const Symbol kStartPosition("Scene: Start Position");
inline const Symbol kStartQuaternion("Scene: Start Quaterion"); // so spelled in every game's data
inline const Symbol kStartVisibility("Scene: Start Visibility");
inline const Symbol kTransient("Scene: Transient");
inline const Symbol kAttached("Scene: Attached");
inline const Symbol kAttachAgent("Scene: Attach Agent");
inline const Symbol kAttachNode("Scene: Attach Node");
inline const Symbol kRuntimeVisible("Runtime: Visible");
} // namespace SceneAgentKeys
