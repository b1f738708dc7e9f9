#include "scene/LuaLightsShaders.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/Color.h"
#include "meta/Map.h"
#include "meta/Set.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "resource/HandleObjectInfo.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

const Symbol kLightGroupsKey("Light Groups");
const Symbol kLightingGroupsKey("Render Lighting Groups");
const Symbol kLightMapOverridesKey("Render LightMap Overrides");
const Symbol kConstantAlphaKey("Render Constant Alpha");
constexpr int32_t kTextureKind = 0;
constexpr int32_t kLightmapKind = 1;

using LightingGroups = Map<Symbol, Symbol>;
using LightMapOverrides = Map<String, String>;

// The agent's mesh render object (attached under the empty name), or null.
RenderObject_Mesh* MeshOf(const Ptr<Agent>& agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false);
}

// The mesh resource of a mesh render object when it yields its object.
D3DMesh* ResourceOf(RenderObject_Mesh* mesh) {
    return mesh ? mesh->GetResourceHandle().GetObject() : nullptr;
}

// A texture argument: empty unless it names a texture resource (the proxy of another
// resource's record never stands for a texture).
Handle<K3Texture> TextureArg(lua_State* L, int index) {
    Handle<K3Texture> texture = ScriptArgToHandle<K3Texture>(L, index);
    HandleObjectInfo* record = texture.GetHandleObjectInfo();
    if (record && record->GetObjectDescription() != GetMetaClassDescription<K3Texture>())
        return Handle<K3Texture>();
    return texture;
}

// A texture argument that counts: its handle yields the texture (loaded when needed).
bool ReadTexture(lua_State* L, int index, Handle<K3Texture>& out) {
    out = TextureArg(L, index);
    return out.GetObject() != nullptr;
}

Handle<K3Texture> TextureNamed(const String& name) {
    return Handle<K3Texture>(
        HandleFromResourceAddress(ResourceAddress(name), GetMetaClassDescription<K3Texture>())
            .GetHandleObjectInfo());
}

// prefix + "_%03d.d3dtx" of n.
String NumberedName(const String& prefix, int n) {
    return prefix + String::Format("_%03d.d3dtx", n);
}

// The last kind-1 texture of resource named name; -1 when none.
int32_t LastLightmapNamed(D3DMesh& resource, Symbol name) {
    const DCArray<D3DMesh::Texture>& lightmaps = resource.mTextures[kLightmapKind];
    int32_t found = -1;
    for (int32_t i = 0; i < lightmaps.GetSize(); ++i)
        if (lightmaps[i].mName.GetObjectName() == name) found = i;
    return found;
}

// ---------------------------------------------------------------- light groups

// (agent, group name): the scene set's "Light Groups" (read through its parents) with the
// name added or removed, written back only when that changes it.
int ChangeLightGroups(lua_State* L, bool add) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    String name;
    const bool named = ScriptArgToName(L, 2, name);
    lua_settop(L, 0);
    PropertySet* scene = agent && named ? agent->GetSceneProperties().GetObject() : nullptr;
    if (!scene) return 0;
    Set<Symbol> groups;
    scene->GetKeyValue(kLightGroupsKey, groups, true);
    const Symbol group(name.c_str());
    if (groups.contains(group) == add) return 0;
    if (add)
        groups.insert(group);
    else
        groups.erase(group);
    scene->SetKeyValue(kLightGroupsKey, groups, true);
    return 0;
}

int luaLightAddGroup(lua_State* L) {
    return ChangeLightGroups(L, true);
}
int luaLightRemoveGroup(lua_State* L) {
    return ChangeLightGroups(L, false);
}

// (agent, group name, [use scene properties]): every kind-0 texture of the mesh resource
// lit by the group; the other entries of the map stay.
int luaShaderSetLightGroup(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    String name;
    const bool named = ScriptArgToName(L, 2, name);
    const bool useScene = n == 3 ? ScriptArgToBool(L, 3) : true; // only with exactly three
    lua_settop(L, 0);
    D3DMesh* resource = named ? ResourceOf(MeshOf(agent)) : nullptr;
    if (!resource) return 0;
    Handle<PropertySet> handle;
    if (useScene)
        handle = agent->GetSceneProperties();
    else
        agent->GetProperties(handle);
    PropertySet* set = handle.GetObject();
    if (!set) return 0;
    LightingGroups groups;
    set->GetKeyValue(kLightingGroupsKey, groups, true);
    const Symbol group(name.c_str());
    for (const D3DMesh::Texture& texture : resource->mTextures[kTextureKind])
        groups[texture.mName.GetObjectName()] = group;
    set->SetKeyValue(kLightingGroupsKey, groups, true);
    return 0;
}

