#include "app/SelectionPicking.h"

#include <vector>

#include "app/GameWindow.h"
#include "scene/Agent.h"
#include "scene/Selectable.h"

namespace {

// The hit tests take window-client pixels and move them into the render area themselves;
// the window hands render pixels, so the offset goes back on first.
IntPoint RenderToClient(IntPoint render) {
    const IntPoint offset = GameWindow::GetRenderOffset();
    return {render.x + offset.x, render.y + offset.y};
}

Agent* AgentOf(Selectable* selectable) { return selectable ? selectable->mpAgent.get() : nullptr; }

Agent* PickAt(IntPoint renderPosition) {
    const IntPoint p = RenderToClient(renderPosition);
    return AgentOf(Selectable::FindGameSelectableAtScreenPos(p.x, p.y));
}

Agent* PickAtLogical(Vector2 position, bool gameSelectableOnly) {
    return AgentOf(Selectable::FindAtLogicalScreenPos(position.x, position.y, gameSelectableOnly, nullptr));
}

void CollectAtLogical(Vector2 position, bool gameSelectableOnly, std::vector<Agent*>& out) {
    SelectionHitSet hits;
    Selectable::CollectAtLogicalScreenPos(hits, position.x, position.y, gameSelectableOnly, nullptr);
    for (const SelectionHit& hit : hits) out.push_back(hit.mpAgent.get());
}

bool IsAt(Agent* agent, IntPoint renderPosition) {
    const IntPoint p = RenderToClient(renderPosition);
    return Selectable::IsAgentHitAtScreenPos(agent, p.x, p.y);
}

bool IsAtLogical(Agent* agent, Vector2 position) {
    return Selectable::IsAgentHitAtLogicalScreenPos(agent, position.x, position.y);
}

} // namespace

void InstallSelectionPicking() {
    GameWindow::SetAgentPicker(&PickAt);
    GameWindow::LogicalPicking picking;
    picking.atLogical = &PickAtLogical;
    picking.collectAtLogical = &CollectAtLogical;
    picking.isAgentAt = &IsAt;
    picking.isAgentAtLogical = &IsAtLogical;
    GameWindow::SetLogicalPicking(picking);
}
