#pragma once
// Seams between script functions and the scene runtime. Finding an agent by name, the first
// visible scene, a camera's ray through a screen pixel and an agent's game-selectable box
// are answered by the agent set, the scene list, the camera and the agent's Selectable
// unless a service replaces them (tests do).
// Main thread only.
#include "core/BoundingBox.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/Vector.h"

struct lua_State;
class Agent;
class Camera;
class Scene;

struct SceneScriptServices {
    // Agent::FindByName: the agent of that name (Symbols match without regard to case).
    Agent* (*findAgentByName)(Symbol name) = nullptr;
    // Scene::GetFirstVisible: the first scene drawn.
    Scene* (*firstVisibleScene)() = nullptr;
    // Camera::ScreenPosToWorldDir: the world direction through a render-area pixel;
    // false when the camera cannot answer.
    bool (*screenPosToWorldDir)(Camera* camera, Vector2 renderPixel, Vector3& out) = nullptr;
    // The box of the agent's Selectable when it has one with mbGameSelectable set (unset:
    // the Selectable's own).
    bool (*gameSelectableBox)(Agent* agent, BoundingBox& out) = nullptr;
};

// Copies the services; null removes them all.
void SetSceneScriptServices(const SceneScriptServices* services);
const SceneScriptServices& GetSceneScriptServices();

// The services' answers; none when a service is unset.
Agent* FindAgentByName(Symbol name);
Scene* GetFirstVisibleScene();
// (0, 0, 0) without a camera or when the service cannot answer; unset, the camera's own
// Camera::ScreenPosToWorldDir at the pixel (truncated to integers).
Vector3 CameraScreenPosToWorldDir(Camera* camera, Vector2 renderPixel);
bool GetGameSelectableBox(Agent* agent, BoundingBox& out);

// The agent argument of script functions. A string (or a number, as its text) names the
// agent: FindAgentByName; a name that finds none gives null after a report naming the
// calling function, the argument and the name ("AgentGetWorldPos: argument 1: no agent
// 'nobody'"), unless quiet (existence queries). Anything else is read as a proxy
// (ScriptArgToObject: nil gives null silently, a non-table reports); the proxy of an agent
// gives that agent, the proxy of an agent's resource record its object (loaded on demand),
// the record of another resource null after a report naming the calling function, other
// proxies null without a report.
Ptr<Agent> ScriptArgToAgent(lua_State* L, int index, bool quiet = false);
// The scene argument: a scene resource name (extension "scene" added when missing) or the
// proxy of a scene's record; the scene loaded on demand, or null (also for the proxy of
// another resource's record; nil gives null without a report); an agent's proxy gives the
// agent's scene. A name or record whose scene does not load is reported with its name
// ("SceneHide: argument 1: no scene 'nowhere.scene'").
Scene* ScriptArgToScene(lua_State* L, int index);
