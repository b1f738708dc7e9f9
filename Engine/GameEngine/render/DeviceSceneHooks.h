#pragma once
// What the scene renderer adds to the render device: its effect parameter groups' handlers
// (camera, object, material, texture map, lighting, shadow, screen) as the defaults, and its
// work at the device's steps: the after-effect graph from creation to shutdown and the
// cameras' render area after a creation or reset. The program installs it before it creates
// the device; tests that draw scenes install it once.
void InstallDeviceSceneHooks();
