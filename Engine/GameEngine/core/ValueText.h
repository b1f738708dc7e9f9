#pragma once
// The text form shared by the small float values (vectors, quaternions, colours,
// polar coordinates): components printed "%f" and joined by commas, read back with
// atof. Reading never fails: a component that does not start with a number is 0,
// and when the commas run out the rest of the text is read again, so "7" fills
// every component with 7 and "1,2" gives (1, 2, 2).
#include "core/String.h"

// "%f,%f,...,%f" of the n components.
String FormatFloatComponents(const float* components, int n);

// Reads n components from text by the rule above. A null text reads as "" (all 0).
void ParseFloatComponents(const char* text, float* components, int n);