// ---------------------------------------------------------------- lightmaps

struct PrefixArgs {
    String oldPrefix;
    String newPrefix;
};

PrefixArgs ReadPrefixes(lua_State* L, int first) {
    PrefixArgs args;
    ScriptArgToName(L, first, args.oldPrefix);
    ScriptArgToName(L, first + 1, args.newPrefix);
    return args;
}

// (agent, old prefix, new prefix, [record]): the numbered lightmaps of the mesh replaced
// until a pair is missing or the mesh has no such lightmap.
int luaShaderOverrideLightMapTextures(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const PrefixArgs prefixes = ReadPrefixes(L, 2);
    const bool record = ScriptArgToBool(L, 4);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = MeshOf(agent);
    D3DMesh* resource = ResourceOf(mesh);
    if (!resource) return 0;
    LightMapOverrides pairs;
    for (int n = 0;; ++n) {
        const String oldName = NumberedName(prefixes.oldPrefix, n);
        const String newName = NumberedName(prefixes.newPrefix, n);
        const Handle<K3Texture> oldTexture = TextureNamed(oldName);
        const Handle<K3Texture> newTexture = TextureNamed(newName);
        if (!oldTexture.GetObject() || !newTexture.GetObject()) break;
        const int32_t index = LastLightmapNamed(*resource, oldTexture.GetObjectName());
        if (index < 0) break;
        if (RenderTextureInstance* instance = mesh->GetLightmapTextureInstance(index))
            instance->SetOverrideTexture(newTexture);
        if (record) pairs[oldName] = newName;
    }
    if (!record) return 0;
    if (PropertySet* scene = agent->GetSceneProperties().GetObject())
        scene->SetKeyValue(kLightMapOverridesKey, pairs, true);
    return 0;
}

// (scene, agent name, old prefix, new prefix): every numbered pair until one is missing,
// recorded in the scene's entry of that agent; then the scene is saved where it came from.
int luaShaderOverrideLightMapTexturesInScene(lua_State* L) {
    ScriptBeginCall(L);
    const Handle<Scene> sceneHandle = ScriptArgToHandle<Scene>(L, 1);
    String agentName;
    const bool named = ScriptArgToName(L, 2, agentName);
    const PrefixArgs prefixes = ReadPrefixes(L, 3);
    lua_settop(L, 0);
    Scene* scene = named ? sceneHandle.GetObject() : nullptr;
    Scene::AgentInfo* entry = scene ? scene->FindAgentEntry(Symbol(agentName.c_str())) : nullptr;
    if (!entry) return 0;
    LightMapOverrides pairs;
    for (int n = 0;; ++n) {
        const String oldName = NumberedName(prefixes.oldPrefix, n);
        const String newName = NumberedName(prefixes.newPrefix, n);
        if (!TextureNamed(oldName).GetObject() || !TextureNamed(newName).GetObject()) break;
        pairs[oldName] = newName;
    }
    entry->mAgentSceneProps.SetKeyValue(kLightMapOverridesKey, pairs, true);
    if (!sceneHandle.Save())
        ReportScriptError("ShaderOverrideLightMapTexturesInScene: \"" +
                          sceneHandle.GetObjectName().DisplayText() + "\" could not be saved");
    return 0;
}

// (agent, lightmap, replacement): the last instance of that lightmap shows the replacement.
int luaShaderOverrideLightMapTexture(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Handle<K3Texture> lightmap;
    const bool loaded = ReadTexture(L, 2, lightmap);
    const Handle<K3Texture> replacement = TextureArg(L, 3);
    lua_settop(L, 0);
    if (!agent || !loaded || !replacement.HasObject()) return 0;
    RenderObject_Mesh* mesh = MeshOf(agent);
    D3DMesh* resource = ResourceOf(mesh);
    if (!resource) return 0;
    const int32_t index = LastLightmapNamed(*resource, lightmap.GetObjectName());
    if (RenderTextureInstance* instance =
            index < 0 ? nullptr : mesh->GetLightmapTextureInstance(index))
        instance->SetOverride(replacement);
    return 0;
}

// ---------------------------------------------------------------- texture instances

// (agent, texture, value): the instance showing the texture, or null.
RenderTextureInstance* InstanceShowing(lua_State* L) {
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Handle<K3Texture> texture;
    if (!ReadTexture(L, 2, texture)) return nullptr;
    RenderObject_Mesh* mesh = MeshOf(agent);
    return mesh ? mesh->FindTextureInstanceByTexture(texture) : nullptr;
}

