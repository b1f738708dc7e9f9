// Selection hit testing: a segment from the active camera through a screen point, tested
// against each selectable box in its agent's frame; scene render priority ranks the hits
// before the entry parameter does.
#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"

namespace {

constexpr float kRayLength = 10000.0f;
constexpr float kLogicalDepth = 500.0f;
constexpr int32_t kInitialPriority = -10000;
constexpr float kInitialT = 10000000.0f;

// Where the segment comes from: a window pixel or a fraction of the render area.
struct ScreenPoint {
    bool logical = false;
    int32_t px = 0, py = 0;
    float x = 0.0f, y = 0.0f;
};

// The camera's segment through point in the frame of agent.
void LocalSegment(Camera* camera, Agent* agent, const ScreenPoint& point, Vector3& p0, Vector3& p1) {
    const Vector3 eye = camera->GetTransform().mTrans;
    const Transform frame = agent->GetWorldTransform();
    const Quaternion inverse = frame.mRot.Conjugate();
    p0 = QuaternionRotateVector(eye - frame.mTrans, inverse);
    if (point.logical) {
        const Vector3 far = camera->ScreenPosToWorldPos(point.x, point.y, kLogicalDepth);
        p1 = QuaternionRotateVector(far - frame.mTrans, inverse);
        return;
    }
    const Vector2 render = WindowPosToRenderPos(Vector2(float(point.px), float(point.py)));
    const Vector3 dir = camera->ScreenPosToWorldDir(int32_t(render.x), int32_t(render.y));
    p1 = p0 + QuaternionRotateVector(dir, inverse) * kRayLength;
}

// The walk's filter: the camera to test the entry with, or null to skip it.
Camera* CameraForEntry(Selectable* s, Scene* only) {
    Agent* agent = s->mpAgent.get();
    if (!agent || agent->mbHidden) return nullptr;
    Scene* scene = agent->mpScene;
    if (!scene || scene->mbHidden || (only && only != scene) || !scene->mbInputEnabled) return nullptr;
    Camera* camera = agent->GetActiveCamera();
    if (!camera || camera->mpAgent.get() == agent) return nullptr;
    return camera;
}

bool EntryHit(Selectable* s, Camera* camera, const ScreenPoint& point, float& t) {
    Vector3 p0, p1;
    LocalSegment(camera, s->mpAgent.get(), point, p0, p1);
    return SegmentBoxEntry(p0, p1, s->mBoundingBox, t);
}

Selectable* FindBest(const ScreenPoint& point, bool gameSelectableOnly, Scene* only) {
    Selectable* best = nullptr;
    int32_t bestPriority = kInitialPriority;
    float bestT = kInitialT;
    const Selectable::SelectableList& list = Selectable::GetList();
    for (Selectable* s = list.GetHead(); s; s = Selectable::SelectableList::Next(s)) {
        if (gameSelectableOnly && !s->mbGameSelectable) break;
        Camera* camera = CameraForEntry(s, only);
        if (!camera) continue;
        const int32_t priority = s->mpAgent->mpScene->GetRenderPriority();
        if (priority < bestPriority) continue;
        float t = 0.0f;
        if (!EntryHit(s, camera, point, t)) continue;
        if (priority > bestPriority || t < bestT) {
            best = s;
            bestT = t;
            bestPriority = priority;
        }
    }
    return best;
}

bool HitsAlone(Selectable* s, const ScreenPoint& point) {
    Agent* agent = s->mpAgent.get();
    Camera* camera = agent ? agent->GetActiveCamera() : nullptr;
    if (!camera) return false;
    float t = 0.0f;
    return EntryHit(s, camera, point, t);
}

Selectable* FirstOf(Agent* agent) {
    if (!agent) return nullptr;
    const Selectable::SelectableList& list = Selectable::GetList();
    for (Selectable* s = list.GetHead(); s; s = Selectable::SelectableList::Next(s))
        if (s->mpAgent.get() == agent) return s;
    return nullptr;
}

} // namespace

Selectable* Selectable::FindAtScreenPos(int32_t x, int32_t y, bool gameSelectableOnly, Scene* scene) {
    ScreenPoint point;
    point.px = x;
    point.py = y;
    return FindBest(point, gameSelectableOnly, scene);
}

Selectable* Selectable::FindAtLogicalScreenPos(float x, float y, bool gameSelectableOnly, Scene* scene) {
    ScreenPoint point;
    point.logical = true;
    point.x = x;
    point.y = y;
    return FindBest(point, gameSelectableOnly, scene);
}

void Selectable::CollectAtLogicalScreenPos(SelectionHitSet& out, float x, float y, bool gameSelectableOnly,
                                           Scene* scene) {
    out.clear();
    ScreenPoint point;
    point.logical = true;
    point.x = x;
    point.y = y;
    for (Selectable* s = List().GetHead(); s; s = SelectableList::Next(s)) {
        if (gameSelectableOnly && !s->mbGameSelectable) break;
        Camera* camera = CameraForEntry(s, scene);
        if (!camera) continue;
        float t = 0.0f;
        if (EntryHit(s, camera, point, t)) out.insert(SelectionHit{s->mpAgent, t});
    }
}

bool Selectable::IsAtScreenPos(int32_t x, int32_t y) {
    ScreenPoint point;
    point.px = x;
    point.py = y;
    return HitsAlone(this, point);
}

bool Selectable::IsAtLogicalScreenPos(float x, float y) {
    ScreenPoint point;
    point.logical = true;
    point.x = x;
    point.y = y;
    return HitsAlone(this, point);
}

bool Selectable::IsAgentHitAtScreenPos(Agent* agent, int32_t x, int32_t y) {
    Selectable* s = FirstOf(agent);
    return s && s->IsAtScreenPos(x, y);
}

bool Selectable::IsAgentHitAtLogicalScreenPos(Agent* agent, float x, float y) {
    Selectable* s = FirstOf(agent);
    return s && s->IsAtLogicalScreenPos(x, y);
}
