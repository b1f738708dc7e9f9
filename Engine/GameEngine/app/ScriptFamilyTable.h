#pragma once
// The one table of every script-function family the program registers, in its fixed
// order: the script manager's own families first, then each subsystem's, lowest layer
// first. A subsystem that builds a family adds its adder here and removes its stubs.

// Installs the table as the script function lists' adders (before any script state).
void InstallScriptFamilyTable();
