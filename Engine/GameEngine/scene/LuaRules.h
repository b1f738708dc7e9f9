#pragma once
// The Rule and Rules script functions: RulesSetActive, RulesExecute, RuleExecute,
// RuleTestCondition, RulePerformActions, RulesEdit and RulesAddAgentSelectionFilter.
// A rule set argument is a resource name ("rules" added when it has no extension), a Symbol
// proxy or the proxy of a rule set's record; one that does not load (or is another type's
// record) makes the function do nothing, without a report. A rule argument is the proxy of
// a Rule or of a Rule's record; the proxy of another type's record is reported on
// "ScriptError" and counts as no rule. No function raises a Lua error. Main thread only.

// Adds the functions to the Rules family (for the program's family table).
void AddRulesScriptFunctions();
