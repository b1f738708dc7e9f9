#pragma once
// The adders of the script manager's own families. AddScriptManagerFamilies calls each
// once, in this order, followed by the stubs of families not built yet.
void AddThreadScriptFunctions();
void AddEngineControlScriptFunctions();
void AddContainerScriptFunctions();
void AddResourceScriptFunctions();
void AddEngineQueryScriptFunctions();
void AddResourceAddressScriptFunctions();
void AddResourceSetScriptFunctions();
void AddPerfRandomScriptFunctions();
void AddMathScriptFunctions();
void AddScriptUtilityScriptFunctions();
void AddPropertyScriptFunctions();
void AddFileScriptFunctions();
void AddStringScriptFunctions();
void AddScriptManagerFamilies();