template <void (RenderTextureInstance::*Set)(float)> int SetTextureValue(lua_State* L) {
    ScriptBeginCall(L);
    RenderTextureInstance* instance = InstanceShowing(L);
    const float value = ScriptArgToFloat(L, 3);
    lua_settop(L, 0);
    if (instance) (instance->*Set)(value);
    return 0;
}

int luaShaderSetRenderScale(lua_State* L) {
    ScriptBeginCall(L);
    RenderTextureInstance* instance = InstanceShowing(L);
    Vector3 scale;
    ScriptArgToVector3(L, 3, scale);
    lua_settop(L, 0);
    if (instance) instance->SetRenderScale(scale);
    return 0;
}

int luaShaderHideTexture(lua_State* L) {
    ScriptBeginCall(L);
    RenderTextureInstance* instance = InstanceShowing(L);
    const bool hidden = ScriptArgToBool(L, 3);
    lua_settop(L, 0);
    if (instance) instance->SetHidden(hidden);
    return 0;
}

int luaShaderSwapTexture(lua_State* L) {
    ScriptBeginCall(L);
    RenderTextureInstance* instance = InstanceShowing(L);
    Handle<K3Texture> replacement;
    const bool loaded = ReadTexture(L, 3, replacement);
    lua_settop(L, 0);
    if (instance && loaded) instance->SetOverride(replacement);
    return 0;
}

// The first texture only names the instance (by its base texture); it need not load.
int luaShaderOverrideTexture(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Handle<K3Texture> base = TextureArg(L, 2);
    Handle<K3Texture> replacement;
    const bool loaded = ReadTexture(L, 3, replacement);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = MeshOf(agent);
    RenderTextureInstance* instance = mesh && loaded && !base.GetObjectName().IsEmpty()
                                          ? mesh->FindTextureInstanceByName(base.GetObjectName())
                                          : nullptr;
    if (instance) instance->SetOverride(replacement);
    return 0;
}

int luaShaderOverrideAllTextures(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Handle<K3Texture> texture;
    const bool loaded = ReadTexture(L, 2, texture);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = MeshOf(agent);
    if (!mesh || !loaded) return 0;
    for (RenderTextureInstance& instance : mesh->mTextureInstances[kTextureKind])
        instance.SetOverride(texture);
    return 0;
}

int luaShaderRestoreAllTextures(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (RenderObject_Mesh* mesh = MeshOf(agent))
        for (RenderTextureInstance& instance : mesh->mTextureInstances[kTextureKind])
            instance.SetOverride(Handle<K3Texture>());
    return 0;
}

// Calls visit(i, value index) for the first limit values of the table at index, in
// lua_next order; the keys are not looked at.
template <class Visit> void ForTableValues(lua_State* L, int index, int32_t limit, Visit visit) {
    if (!lua_istable(L, index) || !lua_checkstack(L, 3)) return;
    lua_pushnil(L);
    for (int32_t i = 0; i < limit && lua_next(L, index) != 0; ++i) {
        visit(i, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_settop(L, index);
}

// Kind-0 instance i shows the i-th texture of the table; the overridden flags stay.
int luaShaderRestoreAllTexturesFromTable(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 2);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    RenderObject_Mesh* mesh = MeshOf(agent);
    if (D3DMesh* resource = ResourceOf(mesh))
        ForTableValues(L, 2, resource->mTextures[kTextureKind].GetSize(),
                       [&](int32_t i, int value) {
                           if (RenderTextureInstance* instance = mesh->GetTextureInstance(i))
                               instance->SetOverrideTexture(TextureArg(L, value));
                       });
    lua_settop(L, 0);
    return 0;
}

// ---------------------------------------------------------------- alpha

int luaShaderSetAlphaBuffer(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float alpha = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* set = MeshOf(agent) ? agent->GetProperties(props).GetObject() : nullptr;
    if (set) set->SetKeyValue(kConstantAlphaKey, alpha, true);
    return 0;
}

int luaShaderGetAverageAlphaBuffer(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = MeshOf(agent);
    ScriptPushNumber(L, mesh ? mesh->GetAverageAlpha() : 0.9f);
    return 1;
}

int luaShaderAdjustAlphaBuffer(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Vector3 position;
    ScriptArgToVector3(L, 2, position);
    const float a = ScriptArgToFloat(L, 3);
    const float b = ScriptArgToFloat(L, 4);
    lua_settop(L, 0);
    if (RenderObject_Mesh* mesh = MeshOf(agent)) mesh->AdjustAlphaBuffer(position, a, b);
    return 0;
}

// ---------------------------------------------------------------- toon outlines

Color ReadColor(lua_State* L, int index) {
    Color colour(0.0f, 0.0f, 0.0f, 1.0f);
    ScriptArgToColor(L, index, colour);
    return colour;
}

// Triangle sets whose kind-0 texture has the texture's name take the colour.
int luaShaderSetToonOutlineColor(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Handle<K3Texture> texture;
    const bool loaded = ReadTexture(L, 2, texture);
    const Color colour = ReadColor(L, 3);
    lua_settop(L, 0);
    D3DMesh* resource = loaded ? ResourceOf(MeshOf(agent)) : nullptr;
    if (!resource) return 0;
    const DCArray<D3DMesh::Texture>& textures = resource->mTextures[kTextureKind];
    for (D3DMesh::TriangleSet& set : resource->mTriangleSets) {
        const int32_t index = set.mTxIndex[kTextureKind];
        if (index >= 0 && index < textures.GetSize() &&
            textures[index].mName.GetObjectName() == texture.GetObjectName())
            set.mToonOutlineColor = colour;
    }
    return 0;
}

// Answers the former colours, 1..n in triangle-set order (empty without mesh resource).
int luaShaderOverrideAllToonOutlineColors(lua_State* L) {
    lua_checkstack(L, 4);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Color colour = ReadColor(L, 2);
    lua_settop(L, 0);
    lua_newtable(L);
    D3DMesh* resource = ResourceOf(MeshOf(agent));
    if (!resource) return 1;
    int32_t i = 0;
    for (D3DMesh::TriangleSet& set : resource->mTriangleSets) {
        ScriptPushColor(L, set.mToonOutlineColor);
        lua_rawseti(L, 1, ++i);
        set.mToonOutlineColor = colour;
    }
    return 1;
}

int luaShaderRestoreAllToonOutlineColorsFromTable(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 2);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    if (D3DMesh* resource = ResourceOf(MeshOf(agent)))
        ForTableValues(L, 2, resource->mTriangleSets.GetSize(), [&](int32_t i, int value) {
            resource->mTriangleSets[i].mToonOutlineColor = ReadColor(L, value);
        });
    lua_settop(L, 0);
    return 0;
}

