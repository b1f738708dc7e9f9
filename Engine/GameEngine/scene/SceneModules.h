#pragma once
// Fills the attach slots of the modules that live in scene (scene settings, light,
// viewport, after effect) and the defaults writers of their files. The engine and
// the sample-data generator call it with the other folders' module hooks.
void InstallSceneModules();
