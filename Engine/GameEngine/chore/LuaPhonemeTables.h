#pragma once
// PhonemeTableAddAnimation, of the language family: an animation or a chore as one
// phoneme's entry of a phoneme table; a table or resource that does not load, or a resource
// of another type (a sound), changes nothing. Main thread only.

// Adds the function to the language family, after text's (for the program's family table).
void AddPhonemeTableScriptFunctions();