constexpr ScriptFunctionEntry kLightsShadersFunctions[] = {
    {"LightAddGroup", &luaLightAddGroup},
    {"LightRemoveGroup", &luaLightRemoveGroup},
    {"ShaderSetLightGroup", &luaShaderSetLightGroup},
    {"ShaderOverrideLightMapTextures", &luaShaderOverrideLightMapTextures},
    {"ShaderOverrideLightMapTexturesInScene", &luaShaderOverrideLightMapTexturesInScene},
    {"ShaderOverrideLightMapTexture", &luaShaderOverrideLightMapTexture},
    {"ShaderSetMoveU", &SetTextureValue<&RenderTextureInstance::SetMoveU>},
    {"ShaderSetMoveV", &SetTextureValue<&RenderTextureInstance::SetMoveV>},
    {"ShaderSetScaleU", &SetTextureValue<&RenderTextureInstance::SetScaleU>},
    {"ShaderSetScaleV", &SetTextureValue<&RenderTextureInstance::SetScaleV>},
    {"ShaderSetRotate", &SetTextureValue<&RenderTextureInstance::SetRotate>},
    {"ShaderSetRenderScale", &luaShaderSetRenderScale},
    {"ShaderHideTexture", &luaShaderHideTexture},
    {"ShaderSwapTexture", &luaShaderSwapTexture},
    {"ShaderOverrideTexture", &luaShaderOverrideTexture},
    {"ShaderOverrideAllTextures", &luaShaderOverrideAllTextures},
    {"ShaderRestoreAllTextures", &luaShaderRestoreAllTextures},
    {"ShaderRestoreAllTexturesFromTable", &luaShaderRestoreAllTexturesFromTable},
    {"ShaderSetAlphaBuffer", &luaShaderSetAlphaBuffer},
    {"ShaderGetAverageAlphaBuffer", &luaShaderGetAverageAlphaBuffer},
    {"ShaderAdjustAlphaBuffer", &luaShaderAdjustAlphaBuffer},
    {"ShaderSetToonOutlineColor", &luaShaderSetToonOutlineColor},
    {"ShaderOverrideAllToonOutlineColors", &luaShaderOverrideAllToonOutlineColors},
    {"ShaderRestoreAllToonOutlineColorsFromTable", &luaShaderRestoreAllToonOutlineColorsFromTable},
};

} // namespace

void AddLightsShadersScriptFunctions() {
    AddScriptFunctions(kFamilyLightsShaders, kLightsShadersFunctions,
                       std::size(kLightsShadersFunctions));
}
