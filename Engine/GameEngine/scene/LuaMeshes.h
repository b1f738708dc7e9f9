#pragma once
// The Meshes family: a loaded mesh resource's vertex count, the alpha (blend) mode of its
// triangle sets and its diffuse texture, for scripts. The first argument names the mesh (its
// name, with or without ".d3dmesh", or its resource object); a mesh that does not resolve
// (no such resource, or one that cannot be loaded now) gives 0 or nil and the setters do
// nothing. A first argument that cannot name a mesh (a number, nil, a table that is no
// resource object, another resource's name or object) is reported on "ScriptError" naming
// the function. See docs/meshes.md. Main thread only.

// Adds the family's functions (app's family table calls it).
void AddMeshScriptFunctions();
