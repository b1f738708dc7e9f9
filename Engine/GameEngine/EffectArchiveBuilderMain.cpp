// Writes the effect archive (every effect binary a request can name) to the file named on
// the command line.
#include "renderdevice/EffectArchive.h"

int main(int argc, char** argv) { return RunEffectArchiveBuilder(argc, argv); }
