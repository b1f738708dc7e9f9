#pragma once
// The game window's picking entry points answered by the scene's selectable hit tests.
// Main thread only.

// Fills GameWindow's agent picker (game-selectable agents only) and logical picking.
void InstallSelectionPicking();
