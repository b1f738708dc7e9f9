#pragma once
// The Agents family's hierarchy functions: hanging an agent's root node under another
// agent's root or named node and taking it off again, and walking the node tree by agent
// (parent, children, everything attached, ancestry). Children are listed from a node's
// first child along its siblings, the most recently attached first. No function raises a
// Lua error; a missing agent gives nil (false for none of them) or does nothing. See
// docs/scene-agent-scripts.md. Main thread only.

// Adds AgentAttach, AgentAttachToNode, AgentDetach, AgentGetParent, AgentGetParentNode,
// AgentHasChild, AgentGetChild, AgentGetChildren, AgentGetAttachments and AgentIsAncestor
// to the Agents family.
void AddAgentHierarchyScriptFunctions();
