#pragma once
// The adders of the families built so far; ScriptFunctionList.cpp calls each once when
// it builds the lists.
void AddThreadScriptFunctions();
void AddEngineControlScriptFunctions();
void AddContainerScriptFunctions();
void AddResourceScriptFunctions();
void AddEngineQueryScriptFunctions();
void AddResourceAddressScriptFunctions();
void AddResourceSetScriptFunctions();
void AddScriptStubFamilies();
