#pragma once
// The LightsShaders family: lights moved between light groups ("Light Groups" of the scene
// set), a mesh's textures assigned to a group ("Render Lighting Groups"), numbered lightmap
// series swapped ("Render LightMap Overrides"), and the texture, alpha and toon-outline
// changes of an agent's mesh render object. Nothing here reports an error of its own: a
// missing agent, mesh, mesh resource, texture or set makes a function do nothing; the
// argument readers report arguments of the wrong kind. A group name or agent name that is
// not text does nothing; a prefix that is not text counts as empty. See
// docs/scene-lights-shaders.md. Main thread only.

// Adds the family's functions (app's family table calls it).
void AddLightsShadersScriptFunctions();
