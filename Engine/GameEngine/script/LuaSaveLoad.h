#pragma once
// The adders of the bundle (LuaBundles.cpp), saved-game (LuaSaveLoad.cpp) and
// localisation (LuaLocalization.cpp) script families, which go into the program's family
// table. Test programs call them themselves.
void AddBundleScriptFunctions();
void AddSaveLoadScriptFunctions();
void AddLocalizationScriptFunctions();
