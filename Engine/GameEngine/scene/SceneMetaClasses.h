#pragma once
// Builds the descriptions of the scene data types up front, so stored files that name them
// (resource extensions, property values of these types) find them from the first read.
// Running it again changes nothing.
void RegisterSceneMetaClasses();
