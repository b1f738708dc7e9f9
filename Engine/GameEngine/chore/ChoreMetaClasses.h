#pragma once
// Builds the descriptions of the chore and acting resource types up front, so that stored
// files naming them (their extensions, handles to them) find them from the first read.
// Running it again changes nothing.
void RegisterChoreMetaClasses();
