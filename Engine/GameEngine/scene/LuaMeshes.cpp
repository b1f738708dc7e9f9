#include "scene/LuaMeshes.h"

#include <cstdint>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "resource/HandleObjectInfo.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

constexpr int32_t kMeshDiffuseKind = D3DMesh::eMeshTexDiffuse;

// The mesh the first argument names when it resolves (loaded now when it can be); handle
// keeps its record while the caller uses it. An argument that cannot name a mesh is
// reported naming function and gives null.
D3DMesh* MeshesArgMesh(lua_State* L, const char* function, Handle<D3DMesh>& handle) {
    MetaClassDescription* meshClass = GetMetaClassDescription<D3DMesh>();
    const int type = lua_type(L, 1);
    if (type == LUA_TSTRING) {
        // Another resource's name would otherwise make a mesh record under that name.
        const String name = ScriptToString(L, 1);
        const String extension = name.GetExtension();
        if (!extension.empty() && MetaClassDescription::FindByExtension(extension) != meshClass) {
            ReportScriptError(String(function) + ": " + ScriptQuotedName(name) + " is not a mesh");
            return nullptr;
        }
    } else if (type != LUA_TTABLE || !ScriptIsObjectProxy(L, 1)) {
        ReportScriptError(String(function) + ": expected a mesh, got " + lua_typename(L, type == LUA_TNONE ? LUA_TNIL : type));
        return nullptr;
    }
    handle = ScriptArgToHandle<D3DMesh>(L, 1);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (record && record->GetObjectDescription() && record->GetObjectDescription() != meshClass) {
        ReportScriptError(String(function) + ": " + ScriptQuotedName(handle.GetObjectName().DisplayText()) +
                          " is not a mesh");
        return nullptr;
    }
    return handle.GetObject();
}

// The triangle set at index, or null outside the sets.
D3DMesh::TriangleSet* MeshesTriangleSet(D3DMesh* mesh, int32_t index) {
    if (!mesh || index < 0 || index >= mesh->mTriangleSets.GetSize()) return nullptr;
    return &mesh->mTriangleSets[index];
}

// (mesh): the arguments as given, then the vertex count (0 when the mesh does not resolve).
int luaMeshGetVertCount(lua_State* L) {
    ScriptBeginCall(L);
    Handle<D3DMesh> handle;
    D3DMesh* mesh = MeshesArgMesh(L, "MeshGetVertCount", handle);
    lua_pushinteger(L, mesh ? mesh->GetVertexCount() : 0);
    return lua_gettop(L);
}

// (mesh, index): the alpha mode of triangle set index (truncated), or nil.
int luaMeshGetAlphaMode(lua_State* L) {
    ScriptBeginCall(L);
    Handle<D3DMesh> handle;
    D3DMesh* mesh = MeshesArgMesh(L, "MeshGetAlphaMode", handle);
    const int32_t index = ScriptArgToIntOrReport(L, 2, "MeshGetAlphaMode", -1);
    lua_settop(L, 0);
    const D3DMesh::TriangleSet* set = MeshesTriangleSet(mesh, index);
    if (!set) return ScriptReturnNil(L);
    lua_pushinteger(L, set->GetAlphaMode());
    return lua_gettop(L);
}

// (mesh, mode): every triangle set takes mode (truncated toward zero); with any other
// argument count, 0. A mode that is no whole number in range is reported and changes nothing.
int luaMeshSetAlphaMode(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Handle<D3DMesh> handle;
    D3DMesh* mesh = MeshesArgMesh(L, "MeshSetAlphaMode", handle);
    int32_t mode = 0;
    bool valid = true;
    if (n == 2 && lua_isnumber(L, 2)) valid = ScriptArgToIntChecked(L, 2, "MeshSetAlphaMode", mode);
    lua_settop(L, 0);
    if (!mesh || !valid) return 0;
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mAlphaMode = mode;
    return 0;
}

// (mesh, texture): reads both and changes nothing.
int luaMeshSetDiffuseTexture(lua_State* L) {
    ScriptBeginCall(L);
    Handle<D3DMesh> handle;
    MeshesArgMesh(L, "MeshSetDiffuseTexture", handle);
    const Handle<K3Texture> texture = ScriptArgToHandle<K3Texture>(L, 2);
    lua_settop(L, 0);
    return 0;
}

// (mesh): the resource object of the diffuse texture of the first triangle set, or nil
// (no set, no texture there, an index past the texture list, a texture that cannot load).
int luaMeshGetDiffuseTexture(lua_State* L) {
    ScriptBeginCall(L);
    Handle<D3DMesh> handle;
    D3DMesh* mesh = MeshesArgMesh(L, "MeshGetDiffuseTexture", handle);
    lua_settop(L, 0);
    const D3DMesh::TriangleSet* first = MeshesTriangleSet(mesh, 0);
    if (!first) return ScriptReturnNil(L);
    const int32_t index = first->mTxIndex[kMeshDiffuseKind];
    const DCArray<D3DMesh::Texture>& textures = mesh->mTextures[kMeshDiffuseKind];
    if (index < 0 || index >= textures.GetSize()) return ScriptReturnNil(L);
    const Handle<K3Texture> texture = textures[index].mName;
    if (!texture.GetObject()) return ScriptReturnNil(L);
    return ScriptPushHandle(L, texture);
}

constexpr ScriptFunctionEntry kMeshFunctions[] = {
    {"MeshGetVertCount", &luaMeshGetVertCount},
    {"MeshGetAlphaMode", &luaMeshGetAlphaMode},
    {"MeshSetAlphaMode", &luaMeshSetAlphaMode},
    {"MeshSetDiffuseTexture", &luaMeshSetDiffuseTexture},
    {"MeshGetDiffuseTexture", &luaMeshGetDiffuseTexture},
};

} // namespace

void AddMeshScriptFunctions() { AddScriptFunctions(kFamilyMeshes, kMeshFunctions, std::size(kMeshFunctions)); }
